// No patient arrives twice: an import is known by its archive, however its path is spelled, and by
// its source's content, wherever it is copied; its runs are recorded with the installation. A
// plain run after it is refused, --da-capo first takes out what an unfinished one committed,
// --riprendi continues with the same options on the same source, and after a finished import
// with failed patients imports just those.

#include "import/job/PatientImportJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/DateTime.h"
#include "platform/Error.h"
#include "tests/import/ImportFixture.h"
#include "tests/support/Files.h"
#include "tests/support/TargetDatabase.h"

namespace molvera {
namespace {

using testkit::TargetDatabase;

testkit::SourceArchive Practice() {
  testkit::SourceArchive a;
  for (int code = 1; code <= 4; ++code) {
    a.Patient(code, "Cognome" + std::to_string(code), "Nome");
    a.FolderRow(code, 1, EncodeDate(2001, 1, code));
  }
  return a;
}

class NeverTwiceTest : public testkit::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    source_ = Practice().Write(folder_ / "dati").string();
  }

  struct Ran {
    std::optional<PatientImportOutcome> outcome;
    std::string refused;  // the error's text when the run did not start
  };
  Ran Run(PreviousRun previous = PreviousRun::MustHaveFinished, std::int64_t limit = 0,
          const std::string& source = "", const std::filesystem::path& program = {}, bool euro = false,
          const std::filesystem::path& reports = {}) {
    ImportRequest request;
    request.programFolder = program.empty() ? program_ : program;
    request.sourceFile = source.empty() ? source_ : source;
    request.options.convertLire = euro;
    request.reportFolder = reports.empty() ? folder_.path() / "report" : reports;
    ImportRunControl control;
    control.previousRun = previous;
    control.limit = limit;
    try {
      return Ran{RunPatientImportJob(request, nullptr, control), ""};
    } catch (const Error& e) {
      return Ran{std::nullopt, e.what()};
    }
  }
  std::int64_t Patients() { return TargetDatabase(Archive()).Count("ANAGRAFICA"); }
  std::int64_t Distinct() {
    return static_cast<std::int64_t>(TargetDatabase(Archive()).Rows("select distinct OLDCOD from ANAGRAFICA").size());
  }

  std::string source_;
};

