#pragma once
// A command-line program's start on any system: its arguments as UTF-8 and a console that shows
// UTF-8. On Windows argv is in the ANSI code page ("città" may come as "citt?"), so the arguments
// are read from the wide command line, and the console's output code page is set to UTF-8.

#include <string>
#include <vector>

namespace molvera {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The console (if any) shows the UTF-8 the program writes.
void UseUtf8Console();

}  // namespace molvera
