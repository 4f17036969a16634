// molvera-import: the headless command. The first word names the verb (see Verbs.h); "--help"
// or "-h" anywhere after it, or "aiuto VERB", shows that verb's usage instead of running it.

#include <algorithm>
#include <iostream>

#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "platform/CommandLine.h"

namespace {

using namespace molvera::app;

int UnknownVerb(const std::string& name) {
  std::cerr << "molvera-import: comando sconosciuto \"" << name << "\"\n"
            << "Per l'elenco dei comandi: molvera-import aiuto\n";
  return kExitUsage;
}

// "aiuto" alone lists the verbs; "aiuto VERB" shows that verb's usage.
int Aiuto(const VerbArguments& words) {
  if (words.empty()) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  const Verb* verb = FindVerb(words[0]);
  if (!verb) return UnknownVerb(words[0]);
  PrintVerbUsage(std::cout, *verb);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  molvera::UseUtf8Console();
  const std::vector<std::string> words = molvera::Utf8Arguments(argc, argv);
  if (words.empty()) {
    std::cerr << "molvera-import: manca il comando\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const std::string name = words[0];
  const VerbArguments arguments(words.begin() + 1, words.end());
  if (name == "--version") {
    PrintVersion(std::cout);
    return kExitOk;
  }
  if (AsksForHelp(name)) return Aiuto({});
  if (name == "aiuto") return Aiuto(arguments);
  const Verb* verb = FindVerb(name);
  if (!verb) return UnknownVerb(name);
  if (std::any_of(arguments.begin(), arguments.end(), [](const std::string& word) { return AsksForHelp(word); })) {
    PrintVerbUsage(std::cout, *verb);
    return kExitOk;
  }
  const int code = verb->run(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
