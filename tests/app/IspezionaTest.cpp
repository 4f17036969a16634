// The built molvera-import run as a technician would: "ispeziona" on written tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "CommandRun.h"
#include "access/paradox/TableLayout.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

using Outcome = testkit::CommandResult;

// Runs the "ispeziona" command as a separate process, from a fresh test folder for each test, and
// checks its standard output, error stream and exit code. Most tests first write a Paradox table
// with TableWriter. Some then damage the written files, cutting a block link or removing the .mb.
// The CSV output is compared byte for byte. Run hands the command words and the folder's path to
// RunImportCommand.
class IspezionaTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& words) { return testkit::RunImportCommand(words, folder_.path()); }

  testkit::TestFolder folder_;
};

TEST_F(IspezionaTest, PrintsTheTableAsCsv) {
  using paradox::FieldType;
  {
    // The written table covers each kind of value the CSV must render: a number, text, a memo with
    // a newline, a blob, a logical, a date, and null in every column.
    paradox::TableWriter w(folder_ / "Pazienti.DB",
                           {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 30},
                            {"Nota", FieldType::Memo, 11}, {"Foto", FieldType::Graphic}, {"Attivo", FieldType::Logical},
                            {"Nato, il", FieldType::Date}});
    w.Append({1, "Rossi", "prima riga\nseconda", Bytes{'B', 'M', 1, 2, 3}, true, EncodeDate(1970, 5, 1)});
    w.Append({2, "D'Amico \"Toto\", detto", Variant(), Variant(), false, Variant()});
    w.Append({Variant(), "Città €", "", Variant(), Variant(), Variant()});
    w.Close();
  }
  // The table is written as Pazienti.DB but opened as pazienti.db, and the command is still
  // expected to succeed.
  const Outcome o = Run({"ispeziona", (folder_ / "pazienti.db").string()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // In the expected CSV, a field with a comma, quote or newline is quoted, with its inner quotes
  // doubled. A blob shows as "<blob N bytes>", logicals show as Vero or Falso, dates read
  // day/month/year, and nulls are empty.
  EXPECT_EQ(o.out,
            "Codice Cliente,Cognome,Nota,Foto,Attivo,\"Nato, il\"\n"
            "1,Rossi,\"prima riga\nseconda\",<blob 5 bytes>,Vero,01/05/1970\n"
            "2,\"D'Amico \"\"Toto\"\", detto\",,,Falso,\n"
            ",Città €,,,,\n");

  // A table that declares its code page is read in it, whatever --codepage says.
  const Outcome withCodePage = Run({"ispeziona", (folder_ / "Pazienti.DB").string(), "--codepage", "850"});
  EXPECT_EQ(withCodePage.exitCode, 0) << withCodePage.err;
  // The output with --codepage 850 must be identical to the run without it.
  EXPECT_EQ(withCodePage.out, o.out);
}

TEST_F(IspezionaTest, CommandLineErrorsGoToTheErrorStream) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* message;
  } cases[] = {
      {{}, 2, "molvera-import: manca il comando"},
      {{"rovista"}, 2, "comando sconosciuto \"rovista\""},
      {{"ispeziona"}, 2, "manca il file della tabella"},
      {{"ispeziona", "a.db", "b.db"}, 2, "troppi argomenti: b.db"},
      {{"ispeziona", "a.db", "--codepage"}, 2, "manca il numero della code page"},
      {{"ispeziona", "a.db", "--codepage", "12x"}, 2, "code page non valida: 12x"},
      {{"ispeziona", "a.db", "--codepage=9999"}, 2, "code page non supportata: 9999"},
      {{"ispeziona", "a.db", "--verbose"}, 2, "opzione sconosciuta: --verbose"},
      {{"ispeziona", "/nessuna/cartella/assente.db"}, 1, "molvera-import ispeziona: tabella \"assente.db\" non trovata"},
  };
  // Each usage error exits with 2, and a table that is missing exits with 1. Every case must write
  // nothing to standard output.
  for (const Case& c : cases) {
    const Outcome o = Run(c.words);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // A file holding plain text must fail with exit 1 and an error line that starts with the
  // command's prefix.
  std::ofstream(folder_ / "rotta.db") << "non una tabella";
  const Outcome broken = Run({"ispeziona", (folder_ / "rotta.db").string()});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.err.rfind("molvera-import ispeziona: ", 0), 0u) << broken.err;

  const Outcome help = Run({"ispeziona", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // --help exits with 0 and prints its option list to standard output.
  EXPECT_NE(help.out.find("\n  --codepage N "), std::string::npos) << help.out;
}

TEST_F(IspezionaTest, ADamagedTableIsShownAsFarAsItGoesWithAWarningAndItsOwnExitCode) {
  using paradox::FieldType;
  const auto db = folder_ / "corta.db";
  {
    paradox::TableWriter w(db, {{"N", FieldType::Long}, {"Nome", FieldType::Alpha, 250}});
    for (int i = 0; i < 40; ++i) w.Append({i, "nome " + std::to_string(i)});
    w.Close();
  }
  // 16 records fit a block: the first block's link to the second is cut.
  std::string bytes = testkit::ReadFile(db);
  using namespace paradox::layout;
  // The header size is read as a little-endian 16-bit value at kHeaderSize. For example, bytes
  // 0x00 and 0x08 give 2048, where the first block begins.
  const std::size_t headerSize =
      static_cast<unsigned char>(bytes[kHeaderSize]) | static_cast<unsigned char>(bytes[kHeaderSize + 1]) << 8;
  // Zeroing the first block's next-block field leaves the chain linking only one block.
  bytes[headerSize + kNextBlock] = bytes[headerSize + kNextBlock + 1] = 0;
  std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

  const Outcome o = Run({"ispeziona", db.string()});
  // A damaged table gets exit code 3, which is distinct from the 1 used for errors.
  EXPECT_EQ(o.exitCode, 3) << o.err;
  std::string expected = "N,Nome\n";
  for (int i = 0; i < 16; ++i) expected += std::to_string(i) + ",nome " + std::to_string(i) + "\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.err.rfind("Attenzione: Tabella '" + db.string() + "' danneggiata: dichiarate 40 righe, lette 16; ", 0), 0u)
      << o.err;
  EXPECT_NE(o.err.find("la catena ne collega 1"), std::string::npos) << o.err;
  // The whole warning must fit on one line of the error stream.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;

  const Outcome help = Run({"aiuto", "ispeziona"});
  // Newlines are turned into spaces so the phrase still matches if the help text wraps it across
  // lines.
  EXPECT_NE(std::regex_replace(help.out, std::regex("\n"), " ").find("codice di uscita 3"), std::string::npos) << help.out;
}

TEST_F(IspezionaTest, AValueThatCannotBeReadEndsTheOutputAfterTheLastWholeLine) {
  using paradox::FieldType;
  const auto db = folder_ / "note.db";
  {
    paradox::TableWriter w(db, {{"N", FieldType::Long}, {"Nota", FieldType::Memo, 20}, {"Fine", FieldType::Alpha, 5}});
    w.Append({1, "breve", "a"});                  // held in the record itself
    w.Append({2, std::string(300, 'x'), "b"});    // held in the .mb, which goes missing
    w.Close();
  }
  // Removing the .mb leaves row 1, whose memo sits in the record itself, still readable.
  std::filesystem::remove(folder_ / "note.mb");
  const Outcome o = Run({"ispeziona", db.string()});
  EXPECT_EQ(o.exitCode, 1);
  // Output stops after the last whole line, so no part of row 2 is printed.
  EXPECT_EQ(o.out, "N,Nota,Fine\n1,breve,a\n");
  // The error names the table, the row counted from 1, and the column.
  EXPECT_EQ(o.err.rfind("molvera-import ispeziona: tabella '" + db.string() + "', riga 2, colonna 'Nota': ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("Manca il file dei blob"), std::string::npos) << o.err;
}

TEST_F(IspezionaTest, ReadsASampleTable) {
  const std::filesystem::path sample = std::filesystem::path(MOLVERA_SAMPLES_DIR) / "biolife.db";
  // The test is skipped when the sample folder has no biolife.db.
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample tables";
  const Outcome o = Run({"ispeziona", sample.string()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const std::string header = o.out.substr(0, o.out.find('\n'));
  EXPECT_NE(header.find("Species Name"), std::string::npos) << header;
  EXPECT_NE(o.out.find("<blob "), std::string::npos);
}

}  // namespace
}  // namespace molvera
