#include "schema/TargetSchema.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/DatabaseClient.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"
#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBStoredProc.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

namespace molvera::schema {
namespace {

using molvera::testkit::TestFolder;
using Names = std::vector<std::string>;

// A connection with its own transaction, for looking at a database the schema made.
struct Connection : testkit::TargetDatabase {
  Connection(const std::filesystem::path& file, int dialect)
      : TargetDatabase(file, testkit::Login{"sysdba", "quillbown", dialect}) {}

  // The first column of every row, trimmed (system names are padded with blanks).
  Names Column(const std::string& sql) {
    Names values;
    for (const auto& row : Values(sql)) {
      std::string v = row.at(0).AsString();
      while (!v.empty() && v.back() == ' ') v.pop_back();
      values.push_back(v);
    }
    return values;
  }

  std::set<std::string> Set(const std::string& sql) {
    Names v = Column(sql);
    return {v.begin(), v.end()};
  }


  Names PrimaryKey(const std::string& table) {
    return Column(
        "select s.rdb$field_name from rdb$relation_constraints c "
        "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
        "where c.rdb$constraint_type = 'PRIMARY KEY' and c.rdb$relation_name = '" + table +
        "' order by s.rdb$field_position");
  }

  std::set<std::string> Columns(const std::string& table) {
    return Set("select rdb$field_name from rdb$relation_fields where rdb$relation_name = '" +
               table + "'");
  }
};

const char* const kUserTables =
    "select rdb$relation_name from rdb$relations where coalesce(rdb$system_flag, 0) = 0";
const char* const kUserGenerators =
    "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0";

class InstallationTest : public ::testing::Test {
 protected:
  // Creating the databases takes seconds; every test gets a copy of one installation.
  void SetUp() override {
    MOLVERA_REQUIRE_DATABASE_CLIENT();
    static const TestFolder installation;
    static const bool created = (CreateInstallation(installation.path()), true);
    (void)created;
    std::filesystem::copy(installation.path(), folder_.path(),
                          std::filesystem::copy_options::recursive);
  }
  std::filesystem::path Db(const char* name) const { return folder_.path() / "database" / name; }

