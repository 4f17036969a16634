#include "target/IBDatasetSqlDump.h"

#include <gtest/gtest.h>

#include "tests/support/DatabaseClient.h"
#include "tests/support/TestFolder.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Error.h"

namespace molvera {
namespace {

using molvera::testkit::TestFolder;
using Lines = std::vector<std::string>;

TEST(StatementTextTest, ThreeColumnsTwoKeys) {
  const Lines columns = {"CODICE_CLIENTE", "NUMERO_CARTELLA", "DATA_APERTURA"};
  const Lines keys = {"Codice_Cliente", "Numero_Cartella"};
  EXPECT_EQ(TIBDatasetSQLDump::SelectLines("Cartelle"), Lines{"select * from Cartelle"});
  EXPECT_EQ(TIBDatasetSQLDump::InsertLines("Cartelle", columns),
            (Lines{"Insert into Cartelle", "  (CODICE_CLIENTE,NUMERO_CARTELLA,DATA_APERTURA)",
                   "values", "  (:CODICE_CLIENTE,:NUMERO_CARTELLA,:DATA_APERTURA)"}));
  EXPECT_EQ(TIBDatasetSQLDump::ModifyLines("Cartelle", columns, keys),
            (Lines{"Update Cartelle", "Set", "  CODICE_CLIENTE = :CODICE_CLIENTE,",
                   "  NUMERO_CARTELLA = :NUMERO_CARTELLA,", "  DATA_APERTURA = :DATA_APERTURA",
                   "where", "  Codice_Cliente = :OLD_Codice_Cliente and",
                   "  Numero_Cartella = :OLD_Numero_Cartella"}));
  EXPECT_EQ(TIBDatasetSQLDump::RefreshLines("Cartelle", columns, keys),
            (Lines{"Select", "  CODICE_CLIENTE,", "  NUMERO_CARTELLA,", "  DATA_APERTURA",
                   "from Cartelle", "where", "  Codice_Cliente = :Codice_Cliente and",
                   "  Numero_Cartella = :Numero_Cartella"}));
  EXPECT_EQ(TIBDatasetSQLDump::DeleteLines("Cartelle", keys),
            (Lines{"delete from Cartelle", "where", "  Codice_Cliente = :Codice_Cliente and",
                   "  Numero_Cartella = :Numero_Cartella"}));
}

TEST(StatementTextTest, SingleColumnThatIsTheOnlyKey) {
  const Lines one = {"K"};
  EXPECT_EQ(TIBDatasetSQLDump::InsertLines("T", one), (Lines{"Insert into T", "  (K)", "values", "  (:K)"}));
  EXPECT_EQ(TIBDatasetSQLDump::ModifyLines("T", one, one),
            (Lines{"Update T", "Set", "  K = :K", "where", "  K = :OLD_K"}));
  EXPECT_EQ(TIBDatasetSQLDump::RefreshLines("T", one, one),
            (Lines{"Select", "  K", "from T", "where", "  K = :K"}));
  EXPECT_EQ(TIBDatasetSQLDump::DeleteLines("T", one), (Lines{"delete from T", "where", "  K = :K"}));
}

TEST(StatementTextTest, NoColumnsOrNoKeysIsAnError) {
  EXPECT_THROW(TIBDatasetSQLDump::InsertLines("T", {}), Error);
  EXPECT_THROW(TIBDatasetSQLDump::ModifyLines("T", {}, {"K"}), Error);
  EXPECT_THROW(TIBDatasetSQLDump::RefreshLines("T", {"K"}, {}), Error);
  EXPECT_THROW(TIBDatasetSQLDump::DeleteLines("T", {}), Error);
}

TEST(KeyListTest, SplitsTrimmedEntriesInOrder) {
  const struct {
    const char* text;
    Lines keys;
  } cases[] = {
      {"Codice_Cliente", {"Codice_Cliente"}},
      {"Codice_Cliente;Numero_Cartella;Autoid", {"Codice_Cliente", "Numero_Cartella", "Autoid"}},
      {"a;b;", {"a", "b"}},
      {" a ; b ", {"a", "b"}},
      {"a;\tb\r\n;", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {";", {""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Lines keys = {"kept"};
    TIBDatasetSQLDump::SplitKeyFields(keys, c.text);
    keys.erase(keys.begin());
    EXPECT_EQ(keys, c.keys) << '"' << c.text << '"';
  }
}

TEST(KeyListTest, NextKeyFieldMovesPastTheEntryAndItsSeparator) {
  const std::string text = "ab ; cd";
  std::size_t position = 1;
  EXPECT_EQ(TIBDatasetSQLDump::NextKeyField(text, position), "ab");
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(TIBDatasetSQLDump::NextKeyField(text, position), "cd");
  EXPECT_EQ(position, 8u);
}

// A dataset on a fresh database holding TRE (A, B, C keyed on A and C) and UNO (K alone).
class DumpSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MOLVERA_REQUIRE_DATABASE_CLIENT();
    db_.DatabaseName = (folder_.path() / "dump.fdb").string();
    db_.Params = {"user_name=sysdba", "password=quillbown"};
    db_.SQLDialect = 1;
    db_.DefaultTransaction = &tr_;
    tr_.DefaultDatabase = &db_;
    tr_.Params = {"read_committed", "rec_version", "nowait"};
    db_.CreateDatabase();
    ib::TIBScript script;
    script.Database = &db_;
    script.Transaction = &tr_;
    script.Script = {"CREATE TABLE TRE (A INTEGER NOT NULL, B VARCHAR(10), C INTEGER NOT NULL,",
                     "  PRIMARY KEY (A, C));",
                     "CREATE TABLE UNO (K INTEGER NOT NULL PRIMARY KEY);",
                     "INSERT INTO TRE VALUES (1, 'uno', 10);"};
    script.ExecuteScript();
    tr_.Commit();
    ds_.Database = &db_;
    ds_.Transaction = &tr_;
    ds_.SelectSQL = {"select * from anagrafica"};  // the window's placeholder
  }
  void TearDown() override {
    ds_.Close();
    if (tr_.Active()) tr_.Commit();
    db_.Close();
  }

  void Setup(const std::string& table, const std::string& keys, bool createSelect) {
    ds_.TableName = table;
    ds_.KeyField = keys;
    ds_.CreateSelect = createSelect;
  }

  // B of the row keyed (a, c), or "missing".
  std::string ValueOfB(int a, int c) {
    TIBDatasetSQLDump probe;
    probe.Database = &db_;
    probe.Transaction = &tr_;
    probe.SelectSQL = {"select B from TRE where A = " + std::to_string(a) +
                       " and C = " + std::to_string(c)};
    probe.Open();
    std::string b = probe.Eof() ? "missing" : probe.FieldByName("B").AsString();
    probe.Close();
    return b;
  }

  TestFolder folder_;
  ib::TIBDatabase db_;
  ib::TIBTransaction tr_;
  TIBDatasetSQLDump ds_;
};

TEST_F(DumpSqlTest, WritesAllStatementsFromTheTablesColumns) {
  EXPECT_FALSE(ds_.CreateSelect);
  Setup("Tre", "a;c", true);
  ds_.DumpSql();
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.SelectSQL, Lines{"select * from Tre"});
  EXPECT_EQ(ds_.InsertSQL, (Lines{"Insert into Tre", "  (A,B,C)", "values", "  (:A,:B,:C)"}));
  EXPECT_EQ(ds_.ModifySQL, (Lines{"Update Tre", "Set", "  A = :A,", "  B = :B,", "  C = :C",
                                  "where", "  a = :OLD_a and", "  c = :OLD_c"}));
  EXPECT_EQ(ds_.RefreshSQL, (Lines{"Select", "  A,", "  B,", "  C", "from Tre", "where",
                                   "  a = :a and", "  c = :c"}));
  EXPECT_EQ(ds_.DeleteSQL, (Lines{"delete from Tre", "where", "  a = :a and", "  c = :c"}));
}

TEST_F(DumpSqlTest, SingleColumnSingleKeyTable) {
  Setup("UNO", "K", true);
  ds_.DumpSql();
  EXPECT_EQ(ds_.InsertSQL, (Lines{"Insert into UNO", "  (K)", "values", "  (:K)"}));
  EXPECT_EQ(ds_.ModifySQL, (Lines{"Update UNO", "Set", "  K = :K", "where", "  K = :OLD_K"}));
  EXPECT_EQ(ds_.RefreshSQL, (Lines{"Select", "  K", "from UNO", "where", "  K = :K"}));
  EXPECT_EQ(ds_.DeleteSQL, (Lines{"delete from UNO", "where", "  K = :K"}));
}

TEST_F(DumpSqlTest, KeyListWithTrailingSeparatorAndBlanksGivesTheSameStatements) {
  Setup("TRE", "A;C", true);
  ds_.DumpSql();
  const Lines modify = ds_.ModifySQL, refresh = ds_.RefreshSQL, remove = ds_.DeleteSQL;
  for (const char* keys : {"A;C;", " A ; C ", "A ;C ;", "A;;C"}) {
    ds_.ModifySQL = ds_.RefreshSQL = ds_.DeleteSQL = {};
    ds_.KeyField = keys;
    ds_.DumpSql();
    EXPECT_EQ(ds_.ModifySQL, modify) << keys;
    EXPECT_EQ(ds_.RefreshSQL, refresh) << keys;
    EXPECT_EQ(ds_.DeleteSQL, remove) << keys;
  }
}

// The statements run: insert, an update that moves the key (":OLD_"), delete.
TEST_F(DumpSqlTest, GeneratedStatementsWriteRowsBack) {
  Setup("TRE", "A;C", true);
  ds_.DumpSql();
  ds_.SelectSQL.push_back("where A > 1");
  ds_.Open();
  ds_.Append();
  ds_.FieldByName("A").SetAsInteger(2);
  ds_.FieldByName("B").SetAsString("due");
  ds_.FieldByName("C").SetAsInteger(20);
  ds_.Post();
  EXPECT_EQ(ValueOfB(2, 20), "due");
  ds_.Edit();
  ds_.FieldByName("A").SetAsInteger(3);
  ds_.FieldByName("B").SetAsString("tre");
  ds_.Post();
  EXPECT_EQ(ValueOfB(2, 20), "missing");
  EXPECT_EQ(ValueOfB(3, 20), "tre");
  ds_.Delete();
  EXPECT_EQ(ValueOfB(3, 20), "missing");
  EXPECT_EQ(ValueOfB(1, 10), "uno");
}

TEST_F(DumpSqlTest, OpenStaysOpenAndClosedStaysClosed) {
  Setup("TRE", "A;C", false);
  ds_.SelectSQL = {"select * from TRE", "where A = 1"};
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "closed");
    ds_.InsertSQL = ds_.ModifySQL = ds_.RefreshSQL = ds_.DeleteSQL = {"old"};
    if (open) ds_.Open(); else ds_.Close();
    ds_.DumpSql();
    EXPECT_EQ(ds_.Active(), open);
    EXPECT_EQ(ds_.InsertSQL.front(), "Insert into TRE");
    EXPECT_EQ(ds_.ModifySQL.front(), "Update TRE");
    EXPECT_EQ(ds_.RefreshSQL.front(), "Select");
    EXPECT_EQ(ds_.DeleteSQL.front(), "delete from TRE");
    EXPECT_EQ(ds_.SelectSQL, (Lines{"select * from TRE", "where A = 1"}));
  }
  ds_.Open();
  ds_.First();
  EXPECT_EQ(ds_.FieldByName("B").AsString(), "uno");
}

