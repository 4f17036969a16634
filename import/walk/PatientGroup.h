#pragma once
// The patients of a walk are committed in groups (ctx.groups). Each patient is written behind a
// savepoint of its own, so one that fails is undone alone and the group goes on; the disk is
// waited for once per group instead of once per patient.
//
// A patient is reported imported (PatientImported) only when its group is committed. When the
// commit fails, every patient of the group is reported not imported (PatientFailed) and none of
// them is in the archive; the counts of their rows leave the totals with them.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "import/walk/ImportContext.h"

namespace molvera {

class PatientGroup {
 public:
  explicit PatientGroup(ImportContext& ctx);

  // Before the patient in hand (ctx.patient): the group's transaction when none is open, and the
  // patient's savepoint.
  void BeginPatient();
  // The patient in hand is written whole (ctx.NewPatientCode): it waits for the group's commit.
  void PatientWritten();
  // The patient in hand failed: its rows are undone back to its savepoint, the picture files
  // copied for it removed and the counts of its rows restored. When that cannot be done the
  // group is given up (Abandon) and Error raised: the import cannot go on without keeping half a
  // patient.
  void UndoPatient(const std::string& failure);

  // Commits once the group is full or old enough.
  void CommitIfDue();
  // Commits the open group, if any. When the commit fails the group is rolled back and its
  // patients reported not imported; ArchiveLost is raised when the archive is gone.
  void Commit();
  // The import ends without committing: the group is rolled back where that can still be done
  // and its patients reported not imported with `cause`.
  void Abandon(const std::string& cause);

  // Patients written and waiting for the commit.
  std::size_t Waiting() const { return written_.size(); }

 private:
  struct Written {
    SourcePatient patient;
    std::int32_t newCode;
  };
  void Open();
  void RollBack();
  void ReportNotCommitted(const std::string& reason);

  ImportContext& ctx_;
  std::vector<Written> written_;
  bool open_ = false;
  std::chrono::steady_clock::time_point opened_{};
  ImportCounts atOpen_{};       // the counts when the group began
  ImportCounts atPatient_{};    // and when the patient in hand began
  std::size_t picturesMark_ = 0;  // the patient's first copied file
};

// The row counts of `before` put back in `counts` (patients' outcomes and reports stay).
void RestoreRowCounts(ImportCounts& counts, const ImportCounts& before);

}  // namespace molvera
