/*
 * Tests TIBScript and TIBStoredProc on a fresh embedded database, once for dialect 1 and once for
 * dialect 3. The cases cover: splitting a script with SET TERM, comments and terminators inside
 * strings; calling a procedure with parameters looked up by name; replacing a table a dataset has
 * written to; a definition that fails at commit; error texts; and a script whose transaction
 * belongs to another connection.
 */
#include <gtest/gtest.h>

#include "FirebirdFixture.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBStoredProc.h"

namespace molvera::ib {
namespace {

using testkit::TestDatabase;

// A table, data in it, and a procedure with the name and parameters the import calls.
const char* kScript = R"(
create table SCAD (CLI integer, CART integer, IMPORTO double precision, NOTE varchar(20));
insert into SCAD values (1, 1, 100.25, 'a;b');
insert into SCAD values (1, 1, 50.5, '/* not a comment */');
insert into SCAD values (1, 2, 7, 'àè');
-- a comment; with the terminator
SET TERM ^ ;
create procedure SALDO_DA_SCADENZE (CUST_NO integer, CART_NO integer)
returns (TOT_SALDO double precision)
as
begin
  /* statements inside end with ; */
  select coalesce(sum(IMPORTO), 0) from SCAD where CLI = :CUST_NO and CART = :CART_NO into :TOT_SALDO;
end^
SET TERM ; ^
)";

class ScriptTest : public ::testing::TestWithParam<int> {
 protected:
  // With TestWithParam, GetParam already works in the constructor, so each test gets its own
  // database for the dialect.
  ScriptTest() : t("script", GetParam()) {}
  TestDatabase t;
};

TEST_P(ScriptTest, RunsDefinitionsAndDataAndTheProcedure) {
  TIBScript script;
  script.Database = &t.db;
  script.Transaction = &t.tr;
  script.Script = {kScript};
  // The count is the create table, three inserts and the procedure. Comments and the SET TERM
  // lines are not statements.
  EXPECT_EQ(script.Statements().size(), 5u);
  script.ExecuteScript();
  // ExecuteScript does not end the transaction.
  EXPECT_TRUE(t.tr.Active());  // the caller commits the data
  t.tr.Commit();

  TIBStoredProc proc;
  proc.Database = &t.db;
  proc.Transaction = &t.tr;
  proc.StoredProcName = "SALDO_DA_SCADENZE";
  struct Case {
    int cust, cart;
    std::string balance;
  };
  // Customer 1, cart 1 sums 100.25 + 50.5 = 150,75. Customer 1, cart 2 has only the 7. Customer 2
  // has no rows, so coalesce gives 0.
  for (const Case& c : std::vector<Case>{{1, 1, "150,75"}, {1, 2, "7"}, {2, 1, "0"}}) {
    // The names are matched regardless of case: "cust_no" finds CUST_NO.
    proc.ParamByName("cust_no").SetAsInteger(c.cust);
    proc.ParamByName("CART_NO").SetAsInteger(c.cart);
    proc.ExecProc();
    EXPECT_EQ(proc.ParamByName("TOT_SALDO").AsCurrency(), Currency::Parse(c.balance)) << c.cust << "/" << c.cart;
    // Each execution is closed before the next inputs are set.
    proc.Close();
  }
  // An unknown name throws instead of giving back a parameter.
  EXPECT_THROW(proc.ParamByName("NOPE"), IBError);
  t.tr.Commit();

  TIBDataSet ds;
  ds.Database = &t.db;
  ds.SelectSQL = {"select NOTE from SCAD order by IMPORTO"};
  ds.Open();
  std::vector<std::string> notes;
  for (; !ds.Eof(); ds.Next()) notes.push_back(ds.Fields(0).AsString());
  // In IMPORTO order (7, 50.5, 100.25) the notes come back intact, including the ';' and the
  // comment markers inside the strings.
  EXPECT_EQ(notes, (std::vector<std::string>{"àè", "/* not a comment */", "a;b"}));
}

TEST_P(ScriptTest, ReplacingATableThatADataSetUsed) {
  // The services-list conversion drops and creates its table again after writing into it.
  for (int round = 0; round < 2; ++round) {
    TIBScript drop;
    drop.Database = &t.db;
    drop.Transaction = &t.tr;
    drop.Script = {"drop table CODICI"};
    // The table exists only from the second round on.
    if (round > 0) drop.ExecuteScript();
    // The drop leaves the transaction open; it is committed before the table is created again.
    if (t.tr.Active()) t.tr.Commit();
    t.Run("CREATE TABLE CODICI\n  (TERAPIA\tVARCHAR(8) NOT NULL,\n  ID_COD\tINTEGER NOT NULL,\n PRIMARY KEY (TERAPIA, ID_COD));");
    TIBDataSet ds;
    t.Bind(ds, "CODICI", {"TERAPIA", "ID_COD"}, {"TERAPIA", "ID_COD"});
    ds.Open();
    ds.Append();
    ds.FieldByName("TERAPIA").SetAsString("T1");
    ds.FieldByName("ID_COD").SetAsInteger(round);
    ds.Post();
    // CommitRetaining keeps the transaction open. The dataset is then closed, and the next round
    // drops the table it wrote to.
    t.tr.CommitRetaining();
    ds.Close();
  }
  t.tr.Commit();
}

TEST_P(ScriptTest, DefinitionFailingAtCommitLeavesTheTransactionUsable) {
  t.Run("create table T (A integer); insert into T values (1);");
  TIBTransaction other;
  other.DefaultDatabase = &t.db;
  // other is a second transaction, so its open cursor is independent of t.tr.
  TIBDataSet open;  // its cursor keeps T in use
  open.Database = &t.db;
  open.Transaction = &other;
  open.SelectSQL = {"select * from T"};
  open.Open();
  TIBScript drop;
  drop.Database = &t.db;
  drop.Transaction = &t.tr;
  drop.Script = {"drop table T;"};
  // The drop fails because the other transaction's cursor still uses T.
  EXPECT_THROW(drop.ExecuteScript(), IBError);
  t.tr.Commit();  // nothing of the failed definition is left to fail again
  other.Commit();  // closes the dataset and lets the table go
  EXPECT_FALSE(open.Active());
  // Once the cursor has gone, the same script succeeds.
  drop.ExecuteScript();
  t.tr.Commit();
}

TEST_P(ScriptTest, ErrorsNameTheStatementOrTheProcedure) {
  TIBScript script;
  script.Database = &t.db;
  script.Transaction = &t.tr;
  // The first part succeeds and the second fails. The message must quote the failing statement
  // without its terminator.
  script.Script = {"create table A (X integer);", "insert into NOWHERE values (1);"};
  try {
    script.ExecuteScript();
    FAIL();
  } catch (const IBError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("insert into NOWHERE values (1)"), std::string::npos) << message;
    EXPECT_NE(message.find("Table unknown"), std::string::npos) << message;
  }
  // The rollback also discards table A.
  t.tr.Rollback();

