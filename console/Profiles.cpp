#include "console/Profiles.h"

#include "platform/Registry.h"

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

std::string ProfileDefaultFolder(int profile) {
  if (profile < 0 || profile >= static_cast<int>(SourceSystemProfiles().size())) return {};
  return SourceSystemProfiles()[profile].defaultFolder;
}

std::string ProfileSourceFolder(int profile) {
  std::string folder = ProfileDefaultFolder(profile);
  if (profile == kProfileQDesk2001) {
    if (auto path = registry::ReadRegistryString(registry::Root::LocalMachine, kQDeskSettingsKey, kQDeskPathValue))
      folder = *path;
  }
  return folder;
}

}  // namespace molvera
