#include "platform/LineFile.h"

#include <algorithm>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera {
namespace {

constexpr std::uint64_t kChunk = 1u << 20;      // reserved at a time
constexpr std::uint64_t kTail = 64u << 10;      // kept for the closing lines
constexpr std::size_t kMaxWaiting = 8u << 20;   // lines kept in memory at most

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

LineFile::LineFile(const std::filesystem::path& path, bool reserveAhead) : path_(path) {
  std::error_code error;
  file_ = File(path, File::Mode::CreateNew, error);
  if (error) fs::RaiseFileError("Impossibile creare il file \"" + fs::Utf8Path(path) + "\"", error);
  // A file system that cannot reserve takes plain writes; one that is full already keeps what it can.
  reserving_ = reserveAhead && (Reserve(kChunk, error) || (!ReserveUnsupported(error) && Reserve(kTail, error)));
}

LineFile::~LineFile() { Close(); }

void LineFile::Close() {
  if (!file_.IsOpen()) return;
  // The blocks held past the last line would stay allocated to the file for ever.
  // A truncation to the file's own size frees them (a hole punched past the end would not).
  std::error_code error;
  if (reserving_ && reserved_ > written_ && !file_.Truncate(written_, error)) NoteProblem(error.message());
  file_.Close();
}

bool LineFile::Reserve(std::uint64_t end, std::error_code& error) {
  error.clear();
  if (end <= reserved_) return true;
  if (!file_.Reserve(end, error)) return false;
  reserved_ = end;
  return true;
}

bool LineFile::Append(const std::string& text, bool mayUseTail) {
  const std::uint64_t end = written_ + text.size();
  if (reserving_ && !mayUseTail) {
    // Ordinary lines leave the last reserved bytes to the closing lines.
    const std::uint64_t room = reserved_ - std::min(kTail, reserved_);
    std::error_code error;
    if (end > room && !Reserve(std::max(end + kTail, reserved_ + kChunk), error)) {
      NoteProblem("spazio esaurito sul disco");
      return false;
    }
  }
  std::error_code error;
  if (!file_.WriteAt(written_, text.data(), text.size(), error)) {
    NoteProblem(error.message());
    // Part of a line must not stay: the file goes back to its last whole line.
    if (!file_.Truncate(written_, error)) NoteProblem(error.message());
    return false;
  }
  written_ = end;
  return true;
}

void LineFile::NoteProblem(const std::string& what) {
  if (problem_.empty()) problem_ = "il rapporto \"" + fs::Utf8Path(path_) + "\" non è stato scritto per intero (" + what + ")";
}

void LineFile::Write(const std::string& lines) {
  if (!file_.IsOpen()) return;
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
  if (!file_.IsOpen()) return;
  std::string last = lines;
  if (!waiting_.empty() && !Append(waiting_, true)) dropped_ += Lines(waiting_);
  waiting_.clear();
  if (dropped_ > 0) {
    const std::string note = "(" + std::to_string(dropped_) + " righe non scritte: spazio esaurito sul disco)\n";
    last = note + last;
    NoteProblem(std::to_string(dropped_) + " righe mancanti");
  }
  Append(last, true);
  Close();
}

}  // namespace molvera
