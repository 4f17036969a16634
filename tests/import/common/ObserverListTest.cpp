/*
 * Tests ObserverList, which passes each ImportObserver event on to every observer it was built
 * with. EveryEvent records each event it hears as "name:event" in a vector shared by all the
 * observers under test, and TellEveryEvent sends each event once. The tests compare the recorded
 * order, pass a null entry to show it is passed over, and use a throwing observer to show the
 * others still hear the event.
 */
#include "import/common/ObserverList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace molvera {
namespace {

// Hears every event as a word: the list must hand each one on, to every observer, in order.
class EveryEvent : public ImportObserver {
 public:
  // `heard_` is a reference, so the vector must outlive the observer. Two observers sharing one
  // vector show the order in which the list reaches them.
  explicit EveryEvent(std::vector<std::string>& heard, std::string name) : heard_(heard), name_(std::move(name)) {}
  void ImportStarted(std::int64_t) override { Heard("ImportStarted"); }
  void PatientStarted(const SourcePatient&) override { Heard("PatientStarted"); }
  void PatientWritten(const SourcePatient&) override { Heard("PatientWritten"); }
  void PatientImported(const SourcePatient&, std::int32_t) override { Heard("PatientImported"); }
  void PatientSkipped(const SourcePatient&, const std::string&) override { Heard("PatientSkipped"); }
  void PatientFailed(const SourcePatient&, const std::string&) override { Heard("PatientFailed"); }
  void RowDropped(const SourcePatient&, const std::string&, const std::string&, const std::string&) override {
    Heard("RowDropped");
  }
  void ColumnDropped(const SourcePatient&, const std::string&, const std::string&, const std::string&,
                     const std::string&) override {
    Heard("ColumnDropped");
  }
  void ValueDamaged(const SourcePatient&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {
    Heard("ValueDamaged");
  }
  void CharacterReplaced(const SourcePatient&, const std::string&) override { Heard("CharacterReplaced"); }
  void TableDamaged(const std::string&) override { Heard("TableDamaged"); }
  void Notice(const std::string&) override { Heard("Notice"); }
  void ImportFinished(const ImportCounts&) override { Heard("ImportFinished"); }
  void Unreconciled(const SourcePatient&, const Difference&) override { Heard("Unreconciled"); }
  void Reconciled(const Reconciliation&) override { Heard("Reconciled"); }

 private:
  void Heard(const std::string& event) { heard_.push_back(name_ + ":" + event); }
  std::vector<std::string>& heard_;
  std::string name_;
};

// Every event, once, in the order ImportObserver declares them.
void TellEveryEvent(ImportObserver& o) {
  const SourcePatient p{"57", "Rossi Mario", 0};
  o.ImportStarted(1);
  o.PatientStarted(p);
  o.PatientWritten(p);
  o.PatientImported(p, 12);
  o.PatientSkipped(p, "cognome vuoto");
  o.PatientFailed(p, "errore");
  o.RowDropped(p, "Clinica", "1", "rifiutata");
  o.ColumnDropped(p, "Contab", "IMPORTO", "1", "troppo grande");
  o.ValueDamaged(p, "Immagini", "GRAPHICS", "1", "troncata");
  o.CharacterReplaced(p, "?");
  o.TableDamaged("danneggiata");
  o.Notice("avviso");
  o.ImportFinished(ImportCounts{});
  o.Unreconciled(p, Difference{});
  o.Reconciled(Reconciliation{});
}

// Must follow the order of the calls in TellEveryEvent, since the test builds its expected
// sequence from it.
const std::vector<std::string> kEvents = {"ImportStarted",  "PatientStarted", "PatientWritten",    "PatientImported",
                                          "PatientSkipped", "PatientFailed",  "RowDropped",        "ColumnDropped",
                                          "ValueDamaged",   "CharacterReplaced", "TableDamaged",  "Notice",
                                          "ImportFinished", "Unreconciled",   "Reconciled"};

TEST(ObserverListTest, EveryEventReachesEveryObserverInOrder) {
  std::vector<std::string> heard;
  EveryEvent first(heard, "a"), second(heard, "b");
  // The null between the two observers must be passed over: the expected sequence holds only a and
  // b entries.
  ObserverList list{&first, nullptr, &second};
  TellEveryEvent(list);
  std::vector<std::string> expected;
  // For each event, a and then b: the list hands one event to every observer before the next event
  // is sent.
  for (const std::string& event : kEvents) {
    expected.push_back("a:" + event);
    expected.push_back("b:" + event);
  }
  EXPECT_EQ(heard, expected);
}

TEST(ObserverListTest, AnObserverThatRaisesDoesNotKeepTheEventFromTheOthers) {
  // Derives from QuietObserver and overrides only Notice, so this observer throws on Notice alone.
  struct Raises : QuietObserver {
    void Notice(const std::string&) override { throw std::runtime_error("rapporto non scritto"); }
  } raises;
  std::vector<std::string> heard;
  EveryEvent after(heard, "b");
  ObserverList list{&raises, &after};
  // The exception still reaches the caller, and only after the observer listed after the one that
  // threw has heard the event.
  EXPECT_THROW(list.Notice("avviso"), std::runtime_error);
  EXPECT_EQ(heard, std::vector<std::string>{"b:Notice"});
}

}  // namespace
}  // namespace molvera
