// The built molvera-import run as a technician would: "ispeziona" on written tables.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandRun.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"

namespace molvera {
namespace {

using Outcome = testing::CommandResult;

class IspezionaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("molvera-ispeziona-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Outcome Run(const std::vector<std::string>& words) { return testing::RunImportCommand(words, folder_); }

  std::filesystem::path folder_;
};

TEST_F(IspezionaTest, PrintsTheTableAsCsv) {
  using paradox::FieldType;
  {
    paradox::TableWriter w(folder_ / "Pazienti.DB",
                           {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 30},
                            {"Nota", FieldType::Memo, 11}, {"Foto", FieldType::Graphic}, {"Attivo", FieldType::Logical},
                            {"Nato, il", FieldType::Date}});
    w.Append({1, "Rossi", "prima riga\nseconda", Bytes{'B', 'M', 1, 2, 3}, true, EncodeDate(1970, 5, 1)});
    w.Append({2, "D'Amico \"Toto\", detto", Variant(), Variant(), false, Variant()});
    w.Append({Variant(), "Citt\xC3\xA0 \xE2\x82\xAC", "", Variant(), Variant(), Variant()});
    w.Close();
  }
  const Outcome o = Run({"ispeziona", (folder_ / "pazienti.db").string()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "Codice Cliente,Cognome,Nota,Foto,Attivo,\"Nato, il\"\n"
            "1,Rossi,\"prima riga\nseconda\",<blob 5 bytes>,True,01/05/1970\n"
            "2,\"D'Amico \"\"Toto\"\", detto\",,,False,\n"
            ",Citt\xC3\xA0 \xE2\x82\xAC,,,,\n");

  // A table that declares its code page is read in it, whatever --codepage says.
  const Outcome withCodePage = Run({"ispeziona", (folder_ / "Pazienti.DB").string(), "--codepage", "850"});
  EXPECT_EQ(withCodePage.exitCode, 0) << withCodePage.err;
  EXPECT_EQ(withCodePage.out, o.out);
}

TEST_F(IspezionaTest, CommandLineErrorsGoToTheErrorStream) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* message;
  } cases[] = {
      {{}, 2, "Uso: molvera-import COMANDO"},
      {{"rovista"}, 2, "Comando sconosciuto: \"rovista\""},
      {{"ispeziona"}, 2, "Manca il file della tabella"},
      {{"ispeziona", "a.db", "b.db"}, 2, "Troppi argomenti: b.db"},
      {{"ispeziona", "a.db", "--codepage"}, 2, "Manca il numero della code page"},
      {{"ispeziona", "a.db", "--codepage", "12x"}, 2, "Code page non valida: 12x"},
      {{"ispeziona", "a.db", "--codepage=9999"}, 2, "Code page non supportata: 9999"},
      {{"ispeziona", "a.db", "--verbose"}, 2, "Opzione sconosciuta: --verbose"},
      {{"ispeziona", "/nessuna/cartella/assente.db"}, 1, "Errore: Tabella \"assente.db\" non trovata"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.words);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  std::ofstream(folder_ / "rotta.db") << "non una tabella";
  const Outcome broken = Run({"ispeziona", (folder_ / "rotta.db").string()});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.err.rfind("Errore: ", 0), 0u) << broken.err;

  const Outcome help = Run({"aiuto"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("ispeziona FILE.db [--codepage N]"), std::string::npos) << help.out;
}

TEST_F(IspezionaTest, ReadsASampleTable) {
  const std::filesystem::path sample = std::filesystem::path(MOLVERA_SAMPLES_DIR) / "biolife.db";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample tables";
  const Outcome o = Run({"ispeziona", sample.string()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const std::string header = o.out.substr(0, o.out.find('\n'));
  EXPECT_NE(header.find("Species Name"), std::string::npos) << header;
  EXPECT_NE(o.out.find("<blob "), std::string::npos);
}

}  // namespace
}  // namespace molvera
