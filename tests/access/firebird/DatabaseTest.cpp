/*
 * Checks TIBDatabase, TIBTransaction and fb::ClientDatabaseName against real databases. Connection
 * strings are mapped to the client's form, and bare file names resolve into the program's database
 * folder. Failed opens give an Italian explanation followed by the server's own message on a
 * second line. On POSIX, a file held by another process names that process, and an unreachable
 * server is simulated with a refusing loopback port. Other tests cover dialect and character set
 * on creation, transaction start, end and parameters, and the default action taken when a
 * connection closes.
 */
#include <gtest/gtest.h>

#include <ibase.h>
#include <iberror.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <stdexcept>

#include "FirebirdFixture.h"
#include "access/firebird/FbClient.h"
#include "access/firebird/IBError.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace molvera::ib {
namespace {

using testkit::kNoServer;
using testkit::ServerAddress;
using testkit::ServerPassword;
using testkit::TestDatabase;
using testkit::UniqueDatabasePath;

// Returns the IBError text, or "(no error)" when nothing throws, so a missing error fails the
// message checks readably. Other exception types propagate.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IBError& e) {
    return e.what();
  }
  return "(no error)";
}

// UNC and "@" forms become "server:path", TCP forms are kept as given, a bare name is joined to
// ProgramFolder()/database and an absolute path is left alone. "\\server" with no path throws. The
// saved folder is restored at the end.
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
      {"file.fdb", fs::Utf8Path(std::filesystem::path("/opt/molvera") / "database" / "file.fdb")},
      {"/tmp/some/x.fdb", "/tmp/some/x.fdb"},
  };
  for (const Case& c : cases) EXPECT_EQ(fb::ClientDatabaseName(c.given), c.expected) << c.given;
  EXPECT_THROW(fb::ClientDatabaseName("\\\\server"), IBError);
  SetProgramFolder(saved);
}

