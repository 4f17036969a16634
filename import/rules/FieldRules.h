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
#include "import/common/ImportRequest.h"
#include "import/rules/RowCopy.h"

namespace molvera {

std::string SpacesToUnderscores(const std::string& name);
// "5" -> "05", "12" -> "12", "123" -> "01", "" -> "0".
std::string PadCode(const std::string& text);

// Lire to euro at 1936.27, rounded to cents with halves away from zero, in extended precision.
long double LireToEuro(long double lire);

// The columns whose codes are padded: "CASSA_BANCA", "BANCA_DI_GIRO", "CONTO", "DOTTORE".
bool IsCodeColumn(const std::string& mappedName);

// A floating-point or money column: the kind the money rule applies to.
bool IsAmount(const paradox::TField& field);

// The value the money rule gives for the source column at `column` of the current row: null
// stays null; converted from lire to euro as the profile and options decide, else unchanged.
Variant ImportedAmount(const ImportOptions& options, paradox::TSourceDataSet& source, std::size_t column);

// One money value into the target column: ImportedAmount, nothing written for a null.
void CopyAmount(const ImportOptions& options, ib::TIBDataSet& target, paradox::TSourceDataSet& source, std::size_t column,
                const std::string& targetColumn);

// The column-copy loops into the row just appended to `target`.
void CopyPatientColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source);
void CopyRowColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source);
void CopyContabColumns(const RowCopy& copy, ib::TIBDataSet& target, paradox::TSourceDataSet& source);

}  // namespace molvera
