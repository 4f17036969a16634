#pragma once
// Empty target databases as the practice program expects them: the patient archive, the
// configuration database, the archive list "file.fdb" and the agenda database, each made by
// one script of schema/sql/. Used by the demo and by the tests; never by the import itself.
//
// Every Create... function creates a new database file at connectionString (it must not exist),
// runs its script, commits, and disconnects. Errors are the database client's (IBError).

#include <filesystem>
#include <string>
#include <vector>

namespace molvera::schema {

// Tables ANAGRAFICA, ANAMNESI, CARTELLE, CLINICA, CONTAB, IMMAGINI; generators COD_AN_GEN,
// COD_CLIN_GEN, COD_CONTAB_GEN, IMG_ID_GEN; procedure SALDO_DA_SCADENZE. SQL dialect 1.
void CreatePatientArchive(const std::string& connectionString, const std::string& user,
                          const std::string& password);
// Domains VALUTA and TIPOSPEC; tables CODICI, CODICI2, CODICI_ORTO, IMP_IMMAGINI (empty: pictures
// are then embedded). SQL dialect 1.
void CreateConfigDatabase(const std::string& connectionString, const std::string& user,
                          const std::string& password);
// Tables AGENDA1, AGENDA2, AGENDA3, keyed on DATA and ORA. SQL dialect 3.
void CreateAgendaDatabase(const std::string& connectionString, const std::string& user,
                          const std::string& password);

// A complete installation for the embedded engine: folder/database/ with pazienti.fdb,
// pazienti1.fdb, agenda.fdb, config.fdb and file.fdb, and folder/config.ini. The archive list
// has one row for each of slots 0 to 2 with an empty FILEDB and config.ini has an empty "File"
// and no host, so every database is found in the "database" folder of the program folder: the
// program must run with `folder` as its program folder (where it always looks for file.fdb).
// Raises molvera::Error when a file of the installation already exists.
void CreateInstallation(const std::filesystem::path& folder);

// The scripts, one line per element, as TIBScript takes them.
std::vector<std::string> PatientArchiveScript();
std::vector<std::string> ConfigDatabaseScript();
std::vector<std::string> ArchiveListScript();
std::vector<std::string> AgendaDatabaseScript();

}  // namespace molvera::schema
