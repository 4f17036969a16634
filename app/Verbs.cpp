#include "app/Verbs.h"

#include <ostream>

namespace molvera::app {
namespace {

constexpr Verb kVerbs[] = {
    {"ispeziona", "FILE.db [--codepage N]",
     "mostra una tabella Paradox in formato CSV (UTF-8); N \xC3\xA8 la code page delle tabelle che non la dichiarano",
     RunIspeziona},
};

}  // namespace

std::span<const Verb> Verbs() { return kVerbs; }

const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : kVerbs)
    if (verb.name == name) return &verb;
  return nullptr;
}

void PrintUsage(std::ostream& out) {
  out << "Uso: molvera-import COMANDO [ARGOMENTI]\n\nComandi:\n";
  for (const Verb& verb : kVerbs) {
    out << "  " << verb.name << ' ' << verb.arguments << '\n';
    out << "      " << verb.summary << '\n';
  }
  out << "  aiuto\n      mostra questo testo\n";
}

}  // namespace molvera::app
