#include "access/paradox/Names.h"

namespace molvera::paradox {

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto c = static_cast<unsigned char>(folded[i]);
    if (c >= 'A' && c <= 'Z') {
      folded[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < folded.size()) {
      // U+00C0..U+00DE (but not the multiplication sign U+00D7) are upper case of U+00E0..U+00FE.
      const auto n = static_cast<unsigned char>(folded[i + 1]);
      if (n >= 0x80 && n <= 0x9E && n != 0x97) folded[i + 1] = static_cast<char>(n + 0x20);
      ++i;
    }
  }
  return folded;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

}  // namespace molvera::paradox
