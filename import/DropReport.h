#pragma once
// How the import tells its observer about a row or a column it had to leave out: each such
// loss is counted in ctx.counts and named with its table, its folder and the reason, so nothing
// is dropped unseen.

#include <string>

#include "access/firebird/IBDataSet.h"
#include "access/paradox/SourceDataSet.h"
#include "import/ImportContext.h"

namespace molvera {

// The name of the target table behind a dataset ("" when it is not a statement-generating one).
std::string TargetTableName(ib::TIBDataSet& target);

// The source row's "Numero Cartella" as text, or "" when it has none.
std::string SourceFolderText(paradox::TSourceDataSet& source);

void ReportColumnDropped(ImportContext& ctx, ib::TIBDataSet& target, const std::string& column,
                         paradox::TSourceDataSet& source, const std::string& reason);
void ReportValueDamaged(ImportContext& ctx, ib::TIBDataSet& target, const std::string& column,
                        paradox::TSourceDataSet& source, const std::string& reason);
void ReportRowDropped(ImportContext& ctx, const std::string& table, paradox::TSourceDataSet& source,
                      const std::string& reason);

// The text of the exception being handled, for a report.
std::string CurrentErrorText();

// Inside a catch block that leaves out a row or a value: rethrows the error being handled when
// it means the target archive itself is gone, which ends the import rather than one row.
void RethrowIfArchiveLost();

}  // namespace molvera
