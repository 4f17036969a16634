#include "target/dbNameUtils.h"

#include "access/firebird/IBError.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace molvera {
namespace {

const char* const kSection = "Database";
const char* const kDefaultUser = "sysdba";
const char* const kDefaultPassword = "quillbown";

// The folder without one trailing separator, then its own separator and the name: a folder
// written with '/' (a Linux server's) is joined with '/', a Windows one with '\'.
std::string InFolder(std::string folder, const std::string& name) {
  const char separator = fs::SeparatorOf(folder);
  if (!folder.empty() && folder.back() == separator) folder.pop_back();
  return folder + separator + name;
}

// Commits a connected database's transaction and disconnects, before it is pointed elsewhere.
void Disconnect(ib::TIBDatabase& database) {
  if (!database.Connected()) return;
  if (database.DefaultTransaction && database.DefaultTransaction->Active())
    database.DefaultTransaction->Commit();
  database.Close();
}

void PointAt(ib::TIBDatabase& database, const IniFile& ini, const std::string& path) {
  const long protocol = ini.ReadInteger(kSection, "protocollo", 0);
  const std::string host = ini.ReadString(kSection, "host", "");
  database.DatabaseName = BuildConnectionString(host, path, protocol);
  database.Params.clear();
  database.Params.push_back("user_name=" + ini.ReadString(kSection, "user", kDefaultUser));
  database.Params.push_back("password=" + ini.ReadString(kSection, "pwd", kDefaultPassword));
  database.LoginPrompt = false;
}

void SetUpConnection(ib::TIBDatabase& database, ib::TIBTransaction& transaction, int dialect,
                     ib::TransactionAction defaultAction) {
  database.Params = {"user_name=sysdba", std::string("password=") + kDefaultPassword};
  database.LoginPrompt = false;
  database.SQLDialect = dialect;
  database.DefaultTransaction = &transaction;
  transaction.DefaultDatabase = &database;
  transaction.Params = {"read_committed", "rec_version", "nowait"};
  transaction.DefaultAction = defaultAction;
}

}  // namespace

std::unique_ptr<IniFile> GetConfigIni(const std::string& fileName) {
  return std::make_unique<IniFile>(ProgramFolder() / fileName);
}

std::string ArchiveFileName(int slot) {
  switch (slot) {
    case 0: return "pazienti.fdb";
    case 1: return "pazienti1.fdb";
    case 2: return "agenda.fdb";
    case 3: return "config.fdb";
  }
  throw Error("Archivio " + std::to_string(slot) +
              " sconosciuto: gli archivi sono 0 e 1 (pazienti), 2 (agenda) e 3 (configurazione).");
}

std::string BuildConnectionString(const std::string& host, const std::string& path, long protocol) {
  std::string result;
  if (!host.empty()) {
    // Another value would glue host and path together into a name no server knows.
    if (protocol < 0 || protocol > 2)
      throw Error("Il valore " + std::to_string(protocol) +
                  " della chiave \"protocollo\" di config.ini non è valido per il server \"" +
                  host + "\": usare 0 (TCP/IP), 1 (NetBEUI) o 2 (SPX).");
    if (protocol == 1) result += "\\\\";
    result += host;
    result += protocol == 1 ? "\\" : protocol == 0 ? ":" : "@";
  }
  if (path.find_first_of("\\/") != std::string::npos)
    result += path;
  else
    result += InFolder(ProgramFolderWithSeparator() + "database", path);
  return result;
}

ConnectionStringParts SplitConnectionString(const std::string& connectionString) {
  const std::string& s = connectionString;
  ConnectionStringParts parts;
  if (s.find("\\\\") != std::string::npos) {
    parts.protocol = TProtocol::NamedPipe;
    const std::string rest = s.size() > 2 ? s.substr(2) : std::string();
    const std::size_t slash = rest.find('\\');
    if (slash == std::string::npos)
      throw ib::IBError("Stringa di connessione non valida: \"" + s +
                        "\" non ha il percorso del database dopo il nome del server.");
    parts.server = rest.substr(0, slash);
    parts.path = rest.substr(slash + 1);
    return parts;
  }
  const std::size_t colon = s.find(':');
  // A ':' second is a drive letter's: a local Windows path.
  if (colon == std::string::npos || colon == 1) {
    parts.protocol = TProtocol::Local;
    parts.path = s;
    return parts;
  }
  if (const std::size_t at = s.find('@'); at != std::string::npos) {
    parts.protocol = TProtocol::SPX;
    parts.server = s.substr(0, at);
    parts.path = s.substr(at + 1);
    return parts;
  }
  parts.protocol = TProtocol::TCP;
  parts.server = s.substr(0, colon);
  parts.path = s.substr(colon + 1);
  return parts;
}

void SetConfigDatabase(ib::TIBDatabase& database, const std::string& fileName) {
  const std::unique_ptr<IniFile> ini = GetConfigIni("config.ini");
  Disconnect(database);
  const std::string folder = ini->ReadString(kSection, "File", "");
  const std::string path = folder.empty() ? fileName : InFolder(InFolder(folder, "database"), fileName);
  PointAt(database, *ini, path);
}