  TestFolder folder_;
};

TEST_F(InstallationTest, MakesEveryFileAndAConfigIniForTheEmbeddedEngine) {
  for (const char* name : {"pazienti.fdb", "pazienti1.fdb", "agenda.fdb", "config.fdb", "file.fdb"})
    EXPECT_TRUE(std::filesystem::exists(Db(name))) << name;
  IniFile ini(folder_.path() / "config.ini");
  EXPECT_EQ(ini.ReadString("Database", "File", "?"), "");
  EXPECT_EQ(ini.ReadString("Database", "host", "?"), "");
  EXPECT_EQ(ini.ReadInteger("Database", "protocollo", -1), 0);
  EXPECT_EQ(ini.ReadString("Database", "user", ""), "sysdba");
  EXPECT_EQ(ini.ReadString("Database", "pwd", ""), "quillbown");
}

TEST_F(InstallationTest, EachDatabaseHoldsItsObjectsInItsDialect) {
  struct Expected {
    const char* file;
    int dialect;
    std::set<std::string> tables, generators;
  };
  const std::set<std::string> patients = {"ANAGRAFICA", "ANAMNESI", "CARTELLE",
                                          "CLINICA",    "CONTAB",   "IMMAGINI"};
  const std::set<std::string> patientGenerators = {"COD_AN_GEN", "COD_CLIN_GEN", "COD_CONTAB_GEN",
                                                   "IMG_ID_GEN"};
  const Expected cases[] = {
      {"pazienti.fdb", 1, patients, patientGenerators},
      {"pazienti1.fdb", 1, patients, patientGenerators},
      {"config.fdb", 1, {"CODICI", "CODICI2", "CODICI_ORTO", "IMP_IMMAGINI"}, {}},
      {"file.fdb", 1, {"DB"}, {"DB_ID_GEN"}},
      {"agenda.fdb", 3, {"AGENDA1", "AGENDA2", "AGENDA3"}, {}},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.file);
    Connection c(Db(e.file), e.dialect);
    EXPECT_EQ(c.Column("select mon$sql_dialect from mon$database"),
              Names{std::to_string(e.dialect)});
    EXPECT_EQ(c.Set(kUserTables), e.tables);
    EXPECT_EQ(c.Set(kUserGenerators), e.generators);
    EXPECT_EQ(c.Column("select rdb$character_set_name from rdb$database"), Names{"WIN1252"});
  }
}

TEST_F(InstallationTest, KeysAreTheImportsKeyLists) {
  const std::map<std::string, Names> patientKeys = {
      {"ANAGRAFICA", {"CODICE_CLIENTE"}},
      {"ANAMNESI", {"CODICE_CLIENTE"}},
      {"CARTELLE", {"CODICE_CLIENTE", "NUMERO_CARTELLA"}},
      {"CLINICA", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"}},
      {"CONTAB", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"}},
      {"IMMAGINI", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"}},
  };
  {
    Connection c(Db("pazienti.fdb"), 1);
    for (const auto& [table, key] : patientKeys) EXPECT_EQ(c.PrimaryKey(table), key) << table;
  }
  {
    Connection c(Db("config.fdb"), 1);
    for (const char* table : {"CODICI", "CODICI2", "CODICI_ORTO"})
      EXPECT_EQ(c.PrimaryKey(table), (Names{"TERAPIA", "PROGRESSIVO", "ID_COD"})) << table;
  }
  {
    Connection c(Db("agenda.fdb"), 3);
    for (const char* table : {"AGENDA1", "AGENDA2", "AGENDA3"})
      EXPECT_EQ(c.PrimaryKey(table), (Names{"DATA", "ORA"})) << table;
  }
  {
    Connection c(Db("file.fdb"), 1);
    EXPECT_EQ(c.PrimaryKey("DB"), Names{"DB_ID"});
  }
}

// The columns the import reads and writes by name.
TEST_F(InstallationTest, TablesHaveTheColumnsTheImportNames) {
  const std::map<std::string, Names> patientColumns = {
      {"ANAGRAFICA", {"CODICE_CLIENTE", "COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP",
                      "PROVINCIA", "CF", "COGNOMEF", "NOMEF", "INDIRIZZOF", "CITTAF", "CAPF",
                      "PROVINCIAF", "CFF", "FOTO", "CLI_FOR", "CASSA", "INCURA", "BADGE", "SMS",
                      "OLDCOD", "INTRO_DATE"}},
      {"ANAMNESI", {"CODICE_CLIENTE", "DATA", "NOTE", "DIABETICO", "CARDIOPATICO",
                    "IPERTENSIONE", "ALLERGIE", "EVIDENZIA"}},
      {"CARTELLE", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "DATA_APERTURA", "CASSA_BANCA",
                    "BANCA_DI_GIRO", "CONTO", "DOTTORE", "MODULO", "DISATTIVA", "FIDO_PAZ",
                    "ACCONTI", "FATTURATO", "DATA_ACCONTO", "PREVENTIVO", "CUREFATTE",
                    "PREVTOTSCONT", "CUREMATURATE", "SALDOPARZIALE", "TIPO", "CLIN_SCAD",
                    "SCONTO", "SCONTOIMPORTO", "INTESTAZIONE"}},
      {"CLINICA", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "STATO", "CONVENZIONE",
                   "FATTO", "DENTE", "PROGRESSIVO", "DATA", "DATAFATTO", "PREZZO", "PREZZOSC"}},
      {"CONTAB", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "PAGATO", "INSCADENZA", "TIPO",
                  "COMPFAT", "TIPOFAT", "CONTO", "CASSA_BANCA", "BANCA_DI_GIRO", "DOTTORE",
                  "DESCRIZIONE", "COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA",
                  "CF", "IMPORTO", "IMPORTORA", "IMPORTOIVA", "DATA"}},
      {"IMMAGINI", {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "EXTFILE", "ZONA",
                    "GRAPHICS"}},
  };
  Connection patients(Db("pazienti.fdb"), 1);
  for (const auto& [table, names] : patientColumns) {
    const std::set<std::string> have = patients.Columns(table);
    for (const std::string& name : names) EXPECT_TRUE(have.count(name)) << table << "." << name;
  }
  Connection config(Db("config.fdb"), 1);
  EXPECT_EQ(config.Columns("CODICI"),
            (std::set<std::string>{"TERAPIA", "PROGRESSIVO", "ID_COD", "DESCRIZIONE", "PREZZO",
                                   "TEMPO", "TIPO", "NOTE"}));
  const std::set<std::string> settings = config.Columns("IMP_IMMAGINI");
  for (const char* name : {"SAVETO", "EXTERNAL_FOLDER", "NO_SOTTODIR"})
    EXPECT_TRUE(settings.count(name)) << name;
  EXPECT_EQ(config.Set("select rdb$field_name from rdb$fields "
                       "where rdb$field_name in ('VALUTA', 'TIPOSPEC')"),
            (std::set<std::string>{"VALUTA", "TIPOSPEC"}));
  EXPECT_TRUE(config.Column("select * from IMP_IMMAGINI").empty());
  Connection list(Db("file.fdb"), 1);
  const std::set<std::string> db = list.Columns("DB");
  for (const char* name : {"DB_ID", "IDORDER", "FILEDB", "FINACTIVE", "PROTOCOLLO", "UID", "PWD",
                           "HOST", "LOGINPROMPT", "RUOLO", "VISTA", "PWDFILE", "LOGINFILEPROMPT"})
    EXPECT_TRUE(db.count(name)) << name;
}

TEST_F(InstallationTest, ArchiveListHasOneRowPerSlotWithNoFolder) {
  Connection c(Db("file.fdb"), 1);
  EXPECT_EQ(c.Column("select IDORDER from DB order by IDORDER"), (Names{"0", "1", "2"}));
  EXPECT_EQ(c.Column("select count(*) from DB where FILEDB is null or FILEDB = ''"), Names{"3"});
  EXPECT_EQ(c.Column("select count(distinct DB_ID) from DB"), Names{"3"});
  EXPECT_EQ(c.Column("select gen_id(DB_ID_GEN, 0) from rdb$database"), Names{"3"});
}

// The services-list conversion drops and recreates a price list with this script; it needs the
// domains of the configuration database.
TEST_F(InstallationTest, PriceListCanBeRecreatedWithTheConversionsScript) {
  Connection c(Db("config.fdb"), 1);
  c.Run({"drop table CODICI2"});
  c.Run({"CREATE TABLE CODICI2", "  (TERAPIA\tVARCHAR(8) NOT NULL,",
         "  PROGRESSIVO\tSMALLINT DEFAULT 0 NOT NULL,", "  ID_COD\tINTEGER NOT NULL,",
         "  DESCRIZIONE\tVARCHAR(60),", "  PREZZO\tVALUTA,", "  TEMPO\tVARCHAR(3),",
         "  TIPO\tTIPOSPEC,", "  NOTE\tVARCHAR(30),",
         " PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD));"});
  c.Run({"insert into CODICI2 (TERAPIA, ID_COD, PREZZO) values ('EST', 1, 100.5);"});
  EXPECT_EQ(c.Column("select TIPO from CODICI2"), Names{"CO"});
  EXPECT_EQ(c.Column("select cast(PREZZO * 100 as integer) from CODICI2"), Names{"10050"});
}

TEST_F(InstallationTest, SaldoDaScadenzeGivesTheDueUnpaidInstalmentsOfTheFolder) {
  Connection c(Db("pazienti.fdb"), 1);
  c.Run({
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 1, 1, 3, '2001-01-10', 100, '1', '0');",
      // already paid, not yet due, not an instalment, another folder, another patient
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 1, 2, 3, '2001-02-10', 40, '1', '1');",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 1, 3, 3, '2199-02-10', 30, '1', '0');",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 1, 4, 0, '2001-02-10', 20, '0', '0');",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 2, 5, 3, '2001-02-10', 8, '1', '0');",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (8, 1, 6, 3, '2001-02-10', 9, '1', '0');",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
      "INSCADENZA, PAGATO) values (7, 1, 7, 3, '2002-03-10', 2.25, '1', null);",
  });
  const struct {
    int customer, folder;
    const char* balance;
  } cases[] = {{7, 1, "102.25"}, {7, 2, "8.00"}, {9, 1, "0.00"}};
  for (const auto& k : cases) {
    ib::TIBStoredProc proc;
    proc.Database = &c.db;
    proc.Transaction = &c.tr;
    proc.StoredProcName = "SALDO_DA_SCADENZE";
    proc.ParamByName("CUST_NO").SetAsInteger(k.customer);
    proc.ParamByName("CART_NO").SetAsInteger(k.folder);
    proc.ExecProc();
    EXPECT_EQ(proc.ParamByName("TOT_SALDO").AsCurrency(), Currency::Parse(k.balance))
        << k.customer << "/" << k.folder;
    proc.Close();
  }
}

TEST(CreateInstallationTest, RefusesAFolderThatHoldsAnInstallation) {
  TestFolder folder;
  CreateInstallation(folder.path());
  EXPECT_THROW(CreateInstallation(folder.path()), Error);
}

TEST(ScriptTest, ScriptsAreTheSqlFilesLineByLine) {
  const Names script = PatientArchiveScript();
  ASSERT_FALSE(script.empty());
  EXPECT_NE(std::find(script.begin(), script.end(), "SET TERM ^ ;"), script.end());
  const Names list = ArchiveListScript();
  EXPECT_NE(std::find(list.begin(), list.end(), "CREATE TABLE DB"), list.end());
}

}  // namespace
}  // namespace molvera::schema
