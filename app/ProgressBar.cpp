/*
 * Reports an import's progress on the error stream as the observer callbacks arrive. ImportStarted
 * sets the total and the start time, every imported, skipped or failed patient calls Step, and
 * ImportFinished shows where it ended. On a terminal, Draw rewrites one open line in place until
 * Close ends it. Elsewhere, Line writes whole lines when the tenth of the way changes or ten
 * seconds have passed. The injected clock drives the pace, the time left and that throttle.
 */
#include "app/ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "app/JobOutput.h"

namespace molvera::app {
namespace {

constexpr auto kLineEvery = std::chrono::seconds(10);

}  // namespace

ProgressBar::ProgressBar(std::ostream& err, bool terminal, Clock clock)
    : err_(err), terminal_(terminal), clock_(std::move(clock)) {}

void ProgressBar::ImportStarted(std::int64_t total) {
  total_ = total;
  done_ = 0;
  started_ = clock_();
  terminal_ ? Draw() : Line();
}

void ProgressBar::ImportFinished(const ImportCounts&) {
  if (terminal_) {
    Draw();
    Close();
  } else if (shownDone_ != done_) {
    Line();
  }
}

void ProgressBar::Close() {
  if (!lineOpen_) return;
  err_ << '\n';
  err_.flush();
  lineOpen_ = false;
}

std::string ProgressBar::Pace() const {
  const double seconds = std::chrono::duration<double>(clock_() - started_).count();
  // Under one second, or with nothing done, no pace is shown; this also keeps the rate from being
  // zero in the division below.
  if (seconds < 1 || done_ == 0) return {};
  const double rate = static_cast<double>(done_) / seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", rate);
  std::string pace = ", " + std::string(text) + " al secondo";
  for (char& c : pace)
    if (c == '.') c = ',';
  // Example: 120 of 400 after 60 s is "2,0 al secondo", and the 280 left at that rate take 140
  // seconds.
  if (done_ < total_) pace += ", mancano " + Duration(static_cast<double>(total_ - done_) / rate);
  return pace;
}

std::int64_t ProgressBar::Percent() const { return total_ > 0 ? done_ * 100 / total_ : 100; }

void ProgressBar::Step() {
  ++done_;
  if (terminal_) {
    // Redrawn at each whole percent, so a big archive does not flood the terminal.
    if (Percent() != shownPercent_) Draw();
  } else if (Percent() / 10 > shownTenth_ || clock_() - lastLine_ >= kLineEvery) {
    Line();
  }
}

void ProgressBar::Draw() {
  constexpr int kWidth = 30;
  shownPercent_ = Percent();
  const int filled = static_cast<int>(shownPercent_ * kWidth / 100);
  // The line is cleared after the text, which may be shorter than the one it replaces.
  err_ << "\rPazienti [" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_ << '/'
       << total_ << ' ' << shownPercent_ << '%' << Pace() << "\x1b[K";
  err_.flush();
  lineOpen_ = true;
}

void ProgressBar::Line() {
  shownTenth_ = Percent() / 10;
  shownDone_ = done_;
  lastLine_ = clock_();
  err_ << "Pazienti " << done_ << '/' << total_ << " (" << Percent() << "%)" << Pace() << '\n';
  err_.flush();
}

bool ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace molvera::app
