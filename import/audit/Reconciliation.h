#pragma once
// The reconciliation after every patient import: the target compared with the source, patient by
// patient, through the codes the run itself recorded (source row -> new code). For each imported
// patient the folders, clinical rows, movements, image rows and the anamnesis row are counted on
// both sides, and the clinical prices and movement amounts summed (after the run's lire rule).
// A difference that a report line of that patient explains (a row or a value left out) or a rule
// (kind 10 is never imported) is no difference; what is left is told to the observer as
// Unreconciled, and the result counts it.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBTransaction.h"
#include "import/audit/ArchiveSurvey.h"
#include "import/common/ImportObserver.h"

namespace molvera {

// What one run did with each patient, kept from its events. A patient's record waits for its
// outcome: patients committed together are reported imported after others have started.
class ImportRunRecord : public QuietObserver {
 public:

  struct Patient {
    SourcePatient source;
    std::int32_t newCode = 0;
    std::map<std::string, std::map<std::string, int>> rowsDropped;     // table -> folder -> rows
    std::map<std::string, std::map<std::string, int>> amountsDropped;  // table -> folder -> values
  };
  const std::vector<Patient>& Imported() const { return imported_; }
  // Rows of the patient table that this run did not import, by reason.
  std::int64_t Skipped() const { return skipped_; }
  std::int64_t Failed() const { return failed_; }
  std::int64_t Walked() const { return walked_; }

  void PatientStarted(const SourcePatient& patient) override;
  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override;
  void PatientSkipped(const SourcePatient& patient, const std::string& reason) override;
  void PatientFailed(const SourcePatient& patient, const std::string& error) override;
  void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                  const std::string& reason) override;
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override;

 private:
  // The record of a patient started and not yet imported, by its row of the patient table.
  Patient* Pending(const SourcePatient& patient);

  std::map<std::int64_t, Patient> pending_;
  std::vector<Patient> imported_;
  std::int64_t skipped_ = 0, failed_ = 0, walked_ = 0;
};

// Compares the patients `run` imported into the archive behind `archive` with the source as
// `survey` reads it, telling `observer` each unexplained difference and then the result.
// `imagesImported`: the run moved image rows. Raises when the archive cannot be read back.
// `started` is when the reconciliation began (the survey's reading included).
Reconciliation Reconcile(const ArchiveSurvey& survey, const ImportRunRecord& run, ib::TIBDatabase& archive,
                         bool imagesImported, ImportObserver& observer,
                         std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

}  // namespace molvera
