#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace molvera {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

int Flags(File::Mode mode) {
  switch (mode) {
    case File::Mode::Read: return O_RDONLY | O_CLOEXEC;
    case File::Mode::CreateNew: return O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
    case File::Mode::CreateOrEmpty:
    case File::Mode::CreatePrivate: return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  }
  return O_RDONLY | O_CLOEXEC;
}

}  // namespace

File::File(const std::filesystem::path& path, Mode mode, std::error_code& error) {
  const bool private_ = mode == Mode::CreatePrivate || mode == Mode::CreateNew;
  fd_ = ::open(path.c_str(), Flags(mode), private_ ? 0600 : 0644);
  // An emptied file keeps its old mode, and a umask could leave the owner without writing: set it.
  if (fd_ >= 0 && private_ && ::fchmod(fd_, 0600) != 0) {
    error = LastError();
    Close();
    return;
  }
  error = fd_ < 0 ? LastError() : std::error_code();
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool File::IsOpen() const { return fd_ >= 0; }

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::size_t File::ReadAt(std::uint64_t offset, void* out, std::size_t n, std::error_code& error) const {
  error.clear();
  auto* bytes = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = LastError();
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::size_t n, std::error_code& error) {
  error.clear();
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd_, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    error = put < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
    return false;
  }
  return true;
}

bool File::Truncate(std::uint64_t size, std::error_code& error) {
  error = ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? std::error_code() : LastError();
  return !error;
}

bool File::Flush(std::error_code& error) {
  error = ::fsync(fd_) == 0 ? std::error_code() : LastError();
  return !error;
}

bool File::Reserve(std::uint64_t end, std::error_code& error) {
#ifdef FALLOC_FL_KEEP_SIZE
  // The blocks are held without growing the file: a killed run leaves no trailing zeros.
  error = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(end)) == 0 ? std::error_code() : LastError();
#else
  (void)end;
  error = std::make_error_code(std::errc::operation_not_supported);
#endif
  return !error;
}

FileState File::State(std::error_code& error) const {
  struct stat st {};
  FileState state;
  if (::fstat(fd_, &st) != 0) {
    error = LastError();
    return state;
  }
  error.clear();
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  state.deleted = st.st_nlink == 0;
  state.regular = S_ISREG(st.st_mode);
  return state;
}

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  std::filesystem::rename(from, to, error);
  return !error;
}

bool ReserveUnsupported(const std::error_code& error) {
  return error == std::errc::operation_not_supported || error == std::errc::function_not_supported;
}

bool DiskFull(const std::error_code& error) {
  return error == std::errc::no_space_on_device || error == std::errc::file_too_large ||
         (error.category() == std::generic_category() && error.value() == EDQUOT);
}

}  // namespace molvera
