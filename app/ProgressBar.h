#pragma once
// The patients done out of the total, on the error stream. On a terminal a bar redrawn in place;
// elsewhere (a log file, a pipe) a line at every tenth of the way and at least every 10 seconds
// while patients are done, so a log keeps readable lines: "Pazienti 120/400 (30%)". The last
// line tells where the import ended, also when it stopped early.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "import/common/ImportObserver.h"

namespace molvera::app {

class ProgressBar : public QuietObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressBar(std::ostream& err, bool terminal, Clock clock = [] { return std::chrono::steady_clock::now(); });

  void ImportStarted(std::int64_t total) override;
  void PatientImported(const SourcePatient&, std::int32_t) override { Step(); }
  void PatientSkipped(const SourcePatient&, const std::string&) override { Step(); }
  void PatientFailed(const SourcePatient&, const std::string&) override { Step(); }
  void ImportFinished(const ImportCounts&) override;

 private:
  void Step();
  std::int64_t Percent() const;
  void Draw();
  void Line();

  std::ostream& err_;
  bool terminal_;
  Clock clock_;
  std::int64_t total_ = 0, done_ = 0;
  std::int64_t shownPercent_ = -1;  // the bar's
  std::int64_t shownTenth_ = -1, shownDone_ = -1;  // the last line's
  std::chrono::steady_clock::time_point lastLine_{};
};

// Whether the error stream, where the progress goes, is a terminal.
bool ErrorStreamIsTerminal();

}  // namespace molvera::app
