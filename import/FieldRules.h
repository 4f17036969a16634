#pragma once
// The rules by which a source row's columns reach a target row: each source column goes to the
// target column of the same name with blanks turned into "_" (found without regard to case),
// logical values become 1 and 0, money may be converted from lire to euro, and a few code
// columns are padded to two characters. A column the target refuses is left empty and reported
// to the observer; the rest of the row goes on.

#include <cstddef>
#include <string>

#include "access/firebird/IBDataSet.h"
#include "access/paradox/SourceDataSet.h"
#include "import/ImportContext.h"

namespace molvera {

std::string SpacesToUnderscores(const std::string& name);
// "5" -> "05", "12" -> "12", "123" -> "01", "" -> "0".
std::string PadCode(const std::string& text);

// Lire to euro at 1936.27, rounded to cents with halves away from zero, in extended precision.
long double LireToEuro(long double lire);

// The columns whose codes are padded: "CASSA_BANCA", "BANCA_DI_GIRO", "CONTO", "DOTTORE".
bool IsCodeColumn(const std::string& mappedName);

// One money value: converted from lire to euro as the profile and options decide.
void CopyAmount(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source, std::size_t column,
                const std::string& targetColumn);

// The column-copy loops into the row just appended to `target`.
void CopyPatientColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source);
void CopyRowColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source);
void CopyContabColumns(ImportContext& ctx, ib::TIBDataSet& target, paradox::TSourceDataSet& source);

}  // namespace molvera
