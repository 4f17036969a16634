/*
 * Each override wraps its call in a lambda and hands it to Each. Each holds the list's recursive
 * lock while it walks the observers, calls every one of them, and catches their errors one by one.
 * These calls run synchronously, so the lambdas can capture the event's arguments by reference:
 * those arguments stay alive until every observer has returned.
 */
#include "import/common/ObserverList.h"

#include <exception>

namespace molvera {

// Goes through Add, so null entries are dropped here just as they are when added one at a time.
ObserverList::ObserverList(std::initializer_list<ImportObserver*> observers) {
  for (ImportObserver* o : observers) Add(o);
}

void ObserverList::Add(ImportObserver* observer) {
  // This is the lock Each holds while it delivers an event. An add from another thread therefore
  // waits until that event has reached every observer.
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (observer) observers_.push_back(observer);
}

// Every observer hears the event even when one before it raises; the first error then goes on.
template <typename Event>
void ObserverList::Each(Event event) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only the first exception is kept, and later ones are swallowed so they neither hide it nor
  // stop the walk. Example: with observers A, B and C, where A and C raise, B and C still hear the
  // event and A's error is the one rethrown.
  std::exception_ptr failure;
  for (ImportObserver* o : observers_) {
    try {
      event(*o);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // The caller sees a failure only after every observer has been called.
  if (failure) std::rethrow_exception(failure);
}

void ObserverList::ImportStarted(std::int64_t total) {
  Each([&](ImportObserver& o) { o.ImportStarted(total); });
}
void ObserverList::PatientStarted(const SourcePatient& patient) {
  Each([&](ImportObserver& o) { o.PatientStarted(patient); });
}
void ObserverList::PatientWritten(const SourcePatient& patient) {
  Each([&](ImportObserver& o) { o.PatientWritten(patient); });
}
void ObserverList::PatientImported(const SourcePatient& patient, std::int32_t newCode) {
  Each([&](ImportObserver& o) { o.PatientImported(patient, newCode); });
}
void ObserverList::PatientSkipped(const SourcePatient& patient, const std::string& reason) {
  Each([&](ImportObserver& o) { o.PatientSkipped(patient, reason); });
}
void ObserverList::PatientFailed(const SourcePatient& patient, const std::string& error) {
  Each([&](ImportObserver& o) { o.PatientFailed(patient, error); });
}
void ObserverList::RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                              const std::string& reason) {
  Each([&](ImportObserver& o) { o.RowDropped(patient, table, folder, reason); });
}
void ObserverList::ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                                 const std::string& folder, const std::string& reason) {
  Each([&](ImportObserver& o) { o.ColumnDropped(patient, table, column, folder, reason); });
}
void ObserverList::ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                                const std::string& folder, const std::string& reason) {
  Each([&](ImportObserver& o) { o.ValueDamaged(patient, table, column, folder, reason); });
}
void ObserverList::CharacterReplaced(const SourcePatient& patient, const std::string& character) {
  Each([&](ImportObserver& o) { o.CharacterReplaced(patient, character); });
}
void ObserverList::TableDamaged(const std::string& warning) {
  Each([&](ImportObserver& o) { o.TableDamaged(warning); });
}
void ObserverList::Notice(const std::string& text) {
  Each([&](ImportObserver& o) { o.Notice(text); });
}
void ObserverList::ImportFinished(const ImportCounts& counts) {
  Each([&](ImportObserver& o) { o.ImportFinished(counts); });
}
void ObserverList::Unreconciled(const SourcePatient& patient, const Difference& difference) {
  Each([&](ImportObserver& o) { o.Unreconciled(patient, difference); });
}
void ObserverList::Reconciled(const Reconciliation& reconciliation) {
  Each([&](ImportObserver& o) { o.Reconciled(reconciliation); });
}

}  // namespace molvera
