#pragma once
// Where the target databases are and how to connect to them: config.ini beside the program
// (section "Database": "File", "protocollo", "host", "user", "pwd"), the archive list "file.fdb"
// with its table DB (one row per archive slot, IDORDER being the slot), and the connection
// strings built from them.
//
// Archive slots: 0 patient archive 1 ("pazienti.fdb"), 1 patient archive 2 ("pazienti1.fdb"),
// 2 agenda ("agenda.fdb"), 3 configuration database ("config.fdb", found through "File").

#include <memory>
#include <string>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "platform/IniFile.h"

namespace molvera {

// How a connection string reaches its database.
enum class TProtocol { Local, TCP, NamedPipe, SPX };

struct ConnectionStringParts {
  std::string server;  // empty for a local path
  TProtocol protocol = TProtocol::Local;
  std::string path;
};

// The settings file of that name in the program folder; a missing file reads as empty.
std::unique_ptr<IniFile> GetConfigIni(const std::string& fileName);

// The file name of an archive slot; raises Error for a slot other than 0 to 3.
std::string ArchiveFileName(int slot);

// host:path (protocollo 0), \\host\path (1), host@path (2); the path alone without a host. A
// path without '\' and '/' is a bare file name, looked for in the program's "database" folder
// (joined with the program folder's own separator). A host with any other protocol raises Error
// naming the value.
std::string BuildConnectionString(const std::string& host, const std::string& path, long protocol);

// The server, protocol and path of a connection string; raises ib::IBError for a named-pipe
// string with no '\' after the server.
ConnectionStringParts SplitConnectionString(const std::string& connectionString);

// Points the connection at the configuration database: disconnects it (committing its default
// transaction), sets its database name from config.ini and its parameters to the user and
// password of config.ini. Never connects.
void SetConfigDatabase(ib::TIBDatabase& database, const std::string& fileName);

// Points the connection at an archive slot's database, its folder taken from the first row of
// the open archive list whose IDORDER is the slot; a missing row is appended (only DB_ID and
// IDORDER filled) and the file then looked for under its bare name. Slot 3 is SetConfigDatabase.
// A folder is joined to the file name with its own separator: '/' for one written with '/' only
// (a Linux server's), '\' otherwise. Never connects.
void SetArchiveDatabase(ib::TIBDatabase& database, ib::TIBDataSet& archiveList, int slot);

// The window's target connections, transactions and archive-list dataset, wired as the
// practice program wires them (dialects, transaction parameters, default actions, statements).
struct TargetConnections {
  TargetConnections();
  ~TargetConnections();  // closes the dataset and disconnects, ending transactions by default
  TargetConnections(const TargetConnections&) = delete;
  TargetConnections& operator=(const TargetConnections&) = delete;

  ib::TIBDatabase IBDbPaz, IBDatabaseConfig, IBDatabaseFile, IBDatabaseAg;
  ib::TIBTransaction IBTrPa, IBTransactionConfig, IBTransactionFile, IBTransactionAg,
      IBTransactionScipt;
  ib::TIBDataSet IBDb;  // the archive list's table DB
  std::string file1, file2;  // connection strings of patient archives 1 and 2
};

// Start-up: points and connects the configuration database, connects the archive list, resolves
// slots 0, 1 (into file1, file2), 0 again and 2, and closes the archive list. IBDbPaz and
// IBDatabaseAg are left closed. Errors of the database client pass unchanged.
void OpenTargetConfiguration(TargetConnections& connections);

}  // namespace molvera
