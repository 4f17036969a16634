#pragma once
// The patient import: the driver that sets up the target datasets and walks the source patients,
// and the transfer of one patient (master row, opening date, anamnesis, record folders).
//
// From the user to one patient, layer by layer:
//   window "Avvia"  -> ImportConsole::ActionAvviaExecute (console/): asks, then
//                      ImportConsole::StartPatientImport builds a PatientImportRun, the window's
//                      run of one import, which the window executes on a worker thread
//   terminal        -> RunPatientImportJob (import/PatientImportJob.h): the headless job, from
//                      the program folder and the source file to the report
//   both            -> ImportPatients (import/PatientImportJob.h): the archive connected, the run
//                      recorded, the reconciliation after it
//                   -> RunPatientImport (here): the targets set up, the walk in commit groups
//                   -> ImportPatient (here): one patient, its folders (RecordFolderImport.h),
//                      anamnesis and images (ImageImport.h)
//
// Patients are committed in groups, each behind a savepoint of its own (PatientGroup.h). A patient
// whose import raises is rolled back as a whole and reported to the observer (PatientFailed); the
// walk goes on with the next one. A patient with an empty surname is skipped and reported
// (PatientSkipped). A patient written is reported imported once its group is committed.

#include <cstdint>
#include <string>

#include "access/firebird/IBDataSet.h"
#include "import/walk/ImportContext.h"
#include "platform/Error.h"

namespace molvera {

// The target archive itself is gone or can take no more work (see ib::IBError::DatabaseUnusable):
// the import stops at once. The text gives the cause in Italian, how many patients stay in the
// archive, and the server's own words on a line of their own.
class ArchiveLost : public Error {
 public:
  ArchiveLost(const std::string& cause, const std::string& serverWords, std::int64_t committed);
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// A table without "Codice Cliente" or "Cognome" is no patient table (a wrong file chosen): every
// row would arrive as a nameless patient. Raises Error naming the table and the column.
void RequirePatientColumns(paradox::TTable& patients);

// How a walk ended when it did not raise.
enum class WalkEnd { Complete, Stopped, AtLimit };

// Sets up IBAN, IBCart, IBClin, IBCont, IBAnam (and IBImg when images are imported) on the
// connected ctx.target.IBDbPaz, opens the source queries, and walks TableAN filtered to positive
// codes, passing by the rows in ctx.alreadyImported. Raises when the set-up fails (nothing
// imported) or when the walk cannot go on (NextPatient, ArchiveLost); patients already committed
// stay. Counts end in ctx.counts. When ctx.stopRequested is set, or ctx.limit patients have been
// walked, the open group is committed and the walk ends before the next patient with a Notice
// saying so, and ImportFinished follows as after a full walk.
WalkEnd RunPatientImport(ImportContext& ctx);

// Moves TableAN to the next patient; when the move fails, reopens the table and goes on after the
// patient it stood on. Raises the move's error when that patient cannot be found again, so no
// patient is imported twice.
void NextPatient(ImportContext& ctx);

// The current TableAN row into Anagrafica and its folders; raises on an error that ends the
// patient (the driver rolls it back). Returns false when the row was skipped (empty surname).
bool ImportPatient(ImportContext& ctx);

// The badge code of the Anagrafica row `row` stands on: reversed letters of "Cognome" and "Nome"
// followed by the clock seed, at most 14 characters, in upper case.
std::string MakeBadgeCode(ib::TIBDataSet& row);

// The import's identity of the current TableAN row: its code and "Cognome Nome".
SourcePatient DescribeSourcePatient(paradox::TSourceDataSet& patients);

}  // namespace molvera
