// An import whose target goes away part-way (its server killed or stopped, its disk full) stops
// at once with the real cause, counts what was committed, keeps a readable report and leaves
// whole patients only.

// Real signals to child processes (fork, kill) and a server of its own: POSIX only; on Windows
// the same paths need the Firebird client, which cannot be had under Wine.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/Installation.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/CommandRun.h"
#include "import/common/ObserverList.h"
#include "import/report/ImportReport.h"
#include "import/walk/PatientImport.h"
#include "import/job/PatientImportJob.h"
#include "platform/Error.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::PatientsBySourceCode;
using testkit::ReadFile;

constexpr const char* kPassword = "molvera";

// A loopback server of the test's own, on a port of its own, so stopping it touches no other
// test; started with the tests' script.
class PrivateServer {
 public:
  explicit PrivateServer(const stdfs::path& folder)
      : dir_(folder / "server"), port_(3100 + static_cast<int>(::getpid() % 800)) {}
  ~PrivateServer() { Script("stop"); }

  bool Start() { return Script("start") == 0; }
  std::string Address() const { return "localhost/" + std::to_string(port_); }
  // Sends the signal and waits until the server has really ended (a zombie has). False when a
  // loaded machine has not let it end in two minutes: the caller skips, saying so.
  bool Signal(int signal) const {
    std::ifstream in(dir_ / "pid");
    pid_t pid = 0;
    in >> pid;
    if (pid <= 0) return false;
    ::kill(pid, signal);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!testkit::ProcessEnded(pid) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return testkit::ProcessEnded(pid);
  }

 private:
  int Script(const std::string& verb) const {
    const std::string command = "MOLVERA_FB_PORT=" + std::to_string(port_) + " MOLVERA_FB_DIR='" + dir_.string() +
                                "' MOLVERA_FB_PASSWORD=" + kPassword + " bash '" MOLVERA_SOURCE_DIR
                                "/scripts/firebird-server.sh' " + verb + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  stdfs::path dir_;
  int port_;
};

// The report ends with the totals of what was committed, and every event line is whole.
void ExpectReadableReport(const stdfs::path& report, std::int64_t imported) {
  const std::string text = ReadFile(report);
  const std::size_t totals = text.find("\n\nTotali fino all'interruzione\n");
  ASSERT_NE(totals, std::string::npos) << text;
  EXPECT_NE(text.find("Pazienti importati\t" + std::to_string(imported) + "\n", totals), std::string::npos) << text;
  // The event lines follow the title, the run's heading and the line naming the columns.
  const std::size_t events = text.find("ora\tevento\t");
  ASSERT_NE(events, std::string::npos) << text;
  std::istringstream lines(text.substr(events, totals - events));
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n)
    if (n > 0) {
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << "cut line: " << line;
    }
}

class LostArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::SamplePracticeOptions options;
    options.patients = 300;
    options.seed = 21;
    options.withPictures = false;
    sample_ = tools::GenerateSamplePractice(folder_.path() / "sorgente", options);
    // What every patient brings when nothing goes wrong.
    const stdfs::path whole = folder_.path() / "intera";
    testkit::MakeInstallation(whole);
    ImportRequest request;
    request.options.importImages = true;
    request.programFolder = whole;
    request.sourceFile = sample_.patientTable.string();
    RunPatientImportJob(request, nullptr);
    reference_ = PatientsBySourceCode(whole / "database" / "pazienti.fdb");
  }

  testkit::TestFolder folder_;
  tools::SamplePracticeSummary sample_;
  std::map<std::string, std::string> reference_;
};

// Patients committed 20 at a time; a group never closes on time here.
constexpr std::int64_t kGroup = 20;

// Signals the server once the first group is committed: at once, while the group's patients are
// being reported imported, or once `beyond` patients of the next group are written.
struct ServerStopper : QuietObserver {
  const PrivateServer& server;
  int signal;
  int beyond;
  int written = 0, imported = 0;
  bool tooSlow = false;  // the server had not ended two minutes after its signal
  ServerStopper(const PrivateServer& s, int sig, int b) : server(s), signal(sig), beyond(b) {}
  void PatientWritten(const SourcePatient&) override {
    if (++written == kGroup + beyond && beyond > 0) tooSlow = !server.Signal(signal);
  }
  void PatientImported(const SourcePatient&, std::int32_t) override {
    if (++imported == kGroup && beyond == 0) tooSlow = !server.Signal(signal);
  }
};

