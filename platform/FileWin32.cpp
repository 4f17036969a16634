#include "platform/File.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace molvera {
namespace {

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t kMostAtOnce = 1u << 30;

}  // namespace

File::File(const std::filesystem::path& path, Mode mode, std::error_code& error) {
  const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD creation = mode == Mode::Read ? OPEN_EXISTING : mode == Mode::CreateNew ? CREATE_NEW : CREATE_ALWAYS;
  // Other programs keep every right they have on POSIX: the old program may go on using its table.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return;
  }
  error.clear();
  handle_ = handle;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool File::IsOpen() const { return handle_ != nullptr; }

void File::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

std::size_t File::ReadAt(std::uint64_t offset, void* out, std::size_t n, std::error_code& error) const {
  error.clear();
  auto* bytes = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at = At(offset + done);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(n - done, kMostAtOnce));
    if (!ReadFile(handle_, bytes + done, wanted, &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) error = LastError();
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t n, std::error_code& error) {
  error.clear();
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at = At(offset + done);
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(n - done, kMostAtOnce));
    if (!WriteFile(handle_, bytes + done, wanted, &put, &at)) {
      error = LastError();
      return false;
    }
    if (put == 0) {
      error = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    done += put;
  }
  return true;
}

bool File::Truncate(std::uint64_t size, std::error_code& error) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  error = SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) ? std::error_code() : LastError();
  return !error;
}

bool File::Flush(std::error_code& error) {
  error = FlushFileBuffers(handle_) ? std::error_code() : LastError();
  return !error;
}

bool File::Reserve(std::uint64_t end, std::error_code& error) {
  // An allocation below the end of the file would cut it.
  const FileState state = State(error);
  if (error) return false;
  if (end <= state.size) return true;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(end);
  error = SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation) ? std::error_code()
                                                                                                  : LastError();
  return !error;
}

FileState File::State(std::error_code& error) const {
  FileState state;
  FILE_STANDARD_INFO standard{};
  FILETIME written{};
  if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileTime(handle_, nullptr, nullptr, &written)) {
    error = LastError();
    return state;
  }
  error.clear();
  state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  state.deleted = standard.DeletePending || standard.NumberOfLinks == 0;
  state.regular = !standard.Directory && GetFileType(handle_) == FILE_TYPE_DISK;
  // FILETIME counts 100 ns from 1601.
  const std::int64_t ticks = (static_cast<std::int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  state.modifiedNs = (ticks - 116444736000000000LL) * 100;
  return state;
}

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  const bool moved = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  error = moved ? std::error_code() : LastError();
  return moved;
}

bool ReserveUnsupported(const std::error_code& error) {
  if (error.category() != std::system_category()) return false;
  return error.value() == ERROR_INVALID_FUNCTION || error.value() == ERROR_NOT_SUPPORTED ||
         error.value() == ERROR_INVALID_PARAMETER;
}

bool DiskFull(const std::error_code& error) {
  if (error == std::errc::no_space_on_device || error == std::errc::file_too_large) return true;
  return error.category() == std::system_category() &&
         (error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL);
}

}  // namespace molvera