TEST(Database, BareNameIsLookedForInTheProgramDatabaseFolder) {
  const std::filesystem::path saved = ProgramFolder();
  // The unique database path without its extension serves as a throwaway program folder.
  const std::filesystem::path folder = UniqueDatabasePath("prog").replace_extension("");
  std::filesystem::create_directories(folder / "database");
  SetProgramFolder(folder);
  {
    TIBDatabase db;
    db.DatabaseName = "file.fdb";
    // CreateDatabase with the bare name places the file under folder/database, as the exists check
    // confirms.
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
  // The directory does not exist, so the server reports an I/O error.
  db.DatabaseName = (UniqueDatabasePath("none").parent_path() / "no-such-dir" / "none.fdb").string();
  const std::string message = ErrorOf([&] { db.Open(); });
  // What it means, then the server's own words on a line of their own.
  EXPECT_EQ(message.rfind("Impossibile aprire il database " + db.DatabaseName + ": il file non esiste: controllare la "
                          "cartella di Molvera e la chiave File di config.ini\nMessaggio del database: I/O error",
                          0),
            0u)
      << message;
  // Exactly one newline, so the explanation and the server's text occupy one line each.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_FALSE(db.Connected());
}

#ifndef _WIN32
// The embedded engine of another program holds the file: that program is named. (Started with
// fork and a pipe: POSIX only; under Wine no database is reached anyway.)
TEST(Database, AnArchiveHeldByAnotherProgramNamesIt) {
  // The fixture's own connection is closed so that only the child holds the file.
  TestDatabase t("inuse", 3);
  const std::string path = t.Name();
  t.db.Close();
  // isql-fb keeps the file open while its input stays open; it says when it has attached.
  int input[2], output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // In the child, stdin comes from the input pipe and stdout and stderr go to the output pipe.
  // _exit(127) runs only if exec fails.
  if (child == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    ::close(input[1]);
    ::close(output[0]);
    ::execlp("isql-fb", "isql-fb", "-user", "SYSDBA", "-password", "masterkey", path.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  // Its output is the marker that the child has attached.
  const std::string ask = "select 'ATTACCATO' from rdb$database;\n";
  ASSERT_EQ(::write(input[1], ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
  std::string said;
  char buffer[256];
  // At most 20 seconds: a safety net, not a measure.
  pollfd ready{output[0], POLLIN, 0};
  // Reads until the marker appears, poll times out or the pipe reaches end of file.
  for (ssize_t n; said.find("ATTACCATO") == std::string::npos && ::poll(&ready, 1, 20000) > 0 &&
                  (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  EXPECT_NE(said.find("ATTACCATO"), std::string::npos) << said;
  // The child process became isql-fb through exec, so its pid is the one the message must show.
  const std::string holder = "(processo " + std::to_string(child) + ")";
  TIBDatabase db;
  db.DatabaseName = path;
  db.Params = {"user_name=SYSDBA", "password=masterkey"};
  const std::string message = ErrorOf([&] { db.Open(); });
  ::close(input[1]);
  ::close(output[0]);
  // Closing the child's input ends isql-fb, and waitpid then reaps it.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(message.find(": l'archivio è aperto da un altro programma: isql-fb " + holder +
                         ".\nChiuderlo (per esempio la finestra di importazione o Molvera) e riprovare.\n"
                         "Messaggio del database: "),
            std::string::npos)
      << message;
}
#endif  // _WIN32

// mon$database and rdb$database each have one row, so the cross join gives exactly one row holding
// the dialect and the character set.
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

// A second start and a commit with nothing active both throw. An unknown parameter is named in the
// error.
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

// With CommitRetaining, closing the connection keeps row 1. With Rollback, row 2 is dropped. Each
// close also closes ds and ends the transaction.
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

#ifndef _WIN32
// A port of 127.0.0.1 bound but not listening, for as long as the object lives: nothing else can
// take it meanwhile, and the kernel refuses a connection to it at once. The client does not
// retry a refused connection; only a host that leaves the request unanswered would keep it
// waiting, up to ConnectionTimeout (firebird.conf, 180 s by default), hence a refusing port.
class RefusingPort {
 public:
  // The zeroed sin_port is port 0, so the kernel picks a free port, and getsockname reads it back.
  // There is no listen, so connections to it are refused.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback port to bind");
    }
    port_ = ntohs(address.sin_port);
  }
  // Closing the descriptor releases the port. Copying is deleted so that only one object closes
  // it.
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Both Open and CreateDatabase must fail with the action, the name and the unreachable-server
// explanation, and carry isc_network_error as their code.
TEST(Database, ServerThatCannotBeReachedIsNamedInTheError) {
  const RefusingPort refusing;
  const std::string name =
      "127.0.0.1/" + std::to_string(refusing.port()) + ":" + UniqueDatabasePath("noanswer").string();
  struct Case {
    std::string what;
    // A pointer to the member function to call, so one loop tests both actions.
    void (TIBDatabase::*action)();
  };
  for (const Case& c : {Case{"Impossibile aprire il database ", &TIBDatabase::Open},
                        Case{"Impossibile creare il database ", &TIBDatabase::CreateDatabase}}) {
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = {"user_name=SYSDBA", "password=masterkey"};
    try {
      (db.*c.action)();
      ADD_FAILURE() << c.what << "succeeded";
    } catch (const IBError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.what + name + ": il server del database non risponde: controllare che Firebird sia "
                              "avviato e che host in config.ini sia giusto\nMessaggio del database: ",
                              0),
                0u)
          << message;
      EXPECT_NE(message.find("Unable to complete network request to host \"127.0.0.1\""), std::string::npos) << message;
      EXPECT_EQ(e.gdsCode(), isc_network_error) << message;
    }
    EXPECT_FALSE(db.Connected());
  }
}
#endif

// The server's refusals name the database; its data traffic is covered by DataSetTest's server runs.
TEST(Server, LoginErrorsNameTheDatabase) {
  // The server must be running and its address known, or the test is skipped.
  if (ServerAddress().empty()) GTEST_SKIP() << kNoServer;
  {
    // The database is created on the server. A second connection then tries a wrong password.
    TestDatabase t("srv", 1, ServerAddress());
    TIBDatabase wrong;
    wrong.DatabaseName = t.Name();
    wrong.Params = {"user_name=SYSDBA", "password=wrong"};
    const std::string message = ErrorOf([&] { wrong.Open(); });
    EXPECT_NE(message.find("Impossibile aprire il database " + t.Name()), std::string::npos) << message;
    EXPECT_NE(message.find(": nome utente o password errati: controllare user e pwd in config.ini\nMessaggio del "
                           "database: "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("user name and password are not defined"), std::string::npos) << message;
  }
  // A missing file on the server gives the server's I/O error, under the same opening line.
  TIBDatabase missing;
  missing.DatabaseName = ServerAddress() + ":" + UniqueDatabasePath("none").string();
  missing.Params = {"user_name=SYSDBA", "password=" + ServerPassword()};
  const std::string message = ErrorOf([&] { missing.Open(); });
  EXPECT_NE(message.find("Impossibile aprire il database " + missing.DatabaseName), std::string::npos) << message;
  EXPECT_NE(message.find("I/O error"), std::string::npos) << message;
}

}  // namespace
}  // namespace molvera::ib
