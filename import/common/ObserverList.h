#pragma once
// The one fan-out of the import's events: each event reaches every observer of the list, in the
// order they were added. It is an ImportObserver that overrides every event, so an event added
// to ImportObserver cannot be forgotten here (the compiler asks for it). Events from several
// threads (the walk, and the reconciliation beside it) reach the observers one at a time.

#include <initializer_list>
#include <mutex>
#include <vector>

#include "import/common/ImportObserver.h"

namespace molvera {

class ObserverList : public ImportObserver {
 public:
  ObserverList() = default;
  // Null entries are left out, so an optional watcher can be given as it is.
  ObserverList(std::initializer_list<ImportObserver*> observers);
  void Add(ImportObserver* observer);

  void ImportStarted(std::int64_t total) override;
  void PatientStarted(const SourcePatient& patient) override;
  void PatientWritten(const SourcePatient& patient) override;
  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override;
  void PatientSkipped(const SourcePatient& patient, const std::string& reason) override;
  void PatientFailed(const SourcePatient& patient, const std::string& error) override;
  void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                  const std::string& reason) override;
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override;
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override;
  void CharacterReplaced(const SourcePatient& patient, const std::string& character) override;
  void TableDamaged(const std::string& warning) override;
  void Notice(const std::string& text) override;
  void ImportFinished(const ImportCounts& counts) override;
  void Unreconciled(const SourcePatient& patient, const Difference& difference) override;
  void Reconciled(const Reconciliation& reconciliation) override;

 private:
  template <typename Event>
  void Each(Event event);

  std::recursive_mutex mutex_;  // recursive: an observer may tell the list an event of its own
  std::vector<ImportObserver*> observers_;
};

}  // namespace molvera
