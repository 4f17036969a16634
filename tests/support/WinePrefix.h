#pragma once
// A Wine prefix of the test's own, so "c:\pravel" and the registry files are the test's:
// <root>/prefix with dosdevices/c: linked to <root>/drive_c, in a fresh test folder, made the
// process's WINEPREFIX while it lives. On Windows, where paths are the system's own, it is only
// the folders: no link is made and no path reaches them through a drive letter.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/Environment.h"
#include "tests/support/TestFolder.h"

namespace molvera::testkit {

class WinePrefix {
 public:
  WinePrefix() {
    std::filesystem::create_directories(Prefix() / "dosdevices");
    std::filesystem::create_directories(DriveC());
    Link(DriveC(), 'c');
    if (const char* old = std::getenv("WINEPREFIX")) old_ = old;
    SetEnvironment("WINEPREFIX", Prefix().string());
  }
  ~WinePrefix() {
    if (old_) SetEnvironment("WINEPREFIX", *old_);
    else UnsetEnvironment("WINEPREFIX");
  }
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::filesystem::path& Root() const { return root_.path(); }
  std::filesystem::path Prefix() const { return Root() / "prefix"; }
  std::filesystem::path DriveC() const { return Root() / "drive_c"; }
  // The host path of a file or folder on drive C:, given without the drive ("pravel/dati").
  std::filesystem::path C(const std::string& relative) const { return DriveC() / relative; }

  // Maps another drive letter to a new folder under the root.
  std::filesystem::path AddDrive(char letter) {
    const auto folder = Root() / (std::string("drive_") + letter);
    std::filesystem::create_directories(folder);
    Link(folder, letter);
    return folder;
  }

  // A string value in the prefix's registry: system.reg for HKEY_LOCAL_MACHINE, user.reg for
  // HKEY_CURRENT_USER. `key` is written as Wine writes it ("Software\\\\Ortens Software\\\\...").
  void WriteRegistry(const std::string& file, const std::string& key, const std::string& value,
                     const std::string& text) const {
    const std::filesystem::path reg = Prefix() / file;
    const bool fresh = !std::filesystem::exists(reg);
    std::ofstream out(reg, std::ios::binary | std::ios::app);
    if (fresh) out << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n";
    out << "\n[" << key << "] 1700000000\n#time=1d9c0a1b2c3d4e5\n\"" << value << "\"=\"" << text << "\"\n";
  }

 private:
  void Link([[maybe_unused]] const std::filesystem::path& folder, [[maybe_unused]] char letter) const {
#ifndef _WIN32
    std::filesystem::create_directory_symlink(folder, Prefix() / "dosdevices" / (std::string(1, letter) + ":"));
#endif
  }

  TestFolder root_;
  std::optional<std::string> old_;
};

}  // namespace molvera::testkit
