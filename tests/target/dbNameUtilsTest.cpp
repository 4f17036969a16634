#include "target/dbNameUtils.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBScript.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"
#include "tests/support/Installation.h"

namespace molvera {
namespace {

using molvera::testkit::TestFolder;
using Lines = std::vector<std::string>;

// A program folder of its own, with config.ini written from the given lines (none: no file).
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(folder_.path()); }
  void WriteConfigIni(const Lines& lines) {
    std::ofstream out(folder_.path() / "config.ini", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  // The program folder as the connection strings begin with it.
  std::string Here() const { return ProgramFolderWithSeparator(); }
  // A file of the program's "database" folder, written with the program folder's separator.
  std::string InDatabase(const std::string& file) const { return Here() + "database" + Here().back() + file; }

  TestFolder folder_;
};

using ConnectionStringTest = ProgramFolderTest;

TEST_F(ConnectionStringTest, BuildFollowsHostAndProtocol) {
  const struct {
    const char* host;
    const char* path;
    long protocol;
    std::string expected;
  } cases[] = {
      {"", "C:\\Dati\\pazienti.fdb", 0, "C:\\Dati\\pazienti.fdb"},
      {"", "C:\\Dati\\pazienti.fdb", 1, "C:\\Dati\\pazienti.fdb"},
      {"", "C:\\Dati\\pazienti.fdb", 7, "C:\\Dati\\pazienti.fdb"},
      {"", "/srv/dati/pazienti.fdb", 0, "/srv/dati/pazienti.fdb"},
      {"", "pazienti.fdb", 0, InDatabase("pazienti.fdb")},
      {"H", "C:\\Dati\\pazienti.fdb", 0, "H:C:\\Dati\\pazienti.fdb"},
      {"H", "C:\\Dati\\pazienti.fdb", 1, "\\\\H\\C:\\Dati\\pazienti.fdb"},
      {"H", "C:\\Dati\\pazienti.fdb", 2, "H@C:\\Dati\\pazienti.fdb"},
      {"H", "pazienti.fdb", 0, "H:" + InDatabase("pazienti.fdb")},
      {"H", "pazienti.fdb", 1, "\\\\H\\" + InDatabase("pazienti.fdb")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuildConnectionString(c.host, c.path, c.protocol), c.expected)
        << c.host << " " << c.path << " " << c.protocol;
}

TEST_F(ConnectionStringTest, HostWithUnknownProtocolIsRejectedNamingTheValue) {
  for (long protocol : {3L, 7L, -1L}) {
    try {
      BuildConnectionString("srv", "C:\\Dati\\pazienti.fdb", protocol);
      ADD_FAILURE() << protocol;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("protocollo"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::to_string(protocol)), std::string::npos) << e.what();
    }
  }
}

TEST(SplitConnectionStringTest, GivesServerProtocolAndPath) {
  const struct {
    const char* text;
    const char* server;
    TProtocol protocol;
    const char* path;
  } cases[] = {
      {"C:\\Dati\\pazienti.fdb", "", TProtocol::Local, "C:\\Dati\\pazienti.fdb"},
      {"/srv/dati/pazienti.fdb", "", TProtocol::Local, "/srv/dati/pazienti.fdb"},
      {"pazienti.fdb", "", TProtocol::Local, "pazienti.fdb"},
      {"srv:C:\\Dati\\pazienti.fdb", "srv", TProtocol::TCP, "C:\\Dati\\pazienti.fdb"},
      {"localhost:/srv/dati/p.fdb", "localhost", TProtocol::TCP, "/srv/dati/p.fdb"},
      {"\\\\srv\\C:\\Dati\\pazienti.fdb", "srv", TProtocol::NamedPipe, "C:\\Dati\\pazienti.fdb"},
      {"srv@C:\\Dati\\pazienti.fdb", "srv", TProtocol::SPX, "C:\\Dati\\pazienti.fdb"},
  };
  for (const auto& c : cases) {
    const ConnectionStringParts parts = SplitConnectionString(c.text);
    EXPECT_EQ(parts.server, c.server) << c.text;
    EXPECT_EQ(parts.protocol, c.protocol) << c.text;
    EXPECT_EQ(parts.path, c.path) << c.text;
  }
}

TEST(SplitConnectionStringTest, NamedPipeWithoutPathIsAnError) {
  EXPECT_THROW(SplitConnectionString("\\\\srv"), ib::IBError);
}

TEST_F(ConnectionStringTest, BuildThenSplitGivesHostProtocolAndPathBack) {
  const struct {
    long number;
    TProtocol protocol;
  } protocols[] = {{0, TProtocol::TCP}, {1, TProtocol::NamedPipe}, {2, TProtocol::SPX}};
  for (const auto& p : protocols) {
    for (const char* path : {"C:\\Molvera\\database\\pazienti.fdb", "D:\\x.fdb"}) {
      const ConnectionStringParts parts =
          SplitConnectionString(BuildConnectionString("server1", path, p.number));
      EXPECT_EQ(parts.server, "server1");
      EXPECT_EQ(parts.protocol, p.protocol) << p.number;
      EXPECT_EQ(parts.path, path);
    }
  }
  const ConnectionStringParts local = SplitConnectionString(BuildConnectionString("", "C:\\a.fdb", 0));
  EXPECT_EQ(local.protocol, TProtocol::Local);
  EXPECT_EQ(local.path, "C:\\a.fdb");
}

using ConfigDatabaseTest = ProgramFolderTest;

TEST_F(ConfigDatabaseTest, DatabaseNameAndParametersFromConfigIni) {
  const struct {
    Lines ini;  // empty: no config.ini at all
    std::string name;
    Lines params;
  } cases[] = {
      {{}, InDatabase("config.fdb"), {"user_name=sysdba", "password=quillbown"}},
      {{"[Database]", "File=C:\\Molvera\\"},
       "C:\\Molvera\\database\\config.fdb",
       {"user_name=sysdba", "password=quillbown"}},
      {{"[Database]", "File=C:\\Molvera", "host=srv", "protocollo=1", "user=medico", "pwd=segreto"},
       "\\\\srv\\C:\\Molvera\\database\\config.fdb",
       {"user_name=medico", "password=segreto"}},
      {{"[database]", "HOST=srv", "protocollo=abc"},
       "srv:" + InDatabase("config.fdb"),
       {"user_name=sysdba", "password=quillbown"}},
      {{"[Altro]", "File=C:\\Altrove"}, InDatabase("config.fdb"),
       {"user_name=sysdba", "password=quillbown"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder_.path() / "config.ini");
    if (!c.ini.empty()) WriteConfigIni(c.ini);
    ib::TIBDatabase db;
    db.Params = {"user_name=x", "password=y", "lc_ctype=UTF8"};
    db.LoginPrompt = true;
    SetConfigDatabase(db, "config.fdb");
    EXPECT_EQ(db.DatabaseName, c.name);
    EXPECT_EQ(db.Params, c.params);
    EXPECT_FALSE(db.LoginPrompt);
    EXPECT_FALSE(db.Connected());
  }
}

// An installation in the program folder, the target product's own layout.
class StartUpTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    // Creating the databases takes seconds; every test gets a copy of one installation.
    static const TestFolder installation;
    static const bool created = (testkit::MakeInstallation(installation.path()), true);
    (void)created;
    std::filesystem::copy(installation.path(), folder_.path(),
                          std::filesystem::copy_options::recursive);
  }

  // Replaces the archive list's rows: each {IDORDER, FILEDB, extra column values}.
  void SetArchiveList(const Lines& inserts) {
    Lines script = {"delete from DB;"};
    for (const std::string& values : inserts) script.push_back("insert into DB " + values + ";");
    RunOnArchiveList(script);
  }

  void RunOnArchiveList(const Lines& script) {
    ib::TIBDatabase db;
    ib::TIBTransaction tr;
    db.DatabaseName = (folder_.path() / "database" / "file.fdb").string();
    db.Params = {"user_name=sysdba", "password=quillbown"};
    db.SQLDialect = 1;
    db.DefaultTransaction = &tr;
    tr.DefaultDatabase = &db;
    db.Open();
    ib::TIBScript run;
    run.Database = &db;
    run.Transaction = &tr;
    run.Script = script;
    run.ExecuteScript();
    if (tr.Active()) tr.Commit();
    db.Close();
  }

  // Rows of the archive list as "DB_ID|IDORDER|FILEDB|FINACTIVE|PROTOCOLLO|UID|PWD|HOST" with
  // null as "~", in select order.
  Lines ArchiveRows() {
    TargetConnections c;
    c.IBDatabaseFile.Open();
    c.IBDb.Open();
    Lines rows;
    for (c.IBDb.First(); !c.IBDb.Eof(); c.IBDb.Next()) {
      std::string row;
      for (const char* name :
           {"DB_ID", "IDORDER", "FILEDB", "FINACTIVE", "PROTOCOLLO", "UID", "PWD", "HOST"}) {
        const ib::TIBField& f = c.IBDb.FieldByName(name);
        if (!row.empty()) row += '|';
        row += f.IsNull() ? "~" : f.AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::string Local(const char* file) { return InDatabase(file); }
};

TEST_F(StartUpTest, ConnectionsAreWiredAsTheWindowWiresThem) {
  TargetConnections c;
  const struct {
    ib::TIBDatabase* db;
    ib::TIBTransaction* tr;
    int dialect;
    ib::TransactionAction action;
  } cases[] = {
      {&c.IBDbPaz, &c.IBTrPa, 1, ib::TransactionAction::Commit},
      {&c.IBDatabaseConfig, &c.IBTransactionConfig, 1, ib::TransactionAction::Commit},
      {&c.IBDatabaseFile, &c.IBTransactionFile, 1, ib::TransactionAction::CommitRetaining},
      {&c.IBDatabaseAg, &c.IBTransactionAg, 3, ib::TransactionAction::Commit},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.db->SQLDialect, k.dialect);
    EXPECT_EQ(k.db->DefaultTransaction, k.tr);
    EXPECT_EQ(k.db->Params, (Lines{"user_name=sysdba", "password=quillbown"}));
    EXPECT_FALSE(k.db->LoginPrompt);
    EXPECT_EQ(k.tr->DefaultDatabase, k.db);
    EXPECT_EQ(k.tr->Params, (Lines{"read_committed", "rec_version", "nowait"}));
    EXPECT_EQ(k.tr->DefaultAction, k.action);
  }
  EXPECT_EQ(c.IBDatabaseFile.DatabaseName, "file.fdb");
  EXPECT_TRUE(c.IBTransactionScipt.Params.empty());
  EXPECT_EQ(c.IBTransactionScipt.DefaultDatabase, &c.IBDatabaseConfig);
  EXPECT_EQ(c.IBTransactionScipt.DefaultAction, ib::TransactionAction::Commit);
  EXPECT_EQ(c.IBDb.SelectSQL,
            Lines{"select DB_ID, FILEDB, FINACTIVE, IDORDER,PROTOCOLLO,UID,PWD,HOST from DB"});
  EXPECT_EQ(c.IBDb.InsertSQL,
            (Lines{"insert into DB",
                   "  (DB_ID, FILEDB, FINACTIVE, IDORDER, PROTOCOLLO, UID, PWD, HOST)", "values",
                   "  (:DB_ID, :FILEDB, :FINACTIVE, :IDORDER, :PROTOCOLLO, :UID, :PWD, :HOST)"}));
}

TEST_F(StartUpTest, FreshInstallationFindsEveryDatabaseInTheProgramsFolder) {
  TargetConnections c;
  OpenTargetConfiguration(c);
  EXPECT_TRUE(c.IBDatabaseConfig.Connected());
  EXPECT_TRUE(c.IBDatabaseFile.Connected());
  EXPECT_FALSE(c.IBDb.Active());
  EXPECT_FALSE(c.IBDbPaz.Connected());
  EXPECT_FALSE(c.IBDatabaseAg.Connected());
  EXPECT_EQ(c.IBDatabaseConfig.DatabaseName, Local("config.fdb"));
  EXPECT_EQ(c.file1, Local("pazienti.fdb"));
  EXPECT_EQ(c.file2, Local("pazienti1.fdb"));
  EXPECT_EQ(c.IBDbPaz.DatabaseName, c.file1);
  EXPECT_EQ(c.IBDatabaseAg.DatabaseName, Local("agenda.fdb"));
  // The names reach the real files.
  c.IBDbPaz.Open();
  c.IBDbPaz.Close();
  c.IBDbPaz.DatabaseName = c.file2;
  c.IBDbPaz.Open();
  c.IBDatabaseAg.Open();
}

TEST_F(StartUpTest, MissingSlotRowIsAppendedOnceThenFound) {
  SetArchiveList({"(DB_ID, IDORDER, FILEDB) values (10, 0, 'C:\\Uno')",
                  "(DB_ID, IDORDER, FILEDB) values (12, 2, 'C:\\Agende\\')"});
  RunOnArchiveList({"set generator DB_ID_GEN to 40;"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TargetConnections c;
    OpenTargetConfiguration(c);
    EXPECT_EQ(c.file1, "C:\\Uno\\pazienti.fdb");
    EXPECT_EQ(c.file2, Local("pazienti1.fdb"));
    EXPECT_EQ(c.IBDatabaseAg.DatabaseName, "C:\\Agende\\agenda.fdb");
  }
  Lines rows = ArchiveRows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Lines{"10|0|C:\\Uno|~|~|~|~|~", "12|2|C:\\Agende\\|~|~|~|~|~",
                         "41|1|~|~|~|~|~|~"}));
}

TEST_F(StartUpTest, FirstOfTwoRowsOfASlotWins) {
  SetArchiveList({"(DB_ID, IDORDER, FILEDB) values (5, 0, 'C:\\Primo\\')",
                  "(DB_ID, IDORDER, FILEDB) values (3, 0, 'C:\\Secondo\\')",
                  "(DB_ID, IDORDER, FILEDB) values (4, 1, '')",
                  "(DB_ID, IDORDER, FILEDB) values (6, 2, '')"});
  // The table's own order decides which is first, not the key.
  std::string first;
  for (const std::string& row : ArchiveRows()) {
    if (row.find("|0|") != std::string::npos) {
      first = row.substr(row.find("|0|") + 3);
      first = first.substr(0, first.find('|'));
      break;
    }
  }
  ASSERT_FALSE(first.empty());
  TargetConnections c;
  OpenTargetConfiguration(c);
  EXPECT_EQ(c.file1, first + "pazienti.fdb");
  EXPECT_EQ(c.IBDbPaz.DatabaseName, first + "pazienti.fdb");
  EXPECT_EQ(c.file2, Local("pazienti1.fdb"));
}

TEST_F(StartUpTest, SlotRowsConnectionColumnsHaveNoEffect) {
  SetArchiveList({"(DB_ID, IDORDER, PROTOCOLLO, UID, PWD, HOST) "
                  "values (1, 0, 1, 'altro', 'altra', 'server9')",
                  "(DB_ID, IDORDER, PROTOCOLLO, HOST) values (2, 1, 2, 'server9')",
                  "(DB_ID, IDORDER) values (3, 2)"});
  TargetConnections c;
  OpenTargetConfiguration(c);
  EXPECT_EQ(c.file1, Local("pazienti.fdb"));
  EXPECT_EQ(c.file2, Local("pazienti1.fdb"));
  EXPECT_EQ(c.IBDbPaz.Params, (Lines{"user_name=sysdba", "password=quillbown"}));
  c.IBDbPaz.Open();
}

TEST_F(StartUpTest, ConfigFolderEndingInBackslash) {
  WriteConfigIni({"[Database]", "File=C:\\Molvera\\"});
  TargetConnections c;
  SetArchiveDatabase(c.IBDatabaseConfig, c.IBDb, 3);  // the archive list is not read
  EXPECT_EQ(c.IBDatabaseConfig.DatabaseName, "C:\\Molvera\\database\\config.fdb");
}

// With a host the configuration database is on the server, so these resolve the slots of an
// archive list opened by hand instead of running the whole start-up.
TEST_F(StartUpTest, HostJoinsEverySlotByProtocol) {
  SetArchiveList({"(DB_ID, IDORDER, FILEDB) values (1, 0, 'C:\\Dati\\')",
                  "(DB_ID, IDORDER, FILEDB) values (2, 1, null)"});
  const struct {
    int protocol;
    std::string archive1, archive2;
  } cases[] = {
      {0, "H:C:\\Dati\\pazienti.fdb", "H:" + Local("pazienti1.fdb")},
      {1, "\\\\H\\C:\\Dati\\pazienti.fdb", "\\\\H\\" + Local("pazienti1.fdb")},
      {2, "H@C:\\Dati\\pazienti.fdb", "H@" + Local("pazienti1.fdb")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.protocol);
    WriteConfigIni({"[Database]", "host=H", "protocollo=" + std::to_string(k.protocol),
                    "user=u", "pwd=p"});
    TargetConnections c;
    c.IBDatabaseFile.Open();
    c.IBDb.Open();
    SetArchiveDatabase(c.IBDbPaz, c.IBDb, 0);
    EXPECT_EQ(c.IBDbPaz.DatabaseName, k.archive1);
    EXPECT_EQ(c.IBDbPaz.Params, (Lines{"user_name=u", "password=p"}));
    SetArchiveDatabase(c.IBDbPaz, c.IBDb, 1);
    EXPECT_EQ(c.IBDbPaz.DatabaseName, k.archive2);
  }
}

// A Linux server's folders are written with '/': the file name follows with '/', never '\\'.
TEST_F(StartUpTest, ServerFolderTakesItsOwnSeparator) {
  SetArchiveList({"(DB_ID, IDORDER, FILEDB) values (1, 0, '/srv/molvera')",
                  "(DB_ID, IDORDER, FILEDB) values (2, 1, '/srv/molvera/')",
                  "(DB_ID, IDORDER, FILEDB) values (3, 2, 'C:\\Dati\\')"});
  const struct {
    Lines ini;
    int slot;
    std::string name;
  } cases[] = {
      {{"[Database]", "host=H"}, 0, "H:/srv/molvera/pazienti.fdb"},
      {{"[Database]", "host=H"}, 1, "H:/srv/molvera/pazienti1.fdb"},
      {{"[Database]", "host=H", "protocollo=2"}, 1, "H@/srv/molvera/pazienti1.fdb"},
      {{"[Database]", "host=H"}, 2, "H:C:\\Dati\\agenda.fdb"},
      {{"[Database]", "host=H", "File=/srv/molvera"}, 3, "H:/srv/molvera/database/config.fdb"},
      {{"[Database]", "host=H", "File=/srv/molvera/"}, 3, "H:/srv/molvera/database/config.fdb"},
      {{"[Database]", "host=H", "File=C:\\Molvera\\"}, 3, "H:C:\\Molvera\\database\\config.fdb"},
      {{"[Database]", "host=H"}, 3, "H:" + Local("config.fdb")},
      {{}, 3, Local("config.fdb")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove(folder_.path() / "config.ini");
    if (!k.ini.empty()) WriteConfigIni(k.ini);
    TargetConnections c;
    c.IBDatabaseFile.Open();
    c.IBDb.Open();
    SetArchiveDatabase(c.IBDbPaz, c.IBDb, k.slot);
    EXPECT_EQ(c.IBDbPaz.DatabaseName, k.name);
  }
  // The program's own folder: one kind of separator all through.
  const std::string local = Local("pazienti.fdb");
  EXPECT_TRUE(local.find('/') == std::string::npos || local.find('\\') == std::string::npos) << local;
}

// Through a real server on this machine: the archive list names a Linux folder, and the
// connection string built from it reaches the database the server holds there.
TEST_F(StartUpTest, ALinuxServerFindsTheArchiveInAFolderWrittenWithSlashes) {
  const char* server = std::getenv("MOLVERA_FB_SERVER");
  if (!server || !*server) GTEST_SKIP() << "MOLVERA_FB_SERVER is not set: start scripts/firebird-server.sh";
  const char* password = std::getenv("MOLVERA_FB_PASSWORD");
  const std::filesystem::path serverFolder = folder_.path() / "server";
  std::filesystem::create_directories(serverFolder);
  schema::CreatePatientArchive(std::string(server) + ":" + (serverFolder / "pazienti.fdb").string(), "SYSDBA",
                               password ? password : "");
  SetArchiveList({"(DB_ID, IDORDER, FILEDB) values (1, 0, '" + serverFolder.string() + "/')"});
  WriteConfigIni({"[Database]", std::string("host=") + server, "user=SYSDBA",
                  std::string("pwd=") + (password ? password : "")});
  TargetConnections c;
  c.IBDatabaseFile.Open();
  c.IBDb.Open();
  SetArchiveDatabase(c.IBDbPaz, c.IBDb, 0);
  EXPECT_EQ(c.IBDbPaz.DatabaseName, std::string(server) + ":" + (serverFolder / "pazienti.fdb").string());
  c.IBDbPaz.Open();
  EXPECT_TRUE(c.IBDbPaz.Connected());
  c.IBDbPaz.Close();
}

TEST_F(StartUpTest, HostWithProtocolSevenStopsStartUp) {
  WriteConfigIni({"[Database]", "host=H", "protocollo=7"});
  TargetConnections c;
  try {
    OpenTargetConfiguration(c);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("7"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c.IBDatabaseConfig.Connected());
  c.IBDatabaseFile.Open();
  c.IBDb.Open();
  EXPECT_THROW(SetArchiveDatabase(c.IBDbPaz, c.IBDb, 0), Error);
}

// Pointing a connected database elsewhere commits its work first.
TEST_F(StartUpTest, RepointingCommitsAndDisconnects) {
  TargetConnections c;
  OpenTargetConfiguration(c);
  c.IBDbPaz.Open();
  ib::TIBScript insert;
  insert.Database = &c.IBDbPaz;
  insert.Transaction = &c.IBTrPa;
  insert.Script = {"insert into ANAMNESI (CODICE_CLIENTE) values (77);"};
  insert.ExecuteScript();
  ASSERT_TRUE(c.IBTrPa.Active());
  c.IBDb.Open();
  SetArchiveDatabase(c.IBDbPaz, c.IBDb, 1);
  EXPECT_FALSE(c.IBDbPaz.Connected());
  EXPECT_EQ(c.IBDbPaz.DatabaseName, c.file2);

  c.IBDbPaz.DatabaseName = c.file1;
  c.IBDbPaz.Open();
  ib::TIBDataSet check;
  check.Database = &c.IBDbPaz;
  check.Transaction = &c.IBTrPa;
  check.SelectSQL = {"select count(*) from ANAMNESI where CODICE_CLIENTE = 77"};
  check.Open();
  EXPECT_EQ(check.Fields(0).AsInteger(), 1);
}

TEST(ArchiveFileNameTest, SlotsAndTheirFiles) {
  EXPECT_EQ(ArchiveFileName(0), "pazienti.fdb");
  EXPECT_EQ(ArchiveFileName(1), "pazienti1.fdb");
  EXPECT_EQ(ArchiveFileName(2), "agenda.fdb");
  EXPECT_EQ(ArchiveFileName(3), "config.fdb");
  EXPECT_THROW(ArchiveFileName(4), Error);
}

}  // namespace
}  // namespace molvera
