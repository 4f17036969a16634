#pragma once
// A read-only source file read at positions into the caller's buffers. Nothing is mapped, so a file
// that another program shortens, rewrites or deletes while it is open (the old program packing a
// table, a network share dropping) gives a ParadoxError naming the file instead of a signal:
// every read first checks that the file still has the size, time and links it had when opened.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/File.h"

namespace molvera::paradox {

class FileReader {
 public:
  // `described` names the file in messages, e.g. "la tabella Paradox '/dati/pazienti.db'".
  // Raises ParadoxError when the file cannot be opened or is not a regular file.
  FileReader(const std::filesystem::path& file, std::string described);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The size when the file was opened.
  std::uint64_t size() const { return size_; }
  // True when [offset, offset + length) lies inside the file as it was opened.
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // Reads exactly n bytes at offset. Raises ParadoxError naming the file when they lie outside it,
  // when the file has changed, shrunk or been deleted since it was opened, or the read fails.
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const;

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void RequireUnchanged() const;

  std::string described_;
  File file_;
  std::uint64_t size_ = 0;
  std::int64_t modifiedNs_ = 0;
};

}  // namespace molvera::paradox
