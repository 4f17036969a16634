#pragma once
// Column, parameter and alias names are compared the way the engine does: without regard to
// case, for ASCII and for the accented Latin letters an Italian archive uses.

#include <string>
#include <string_view>

namespace molvera::paradox {

// The name in lower case by the Latin-1 rule of platform/Text.h.
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

}  // namespace molvera::paradox
