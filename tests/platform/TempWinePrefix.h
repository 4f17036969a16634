#pragma once
// A Wine prefix of the test's own: <root>/prefix with dosdevices/c: linked to <root>/drive_c,
// made the process's WINEPREFIX while it lives.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace molvera::testing {

class TempWinePrefix {
 public:
  TempWinePrefix() {
    std::string pattern = (std::filesystem::temp_directory_path() / "molvera_wine_XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(Prefix() / "dosdevices");
    std::filesystem::create_directories(DriveC());
    std::filesystem::create_directory_symlink(DriveC(), Prefix() / "dosdevices" / "c:");
    if (const char* old = std::getenv("WINEPREFIX")) old_ = old;
    ::setenv("WINEPREFIX", Prefix().c_str(), 1);
  }
  ~TempWinePrefix() {
    if (old_) ::setenv("WINEPREFIX", old_->c_str(), 1);
    else ::unsetenv("WINEPREFIX");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempWinePrefix(const TempWinePrefix&) = delete;
  TempWinePrefix& operator=(const TempWinePrefix&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Prefix() const { return root_ / "prefix"; }
  std::filesystem::path DriveC() const { return root_ / "drive_c"; }

  // Maps another drive letter to a new folder under the root.
  std::filesystem::path AddDrive(char letter) {
    const auto folder = root_ / (std::string("drive_") + letter);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(folder, Prefix() / "dosdevices" / (std::string(1, letter) + ":"));
    return folder;
  }

  // Writes a file (and its folders) at a host path.
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> old_;
};

}  // namespace molvera::testing
