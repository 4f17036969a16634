#pragma once
// A read-only view of a whole file, mapped into memory so that a large table is paged in by
// the system as its blocks are read instead of being loaded at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace molvera::paradox {

class FileView {
 public:
  // Raises ParadoxError naming the file when it cannot be opened or mapped.
  explicit FileView(const std::filesystem::path& file);
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // True when [offset, offset + length) lies inside the file.
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace molvera::paradox
