/*
 * Counts a left-out row in ctx.counts.rowsDropped and passes the patient, the table, the source
 * folder and the reason to the observer.
 */
#include "import/walk/DropReport.h"

namespace molvera {

void ReportRowDropped(ImportContext& ctx, const std::string& table, paradox::TSourceDataSet& source,
                      const std::string& reason) {
  ++ctx.counts.rowsDropped;
  ctx.observer.RowDropped(ctx.patient, table, SourceFolderText(source), reason);
}

}  // namespace molvera
