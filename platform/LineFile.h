#pragma once
// A text file written a whole line at a time, for reports that must survive a full disk: a line
// is either in the file whole or not at all, never cut, and space is reserved ahead of the lines
// (without growing the file) so the closing lines still fit once the disk is full. Lines that
// find no room wait in memory and are tried again with every later write and at the end; what
// could not be written is said by Problem(), for the caller to show.

#include <cstdint>
#include <filesystem>
#include <string>

namespace molvera {

class LineFile {
 public:
  // Creates the file, which must not exist; raises Error naming it when it cannot. Without
  // `reserveAhead` the lines are written as they come, with no room held for them.
  explicit LineFile(const std::filesystem::path& path, bool reserveAhead = true);
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Appends lines (text whose every line ends in '\n').
  void Write(const std::string& lines);
  // The last lines: written into the space kept for them, after what is still waiting when it
  // fits. The file takes no lines after them.
  void Finish(const std::string& lines);

  // Empty while every line is in the file; else what went wrong, in Italian.
  const std::string& Problem() const { return problem_; }

 private:
  bool Reserve(std::uint64_t end);
  bool Append(const std::string& text, bool mayUseTail);
  void NoteProblem(const std::string& what);

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t written_ = 0;   // bytes of whole lines in the file
  std::uint64_t reserved_ = 0;  // bytes held for the file from its start
  bool reserving_ = false;      // the file system holds space ahead of the lines
  std::string waiting_;         // lines that found no room yet
  std::uint64_t dropped_ = 0;   // lines given up for want of memory or room
  std::string problem_;
};

}  // namespace molvera
