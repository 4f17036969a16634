// The report handed to the practice: the HTML page and the CSV of the items to see to, made from
// a real import report once it closes.

#include "import/report/PracticeReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "import/report/ImportReport.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::ReadFile;

// An import of three patients: one imported, one left out by rule, one failed, and a picture
// that could not be embedded.
PracticeReportFiles ReportOfAnImport(const stdfs::path& folder) {
  ImportRequest request;
  request.programFolder = "/studio/molvera";
  request.sourceFile = "c:\\pravel\\dati\\pazienti.db";
  request.archive = 2;
  request.options.convertLire = true;
  request.options.importImages = true;
  ImportReport report(folder, "importazione", ImportHeading(request, 0, false));
  const SourcePatient rossi{"57", "Rossi <Mario> & C."}, vuoto{"60", "Senza"}, neri{"61", "Neri; \"Ada\""};
  report.ImportStarted(3);
  report.PatientImported(rossi, 1001);
  report.ColumnDropped(rossi, "Immagini", "GRAPHICS", "2", "immagine non trovata");
  report.PatientSkipped(vuoto, "cognome vuoto");
  report.PatientFailed(neri, "violazione\nchiave");
  ImportCounts counts;
  counts.patientsSeen = 3;
  counts.patientsImported = 1;
  counts.patientsSkipped = 1;
  counts.patientsFailed = 1;
  report.ImportFinished(counts);
  Reconciliation r;
  r.done = true;
  r.patients = 1;
  r.tables = {{"Anagrafica", 3, 1, 1, 1, 0, 0}};
  report.Reconciled(r);
  return report.Close();
}

TEST(PracticeReportTest, ASelfContainedPageWithTheHeaderThenWhatToSeeToThenTheRuleThenThePatients) {
  testkit::TestFolder folder;
  const PracticeReportFiles files = ReportOfAnImport(folder / "report");
  ASSERT_FALSE(files.html.empty());
  EXPECT_EQ(files.html.extension(), ".html");
  const std::string html = ReadFile(files.html);

  // Nothing from outside: no links, scripts, pictures or fonts fetched.
  for (const char* outside : {"http:", "https:", "src=", "<link", "url(", "@import", "<script"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);

  // The header: version, source, archive, options, date and duration.
  EXPECT_TRUE(std::regex_search(html, std::regex("<td>Programma</td><td>Molvera - Importazione dati [0-9.]+</td>")));
  EXPECT_NE(html.find("<td>Sorgente</td><td>c:\\pravel\\dati\\pazienti.db</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Archivio</td><td>Archivio 2 di /studio/molvera</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Opzioni</td><td>gestionale &quot;Pravel&quot;, prezzi da lire a euro, con le immagini</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>Durata</td>"), std::string::npos);
  EXPECT_NE(html.find("Da sistemare: 2 (vedere sotto)"), std::string::npos);

  // The sections in their order, each holding its own items, names escaped.
  const std::size_t totals = html.find("<h2>Totali</h2>"), reconciliation = html.find("<h2>Riconciliazione</h2>"),
                    attention = html.find("<h2>Da sistemare</h2>"), rule = html.find("<h2>Tralasciati per regola</h2>"),
                    imported = html.find("<h2>Pazienti importati</h2>");
  ASSERT_NE(imported, std::string::npos);
  EXPECT_LT(totals, reconciliation);
  EXPECT_LT(reconciliation, attention);
  EXPECT_LT(attention, rule);
  EXPECT_LT(rule, imported);
  const std::string attentionPart = html.substr(attention, rule - attention);
  EXPECT_NE(attentionPart.find("<td>non importato</td><td>61 Neri; &quot;Ada&quot;</td>"), std::string::npos) << attentionPart;
  EXPECT_NE(attentionPart.find("<td>immagine: immagine non trovata</td>"), std::string::npos) << attentionPart;
  EXPECT_NE(attentionPart.find("Controllare la cartella delle immagini"), std::string::npos);
  EXPECT_EQ(attentionPart.find("Senza"), std::string::npos);
  EXPECT_NE(html.substr(rule, imported - rule).find("<td>60 Senza</td><td>cognome vuoto</td>"), std::string::npos);
  EXPECT_NE(html.substr(imported).find("<tr><td>57</td><td>Rossi &lt;Mario&gt; &amp; C.</td><td>1001</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.substr(reconciliation, attention - reconciliation).find("<th>tabella</th>"), std::string::npos);
}

TEST(PracticeReportTest, TheItemsToSeeToAsACsvItalianExcelOpens) {
  testkit::TestFolder folder;
  const PracticeReportFiles files = ReportOfAnImport(folder / "report");
  const std::string csv = ReadFile(files.csv);
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF" "Che cosa;Codice;Paziente;Tabella;Cartella;Perché;Che cosa fare\r\n", 0), 0u);
  // One line per item, fields with ';' or '"' quoted.
  EXPECT_NE(csv.find("\r\nnon importato;61;\"Neri; \"\"Ada\"\"\";;;violazione chiave;Correggere il paziente"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\nvalore tralasciato;57;Rossi <Mario> & C.;Immagini;2;immagine: immagine non trovata;"),
            std::string::npos)
      << csv;
  EXPECT_EQ(std::regex_replace(csv, std::regex("[^\n]"), "").size(), 3u);  // header and two items
}

// Mode bits are POSIX's: Windows has none to check.
#ifndef _WIN32
TEST(PracticeReportTest, TheFilesAreTheirOwnersOnly) {
  testkit::TestFolder folder;
  const PracticeReportFiles files = ReportOfAnImport(folder / "report");
  for (const stdfs::path& file : {files.html, files.csv})
    EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms::owner_read | stdfs::perms::owner_write) << file;
  EXPECT_EQ(stdfs::status(folder / "report").permissions(), stdfs::perms::owner_all);
}
#endif  // _WIN32

}  // namespace
}  // namespace molvera
