#pragma once
// A file reached by positions: reads and writes at a 64-bit offset (Paradox and blob files over
// 2 GB exist), no shared file pointer, flushed to the disk on request, never inherited by a child
// process. Space can be reserved ahead of the data without growing the file. POSIX and Win32 each
// have an implementation (FilePosix.cpp, FileWin32.cpp); failures come back as error codes, for
// the caller to say what it was doing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace molvera {

// What a file is now: its size, the time of its last change at the system's full resolution, and
// whether it was deleted while open.
struct FileState {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since 1970
  bool deleted = false;
  bool regular = true;  // a plain file (not a folder or a device)
};

class File {
 public:
  enum class Mode {
    Read,            // an existing file, read only; others may go on reading, writing, deleting it
    CreateNew,       // a new file, which must not exist, for writing and reading, its owner's only
    CreateOrEmpty,   // a file created or emptied, for writing and reading
    CreatePrivate,   // created or emptied, readable by its owner only where the system has file modes
  };

  File() = default;
  // Opens the file; on failure the File is closed and `error` says why.
  File(const std::filesystem::path& path, Mode mode, std::error_code& error);
  ~File() { Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const;
  void Close();

  // Reads up to n bytes at offset; fewer only at the end of the file (0 there). Interrupted reads
  // are taken up again.
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t n, std::error_code& error) const;
  // Writes all n bytes at offset; false with `error` when they did not all go (ENOSPC for a write
  // the system cut short without saying why).
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t n, std::error_code& error);
  bool Truncate(std::uint64_t size, std::error_code& error);
  // Everything written reaches the disk.
  bool Flush(std::error_code& error);
  // Holds the disk's space for the file up to `end` bytes without changing its size, so that
  // later writes there cannot find the disk full; an error where the file system cannot.
  bool Reserve(std::uint64_t end, std::error_code& error);

  FileState State(std::error_code& error) const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The state of the file at `path`, read through a handle of its own: std::filesystem's time has
// whole seconds only on Windows, too coarse to see a file rewritten within the second.
FileState FileStateOf(const std::filesystem::path& path, std::error_code& error);

// Moves `from` over `to`, which it replaces if it exists.
bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// Puts `text` in place of the file's contents through a temporary file beside it ("NAME.nuovo"),
// which reaches the disk before it replaces the file: a crash leaves the old contents or the new,
// never a mix. The file is readable by its owner only (it holds patient names). On failure the temporary is gone and `error` says why.
bool ReplaceDurably(const std::filesystem::path& file, const std::string& text, std::error_code& error);

// Whether an error says the file system cannot reserve space at all (rather than the disk being
// full).
bool ReserveUnsupported(const std::error_code& error);

// True for an error that means the disk (or the user's quota) is full.
bool DiskFull(const std::error_code& error);

}  // namespace molvera
