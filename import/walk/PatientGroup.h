#pragma once
// The patients of a walk are committed in groups (ctx.groups). Each patient's rows are held
// (ctx.held) until the group is written, table by table and many rows to a statement
// (GroupWrite.h), just before its commit: the archive is called a few times per group instead of
// once per row, and the disk is waited for once per group. A patient that fails while its rows are
// made leaves nothing behind; one the archive refuses while the group is written is left out
// whole, and the rest of its group goes on.
//
// A patient is reported imported (PatientImported) only when its group is committed. When the
// writing or the commit fails, every patient of the group is reported not imported
// (PatientFailed) and none of them is in the archive; the counts of their rows leave the totals
// with them.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "import/walk/ImportContext.h"

namespace molvera {

class PatientGroup {
 public:
  explicit PatientGroup(ImportContext& ctx);

  // Before the patient in hand (ctx.patient): the group's transaction when none is open, and
  // where its rows are held (ctx.held).
  void BeginPatient();
  // The patient in hand has all its rows: they wait for the group's writing.
  void PatientWritten();
  // The patient in hand failed: its rows are dropped, the picture files copied for it removed and
  // the counts of its rows restored.
  void UndoPatient();

  // Commits once the group is full or old enough.
  void CommitIfDue();
  // Commits the open group, if any. When the commit fails the group is rolled back and its
  // patients reported not imported; ArchiveLost is raised when the archive is gone.
  void Commit();
  // The import ends without committing: the group is rolled back where that can still be done
  // and its patients reported not imported with `cause`.
  void Abandon(const std::string& cause);

  // Patients whose rows wait for the group's writing.
  std::size_t Waiting() const { return held_.size(); }

 private:
  void Open();
  void RollBack();
  void ReportNotCommitted(const std::string& reason);

  ImportContext& ctx_;
  HeldPatient current_;             // the patient in hand
  std::vector<HeldPatient> held_;   // the group's patients with all their rows
  bool open_ = false;
  std::chrono::steady_clock::time_point opened_{};
  ImportCounts atOpen_{};       // the counts when the group began
  ImportCounts atPatient_{};    // and when the patient in hand began
  std::size_t picturesMark_ = 0;  // the patient's first copied file
};

// The row counts of `before` put back in `counts` (patients' outcomes and reports stay).
void RestoreRowCounts(ImportCounts& counts, const ImportCounts& before);
// The row counts added since `before`, and those counts taken out of `counts` again.
ImportCounts RowCountsSince(const ImportCounts& counts, const ImportCounts& before);
void SubtractRowCounts(ImportCounts& counts, const ImportCounts& added);

}  // namespace molvera
