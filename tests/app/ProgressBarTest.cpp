// The progress of "pazienti" and "demo" as a log file receives it (lines) and as a terminal
// shows it (a bar redrawn in place), with a clock the test moves.

#include "app/ProgressBar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace molvera::app {
namespace {

using Time = std::chrono::steady_clock::time_point;
using std::chrono::seconds;

struct LogRun {
  std::ostringstream err;
  Time now{};
  ProgressBar bar{err, false, [this] { return now; }};

  // `count` patients done, each taking `each` on the clock.
  void Patients(int count, seconds each = seconds(0)) {
    for (int i = 0; i < count; ++i) {
      now += each;
      bar.PatientImported({}, 0);
    }
  }
};

TEST(ProgressBar, ALogGetsALineAtEveryTenthOfTheWay) {
  LogRun run;
  run.bar.ImportStarted(20);
  run.Patients(5);
  run.bar.PatientSkipped({}, "cognome vuoto");
  run.bar.PatientFailed({}, "errore");
  run.Patients(13);
  run.bar.ImportFinished({});
  EXPECT_EQ(run.err.str(),
            "Pazienti 0/20 (0%)\nPazienti 2/20 (10%)\nPazienti 4/20 (20%)\nPazienti 6/20 (30%)\n"
            "Pazienti 8/20 (40%)\nPazienti 10/20 (50%)\nPazienti 12/20 (60%)\nPazienti 14/20 (70%)\n"
            "Pazienti 16/20 (80%)\nPazienti 18/20 (90%)\nPazienti 20/20 (100%)\n");
}

TEST(ProgressBar, ASlowImportGetsALineAtLeastEveryTenSeconds) {
  LogRun run;
  run.bar.ImportStarted(1000);
  // A line once 10 seconds have gone since the last: at 12 s (3 patients), then at 29 s (6).
  run.Patients(5, seconds(4));
  run.Patients(1, seconds(9));
  EXPECT_EQ(run.err.str(), "Pazienti 0/1000 (0%)\nPazienti 3/1000 (0%), 0,2 al secondo, mancano 1 h 06 min\n"
                           "Pazienti 6/1000 (0%), 0,2 al secondo, mancano 1 h 20 min\n");
}

TEST(ProgressBar, AnImportStoppedEarlyEndsOnTheLineWhereItStopped) {
  LogRun run;
  run.bar.ImportStarted(20);
  run.Patients(7);
  run.bar.ImportFinished({});
  EXPECT_EQ(run.err.str(), "Pazienti 0/20 (0%)\nPazienti 2/20 (10%)\nPazienti 4/20 (20%)\nPazienti 6/20 (30%)\n"
                           "Pazienti 7/20 (35%)\n");
  // Nothing is said twice: a stop right on a tenth ends on that line.
  LogRun exact;
  exact.bar.ImportStarted(20);
  exact.Patients(4);
  exact.bar.ImportFinished({});
  EXPECT_EQ(exact.err.str(), "Pazienti 0/20 (0%)\nPazienti 2/20 (10%)\nPazienti 4/20 (20%)\n");
}

TEST(ProgressBar, OnceTheClockMovesALineTellsTheRateAndTheTimeLeft) {
  LogRun run;
  run.bar.ImportStarted(40);
  run.Patients(4, seconds(2));   // 0,5 a second: 36 left take 72 s
  run.Patients(36, seconds(0));  // then the rest at once
  run.bar.ImportFinished({});
  const std::string log = run.err.str();
  EXPECT_EQ(log.substr(0, log.find('\n', log.find('\n') + 1) + 1),
            "Pazienti 0/40 (0%)\nPazienti 4/40 (10%), 0,5 al secondo, mancano 1 min 12 s\n");
  // The last line has no time left.
  EXPECT_EQ(log.substr(log.rfind("Pazienti 40/40")), "Pazienti 40/40 (100%), 5,0 al secondo\n");
}

TEST(ProgressBar, ATerminalGetsABarRedrawnInPlace) {
  std::ostringstream err;
  ProgressBar bar(err, true);
  bar.ImportStarted(4);
  for (int i = 0; i < 4; ++i) bar.PatientImported({}, 0);
  bar.ImportFinished({});
  EXPECT_EQ(err.str(),
            "\rPazienti [..............................] 0/4 0%\x1b[K"
            "\rPazienti [#######.......................] 1/4 25%\x1b[K"
            "\rPazienti [###############...............] 2/4 50%\x1b[K"
            "\rPazienti [######################........] 3/4 75%\x1b[K"
            "\rPazienti [##############################] 4/4 100%\x1b[K"
            "\rPazienti [##############################] 4/4 100%\x1b[K\n");
}

}  // namespace
}  // namespace molvera::app