TEST_F(NeverTwiceTest, AFinishedImportIsNotRepeatedWhateverTheSpelling) {
  ASSERT_TRUE(Run().outcome);
  ASSERT_EQ(Patients(), 4);
  const std::filesystem::path copy = folder_.path() / "copia";
  std::filesystem::create_directories(copy);
  std::filesystem::copy(folder_.path() / "dati", copy, std::filesystem::copy_options::recursive);
  const struct {
    const char* name;
    std::string source;
    std::filesystem::path program, reports;
  } cases[] = {
      {"the same command", "", {}, {}},
      {"another report folder", "", {}, folder_.path() / "altrove"},
      {"the program folder spelled otherwise", "", program_ / "." / ".." / "programma", {}},
      {"a copy of the source elsewhere", (copy / "pazienti.db").string(), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran again = Run(PreviousRun::MustHaveFinished, 0, c.source, c.program, false, c.reports);
    EXPECT_FALSE(again.outcome);
    EXPECT_NE(again.refused.find("è già stato importato nell'Archivio 1 il "), std::string::npos)
        << again.refused;
    EXPECT_NE(again.refused.find("4 pazienti importati"), std::string::npos) << again.refused;
    EXPECT_NE(again.refused.find("--reimporta"), std::string::npos) << again.refused;
    EXPECT_EQ(Patients(), 4);
  }
  // Without its record, the archive itself says the source's patients are there.
  std::filesystem::remove(program_ / "database" / "importazioni.txt");
  const Ran unrecorded = Run();
  EXPECT_NE(unrecorded.refused.find("contiene già 4 pazienti di "), std::string::npos) << unrecorded.refused;
  EXPECT_EQ(Patients(), 4);
}

TEST_F(NeverTwiceTest, StartingAgainTakesOutWhatTheUnfinishedRunCommitted) {
  ASSERT_TRUE(Run(PreviousRun::MustHaveFinished, 2).outcome);
  ASSERT_EQ(Patients(), 2);
  const Ran plain = Run();
  EXPECT_NE(plain.refused.find("--riprendi"), std::string::npos) << plain.refused;
  EXPECT_NE(plain.refused.find("--da-capo"), std::string::npos) << plain.refused;

  const Ran again = Run(PreviousRun::Restart);
  ASSERT_TRUE(again.outcome) << again.refused;
  EXPECT_EQ(again.outcome->removed, 2);
  EXPECT_TRUE(again.outcome->Complete());
  EXPECT_EQ(Patients(), 4);
  EXPECT_EQ(Distinct(), 4);
  EXPECT_NE(testkit::ReadFile(again.outcome->report).find("rimossi dall'archivio 2 pazienti"), std::string::npos);

  const Ran finished = Run(PreviousRun::Restart);
  EXPECT_NE(finished.refused.find("--reimporta"), std::string::npos) << finished.refused;
  EXPECT_EQ(Patients(), 4);
}

TEST_F(NeverTwiceTest, AResumeTakesTheSameOptionsAndTheSameSource) {
  ASSERT_TRUE(Run(PreviousRun::MustHaveFinished, 2).outcome);

  const Ran otherOptions = Run(PreviousRun::Resume, 0, "", {}, true);
  EXPECT_FALSE(otherOptions.outcome);
  EXPECT_NE(otherOptions.refused.find("conversione da lire a euro (--euro): allora no, ora sì"),
            std::string::npos)
      << otherOptions.refused;

  // A committed patient renumbered in the source: resuming would bring it twice.
  testkit::SourceArchive changed = Practice();
  changed.patients[0][0].second = Variant(std::int64_t{11});
  changed.folders[0][0].second = Variant(std::int64_t{11});
  changed.Write(folder_ / "dati");
  const Ran renumbered = Run(PreviousRun::Resume);
  EXPECT_FALSE(renumbered.outcome);
  EXPECT_NE(renumbered.refused.find("è cambiata dopo l'importazione"), std::string::npos)
      << renumbered.refused;
  EXPECT_EQ(Patients(), 2);

  // The source as it was, with two rows swapped: the patients are found by their code.
  testkit::SourceArchive swapped = Practice();
  std::swap(swapped.patients[0], swapped.patients[1]);
  swapped.Write(folder_ / "dati");
  const Ran resumed = Run(PreviousRun::Resume);
  ASSERT_TRUE(resumed.outcome) << resumed.refused;
  EXPECT_EQ(resumed.outcome->alreadyImported, 2);
  EXPECT_TRUE(resumed.outcome->Complete());
  EXPECT_EQ(Patients(), 4);
  EXPECT_EQ(Distinct(), 4);

  // Run again, it is refused naming the whole import, both runs' patients.
  const Ran again = Run();
  EXPECT_NE(again.refused.find("(4 pazienti importati)"), std::string::npos) << again.refused;
}

TEST_F(NeverTwiceTest, AfterAFinishedImportAResumeImportsJustThePatientsThatFailed) {
  testkit::SourceArchive failing = Practice();
  failing.FolderRow(3, 1, EncodeDate(2005, 1, 1));  // the same folder number twice: the patient fails
  failing.Write(folder_ / "dati");
  const Ran first = Run();
  ASSERT_TRUE(first.outcome) << first.refused;
  EXPECT_EQ(first.outcome->counts.patientsFailed, 1);
  EXPECT_FALSE(first.outcome->Complete());

  Practice().Write(folder_ / "dati");  // the cause mended
  const Ran resumed = Run(PreviousRun::Resume);
  ASSERT_TRUE(resumed.outcome) << resumed.refused;
  EXPECT_EQ(resumed.outcome->alreadyImported, 3);
  EXPECT_EQ(resumed.outcome->counts.patientsImported, 1);
  EXPECT_TRUE(resumed.outcome->Complete());
  EXPECT_EQ(resumed.outcome->reconciliation.patients, 4);
  EXPECT_EQ(Distinct(), 4);

  const Ran nothing = Run(PreviousRun::Resume);
  EXPECT_NE(nothing.refused.find("da riprendere"), std::string::npos) << nothing.refused;
}

}  // namespace
}  // namespace molvera
