/*
 * Shared reporting helpers for the column copies and the walk. The two report functions bump a
 * counter in the RowCopy's counts and pass the patient, the table and folder found by the two
 * lookups, and the reason to the observer. The two helpers that start with a bare throw work only
 * inside a catch block, because they rethrow the exception being handled in order to inspect it.
 */
#include "import/rules/RowCopy.h"

#include <exception>

#include "access/firebird/IBError.h"
#include "target/IBDatasetSqlDump.h"

namespace molvera {

std::string TargetTableName(ib::TIBDataSet& target) {
  if (auto* dump = dynamic_cast<TIBDatasetSQLDump*>(&target)) return dump->TableName;
  return std::string();
}

std::string SourceFolderText(paradox::TSourceDataSet& source) {
  try {
    if (paradox::TField* f = source.FindField("Numero Cartella")) return f->AsString();
  } catch (...) {
    // A report must not fail for want of a folder number.
  }
  return std::string();
}

void ReportColumnDropped(const RowCopy& copy, ib::TIBDataSet& target, const std::string& column,
                         paradox::TSourceDataSet& source, const std::string& reason) {
  // counts and observer are references held by the RowCopy, so a const RowCopy can still update
  // and notify them.
  ++copy.counts.columnsDropped;
  copy.observer.ColumnDropped(copy.patient, TargetTableName(target), column, SourceFolderText(source), reason);
}

void ReportValueDamaged(const RowCopy& copy, ib::TIBDataSet& target, const std::string& column,
                        paradox::TSourceDataSet& source, const std::string& reason) {
  ++copy.counts.valuesDamaged;
  copy.observer.ValueDamaged(copy.patient, TargetTableName(target), column, SourceFolderText(source), reason);
}

void RethrowIfArchiveLost() {
  try {
    // A bare throw with no exception being handled calls std::terminate. Any error except an
    // IBError whose database is unusable is swallowed here, and the caller carries on.
    throw;
  } catch (const ib::IBError& e) {
    if (e.DatabaseUnusable()) throw;
  } catch (...) {
  }
}

std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "errore sconosciuto";
  }
}

}  // namespace molvera
