// The import report file: its name, one line per event, the totals, and the forwarding.

#include "import/report/ImportReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/import/ImportFixture.h"
#include "platform/ProgramFolder.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

// Opening in binary keeps any carriage return at a line end, so the exact comparisons below also
// check that the report ends its lines with a bare line feed.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line's fields after the time.
std::string Fields(const std::string& line) { return line.substr(line.find('\t') + 1); }

TEST(ReportImportTest, OneLinePerEventThenTotals) {
  testkit::TestFolder folder;
  const auto reports = folder.path() / "nuova" / "report";
  // The path is saved here because the report object is gone by the time the file is read after
  // the block.
  std::filesystem::path path;
  {
    // Neither "nuova" nor "report" exists yet, so the constructor must create both levels for the
    // file to be found there later.
    ImportReport report(reports);
    path = report.Path();
    const SourcePatient rossi{"57", "Rossi Mario"}, vuoto{"60", "Senza"};
    report.ImportStarted(3);
    // PatientStarted writes no line of its own: the expected events run on from lines[2] with no
    // entry for either start.
    report.PatientStarted(rossi);
    report.RowDropped(rossi, "Clinica", "2", "valore non valido");
    report.ColumnDropped(rossi, "Contab", "IMPORTO", "2", "troppo grande");
    report.CharacterReplaced(rossi, "Ł");
    report.PatientImported(rossi, 12);
    report.PatientStarted(vuoto);
    report.PatientSkipped(vuoto, "cognome vuoto");
    // The tab in the name and the line break in the reason each come out as one space, which keeps
    // this event to one tab-separated line.
    report.PatientFailed({"61", "Neri\tAda"}, "violazione\nchiave");
    report.Notice("colonne mancanti");
    ImportCounts counts;
    counts.patientsSeen = 3;
    counts.patientsImported = 1;
    counts.patientsSkipped = 1;
    counts.patientsFailed = 1;
    counts.foldersImported = 4;
    counts.kind10MovementsLeftOut = 5;
    counts.invoiceDescriptionsLeftOut = 6;
    report.ImportFinished(counts);
  }
  EXPECT_EQ(path.parent_path(), reports);
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(importazione-\d{8}-\d{6}\.txt)")))
      << path.filename();

  const auto lines = Lines(path);
  // lines[0] is not checked. lines[1] is the column header, and events start at lines[2], each led
  // by a 19-character "yyyy-mm-dd hh:mm:ss" time and a tab that Fields strips.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[1], "ora\tevento\tcodice\tpaziente\ttabella\tcartella\tmotivo");
  EXPECT_TRUE(std::regex_match(lines[2].substr(0, 19), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  const std::vector<std::string> events = {
      "inizio\t\t\t\t\t3 pazienti da leggere",
      "riga tralasciata\t57\tRossi Mario\tClinica\t2\tvalore non valido",
      "valore tralasciato\t57\tRossi Mario\tContab\t2\tIMPORTO: troppo grande",
      "carattere sostituito\t57\tRossi Mario\t\t\t\"Ł\" scritto come \"?\"",
      "importato\t57\tRossi Mario\tAnagrafica\t\tnuovo codice 12",
      "saltato\t60\tSenza\tAnagrafica\t\tcognome vuoto",
      "non importato\t61\tNeri Ada\t\t\tviolazione chiave",  // tabs and line breaks stay inside the line
      "avviso\t\t\t\t\tcolonne mancanti",
      "fine\t\t\t\t\t",
  };
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(Fields(lines[2 + i]), events[i]) << i;
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // Totals are searched for in the joined text, so their order and adjacency matter but their line
  // numbers do not. Counts of 3, 1, 1, 1 and 4 must appear as consecutive lines.
  EXPECT_NE(all.find("Pazienti letti\t3\nPazienti importati\t1\nPazienti saltati (cognome vuoto)\t1\n"
                     "Pazienti non importati (errore)\t1\nCartelle importate\t4\n"),
            std::string::npos)
      << all;
  // The two left-out counters, 5 and 6, follow each other as separate totals lines.
  EXPECT_NE(all.find("Movimenti fuori dai conti della cartella (tipo 10) non importati\t5\nDescrizioni delle fatture non importate\t6\n"),
            std::string::npos)
      << all;
}

TEST(ReportImportTest, ReportsOfTheSameSecondGetTheirOwnFilesAndTheDefaultFolderIsBesideTheProgram) {
  testkit::TestFolder folder;
  // The three reports are made back to back in one folder, most likely within the same second, yet
  // each must get its own file name.
  ImportReport first(folder.path());
  ImportReport second(folder.path());
  ImportReport third(folder.path());
  EXPECT_NE(first.Path(), second.Path());
  EXPECT_NE(second.Path(), third.Path());
  // With no other events, the interruption is the event at lines[2]. lines[4] heads the totals
  // gathered so far, and lines[6] shows nothing imported.
  first.Interrupted("connessione rifiutata");
  const auto lines = Lines(first.Path());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Fields(lines[2]), "interrotta\t\t\t\t\tconnessione rifiutata");
  EXPECT_EQ(lines[4], "Totali fino all'interruzione");
  EXPECT_EQ(lines[6], "Pazienti importati\t0");

  // DefaultFolder reads the folder set here and returns its "report" subfolder.
  SetProgramFolder(folder.path() / "programma");
  EXPECT_EQ(ImportReport::DefaultFolder(), folder.path() / "programma" / "report");
}

TEST(ReportImportTest, FolderThatCannotBeMadeIsAnError) {
  testkit::TestFolder folder;
  // A plain file sits where a folder is needed, so the report folder beneath it cannot be created
  // and the constructor throws Error.
  std::ofstream(folder.path() / "file") << "x";
  EXPECT_THROW(ImportReport(folder.path() / "file" / "report"), Error);
}

}  // namespace
}  // namespace molvera
