// The built molvera-import run as a technician would: "pazienti" and "demo".

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "schema/TargetSchema.h"
#include "tools/SamplePractice.h"

namespace molvera {
namespace {

struct Result {
  int exitCode = -1;
  std::string out, err;
};

class PazientiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("molvera-pazienti-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  Result Run(const std::vector<std::string>& words) {
    std::string command = Quoted(MOLVERA_IMPORT_EXE);
    for (const auto& w : words) command += " " + Quoted(w);
    const auto errFile = folder_ / "stderr.txt";
    command += " 2>" + Quoted(errFile.string());
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Read(errFile);
    return r;
  }

  static std::int64_t CountPatients(const std::filesystem::path& archive) {
    ib::TIBDatabase db;
    ib::TIBTransaction tr;
    db.DatabaseName = archive.string();
    db.Params = {"user_name=sysdba", "password=quillbown"};
    db.SQLDialect = 1;
    db.DefaultTransaction = &tr;
    tr.DefaultDatabase = &db;
    db.Open();
    ib::TIBDataSet ds;
    ds.Database = &db;
    ds.Transaction = &tr;
    ds.SelectSQL = {"select count(*) from ANAGRAFICA"};
    ds.Open();
    const std::int64_t n = ds.Fields(0).AsInteger();
    ds.Close();
    tr.Commit();
    db.Close();
    return n;
  }

  std::filesystem::path folder_;
};

TEST_F(PazientiTest, ImportsIntoTheChosenArchiveWithProgressAndReport) {
  tools::SamplePracticeOptions options;
  options.patients = 20;
  options.withPictures = false;
  const auto sample = tools::GenerateSamplePractice(folder_ / "sorgente", options);
  schema::CreateInstallation(folder_ / "programma");

  const Result r = Run({"pazienti", "--sorgente", sample.patientTable.string(), "--cartella-programma",
                        (folder_ / "programma").string(), "--archivio", "2", "--gestionale", "pravel avanzato",
                        "--euro"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("Conversione terminata\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Pazienti importati: " + std::to_string(sample.importablePatients) + "\n"), std::string::npos)
      << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Rapporto: (.*)\n"))) << r.out;
  const std::filesystem::path report = m[1].str();
  EXPECT_EQ(report.parent_path(), folder_ / "programma" / "report");
  EXPECT_NE(Read(report).find("Pazienti importati\t" + std::to_string(sample.importablePatients)), std::string::npos);
  // The bar ends full: every patient with a positive code, the one without a surname included.
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\] (\d+)/(\d+) 100%\n$)"))) << r.err;
  EXPECT_EQ(m[1].str(), m[2].str());
  EXPECT_GT(std::stoi(m[1].str()), sample.importablePatients);

  EXPECT_EQ(CountPatients(folder_ / "programma" / "database" / "pazienti1.fdb"), sample.importablePatients);
  EXPECT_EQ(CountPatients(folder_ / "programma" / "database" / "pazienti.fdb"), 0);
}

TEST_F(PazientiTest, CommandLineAndJobErrors) {
  const std::string program = (folder_ / "programma").string();
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"pazienti", "--cartella-programma", program}, 2, "Manca --sorgente"},
      {{"pazienti", "--sorgente", "a.db"}, 2, "Manca --cartella-programma"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--archivio", "3"}, 2,
       "Archivio non valido: 3"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--gestionale", "Dentix"}, 2,
       "Gestionale non valido: Dentix"},
      {{"pazienti", "--sorgente", "a.db", "--cartella-programma", program, "--veloce"}, 2,
       "Opzione sconosciuta: --veloce"},
      {{"pazienti", "--sorgente"}, 2, "Manca il valore dopo --sorgente"},
      {{"pazienti", "--sorgente", (folder_ / "manca.db").string(), "--cartella-programma", program}, 1, "Errore: "},
      {{"demo"}, 2, "Manca --cartella"},
      {{"demo", "--cartella", program, "--pazienti", "0"}, 2, "Numero di pazienti non valido: 0"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.words);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const Result help = Run({"aiuto"});
  EXPECT_NE(help.out.find("  pazienti --sorgente FILE.db"), std::string::npos);
  EXPECT_NE(help.out.find("  demo --cartella CARTELLA"), std::string::npos);
  EXPECT_NE(help.out.find("  ispeziona FILE.db"), std::string::npos);
}

TEST_F(PazientiTest, DemoMakesAPracticeImportsItAndCanBeRunAgain) {
  const auto demo = folder_ / "demo";
  for (int run = 0; run < 2; ++run) {
    const Result r = Run({"demo", "--cartella", demo.string(), "--pazienti", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(importabili: (\d+)\))"))) << r.out;
    EXPECT_NE(r.out.find("Pazienti importati: " + m[1].str() + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Cartelle: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Righe cliniche: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Movimenti contabili: [1-9]\d*\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Tempo dell'importazione: \d+,\d s)"))) << r.out;
    // Made again from scratch: the archive holds one import, not two.
    EXPECT_EQ(CountPatients(demo / "programma" / "database" / "pazienti.fdb"), std::stoi(m[1].str()));
  }
  std::filesystem::create_directories(folder_ / "altro");
  std::ofstream(folder_ / "altro" / "mio.txt") << "dati";
  const Result refused = Run({"demo", "--cartella", (folder_ / "altro").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("non è vuota"), std::string::npos) << refused.err;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "altro" / "mio.txt"));
}

}  // namespace
}  // namespace molvera
