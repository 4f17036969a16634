#include "schema/TargetSchema.h"

#include <fstream>
#include <sstream>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBTransaction.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace molvera::schema {

// Made from schema/sql/*.sql at build time.
extern const char* const k_patients_sql;
extern const char* const k_config_sql;
extern const char* const k_archivelist_sql;
extern const char* const k_agenda_sql;

namespace {

// The program's own defaults (config.ini's "user" and "pwd"); the embedded engine checks no
// password but records the user as the owner.
const char* const kUser = "sysdba";
const char* const kPassword = "quillbown";

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void CreateWithScript(const std::string& connectionString, const std::string& user,
                      const std::string& password, int dialect,
                      const std::vector<std::string>& script) {
  ib::TIBDatabase db;
  ib::TIBTransaction tr;
  db.DatabaseName = connectionString;
  db.Params = {"user_name=" + user, "password=" + password};
  db.SQLDialect = dialect;
  db.DefaultTransaction = &tr;
  tr.DefaultDatabase = &db;
  db.CreateDatabase();
  try {
    ib::TIBScript run;
    run.Database = &db;
    run.Transaction = &tr;
    run.Script = script;
    run.ExecuteScript();
    if (tr.Active()) tr.Commit();
  } catch (...) {
    if (tr.Active()) tr.Rollback();
    db.Close();
    throw;
  }
  db.Close();
}

}  // namespace

std::vector<std::string> PatientArchiveScript() { return Lines(k_patients_sql); }
std::vector<std::string> ConfigDatabaseScript() { return Lines(k_config_sql); }
std::vector<std::string> ArchiveListScript() { return Lines(k_archivelist_sql); }
std::vector<std::string> AgendaDatabaseScript() { return Lines(k_agenda_sql); }

void CreatePatientArchive(const std::string& connectionString, const std::string& user,
                          const std::string& password) {
  CreateWithScript(connectionString, user, password, 1, PatientArchiveScript());
}

void CreateConfigDatabase(const std::string& connectionString, const std::string& user,
                          const std::string& password) {
  CreateWithScript(connectionString, user, password, 1, ConfigDatabaseScript());
}

void CreateAgendaDatabase(const std::string& connectionString, const std::string& user,
                          const std::string& password) {
  CreateWithScript(connectionString, user, password, 3, AgendaDatabaseScript());
}

void CreateInstallation(const std::filesystem::path& folder) {
  const std::filesystem::path databases = folder / "database";
  const std::filesystem::path ini = folder / "config.ini";
  const char* const files[] = {"pazienti.fdb", "pazienti1.fdb", "agenda.fdb", "config.fdb",
                               "file.fdb"};
  for (const char* name : files) {
    if (std::filesystem::exists(databases / name))
      throw Error("Il database \"" + fs::Utf8Path(databases / name) +
                  "\" esiste già: scegliere una cartella vuota per la nuova installazione.");
  }
  if (std::filesystem::exists(ini))
    throw Error("Il file \"" + fs::Utf8Path(ini) +
                "\" esiste già: scegliere una cartella vuota per la nuova installazione.");
  std::error_code ec;
  std::filesystem::create_directories(databases, ec);
  if (ec)
    throw Error("Impossibile creare la cartella \"" + fs::Utf8Path(databases) + "\": " + ec.message());

  CreatePatientArchive(fs::Utf8Path(databases / "pazienti.fdb"), kUser, kPassword);
  CreatePatientArchive(fs::Utf8Path(databases / "pazienti1.fdb"), kUser, kPassword);
  CreateAgendaDatabase(fs::Utf8Path(databases / "agenda.fdb"), kUser, kPassword);
  CreateConfigDatabase(fs::Utf8Path(databases / "config.fdb"), kUser, kPassword);

  // Slots 0 to 2 (patient archives 1 and 2, agenda) with no folder: the program then looks for
  // each file by its own name in its "database" folder.
  std::vector<std::string> script = ArchiveListScript();
  for (int slot = 0; slot <= 2; ++slot) {
    script.push_back("INSERT INTO DB (DB_ID, IDORDER, FINACTIVE, PROTOCOLLO) VALUES (GEN_ID(DB_ID_GEN, 1), " +
                     std::to_string(slot) + ", 1, 0);");
  }
  CreateWithScript(fs::Utf8Path(databases / "file.fdb"), kUser, kPassword, 1, script);

  std::ofstream out(ini, std::ios::binary);
  out << "; Molvera: the databases lie in the folder \"database\" beside the program.\r\n"
         "[Database]\r\n"
         "File=\r\n"
         "protocollo=0\r\n"
         "host=\r\n"
         "user=" << kUser << "\r\n"
         "pwd=" << kPassword << "\r\n";
  if (!out.flush())
    throw Error("Impossibile scrivere il file \"" + fs::Utf8Path(ini) + "\".");
}

}  // namespace molvera::schema
