#include "import/walk/PatientGroup.h"

#include <exception>

#include "access/firebird/IBError.h"
#include "import/walk/GroupWrite.h"
#include "import/walk/PatientImport.h"
#include "platform/Error.h"

namespace molvera {

namespace {

// The row counts an import keeps, one by one.
template <typename Each>
void ForEachRowCount(ImportCounts& a, const ImportCounts& b, Each each) {
  each(a.foldersImported, b.foldersImported);
  each(a.clinicalRowsImported, b.clinicalRowsImported);
  each(a.movementsImported, b.movementsImported);
  each(a.imagesImported, b.imagesImported);
  each(a.kind10MovementsLeftOut, b.kind10MovementsLeftOut);
  each(a.invoiceDescriptionsLeftOut, b.invoiceDescriptionsLeftOut);
  each(a.valuesDamaged, b.valuesDamaged);
}

}  // namespace

void RestoreRowCounts(ImportCounts& counts, const ImportCounts& before) {
  ForEachRowCount(counts, before, [](auto& count, auto then) { count = then; });
}

ImportCounts RowCountsSince(const ImportCounts& counts, const ImportCounts& before) {
  ImportCounts added = counts;
  ForEachRowCount(added, before, [](auto& count, auto then) { count -= then; });
  return added;
}

void SubtractRowCounts(ImportCounts& counts, const ImportCounts& added) {
  ForEachRowCount(counts, added, [](auto& count, auto more) { count -= more; });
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
  current_ = HeldPatient{};
  current_.patient = ctx_.patient;
  // Negative, and one of its own in the group: no row of another patient carries it.
  current_.standIn = -static_cast<std::int32_t>(held_.size() + 1);
  ctx_.held = &current_;
}

void PatientGroup::PatientWritten() {
  current_.counted = RowCountsSince(ctx_.counts, atPatient_);
  held_.push_back(std::move(current_));
  ctx_.held = nullptr;
  ctx_.observer.PatientWritten(ctx_.patient);
}

void PatientGroup::UndoPatient() {
  ImportTargets& t = ctx_.target;
  for (ib::TIBDataSet* ds : {&t.IBAN, &t.IBCart, &t.IBClin, &t.IBCont, &t.IBAnam, &t.IBImg}) ds->CancelUpdates();
  ctx_.copiedPictures.RolledBack(picturesMark_);
  RestoreRowCounts(ctx_.counts, atPatient_);
  ctx_.held = nullptr;
}

void PatientGroup::CommitIfDue() {
  if (!open_) return;
  const std::chrono::duration<double> age = std::chrono::steady_clock::now() - opened_;
  if (static_cast<std::int64_t>(held_.size()) >= ctx_.groups.patients || age.count() >= ctx_.groups.seconds) Commit();
}

void PatientGroup::Commit() {
  if (!open_) return;
  ib::TIBTransaction& tr = ctx_.target.IBTrPa;
  try {
    WriteHeldPatients(ctx_, held_);
    tr.Commit();
  } catch (const std::exception& e) {
    const std::string reason = std::string("gruppo di pazienti non confermato nell'archivio: ") + e.what();
    RollBack();
    ReportNotCommitted(reason);
    if (const auto* error = dynamic_cast<const ib::IBError*>(&e))
      if (const auto cause = error->DatabaseUnusable()) throw ArchiveLost(*cause, e.what(), ctx_.counts.patientsImported);
    return;
  }
  open_ = false;
  ctx_.copiedPictures.Committed();
  // Every committed patient is told, also when telling one of them fails: the report must count
  // what the archive holds.
  std::exception_ptr failure;
  for (const HeldPatient& p : held_) {
    if (!p.failure.empty()) continue;
    ++ctx_.counts.patientsImported;
    try {
      ctx_.observer.PatientImported(p.patient, p.code);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  held_.clear();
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
  for (const HeldPatient& p : held_) {
    if (!p.failure.empty()) continue;  // already told
    ++ctx_.counts.patientsFailed;
    ctx_.observer.PatientFailed(p.patient, reason);
  }
  held_.clear();
}

}  // namespace molvera
