#pragma once
// Where a table named by a folder (DatabaseName) and a file name (TableName, or the name in a
// query's from clause) lies on disk: the folder and the name go through the file-system layer,
// so "pazienti.DB" finds "pazienti.db" or "PAZIENTI.DB", and a name without an extension is a
// Paradox table (".db").

#include <filesystem>
#include <string>

namespace molvera::paradox {

// Raises Error naming the table and the folder when no such file exists.
std::filesystem::path LocateTableFile(const std::string& folder, const std::string& tableName);

}  // namespace molvera::paradox
