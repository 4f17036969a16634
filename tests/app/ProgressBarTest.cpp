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
  EXPECT_EQ(run.err.str(), "Pazienti 0/1000 (0%)\nPazienti 3/1000 (0%)\nPazienti 6/1000 (0%)\n");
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

TEST(ProgressBar, ATerminalGetsABarRedrawnInPlace) {
  std::ostringstream err;
  ProgressBar bar(err, true);
  bar.ImportStarted(4);
  for (int i = 0; i < 4; ++i) bar.PatientImported({}, 0);
  bar.ImportFinished({});
  EXPECT_EQ(err.str(),
            "\rPazienti [..............................] 0/4 0%"
            "\rPazienti [#######.......................] 1/4 25%"
            "\rPazienti [###############...............] 2/4 50%"
            "\rPazienti [######################........] 3/4 75%"
            "\rPazienti [##############################] 4/4 100%"
            "\rPazienti [##############################] 4/4 100%\n");
}

}  // namespace
}  // namespace molvera::app
