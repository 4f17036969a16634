#pragma once
// The program's version, as `molvera-import --version`, the window and the reports show it.

namespace molvera {

const char* ProgramVersion();

}  // namespace molvera
