#pragma once
// Writes a table's blob file (.mb): small blobs share sub-allocated blocks of 4 KiB through
// their 64-entry index, larger ones get blocks of their own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/File.h"

namespace molvera::paradox {

class BlobWriter {
 public:
  explicit BlobWriter(std::filesystem::path mbFile);  // creates the file with its header block
  ~BlobWriter();
  BlobWriter(const BlobWriter&) = delete;
  BlobWriter& operator=(const BlobWriter&) = delete;

  // Stores a blob and returns what the record keeps: block offset | index (0xFF for a block of
  // its own). Raises ParadoxError naming the file when it cannot be written.
  std::uint32_t Write(const std::uint8_t* data, std::size_t size);
  void Close();

  const std::filesystem::path& path() const { return path_; }

 private:
  void FlushSubBlock();
  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  std::uint64_t Allocate(std::uint64_t chunks);
  [[noreturn]] void Fail(const std::string& what) const;

  std::filesystem::path path_;
  File file_;
  std::uint64_t end_ = 0;            // next free chunk boundary
  std::uint64_t subOffset_ = 0;      // the sub-allocated block being filled, 0 when none
  std::vector<std::uint8_t> sub_;    // its bytes
  std::size_t subSlots_ = 0;         // index entries used
  std::size_t subUsed_ = 0;          // bytes used, from the block's start
};

}  // namespace molvera::paradox
