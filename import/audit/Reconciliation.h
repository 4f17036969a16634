#pragma once
// The reconciliation of an import: every row the import wrote into the archive read back and set
// against what the source and the import's rules give, value by value, the rules written a second
// time (TransferRules.h, Money.h, FolderTotals.h) and the source read again (SourceArchive.h):
// nothing is taken from the import's own results. Each source patient the import takes must be
// in the archive once, with its anamnesis, folders, clinical rows, movements and images; each
// archive patient of the import's codes must come from the source. What differs is told to the
// observer (Unreconciled) naming the patient, table, row, column, the value expected and the one
// found; when the import itself reported the loss, with its reason ("not moved"), else as
// unexplained. Rows a stated rule leaves out are counted as such; rows of patients an unfinished
// import has not reached yet as pending.
//
// The source is read through the same Paradox reader as the import: a fault of the reader is the
// one thing this cannot see (the reader's own tests stand for it).

#include <cstdint>
#include <memory>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "import/audit/ArchiveRows.h"
#include "import/audit/Claims.h"
#include "import/audit/TransferRules.h"
#include "import/common/ImportObserver.h"
#include "import/common/ImportRequest.h"

namespace molvera {

// Which archive patients are the import's, what it said, and how its pictures were to be kept.
struct ReconcileScope {
  std::vector<audit::CodeRange> ranges;  // the patient codes its runs drew
  bool finished = true;                  // false: patients after the last one reached are pending
  audit::ImportClaims* claims = nullptr; // null: nothing the import said is known
  audit::PictureStorage pictures = audit::PictureStorage::Embedded;
};

// Reconciles the import of `request` (source table, options as the import ran them: profile,
// lire, images) into `archive` (connected), telling `observer` each difference and then the
// result (Reconciled). Raises when the source patient table or the archive cannot be read.
Reconciliation Reconcile(const ImportRequest& request, ib::TIBDatabase& archive, const ReconcileScope& scope,
                         ImportObserver& observer);

// The same reconciliation run beside the import, on a thread and a connection of its own: it hears
// which patients the walk has committed (PatientImported) and compares them, a span of codes at a
// time, while the walk goes on; after the walk only the last span, the patients the archive does
// not have and the totals are left. It takes nothing else from the walk: what it compares it reads
// from the archive and the source, as Reconcile does. It must hear the walk's events through a
// list that tells them one at a time (ObserverList), as `observer` is told its differences.
class ReconciliationAlongside : public QuietObserver {
 public:
  // `scope.ranges`: the codes the import draws, the running run's open-ended; codes up to
  // `committed` are in the archive already (earlier runs'). `archive` is only read for where it is.
  ReconciliationAlongside(const ImportRequest& request, const ib::TIBDatabase& archive, const ReconcileScope& scope,
                          std::int64_t committed, ImportObserver& observer);
  ~ReconciliationAlongside() override;  // an import that failed: the thread stops between patients
  ReconciliationAlongside(const ReconciliationAlongside&) = delete;
  ReconciliationAlongside& operator=(const ReconciliationAlongside&) = delete;

  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override;

  // After the walk: the rest of `ranges` (the codes the import drew), then the totals, told to the
  // observer (Reconciled). `seconds` is what it took from this call: what the user waits for after
  // the walk. Raises what stopped the thread.
  Reconciliation Finish(const std::vector<audit::CodeRange>& ranges, bool finished);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera
