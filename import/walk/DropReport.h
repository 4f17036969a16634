#pragma once
// How the walk tells its observer about a row it had to leave out: counted in ctx.counts and
// named with its table, its folder and the reason, so nothing is dropped unseen. The column
// copies report their own losses (import/rules/RowCopy.h).

#include <string>

#include "access/paradox/SourceDataSet.h"
#include "import/rules/RowCopy.h"
#include "import/walk/ImportContext.h"

namespace molvera {

void ReportRowDropped(ImportContext& ctx, const std::string& table, paradox::TSourceDataSet& source,
                      const std::string& reason);

}  // namespace molvera
