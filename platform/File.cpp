#include "platform/File.h"

namespace molvera {

bool ReplaceDurably(const std::filesystem::path& file, const std::string& text, std::error_code& error) {
  std::filesystem::path temporary = file;
  temporary += ".nuovo";
  {
    File out(temporary, File::Mode::CreatePrivate, error);
    if (error) return false;
    if (out.WriteAt(0, text.data(), text.size(), error) && out.Flush(error)) {
      out.Close();
      if (MoveFileOver(temporary, file, error)) return true;
    }
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

FileState FileStateOf(const std::filesystem::path& path, std::error_code& error) {
  const File file(path, File::Mode::Read, error);
  return error ? FileState{} : file.State(error);
}

}  // namespace molvera
