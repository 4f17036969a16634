/*
 * Maps a profile position to its source folder. For Q-Desk 2001 the folder comes from the
 * registry's recorded path when one is present.
 */
#include "console/Profiles.h"

#include "platform/Registry.h"

namespace molvera {

std::string ProfileDefaultFolder(int profile) {
  // A negative position or one at or beyond the list's size returns an empty folder instead of
  // indexing.
  if (profile < 0 || profile >= static_cast<int>(SourceSystemProfiles().size())) return {};
  return SourceSystemProfiles()[profile].defaultFolder;
}

std::string ProfileSourceFolder(int profile) {
  std::string folder = ProfileDefaultFolder(profile);
  if (profile == kQDesk2001) {
    if (auto path = registry::ReadRegistryString(registry::Root::LocalMachine, kQDeskSettingsKey, kQDeskPathValue))
      folder = *path;
  }
  return folder;
}

}  // namespace molvera
