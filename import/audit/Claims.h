#pragma once
// What an import said of each patient and of each row or value it left out, heard from its
// events or read back from the journals its runs wrote. The reconciliation never takes an
// expected value from here: a difference it finds is "not moved" when the import reported it,
// with the import's reason, and unexplained when the import did not.
//
// A journal is a file of one line per event that concerns a patient, written a whole line at a
// time (ClaimsJournal), so a run that dies keeps what it said until then.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/common/ImportObserver.h"
#include "platform/LineFile.h"

namespace molvera::audit {

class ImportClaims : public QuietObserver {
 public:
  enum class Outcome { Walked, Imported, Skipped, Failed };
  struct Patient {
    Outcome outcome = Outcome::Walked;
    std::string reason;
  };

  // The import's own words for a patient (code and name as its events name them); none when it
  // never said anything of it. Every call is safe while the import goes on saying more on
  // another thread (a reconciliation beside the walk asks).
  std::optional<Patient> Of(const std::string& code, const std::string& name) const;
  // The reason the import gave for leaving out a row of `table` in `folder`, taken once: the next
  // call finds the next such row's. "" when it gave none.
  std::string TakeRowReason(const std::string& code, const std::string& name, const std::string& table,
                            const std::string& folder);
  // The reason it gave for a value of `column` (any folder of images) it left out or kept
  // damaged; "" when none.
  std::string ValueReason(const std::string& code, const std::string& name, const std::string& table,
                          const std::string& column, const std::string& folder) const;

  // Reads a journal written by ClaimsJournal; a missing file says nothing.
  void ReadJournal(const std::filesystem::path& journal);

  void PatientStarted(const SourcePatient& patient) override;
  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override;
  void PatientSkipped(const SourcePatient& patient, const std::string& reason) override;
  void PatientFailed(const SourcePatient& patient, const std::string& error) override;
  void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                  const std::string& reason) override;
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override;
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override;

 private:
  // A patient as the events name it: its code, and its name by a 64-bit fingerprint (only
  // patients that share a code need telling apart by name). A large archive holds one of these
  // per patient for the whole import, so it is kept small.
  struct Key {
    std::string code;
    std::uint64_t name = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  // The rows and values it left out, for the few patients that have any.
  struct LeftOut {
    std::map<std::string, std::vector<std::string>> rows;  // "table|folder" -> reasons not yet taken
    std::map<std::string, std::string> values;             // "TABLE|COLUMN|folder" -> reason
  };
  struct Said {
    Patient patient;
    std::unique_ptr<LeftOut> leftOut;
  };
  static Key KeyOf(const std::string& code, const std::string& name);
  const Said* Find(const std::string& code, const std::string& name) const;
  Said& At(const std::string& code, const std::string& name) { return said_[KeyOf(code, name)]; }
  LeftOut& LeftOutOf(const std::string& code, const std::string& name);
  void Apply(const std::vector<std::string>& fields);

  mutable std::mutex mutex_;
  std::unordered_map<Key, Said, KeyHash> said_;
};

// Writes the events an ImportClaims hears into a journal file (created; readable by its owner
// only): the claims of a run that a later reconciliation reads back.
class ClaimsJournal : public QuietObserver {
 public:
  explicit ClaimsJournal(const std::filesystem::path& file);
  ~ClaimsJournal() override;

  void PatientStarted(const SourcePatient& patient) override;
  void PatientImported(const SourcePatient& patient, std::int32_t newCode) override;
  void PatientSkipped(const SourcePatient& patient, const std::string& reason) override;
  void PatientFailed(const SourcePatient& patient, const std::string& error) override;
  void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                  const std::string& reason) override;
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override;
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override;

 private:
  void Line(const std::vector<std::string>& fields);
  std::unique_ptr<LineFile> file_;
};

}  // namespace molvera::audit
