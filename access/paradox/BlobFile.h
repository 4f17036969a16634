#pragma once
// The blob file (.mb) of a table, opened on the first blob that needs it and read one blob at
// a time: a blob in a block of its own (type 2) or in a sub-allocated block (type 3) through
// that block's index.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/Variant.h"

namespace molvera::paradox {

class FileReader;

class BlobFile {
 public:
  explicit BlobFile(std::filesystem::path tableFile);
  ~BlobFile();
  BlobFile(const BlobFile&) = delete;
  BlobFile& operator=(const BlobFile&) = delete;

  // The blob `length` bytes long that a record points at with `offsetAndIndex` (block offset in
  // the high 24 bits, 0xFF or the sub-allocation index in the low 8). Raises ParadoxError naming
  // the file when it is missing or the pointer does not lead to such a blob.
  Bytes Read(std::uint32_t offsetAndIndex, std::uint32_t length) const;

  // The .mb next to a table, whatever the case of its extension; empty when there is none.
  static std::filesystem::path Locate(const std::filesystem::path& tableFile);

 private:
  void OpenLocked() const;
  [[noreturn]] void Fail(const std::string& what) const;

  std::filesystem::path table_;
  mutable std::mutex mutex_;
  mutable std::filesystem::path path_;
  mutable std::unique_ptr<FileReader> file_;
};

}  // namespace molvera::paradox
