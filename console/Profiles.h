#pragma once
// The four source systems the console offers, in the order of ComboBoxGest; the position is the
// profile that the import rules read. Each has a default installation folder; "Q-Desk 2001"
// records its real one in the registry.

#include <array>
#include <string>

namespace molvera {

constexpr int kProfileQDesk2001 = 0;
constexpr int kProfilePravelSuite32 = 1;
constexpr int kProfilePravelAvanzato = 2;
constexpr int kProfilePravel = 3;  // preselected

struct SourceSystemProfile {
  const char* caption;
  const char* defaultFolder;
};

const std::array<SourceSystemProfile, 4>& SourceSystemProfiles();

// The default folder of a profile; empty for a position outside the list.
std::string ProfileDefaultFolder(int profile);

// Registry places the console reads (HKEY_LOCAL_MACHINE for Q-Desk, HKEY_CURRENT_USER for the
// imaging program).
inline constexpr const char* kQDeskSettingsKey = "\\software\\ortens software\\QDesk\\Settings";
inline constexpr const char* kQDeskPathValue = "Path";
inline constexpr const char* kImagingProgramKey = "\\software\\ortens software\\pixora 32 ++";
inline constexpr const char* kImagingInstallValue = "install";

// The source folder a profile change puts into the folder edit: the default folder, replaced for
// "Q-Desk 2001" by the registry's "Path" when it is there.
std::string ProfileSourceFolder(int profile);

}  // namespace molvera
