// An import killed hard part-way, or stopped by a signal, leaves an archive that holds whole
// patients only: each patient there has exactly the folders, rows and totals that a complete
// import gives it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "ChildProcess.h"
#include "CommandRun.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testing::ReadFile;
using testing::RunImportCommand;
using testing::SelectRows;

// Each patient of an archive by its source code: the counts of its rows in every table and the
// sums of its folder totals, as text.
std::map<std::string, std::string> PatientsBySourceCode(const stdfs::path& archive) {
  const auto rows = SelectRows(
      archive, 1,
      "select a.OLDCOD, "
      "(select count(*) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from CLINICA c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from CONTAB c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from IMMAGINI c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select count(*) from ANAMNESI c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(PREVENTIVO) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(PREVTOTSCONT) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(CUREFATTE) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(ACCONTI) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(FATTURATO) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
      "(select sum(SALDOPARZIALE) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE) "
      "from ANAGRAFICA a");
  std::map<std::string, std::string> patients;
  for (const auto& row : rows) {
    std::string text;
    for (std::size_t i = 1; i < row.size(); ++i) text += (i > 1 ? " | " : "") + row[i].AsString();
    EXPECT_TRUE(patients.emplace(row[0].AsString(), text).second) << "source patient imported twice: " << row[0].AsString();
  }
  return patients;
}

// The patients done so far, from the progress lines on the command's error stream.
int PatientsDone(const stdfs::path& errFile) {
  const std::string text = ReadFile(errFile);
  static const std::regex line(R"(Pazienti (\d+)/\d+ )");
  int done = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    done = std::stoi((*it)[1].str());
  return done;
}

// A sample practice of 400 patients and what each patient brings when nothing goes wrong,
// imported once for the tests of this file.
struct Practice {
  static constexpr int kPatients = 400;
  testing::TestFolder folder;
  tools::SamplePracticeSummary sample;
  std::vector<std::string> words;  // "pazienti" and its options but the program folder
  std::map<std::string, std::string> reference;

  Practice() {
    tools::SamplePracticeOptions options;
    options.patients = kPatients;
    options.seed = 5;
    sample = tools::GenerateSamplePractice(folder.path() / "sorgente", options);
    words = {"pazienti", "--sorgente", sample.patientTable.string(), "--cartella-immagini",
             sample.imagingFolder.string(), "--cartella-programma"};
    const stdfs::path whole = folder.path() / "intera";
    schema::CreateInstallation(whole);
    const auto complete = RunImportCommand(With(whole), folder.path());
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    reference = PatientsBySourceCode(whole / "database" / "pazienti.fdb");
  }

  std::vector<std::string> With(const stdfs::path& program) const {
    std::vector<std::string> all = words;
    all.push_back(program.string());
    return all;
  }

  // The import into a new installation `name`, started as a child; its streams go to name-out.txt
  // and name-err.txt.
  pid_t Start(const std::string& name) const {
    schema::CreateInstallation(folder.path() / name);
    std::vector<std::string> argv = With(folder.path() / name);
    argv.insert(argv.begin(), MOLVERA_IMPORT_EXE);
    return testing::StartChild(argv, Out(name), Err(name));
  }
  stdfs::path Out(const std::string& name) const { return folder.path() / (name + "-out.txt"); }
  stdfs::path Err(const std::string& name) const { return folder.path() / (name + "-err.txt"); }
  stdfs::path Archive(const std::string& name) const { return folder.path() / name / "database" / "pazienti.fdb"; }

  // Each patient of the archive is one of the source's with all it brings; returns how many.
  std::size_t ExpectWholePatients(const std::string& name) const {
    const auto survivors = PatientsBySourceCode(Archive(name));
    for (const auto& [code, rows] : survivors) {
      const auto expected = reference.find(code);
      EXPECT_NE(expected, reference.end()) << "patient " << code << " is not a source patient";
      if (expected != reference.end()) {
        EXPECT_EQ(rows, expected->second) << "patient " << code << " is not whole";
      }
    }
    return survivors.size();
  }
};

const Practice& SamplePractice() {
  static const Practice practice;
  return practice;
}

TEST(CrashSafety, AnImportKilledPartWayLeavesOnlyWholePatients) {
  const Practice& practice = SamplePractice();
  ASSERT_EQ(static_cast<int>(practice.reference.size()), practice.sample.importablePatients);

  // The same import, killed without warning once a tenth of the patients are done.
  const pid_t pid = practice.Start("interrotta");
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool running = testing::WaitWhileRunning(
      pid, [&] { return PatientsDone(practice.Err("interrotta")) >= Practice::kPatients / 10; },
      std::chrono::minutes(5), &status);
  ASSERT_TRUE(running) << "the import ended before it could be killed: " << ReadFile(practice.Err("interrotta"));
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::size_t survivors = practice.ExpectWholePatients("interrotta");
  EXPECT_GT(survivors, 0u);
  EXPECT_LT(survivors, practice.reference.size());

  // The archive takes a new import after the crash, and that one is whole too.
  const auto again = RunImportCommand(practice.With(practice.folder.path() / "interrotta"), practice.folder.path());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const auto after = SelectRows(practice.Archive("interrotta"), 1, "select count(*) from ANAGRAFICA");
  EXPECT_EQ(after[0][0].AsInteger(), static_cast<std::int64_t>(survivors + practice.reference.size()));
}

// Ctrl+C (or SIGTERM) stops the import after the patient in progress: the exit code tells the
// signal, the totals and the report's path are printed, the report ends with its totals, and the
// archive holds whole patients. A second signal ends the command at once, with whole patients too.
TEST(CrashSafety, ASignalStopsTheImportAfterThePatientInProgress) {
  const Practice& practice = SamplePractice();
  const struct {
    const char* name;
    int signal;
    bool twice;
    int exitCode;
  } cases[] = {
      {"ctrl-c", SIGINT, false, 130},
      {"sigterm", SIGTERM, false, 143},
      {"due-segnali", SIGINT, true, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = practice.Start(c.name);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(testing::WaitWhileRunning(
        pid, [&] { return PatientsDone(practice.Err(c.name)) >= Practice::kPatients / 10; }, std::chrono::minutes(5),
        &status))
        << "the import ended before the signal: " << ReadFile(practice.Err(c.name));
    kill(pid, c.signal);
    // A second signal at once, while the patient in progress is still being written: another
    // kind, since two of one kind sent together count as one.
    if (c.twice) kill(pid, SIGTERM);
    const auto ended = testing::WaitForChild(pid, std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(*ended)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(*ended), c.exitCode);

    const std::size_t survivors = practice.ExpectWholePatients(c.name);
    EXPECT_GT(survivors, 0u);
    EXPECT_LT(survivors, practice.reference.size());
    const std::string out = ReadFile(practice.Out(c.name)), err = ReadFile(practice.Err(c.name));
    EXPECT_NE(err.find("Interruzione richiesta: l'importazione si ferma dopo il paziente in corso"), std::string::npos)
        << err;
    if (c.twice) {
      EXPECT_NE(err.find("Uscita immediata"), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(out.rfind("Importazione interrotta dall'utente\n", 0), 0u) << out;
    EXPECT_NE(out.find("Pazienti importati: " + std::to_string(survivors) + "\n"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Rapporto: (.*)\n"))) << out;
    const std::string report = ReadFile(m[1].str());
    EXPECT_NE(report.find("Importazione interrotta dall'utente dopo"), std::string::npos) << report;
    EXPECT_NE(report.find("\nTotali\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Pazienti importati\t" + std::to_string(survivors) + "\n"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace molvera