TEST_F(DumpSqlTest, WithoutCreateSelectTheExistingSelectGivesTheColumns) {
  Setup("TRE", "A;C", false);
  ds_.SelectSQL = {"select A, C from TRE"};
  ds_.DumpSql();
  EXPECT_EQ(ds_.SelectSQL, Lines{"select A, C from TRE"});
  EXPECT_EQ(ds_.InsertSQL, (Lines{"Insert into TRE", "  (A,C)", "values", "  (:A,:C)"}));
}

TEST_F(DumpSqlTest, MissingTableNameOrKeyFieldChangesNothing) {
  const struct {
    const char* table;
    const char* keys;
  } cases[] = {{"", "A"}, {"TRE", ""}, {"TRE", " ; "}, {"", ""}};
  ds_.SelectSQL = {"select * from TRE"};
  ds_.InsertSQL = {"old"};
  ds_.Open();
  for (const auto& c : cases) {
    Setup(c.table, c.keys, true);
    try {
      ds_.DumpSql();
      ADD_FAILURE() << "no error for '" << c.table << "' '" << c.keys << "'";
    } catch (const ib::IBError&) {
      ADD_FAILURE() << "a database error instead of the dataset's own";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "TableName or KeyField missed");
    }
    EXPECT_TRUE(ds_.Active());
    EXPECT_EQ(ds_.SelectSQL, Lines{"select * from TRE"});
    EXPECT_EQ(ds_.InsertSQL, Lines{"old"});
  }
}

TEST_F(DumpSqlTest, MissingTableRaisesTheDatabaseErrorAndStaysClosed) {
  Setup("NESSUNA", "A", true);
  ds_.InsertSQL = {"old"};
  EXPECT_THROW(ds_.DumpSql(), ib::IBError);
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.SelectSQL, Lines{"select * from NESSUNA"});
  EXPECT_EQ(ds_.InsertSQL, Lines{"old"});
}

}  // namespace
}  // namespace molvera
