#pragma once
// The import's rules written a second time, plainly, for the reconciliation: what each archive
// row must hold, worked out from the source rows alone. A source column goes to the archive
// column of its name with blanks turned into "_" (found without regard to case); logical values
// arrive as 1 and 0; money may be converted from lire to euro; four code columns are padded to
// two characters; fixed values and defaults as the import writes them. The patient's new code is
// the reconciliation's to check; totals of a folder are checked against the rows the archive
// holds (FolderTotals.h).

#include <cstdint>
#include <optional>
#include <string>

#include "alias/TAlias.h"
#include "import/audit/Expected.h"
#include "import/audit/SourceRows.h"
#include "import/common/ImportRequest.h"

namespace molvera::audit {

// How the pictures of the image rows were to be kept.
enum class PictureStorage { LeftWhereTheyAre, Embedded, Copied };

// The Anagrafica row of a source patient, with the date of its first folder.
ExpectedRow ExpectPatient(const SourceRow& patient, const SourceRow* firstFolder, const TargetColumns& columns);

// The ANAMNESI row a first folder gives, or none when it carries no anamnesis.
std::optional<ExpectedRow> ExpectAnamnesis(const SourceRow* firstFolder, const TargetColumns& columns);

// A Cartelle row as copied and completed (its totals are as copied: FolderTotals.h replaces them).
ExpectedRow ExpectFolder(const SourceRow& folder, const ImportOptions& options, const TargetColumns& columns);

// A Clinica row as copied and completed (a discounted price of 0 is as copied: FolderTotals.h
// gives it its share).
ExpectedRow ExpectClinicalRow(const SourceRow& row, const ImportOptions& options, const TargetColumns& columns);

// Whether a movement moves at all: one of kind 10 never does.
bool MovementMoves(const SourceRow& movement);

// A Contab row of a folder whose DISATTIVA is `folderDisabled` (as the archive must hold it),
// with the invoice heading from the patient's row.
ExpectedRow ExpectMovement(const SourceRow& movement, const SourceRow& patient, const std::string& folderDisabled,
                           const ImportOptions& options, const TargetColumns& columns);

// An Immagini row of a patient whose first folder has number `firstFolder` (0 without one), its
// picture stored as `storage` says; `aliases` turns the source's stored paths into files.
ExpectedRow ExpectImageRow(const SourceRow& image, std::int64_t firstFolder, PictureStorage storage,
                           const TargetColumns& columns, TAlias& aliases);

// The text of an expected value as a rule reads it back ("" for none or null).
std::string TextOf(const ExpectedRow& row, const TargetColumns& columns, const char* column);

}  // namespace molvera::audit
