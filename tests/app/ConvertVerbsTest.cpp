// The built molvera-import run as a technician would: "prestazioni" and "agende" against an
// installation made by schema/ and Paradox tables written here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Installation.h"
#include "CommandRun.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

using paradox::FieldType;

using Outcome = testkit::CommandResult;

// The fixture builds a test installation and writes two source tables. One is a price list with a
// Valuta column. The other is an appointment book in which two rows share one date and time.
class ConvertVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_ / "programma";
    testkit::MakeInstallation(program_);
    const auto codici = folder_ / "sorgente" / "codici";
    std::filesystem::create_directories(codici);
    paradox::TableWriter list(codici / "listino.db",
                              {{"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short, 2},
                               {"Descrizione", FieldType::Alpha, 60}, {"Prezzo", FieldType::Currency, 8},
                               {"Tempo", FieldType::Alpha, 3}, {"Valuta", FieldType::Alpha, 1}});
    // Under Valuta "L" this price must come out as 100.00 (10000 once multiplied by 100 and cast),
    // while the 60 under "E" stays 60.00.
    list.Append({"A01", 0, "Visita", Currency::FromInteger(193627), "30", "L"});
    // Progressivo 1 marks a second row of code A01. The test expects only two services converted,
    // A01 and B02, so this row does not reach the output.
    list.Append({"A01", 1, "Visita (variante)", Currency::FromInteger(1000), "30", "L"});
    list.Append({"B02", 0, "Ablazione", Currency::FromInteger(60), "45", "E"});
    list.Close();
    const auto agenda = folder_ / "sorgente" / "agenda";
    std::filesystem::create_directories(agenda);
    paradox::TableWriter book(agenda / "agenda1.db", {{"Data", FieldType::Date, 4}, {"Ora", FieldType::Time, 4},
                                                      {"Paziente", FieldType::Alpha, 40}});
    book.Append({EncodeDate(2012, 1, 9), EncodeTime(8, 0, 0), "Rossi"});
    // This row has the same slot as Rossi. The agenda test expects it to be the rejected row, with
    // Rossi kept.
    book.Append({EncodeDate(2012, 1, 9), EncodeTime(8, 0, 0), "Stessa ora"});
    book.Append({EncodeDate(2012, 1, 9), EncodeTime(9, 0, 0), "Bianchi"});
    book.Close();
  }
  Outcome Run(const std::vector<std::string>& words) { return testkit::RunImportCommand(words, folder_.path()); }

  // The first column of a select on a database of the installation, as text; opened here only
  // once the command has let the file go.
  std::vector<std::string> Column(const std::string& file, int dialect, const std::string& select) {
    std::vector<std::string> values;
    for (const auto& row : testkit::TargetDatabase(program_ / "database" / file, {.dialect = dialect}).Values(select))
      values.push_back(row[0].AsString());
    return values;
  }

  std::string Listino() const { return (folder_ / "sorgente" / "codici" / "listino.db").string(); }

  testkit::TestFolder folder_;
  std::filesystem::path program_;
};

TEST_F(ConvertVerbsTest, PrestazioniReplacesThenAdds) {
  // List 3 is written to CODICI_ORTO, and its ID_COD starts at 1.
  Outcome o = Run({"prestazioni", "--sorgente", Listino(), "--cartella-programma", program_.string(), "--elenco", "3"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.out.find("CODICI_ORTO"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("2 prestazioni convertite"), std::string::npos) << o.out;
  EXPECT_EQ(Column("config.fdb", 1, "select ID_COD || ' ' || TERAPIA || ' ' || cast(PREZZO * 100 as integer) "
                                    "from CODICI_ORTO order by ID_COD"),
            (std::vector<std::string>{"1 A01 10000", "2 B02 6000"}));

  // With list 1 and the operation "aggiungi", CODICI must end with ID_COD 0 and 1.
  o = Run({"prestazioni", "--sorgente", Listino(), "--cartella-programma", program_.string(), "--elenco", "1",
           "--operazione", "aggiungi"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(Column("config.fdb", 1, "select ID_COD from CODICI order by ID_COD"),
            (std::vector<std::string>{"0", "1"}));
}

TEST_F(ConvertVerbsTest, AgendeCopiesAndCountsTheRejectedRows) {
  // A bare --sorgente name is looked up in --cartella-sorgente, and --agenda 2 targets table
  // AGENDA2.
  const Outcome o = Run({"agende", "--sorgente", "agenda1.db", "--cartella-programma", program_.string(), "--agenda",
                         "2", "--cartella-sorgente", (folder_ / "sorgente").string()});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.out.find("Agenda 2 (tabella AGENDA2): 2 appuntamenti copiati"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("1 scartati"), std::string::npos) << o.out;
  EXPECT_EQ(Column("agenda.fdb", 3, "select PAZIENTE from AGENDA2 order by ORA"),
            (std::vector<std::string>{"Rossi", "Bianchi"}));
}

// Exit code 1 marks a source that cannot be read, and 2 marks a wrong command line: --elenco 4, an
// unknown --operazione, no --sorgente, a bare name without --cartella-sorgente, or --agenda 0.
// Each error must name the file or option at fault.
TEST_F(ConvertVerbsTest, FailuresAndWrongCommandLines) {
  const std::string p = program_.string();
  const struct {
    std::vector<std::string> words;
    int exitCode;
    std::string inError;
  } cases[] = {
      {{"prestazioni", "--sorgente", (folder_ / "manca.db").string(), "--cartella-programma", p}, 1, "manca.db"},
      {{"prestazioni", "--sorgente", Listino(), "--cartella-programma", p, "--elenco", "4"}, 2, "--elenco"},
      {{"prestazioni", "--sorgente", Listino(), "--cartella-programma", p, "--operazione", "x"}, 2, "--operazione"},
      {{"prestazioni", "--cartella-programma", p}, 2, "--sorgente"},
      {{"agende", "--sorgente", "manca.db", "--cartella-programma", p, "--cartella-sorgente", folder_.path().string()},
       1,
       "manca.db"},
      {{"agende", "--sorgente", "agenda1.db", "--cartella-programma", p}, 2, "--cartella-sorgente"},
      {{"agende", "--sorgente", Listino(), "--cartella-programma", p, "--agenda", "0"}, 2, "--agenda"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.words);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.words[0] << " " << o.err;
    EXPECT_NE(o.err.find(c.inError), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace molvera