void SetArchiveDatabase(ib::TIBDatabase& database, ib::TIBDataSet& archiveList, int slot) {
  if (slot == 3) {
    SetConfigDatabase(database, ArchiveFileName(3));
    return;
  }
  const std::string fileName = ArchiveFileName(slot);
  const std::unique_ptr<IniFile> ini = GetConfigIni("config.ini");
  Disconnect(database);

  bool found = false;
  archiveList.First();
  while (!archiveList.Eof()) {
    const ib::TIBField& order = archiveList.FieldByName("IDORDER");
    if (!order.IsNull() && order.AsInteger() == slot) {
      found = true;
      break;
    }
    archiveList.Next();
  }
  if (!found) {
    archiveList.Append();
    archiveList.FieldByName("IDORDER").SetAsInteger(slot);
    archiveList.Post();
  }

  const std::string folder = archiveList.FieldByName("FILEDB").AsString();
  const std::string path = folder.empty() ? fileName : InFolder(folder, fileName);
  PointAt(database, *ini, path);
}

TargetConnections::TargetConnections() {
  SetUpConnection(IBDbPaz, IBTrPa, 1, ib::TransactionAction::Commit);
  SetUpConnection(IBDatabaseConfig, IBTransactionConfig, 1, ib::TransactionAction::Commit);
  SetUpConnection(IBDatabaseFile, IBTransactionFile, 1, ib::TransactionAction::CommitRetaining);
  SetUpConnection(IBDatabaseAg, IBTransactionAg, 3, ib::TransactionAction::Commit);
  // The archive list is always the bare name: the client looks for it in the program's
  // "database" folder; config.ini does not apply to it.
  IBDatabaseFile.DatabaseName = "file.fdb";

  IBTransactionScipt.DefaultDatabase = &IBDatabaseConfig;
  IBTransactionScipt.DefaultAction = ib::TransactionAction::Commit;

  IBDb.Database = &IBDatabaseFile;
  IBDb.Transaction = &IBTransactionFile;
  IBDb.SelectSQL = {"select DB_ID, FILEDB, FINACTIVE, IDORDER,PROTOCOLLO,UID,PWD,HOST from DB"};
  IBDb.InsertSQL = {"insert into DB",
                    "  (DB_ID, FILEDB, FINACTIVE, IDORDER, PROTOCOLLO, UID, PWD, HOST)",
                    "values",
                    "  (:DB_ID, :FILEDB, :FINACTIVE, :IDORDER, :PROTOCOLLO, :UID, :PWD, :HOST)"};
  IBDb.ModifySQL = {"update DB",
                    "set",
                    "  DB_ID = :DB_ID,",
                    "  FILEDB = :FILEDB,",
                    "  FINACTIVE = :FINACTIVE,",
                    "  IDORDER = :IDORDER,",
                    "  PROTOCOLLO = :PROTOCOLLO,",
                    "  UID = :UID,",
                    "  PWD = :PWD,",
                    "  HOST = :HOST",
                    "where",
                    "  DB_ID = :OLD_DB_ID"};
  IBDb.RefreshSQL = {"Select",
                     "  DB_ID,",
                     "  FILEDB,",
                     "  FINACTIVE,",
                     "  IDORDER,",
                     "  PROTOCOLLO,",
                     "  UID,",
                     "  PWD,",
                     "  HOST,",
                     "  LOGINPROMPT,",
                     "  RUOLO,",
                     "  VISTA,",
                     "  PWDFILE,",
                     "  LOGINFILEPROMPT",
                     "from DB",
                     "where",
                     "  DB_ID = :DB_ID"};
  IBDb.DeleteSQL = {"delete from DB", "where", "  DB_ID = :OLD_DB_ID"};
  IBDb.GeneratorField = ib::TIBGeneratorField{"DB_ID", "DB_ID_GEN", 1,
                                              ib::TIBGeneratorField::Event::OnPost};
}

TargetConnections::~TargetConnections() {
  // Disconnecting ends each transaction with its default action: the archive list's rows
  // appended at start-up are committed here at the latest.
  try {
    IBDb.Close();
  } catch (...) {
  }
  for (ib::TIBDatabase* database : {&IBDbPaz, &IBDatabaseConfig, &IBDatabaseFile, &IBDatabaseAg}) {
    try {
      if (database->Connected()) database->Close();
    } catch (...) {
    }
  }
}

void OpenTargetConfiguration(TargetConnections& c) {
  RequireInstallation(ProgramFolder());
  SetArchiveDatabase(c.IBDatabaseConfig, c.IBDb, 3);
  c.IBDatabaseConfig.Open();
  c.IBDatabaseFile.Open();
  c.IBDb.Open();
  SetArchiveDatabase(c.IBDbPaz, c.IBDb, 0);
  c.file1 = c.IBDbPaz.DatabaseName;
  SetArchiveDatabase(c.IBDbPaz, c.IBDb, 1);
  c.file2 = c.IBDbPaz.DatabaseName;
  SetArchiveDatabase(c.IBDbPaz, c.IBDb, 0);
  SetArchiveDatabase(c.IBDatabaseAg, c.IBDb, 2);
  c.IBDb.Close();
}

}  // namespace molvera
