#include "import/walk/PatientGroup.h"

#include <exception>

#include "access/firebird/IBError.h"
#include "import/walk/PatientImport.h"
#include "platform/Error.h"

namespace molvera {
namespace {

// One name serves every patient: a savepoint made under it replaces the one before.
constexpr const char* kSavepoint = "PAZIENTE";

}  // namespace

void RestoreRowCounts(ImportCounts& counts, const ImportCounts& before) {
  counts.foldersImported = before.foldersImported;
  counts.clinicalRowsImported = before.clinicalRowsImported;
  counts.movementsImported = before.movementsImported;
  counts.imagesImported = before.imagesImported;
  counts.kind10MovementsLeftOut = before.kind10MovementsLeftOut;
  counts.invoiceDescriptionsLeftOut = before.invoiceDescriptionsLeftOut;
  counts.valuesDamaged = before.valuesDamaged;
}

PatientGroup::PatientGroup(ImportContext& ctx) : ctx_(ctx) {}

void PatientGroup::Open() {
  ib::TIBTransaction& tr = ctx_.target.IBTrPa;
  if (tr.Active()) tr.Commit();  // what the set-up left open holds no patient
  tr.StartTransaction();
  open_ = true;
  opened_ = std::chrono::steady_clock::now();
  atOpen_ = ctx_.counts;
}

void PatientGroup::BeginPatient() {
  if (!open_) Open();
  atPatient_ = ctx_.counts;
  picturesMark_ = ctx_.copiedPictures.Mark();
  ctx_.target.IBTrPa.Savepoint(kSavepoint);
}

void PatientGroup::PatientWritten() {
  written_.push_back({ctx_.patient, ctx_.NewPatientCode});
  ctx_.observer.PatientWritten(ctx_.patient);
}

void PatientGroup::UndoPatient(const std::string& failure) {
  try {
    ctx_.target.IBTrPa.RollbackToSavepoint(kSavepoint);
    ctx_.copiedPictures.RolledBack(picturesMark_);
  } catch (const std::exception& e) {
    Abandon("annullato perch\xC3\xA9 non \xC3\xA8 stato possibile annullare da solo il paziente " +
            ctx_.patient.code + " " + ctx_.patient.name);
    ++ctx_.counts.patientsFailed;
    ctx_.observer.PatientFailed(ctx_.patient, failure);
    throw Error("Impossibile annullare l'importazione del paziente " + ctx_.patient.code + " " + ctx_.patient.name +
                " dopo l'errore \"" + failure + "\": " + e.what() + ". Importazione interrotta.");
  }
  RestoreRowCounts(ctx_.counts, atPatient_);
}

void PatientGroup::CommitIfDue() {
  if (!open_) return;
  const std::chrono::duration<double> age = std::chrono::steady_clock::now() - opened_;
  if (static_cast<std::int64_t>(written_.size()) >= ctx_.groups.patients || age.count() >= ctx_.groups.seconds) Commit();
}

void PatientGroup::Commit() {
  if (!open_) return;
  ib::TIBTransaction& tr = ctx_.target.IBTrPa;
  try {
    tr.Commit();
  } catch (const ib::IBError& e) {
    const std::string reason = std::string("gruppo di pazienti non confermato nell'archivio: ") + e.what();
    RollBack();
    ReportNotCommitted(reason);
    if (const auto cause = e.DatabaseUnusable()) throw ArchiveLost(*cause, e.what(), ctx_.counts.patientsImported);
    return;
  }
  open_ = false;
  ctx_.copiedPictures.Committed();
  // Every committed patient is told, also when telling one of them fails: the report must count
  // what the archive holds.
  std::exception_ptr failure;
  for (const Written& w : written_) {
    ++ctx_.counts.patientsImported;
    try {
      ctx_.observer.PatientImported(w.patient, w.newCode);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  written_.clear();
  if (failure) std::rethrow_exception(failure);
}

void PatientGroup::Abandon(const std::string& cause) {
  if (!open_) return;
  RollBack();
  ReportNotCommitted(cause);
}

void PatientGroup::RollBack() {
  ib::TIBTransaction& tr = ctx_.target.IBTrPa;
  try {
    if (tr.Active()) tr.Rollback();
  } catch (const std::exception&) {
    // Nothing of the group was committed; the server ends the transaction with the connection.
  }
  // Should the connection close with the transaction still open, it must not commit.
  if (tr.Active()) tr.DefaultAction = ib::TransactionAction::Rollback;
  ctx_.copiedPictures.RolledBack();
  RestoreRowCounts(ctx_.counts, atOpen_);
  open_ = false;
}

void PatientGroup::ReportNotCommitted(const std::string& reason) {
  for (const Written& w : written_) {
    ++ctx_.counts.patientsFailed;
    ctx_.observer.PatientFailed(w.patient, reason);
  }
  written_.clear();
}

}  // namespace molvera
