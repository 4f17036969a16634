#pragma once
// The four source systems, in the order the window lists them; the position is the profile the
// import rules read (the first system converts lire and keeps its invoice amounts its own way,
// the first two order clinical rows by "Auto"). Each has a caption and a default installation
// folder.

#include <array>
#include <optional>
#include <string>

namespace molvera {

enum SourceProfile : int { kQDesk2001 = 0, kPravelSuite32 = 1, kPravelAvanzato = 2, kPravel = 3 };

struct SourceSystemProfile {
  const char* caption;
  const char* defaultFolder;
};

const std::array<SourceSystemProfile, 4>& SourceSystemProfiles();

// A profile given as its position ("0"-"3") or its caption, without regard to case.
std::optional<int> ProfileNamed(const std::string& text);

}  // namespace molvera
