#include "app/ProgressBar.h"

#include <unistd.h>

#include <ostream>
#include <string>

namespace molvera::app {
namespace {

constexpr auto kLineEvery = std::chrono::seconds(10);

}  // namespace

ProgressBar::ProgressBar(std::ostream& err, bool terminal, Clock clock)
    : err_(err), terminal_(terminal), clock_(std::move(clock)) {}

void ProgressBar::ImportStarted(std::int64_t total) {
  total_ = total;
  done_ = 0;
  terminal_ ? Draw() : Line();
}

void ProgressBar::ImportFinished(const ImportCounts&) {
  if (terminal_) {
    Draw();
    err_ << '\n';
    err_.flush();
  } else if (shownDone_ != done_) {
    Line();
  }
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
  err_ << "\rPazienti [" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_ << '/'
       << total_ << ' ' << shownPercent_ << '%';
  err_.flush();
}

void ProgressBar::Line() {
  shownTenth_ = Percent() / 10;
  shownDone_ = done_;
  lastLine_ = clock_();
  err_ << "Pazienti " << done_ << '/' << total_ << " (" << Percent() << "%)\n";
  err_.flush();
}

bool ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace molvera::app
