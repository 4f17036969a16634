#include "access/paradox/Names.h"

#include "platform/Text.h"

namespace molvera::paradox {

std::string FoldName(std::string_view name) { return Latin1Lower(name); }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

}  // namespace molvera::paradox
