// molvera-import: the headless command. The first word names the verb (see Verbs.h).

#include <iostream>

#include "app/Verbs.h"

int main(int argc, char** argv) {
  using namespace molvera::app;
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  const std::string name = argv[1];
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
  const VerbArguments arguments(argv + 2, argv + argc);
  const int code = verb->run(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
