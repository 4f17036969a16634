/*
 * Keeps the captions and default folders of the four source systems in one static table, in window
 * order. It finds a profile by its position or by its caption.
 */
#include "import/common/SourceProfiles.h"

#include "platform/Text.h"

namespace molvera {

const std::array<SourceSystemProfile, 4>& SourceSystemProfiles() {
  static const std::array<SourceSystemProfile, 4> profiles{{
      {"Q-Desk 2001", "c:\\programmi\\ortens\\qdesk"},
      {"Pravel Suite 32", "c:\\programmi\\ortens\\pravel suite 32"},
      {"Pravel Avanzato", "c:\\pravel"},
      {"Pravel", "c:\\pravel"},
  }};
  return profiles;
}

std::optional<int> ProfileNamed(const std::string& text) {
  // Entries are tried in table order and the first match wins. For example, "2" gives 2, and
  // "pravel" gives 3 because captions are compared without regard to case.
  for (int p = 0; p < static_cast<int>(SourceSystemProfiles().size()); ++p)
    if (text == std::to_string(p) || SameText(text, SourceSystemProfiles()[p].caption)) return p;
  return std::nullopt;
}

}  // namespace molvera
