#pragma once
// Where the console finds a source system's installation: its profile's default folder, and for
// "Q-Desk 2001" the real one the registry records.

#include <string>

#include "import/common/SourceProfiles.h"

namespace molvera {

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
