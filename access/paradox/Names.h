#pragma once
// Column, parameter and alias names are compared the way the engine does: without regard to
// case, for ASCII and for the accented Latin letters an Italian archive uses.

#include <string>
#include <string_view>

namespace molvera::paradox {

// The name in lower case (ASCII and the Latin-1 letters of UTF-8 text); other bytes unchanged.
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

}  // namespace molvera::paradox
