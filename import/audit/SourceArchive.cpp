/*
 * Opens the source archive's patient table by folder and file name, and one parameterised query
 * per detail table (record folders, clinical rows, movements, and images when an image table file
 * exists), each in a sub-folder of the patient table's folder under the same file name. Read
 * re-runs every query with one patient code and copies the rows out. Detail tables that fail to
 * open, and any table whose reader warns of damage, are recorded in problems_ instead of raising;
 * only the patient table's Open is left unguarded.
 */
#include "import/audit/SourceArchive.h"

#include <exception>

#include "platform/FileSystem.h"

namespace molvera {

SourceArchive::SourceArchive(const std::string& patientTable)
    : folder_(fs::ExtractFilePath(patientTable)), file_(fs::ExtractFileName(patientTable)) {
  patients_.SetDatabaseName(folder_);
  patients_.SetTableName(file_);
  // Not caught: an unreadable patient table raises out of the constructor, while the detail tables
  // below are guarded inside Detail.
  patients_.Open();
  NoteDamage(patients_, "Anagrafica");
  folders_ = Detail("cartelle", "Cartelle", "codice cliente");
  clinical_ = Detail("clinica", "Clinica", "codice cliente");
  movements_ = Detail("contab", "Contab", "codice cliente");
  // An archive without an image table has no images to move.
  if (fs::FileExists(folder_ + "immagini\\" + file_)) images_ = Detail("Immagini", "Immagini", "codice");
  // Leaves the patient table on its first row, as Patients() promises to callers.
  patients_.First();
}

std::unique_ptr<paradox::TQuery> SourceArchive::Detail(const std::string& sub, const std::string& table,
                                                       const char* codeColumn) {
  auto query = std::make_unique<paradox::TQuery>();
  query->SetDatabaseName(folder_ + sub);
  // The parameter carries the column's own name, quoted with it because the name holds a space,
  // e.g. o."codice cliente" = :"codice cliente".
  query->SQL() = {"select * from '" + file_ + "' o where o.\"" + std::string(codeColumn) + "\" = :\"" +
                  codeColumn + "\""};
  // A null parameter lets the query be opened once here, with no code yet, only to learn whether
  // the table can be read.
  query->SetParam(codeColumn, Variant());
  try {
    query->Open();
  } catch (const std::exception& e) {
    // A table that cannot be opened counts no rows missing and leaves the query null, so Read
    // gives that table no rows.
    problems_.push_back({table, "tabella " + sub + "\\" + file_ + " non leggibile: " + e.what(), 0});
    return nullptr;
  }
  NoteDamage(*query, table);
  return query;
}

void SourceArchive::NoteDamage(paradox::TSourceDataSet& data, const std::string& table) {
  const std::string warning = data.DamageWarning();
  if (warning.empty()) return;
  const paradox::TableIntegrity& integrity = data.Integrity();
  // Signed so a header declaring fewer rows than were read gives 0 instead of wrapping; e.g. 100
  // declared and 97 read gives 3 missing.
  const auto missing = static_cast<std::int64_t>(integrity.declaredRows) - static_cast<std::int64_t>(integrity.rowsRead);
  problems_.push_back({table, warning, missing > 0 ? missing : 0});
}

void SourceArchive::Read(std::int64_t code, Details& out) {
  // Each query is closed, given the code and reopened; `into` is cleared first, so an absent table
  // leaves it empty rather than holding the previous patient's rows.
  const auto rows = [code](paradox::TQuery* query, const char* column, std::vector<SourceRow>& into) {
    into.clear();
    if (!query) return;
    query->Close();
    query->SetParam(column, Variant(code));
    query->Open();
    for (query->First(); !query->Eof(); query->Next()) into.push_back(ReadSourceRow(*query));
  };
  rows(folders_.get(), "codice cliente", out.folders);
  rows(clinical_.get(), "codice cliente", out.clinical);
  rows(movements_.get(), "codice cliente", out.movements);
  // Image rows name the patient in "codice", not "codice cliente".
  rows(images_.get(), "codice", out.images);
}

}  // namespace molvera
