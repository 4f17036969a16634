#include <gtest/gtest.h>

#include "FirebirdFixture.h"
#include "access/firebird/FbClient.h"
#include "access/firebird/IBError.h"
#include "platform/ProgramFolder.h"

namespace molvera::ib::test {
namespace {

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IBError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ConnectionString, ServerFormsGoOverTcpAndLocalPathsAreMapped) {
  const std::filesystem::path saved = ProgramFolder();
  SetProgramFolder("/opt/molvera");
  struct Case {
    std::string given, expected;
  };
  const std::vector<Case> cases = {
      {"server:c:\\molvera\\database\\pazienti.fdb", "server:c:\\molvera\\database\\pazienti.fdb"},
      {"\\\\server\\c:\\molvera\\pazienti.fdb", "server:c:\\molvera\\pazienti.fdb"},
      {"server@c:\\molvera\\pazienti.fdb", "server:c:\\molvera\\pazienti.fdb"},
      {"localhost/3052:/tmp/x.fdb", "localhost/3052:/tmp/x.fdb"},
      {"file.fdb", "/opt/molvera/database/file.fdb"},
      {"/tmp/some/x.fdb", "/tmp/some/x.fdb"},
  };
  for (const Case& c : cases) EXPECT_EQ(fb::ClientDatabaseName(c.given), c.expected) << c.given;
  EXPECT_THROW(fb::ClientDatabaseName("\\\\server"), IBError);
  SetProgramFolder(saved);
}

TEST(Database, BareNameIsLookedForInTheProgramDatabaseFolder) {
  const std::filesystem::path saved = ProgramFolder();
  const std::filesystem::path folder = UniqueDatabasePath("prog").replace_extension("");
  std::filesystem::create_directories(folder / "database");
  SetProgramFolder(folder);
  {
    TIBDatabase db;
    db.DatabaseName = "file.fdb";
    db.CreateDatabase();
    db.Close();
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "database" / "file.fdb"));
  TIBDatabase db;
  db.DatabaseName = "file.fdb";
  db.Params = {"user_name=sysdba", "password=quillbown"};
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.Close();
  EXPECT_FALSE(db.Connected());
  SetProgramFolder(saved);
  std::filesystem::remove_all(folder);
}

TEST(Database, MissingDatabaseGivesTheServerMessage) {
  TIBDatabase db;
  db.DatabaseName = (std::filesystem::temp_directory_path() / "molvera-no-such-dir" / "none.fdb").string();
  const std::string message = ErrorOf([&] { db.Open(); });
  EXPECT_NE(message.find("Impossibile aprire il database " + db.DatabaseName), std::string::npos) << message;
  EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
  EXPECT_FALSE(db.Connected());
}

TEST(Database, CreatedDatabaseHasTheDialectAndCharacterSet) {
  for (int dialect : {1, 3}) {
    TestDatabase t("dialect", dialect);
    TIBDataSet ds;
    ds.Database = &t.db;
    ds.SelectSQL = {"select d.mon$sql_dialect, c.rdb$character_set_name",
                    "from mon$database d cross join rdb$database c"};
    ds.Open();
    EXPECT_EQ(ds.Fields(0).AsInteger(), dialect);
    EXPECT_EQ(ds.Fields(1).AsString(), "WIN1252");
  }
}

TEST(Transaction, ParametersStartAndEnd) {
  TestDatabase t("tr", 3);
  EXPECT_FALSE(t.tr.Active());
  t.tr.StartTransaction();
  EXPECT_TRUE(t.tr.Active());
  EXPECT_THROW(t.tr.StartTransaction(), IBError);
  t.tr.Commit();
  EXPECT_THROW(t.tr.Commit(), IBError);

  TIBTransaction bad;
  bad.DefaultDatabase = &t.db;
  bad.Params = {"read_committed", "sometimes"};
  EXPECT_NE(ErrorOf([&] { bad.StartTransaction(); }).find("sometimes"), std::string::npos);

  // The server's defaults (snapshot, wait) and named snapshot parameters both work.
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{}, std::vector<std::string>{"concurrency", "wait", "write"},
        std::vector<std::string>{"read", "consistency"}}) {
    TIBTransaction tr;
    tr.DefaultDatabase = &t.db;
    tr.Params = params;
    tr.StartTransaction();
    tr.Rollback();
  }
}

TEST(Transaction, ClosingTheConnectionTakesTheDefaultAction) {
  TestDatabase t("close", 1);
  t.Run("create table T (A integer);");
  for (TransactionAction action : {TransactionAction::CommitRetaining, TransactionAction::Rollback}) {
    t.tr.DefaultAction = action;
    TIBDataSet ds;
    t.Bind(ds, "T", {"A"}, {"A"});
    ds.Open();
    ds.Append();
    ds.FieldByName("A").SetAsInteger(action == TransactionAction::Rollback ? 2 : 1);
    ds.Post();
    t.db.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(t.tr.Active());
    t.db.Open();
  }
  TIBDataSet ds;
  t.Bind(ds, "T", {"A"}, {"A"});
  ds.Open();
  ds.Last();
  ASSERT_EQ(ds.RecordCount(), 1u);  // the committed row only
  EXPECT_EQ(ds.FieldByName("A").AsInteger(), 1);
}

TEST(Server, DataSetRoundTripAndLoginErrors) {
  if (ServerAddress().empty()) GTEST_SKIP() << "MOLVERA_FB_SERVER is not set (scripts/firebird-server.sh)";
  {
    TestDatabase t("srv", 1, ServerAddress());
    t.Run("create table T (A integer not null primary key, B varchar(20), C blob sub_type 0);"
          "create generator T_GEN;");
    TIBDataSet ds;
    t.Bind(ds, "T", {"A", "B", "C"}, {"A"});
    ds.GeneratorField = TIBGeneratorField{"A", "T_GEN"};
    ds.Open();
    const Bytes blob(100000, 0xA5);
    ds.Append();
    ds.FieldByName("B").SetAsString("àèìòù");
    ds.FieldByName("C").LoadFromBytes(blob);
    ds.Post();
    ds.Edit();
    ds.FieldByName("A").SetAsInteger(42);
    ds.Post();
    t.tr.Commit();
    ds.Open();
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("A").AsInteger(), 42);
    EXPECT_EQ(ds.FieldByName("B").AsString(), "àèìòù");
    EXPECT_EQ(ds.FieldByName("C").AsBytes(), blob);
    t.tr.Commit();

    TIBDatabase wrong;
    wrong.DatabaseName = t.Name();
    wrong.Params = {"user_name=SYSDBA", "password=wrong"};
    const std::string message = ErrorOf([&] { wrong.Open(); });
    EXPECT_NE(message.find("Impossibile aprire il database " + t.Name()), std::string::npos) << message;
    EXPECT_NE(message.find("user name and password are not defined"), std::string::npos) << message;
  }
  TIBDatabase missing;
  missing.DatabaseName = ServerAddress() + ":" + UniqueDatabasePath("none").string();
  missing.Params = {"user_name=SYSDBA", "password=" + ServerPassword()};
  const std::string message = ErrorOf([&] { missing.Open(); });
  EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
}

}  // namespace
}  // namespace molvera::ib::test
