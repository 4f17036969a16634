#include "platform/LineFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Error.h"

namespace molvera {
namespace {

constexpr std::uint64_t kChunk = 1u << 20;      // reserved at a time
constexpr std::uint64_t kTail = 64u << 10;      // kept for the closing lines
constexpr std::size_t kMaxWaiting = 8u << 20;   // lines kept in memory at most

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

LineFile::LineFile(const std::filesystem::path& path, bool reserveAhead) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) throw Error("Impossibile creare il file \"" + path.string() + "\": " + std::strerror(errno));
  // A file system that cannot reserve takes plain writes; one that is full already keeps what it can.
  reserving_ = reserveAhead && (Reserve(kChunk) || (errno != EOPNOTSUPP && errno != ENOSYS && Reserve(kTail)));
}

LineFile::~LineFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineFile::Reserve(std::uint64_t end) {
  if (end <= reserved_) return true;
#ifdef FALLOC_FL_KEEP_SIZE
  // The blocks are held for the file without growing it: a killed run leaves no trailing zeros.
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_), static_cast<off_t>(end - reserved_)) != 0)
    return false;
  reserved_ = end;
  return true;
#else
  return false;
#endif
}

bool LineFile::Append(const std::string& text, bool mayUseTail) {
  const std::uint64_t end = written_ + text.size();
  if (reserving_ && !mayUseTail) {
    // Ordinary lines leave the last reserved bytes to the closing lines.
    const std::uint64_t room = reserved_ - std::min(kTail, reserved_);
    if (end > room && !Reserve(std::max(end + kTail, reserved_ + kChunk))) {
      NoteProblem("spazio esaurito sul disco");
      return false;
    }
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(written_ + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    NoteProblem(std::strerror(n < 0 ? errno : ENOSPC));
    // Part of a line must not stay: the file goes back to its last whole line.
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) NoteProblem(std::strerror(errno));
    return false;
  }
  written_ = end;
  return true;
}

void LineFile::NoteProblem(const std::string& what) {
  if (problem_.empty()) problem_ = "il rapporto \"" + path_.string() + "\" non \xC3\xA8 stato scritto per intero (" + what + ")";
}

void LineFile::Write(const std::string& lines) {
  if (fd_ < 0) return;
  waiting_ += lines;
  if (Append(waiting_, false)) {
    waiting_.clear();
    return;
  }
  if (waiting_.size() > kMaxWaiting) {
    dropped_ += Lines(waiting_);
    waiting_.clear();
  }
}

void LineFile::Finish(const std::string& lines) {
  if (fd_ < 0) return;
  std::string last = lines;
  if (!waiting_.empty() && !Append(waiting_, true)) dropped_ += Lines(waiting_);
  waiting_.clear();
  if (dropped_ > 0) {
    const std::string note = "(" + std::to_string(dropped_) + " righe non scritte: spazio esaurito sul disco)\n";
    last = note + last;
    NoteProblem(std::to_string(dropped_) + " righe mancanti");
  }
  Append(last, true);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace molvera
