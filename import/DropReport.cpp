#include "import/DropReport.h"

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

void ReportColumnDropped(ImportContext& ctx, ib::TIBDataSet& target, const std::string& column,
                         paradox::TSourceDataSet& source, const std::string& reason) {
  ++ctx.counts.columnsDropped;
  ctx.observer.ColumnDropped(ctx.patient, TargetTableName(target), column, SourceFolderText(source), reason);
}

void ReportValueDamaged(ImportContext& ctx, ib::TIBDataSet& target, const std::string& column,
                        paradox::TSourceDataSet& source, const std::string& reason) {
  ++ctx.counts.valuesDamaged;
  ctx.observer.ValueDamaged(ctx.patient, TargetTableName(target), column, SourceFolderText(source), reason);
}

void ReportRowDropped(ImportContext& ctx, const std::string& table, paradox::TSourceDataSet& source,
                      const std::string& reason) {
  ++ctx.counts.rowsDropped;
  ctx.observer.RowDropped(ctx.patient, table, SourceFolderText(source), reason);
}

void RethrowIfArchiveLost() {
  try {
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
