// molvera-import: the headless command. The first word names the verb (see Verbs.h).

#include <iostream>

#include "app/Verbs.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
  using namespace molvera::app;
  std::ios::sync_with_stdio(false);
  molvera::UseUtf8Console();
  const std::vector<std::string> words = molvera::Utf8Arguments(argc, argv);
  if (words.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const std::string name = words[0];
  if (name == "aiuto" || name == "--help" || name == "-h") {
    PrintUsage(std::cout);
    return kExitOk;
  }
  const Verb* verb = FindVerb(name);
  if (!verb) {
    std::cerr << "Comando sconosciuto: \"" << name << "\"\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const VerbArguments arguments(words.begin() + 1, words.end());
  const int code = verb->run(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
