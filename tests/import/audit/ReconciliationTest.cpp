// The reconciliation after an import: nothing to say on a clean import, and a row removed from
// the target behind the import's back named with its patient, folder, table and both figures.

#include "tests/support/Installation.h"
#include "import/audit/Reconciliation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/import/ImportFixture.h"
#include "import/job/PatientImportJob.h"
#include "platform/DateTime.h"
#include "tests/support/Files.h"

namespace molvera {
namespace {

using testkit::TestFolder;

Variant C(const char* text) { return Variant(Currency::Parse(text)); }

// Every difference as "code|table|folder|what|source|target".
struct Differences : testkit::RecordingObserver {
  std::vector<std::string> lines;
  std::function<void()> beforeReconciling;
  Reconciliation result;
  void Unreconciled(const SourcePatient& p, const Difference& d) override {
    lines.push_back(p.code + "|" + d.table + "|" + d.folder + "|" + d.column + "|" + d.expected + "|" + d.found);
  }
  void Reconciled(const Reconciliation& r) override { result = r; }
  void ImportFinished(const ImportCounts&) override {
    if (beforeReconciling) beforeReconciling();
  }
};

class ReconciliationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() / "programma";
    testkit::MakeInstallation(program_);
    testkit::SourceArchive a;
    a.patients = {{{"Codice Cliente", 5}, {"Cognome", "Rossi"}, {"Nome", "Ada"}},
                  {{"Codice Cliente", 6}, {"Cognome", "Neri"}},
                  {{"Codice Cliente", -2}, {"Cognome", "Fornitore"}},
                  {{"Codice Cliente", 7}}};
    a.folders = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Data apertura", EncodeDate(2003, 1, 2)},
                  {"Note Anamnesi", "allergico"}},
                 {{"Codice Cliente", 5}, {"Numero Cartella", 2}, {"Anam 1", 1}},  // a later folder's: not read
                 {{"Codice Cliente", 6}, {"Numero Cartella", 4}},
                 {{"Codice Cliente", 9}, {"Numero Cartella", 1}}};  // no such patient
    a.clinical = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Dente", "11"}, {"Prezzo", C("100")}},
                  {{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Dente", "12"}, {"Prezzo", C("20.5")}},
                  {{"Codice Cliente", 6}, {"Numero Cartella", 4}, {"Dente", "30"}, {"Prezzo", C("7")}},
                  {{"Codice Cliente", 6}, {"Numero Cartella", 8}, {"Dente", "31"}}};  // no such folder
    a.movements = {{{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Tipo", 0}, {"Importo", C("50")}},
                   {{"Codice Cliente", 5}, {"Numero Cartella", 1}, {"Tipo", 10}, {"Importo", C("9")}},
                   {{"Codice Cliente", 0}, {"Numero Cartella", 0}, {"Tipo", 3}, {"Importo", C("1")}}};
    request_.programFolder = program_;
    request_.options.importImages = true;
    request_.sourceFile = a.Write(folder_ / "dati").string();
    request_.reportFolder = folder_.path() / "report";
  }

  TestFolder folder_;
  std::filesystem::path program_;
  ImportRequest request_;
};

TEST_F(ReconciliationTest, ACleanImportHasNothingToSayAndAccountsForEveryRow) {
  Differences seen;
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  EXPECT_TRUE(seen.lines.empty()) << seen.lines[0];
  const Reconciliation& r = outcome.reconciliation;
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.patients, 2);
  EXPECT_EQ(r.differences, 0);
  std::vector<std::string> tables;
  for (const ReconciledTable& t : r.tables)
    tables.push_back(t.table + " " + std::to_string(t.source) + " " + std::to_string(t.imported) + " " +
                     std::to_string(t.leftOutByRule) + " " + std::to_string(t.unexplained));
  EXPECT_EQ(tables, (std::vector<std::string>{
                        "Anagrafica 4 2 2 0",  // the supplier and the row without a surname
                        "Cartelle 4 3 1 0",    // the folder of no patient
                        "Clinica 4 3 1 0",     // the row of no folder
                        "Contab 3 1 2 0",      // kind 10 and the practice's own movement
                        "Immagini 0 0 0 0",
                        "ANAMNESI 1 1 0 0",
                    }));
  EXPECT_EQ(seen.result.differences, 0);
}

TEST_F(ReconciliationTest, ARowRemovedBehindTheImportsBackIsNamed) {
  Differences seen;
  seen.beforeReconciling = [this] {
    testkit::TargetDatabase(program_ / "database" / "pazienti.fdb").Run({"delete from CLINICA where DENTE = '12';"});
  };
  const PatientImportOutcome outcome = RunPatientImportJob(request_, &seen);
  EXPECT_EQ(outcome.reconciliation.differences, 2);
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"5|Clinica|1|righe cliniche|2|1",
                                                  "5|Clinica|1|somma dei prezzi|120,5|100"}));
  const std::string report = testkit::ReadFile(outcome.report);
  EXPECT_NE(report.find("\tnon riconciliato\t5\tRossi Ada\tClinica\t1\trighe cliniche: atteso 2, trovato 1\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Clinica\t4\t2\t1\t1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("riconciliazione: pazienti 2, differenze 2\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace molvera