TEST_F(LostArchiveTest, AServerKilledOrStoppedEndsTheImportWithTheRealCause) {
  PrivateServer server(folder_.path());
  if (!server.Start()) GTEST_SKIP() << "no loopback server could be started (firebird3.0-server)";
  // The loss shows when the group's rows are written, and every patient held for it is said not
  // imported; between two groups it shows as the next one begins, with the patient in hand.
  const struct {
    int signal;
    int beyond;  // patients written into the group the loss ends
    std::size_t notImported;
  } cases[] = {{SIGKILL, 5, kGroup}, {SIGTERM, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    if (c.signal == SIGTERM) {
      ASSERT_TRUE(server.Start());
    }
    const std::string archive =
        server.Address() + ":" + (folder_.path() / ("pazienti-" + std::to_string(c.signal) + ".fdb")).string();
    schema::CreatePatientArchive(archive, "SYSDBA", kPassword);
    TargetConnections target;
    target.file1 = archive;
    target.IBDbPaz.Params = {"user_name=SYSDBA", "password=" + std::string(kPassword)};
    SourceDataSets source;
    BindSourceDataSets(source, sample_.patientTable.string(), kPravel);
    TPrezziStruct ps;
    TAlias Alias, AliasFoto;
    ServerStopper stopper(server, c.signal, c.beyond);
    ImportReport report(folder_.path() / "report");
    ObserverList events{&report, &stopper};
    ImportRequest request;
    request.groups = CommitGroups{kGroup, 1e9};
    std::string cause, message;
    try {
      ImportPatients(target, source, ps, Alias, AliasFoto, request, events);
    } catch (const ArchiveLost& e) {
      cause = e.cause();
      message = e.what();
      report.Interrupted(message);
    }
    if (stopper.tooSlow)
      GTEST_SKIP() << "the server had not ended two minutes after its signal: this machine is too loaded to tell";
    ASSERT_FALSE(cause.empty()) << "the import did not stop as an archive lost";
    EXPECT_TRUE(cause.find("connessione con l'archivio di destinazione si è interrotta") != std::string::npos ||
                cause.find("chiuso dal server") != std::string::npos)
        << message;
    EXPECT_EQ(message.find("reopen"), std::string::npos) << message;
    EXPECT_EQ(stopper.imported, kGroup);
    EXPECT_NE(message.find("(20) restano nell'archivio"), std::string::npos) << message;
    ExpectReadableReport(report.Path(), kGroup);
    const std::string text = ReadFile(report.Path());
    std::size_t notImported = 0;
    for (std::size_t at = text.find("\tnon importato\t"); at != std::string::npos; at = text.find("\tnon importato\t", at + 1))
      ++notImported;
    EXPECT_EQ(notImported, c.notImported) << text;

    ASSERT_TRUE(server.Start());  // the archive is read back through the server that held it
    const auto survivors = PatientsBySourceCode(archive, "SYSDBA", kPassword);
    EXPECT_EQ(survivors.size(), static_cast<std::size_t>(kGroup));
    testkit::ExpectWholePatients(survivors, reference_);
    server.Signal(SIGTERM);
  }
}

// The installation on a small file system of its own: the archive fills it part-way.
TEST_F(LostArchiveTest, AFullDiskEndsTheImportWithTheRealCauseAndTheReportSurvives) {
  const stdfs::path disk = folder_.path() / "disco";
  stdfs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=12m") != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
  struct Unmount {
    stdfs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const stdfs::path program = disk / "programma";
  testkit::MakeInstallation(program);

  ImportRequest request;

  request.options.importImages = true;
  request.programFolder = program;
  request.sourceFile = sample_.patientTable.string();
  std::string message;
  try {
    RunPatientImportJob(request, nullptr);
  } catch (const Error& e) {
    message = e.what();
  }
  ASSERT_NE(message.find("Spazio esaurito sul disco dell'archivio di destinazione"), std::string::npos) << message;
  EXPECT_NE(message.find("\n"), std::string::npos) << message;  // the server's words follow on their own line
  EXPECT_NE(message.find("I/O error"), std::string::npos) << message;

  const auto survivors = PatientsBySourceCode(program / "database" / "pazienti.fdb");
  EXPECT_GT(survivors.size(), 0u);
  EXPECT_LT(survivors.size(), reference_.size());
  testkit::ExpectWholePatients(survivors, reference_);
  const std::size_t at = message.find("Rapporto: ");
  ASSERT_NE(at, std::string::npos) << message;
  ExpectReadableReport(message.substr(at + 10, message.find('\n', at) - at - 10),
                       static_cast<std::int64_t>(survivors.size()));
}

}  // namespace
}  // namespace molvera
#endif  // _WIN32