  TIBStoredProc proc;
  proc.Database = &t.db;
  // No script has created this procedure here, and no transaction is set. The error must still
  // name the procedure.
  proc.StoredProcName = "SALDO_DA_SCADENZE";
  try {
    proc.ExecProc();
    FAIL();
  } catch (const IBError& e) {
    EXPECT_NE(std::string(e.what()).find("SALDO_DA_SCADENZE"), std::string::npos) << e.what();
  }
}

TEST_P(ScriptTest, ScriptPointedAtAnotherDatabaseRunsInItsTransaction) {
  // The shared script object keeps its transaction (bound to another connection) when it is
  // pointed at the agenda database.
  TestDatabase other("agenda", 3);
  other.Run("create table AGENDA1 (A integer); insert into AGENDA1 values (1); insert into AGENDA1 values (2);");
  TIBTransaction scriptTr;
  // The transaction's default database is t, not other.
  scriptTr.DefaultDatabase = &t.db;
  TIBScript script;
  script.Database = &other.db;
  script.Transaction = &scriptTr;
  script.Script = {"DELETE FROM AGENDA1"};
  script.ExecuteScript();
  // The script leaves the transaction open until it is committed here.
  EXPECT_TRUE(scriptTr.Active());
  scriptTr.Commit();
  EXPECT_FALSE(scriptTr.Active());
  TIBDataSet ds;
  other.Bind(ds, "AGENDA1", {"A"}, {"A"});
  ds.Open();
  // The deletion is committed, so other's own connection sees an empty table.
  EXPECT_TRUE(ds.Eof());
}

// The instances are named Dialect1 and Dialect3.
INSTANTIATE_TEST_SUITE_P(Dialects, ScriptTest, ::testing::Values(1, 3), [](const auto& info) {
  return "Dialect" + std::to_string(info.param);
});

}  // namespace
}  // namespace molvera::ib
