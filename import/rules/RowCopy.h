#pragma once
// What the column-copy rules need besides the two rows: the options that decide the money rule,
// the new patient's code that every row of the patient carries, and where a value the target
// refused or a value damaged in the source is counted and told. The walk makes one per copy.

#include <cstdint>
#include <string>

#include "access/firebird/IBDataSet.h"
#include "access/paradox/SourceDataSet.h"
#include "import/common/ImportObserver.h"
#include "import/common/ImportRequest.h"

namespace molvera {

struct RowCopy {
  const ImportOptions& options;
  std::int32_t patientCode = 0;  // NewPatientCode
  const SourcePatient& patient;  // whom a value left out belongs to
  ImportCounts& counts;
  ImportObserver& observer;
  // False for the check before an import: a picture column is only recognised, not re-encoded.
  bool convertPictures = true;
};

// The name of the target table behind a dataset ("" when it is not a statement-generating one).
std::string TargetTableName(ib::TIBDataSet& target);

// The source row's "Numero Cartella" as text, or "" when it has none.
std::string SourceFolderText(paradox::TSourceDataSet& source);

// A value of the current row the target refused (the row is written without it), or one written
// as far as it could be read: counted and told to the observer with its table and folder.
void ReportColumnDropped(const RowCopy& copy, ib::TIBDataSet& target, const std::string& column,
                         paradox::TSourceDataSet& source, const std::string& reason);
void ReportValueDamaged(const RowCopy& copy, ib::TIBDataSet& target, const std::string& column,
                        paradox::TSourceDataSet& source, const std::string& reason);

// The text of the exception being handled, for a report.
std::string CurrentErrorText();

// Inside a catch block that leaves out a row or a value: rethrows the error being handled when
// it means the target archive itself is gone, which ends the import rather than one row.
void RethrowIfArchiveLost();

}  // namespace molvera
