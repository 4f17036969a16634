#pragma once
// What the patient import tells whoever watches it: the window, the headless command, the import
// report and the run's record. An ImportObserver hears every event; QuietObserver ignores those
// it does not override; ObserverList (ObserverList.h) hands each event to several.

#include <cstdint>
#include <string>
#include <vector>

namespace molvera {

// Identifies the source patient an event belongs to.
struct SourcePatient {
  std::string code;  // the source "codice cliente" as text
  std::string name;  // surname and name, as the status line shows them
  std::int64_t row = -1;  // the row of the patient table (in the table's order), -1 when unknown
};

// One target table after an import, source against target: the rows of the source table, those
// in the archive, those a stated rule leaves out (suppliers, kind 10, rows no patient reaches...),
// those that did not move and need the user (refused, failed patients, pictures not found, tables
// read short), and those nothing explains.
struct ReconciledTable {
  std::string table;
  std::int64_t source = 0;
  std::int64_t imported = 0;
  std::int64_t leftOutByRule = 0;
  std::int64_t notMoved = 0;     // rows or values
  std::int64_t unexplained = 0;  // rows or values
  std::int64_t pending = 0;      // rows of patients an unfinished import has not reached yet
};

// A value of the archive that is not what the source and the rules give: where it is (the table,
// the folder, which row, the column) and the two values. A row missing or too many is a
// difference of its column "riga".
struct Difference {
  std::string table;
  std::string folder;  // the source's folder number, "" when the row has none
  std::string row;     // which row of the table, as a person finds it again
  std::string column;
  std::string expected;
  std::string found;
  // What the import itself said of it (a value or row it reported leaving out, a patient it
  // reported failed): a thing not moved. Empty: nothing explains it.
  std::string reported;
};

// The reconciliation of an import: the patients of the archive it compared, and every difference
// told (Unreconciled): `notMoved` of them the import reported itself, the others nothing explains.
// Rows of a source table read short (damaged) are not moved either. Clean only when nothing
// differs and nothing stayed behind.
struct Reconciliation {
  bool done = false;  // false: the target could not be read back (the reason was a notice)
  std::int64_t patients = 0;
  std::int64_t differences = 0;
  std::int64_t notMoved = 0;
  std::int64_t pending = 0;  // source patients an unfinished import has not reached yet
  std::int64_t valuesLeftOutByRule = 0;  // the texts of invoices
  std::vector<ReconciledTable> tables;
  double seconds = 0;  // what reading the source and the target back took
  bool Clean() const { return done && differences == 0 && notMoved == 0; }
};

struct ImportCounts {
  std::int64_t patientsSeen = 0;
  std::int64_t patientsImported = 0;
  std::int64_t patientsSkipped = 0;  // an empty surname
  std::int64_t patientsFailed = 0;   // rolled back as a whole
  std::int64_t foldersImported = 0;
  std::int64_t clinicalRowsImported = 0;
  std::int64_t movementsImported = 0;
  std::int64_t imagesImported = 0;
  // Left out on purpose, counted rather than reported one by one.
  std::int64_t kind10MovementsLeftOut = 0;      // movements of kind 10 are not the folder's accounts
  std::int64_t invoiceDescriptionsLeftOut = 0;  // an invoice moves without its text
  std::int64_t rowsDropped = 0;
  std::int64_t columnsDropped = 0;
  std::int64_t valuesDamaged = 0;  // written as far as they could be read
  std::int64_t damagedTables = 0;  // source tables read as far as their blocks go
  std::int64_t charactersReplaced = 0;
};

// What an import left out or found damaged, as the report, the terminal and the window name it:
// one label and one value each, in the order they are printed.
struct CountLine {
  const char* label;
  std::int64_t value;
};
std::vector<CountLine> LeftOutCountLines(const ImportCounts& counts);

class ImportObserver {
 public:
  virtual ~ImportObserver() = default;

  // `total` is the number of source patients the walk will visit (positive codes).
  virtual void ImportStarted(std::int64_t total) = 0;
  virtual void PatientStarted(const SourcePatient& patient) = 0;
  // The patient's rows are written into the group of patients not yet committed. PatientImported
  // follows once the group is committed, or PatientFailed when it cannot be.
  virtual void PatientWritten(const SourcePatient& patient) = 0;
  // The patient is in the archive, committed.
  virtual void PatientImported(const SourcePatient& patient, std::int32_t newCode) = 0;
  virtual void PatientSkipped(const SourcePatient& patient, const std::string& reason) = 0;
  // The patient was rolled back, alone or with its group: nothing of it stays in the archive.
  virtual void PatientFailed(const SourcePatient& patient, const std::string& error) = 0;
  // A source row the import left out (a clinical row, a movement, an image row...).
  virtual void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                          const std::string& reason) = 0;
  // A column value the target refused; the row itself was written without it.
  virtual void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                             const std::string& folder, const std::string& reason) = 0;
  // A value written as far as it could be read, such as a picture whose file was cut short.
  virtual void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                            const std::string& folder, const std::string& reason) = 0;
  virtual void CharacterReplaced(const SourcePatient& patient, const std::string& character) = 0;
  // A source table whose blocks disagree with its header, read as far as they go: the warning
  // names it with the rows declared and read. Said at the start of the import.
  virtual void TableDamaged(const std::string& warning) = 0;
  // A remark that concerns the whole import (said once), such as source columns that are missing.
  virtual void Notice(const std::string& text) = 0;
  virtual void ImportFinished(const ImportCounts& counts) = 0;
  // After the import: a value of the archive that the reconciliation found different from what
  // the source and the rules give.
  virtual void Unreconciled(const SourcePatient& patient, const Difference& difference) = 0;
  virtual void Reconciled(const Reconciliation& reconciliation) = 0;
};

// An observer that ignores every event it does not override.
class QuietObserver : public ImportObserver {
 public:
  void ImportStarted(std::int64_t) override {}
  void PatientStarted(const SourcePatient&) override {}
  void PatientWritten(const SourcePatient&) override {}
  void PatientImported(const SourcePatient&, std::int32_t) override {}
  void PatientSkipped(const SourcePatient&, const std::string&) override {}
  void PatientFailed(const SourcePatient&, const std::string&) override {}
  void RowDropped(const SourcePatient&, const std::string&, const std::string&, const std::string&) override {}
  void ColumnDropped(const SourcePatient&, const std::string&, const std::string&, const std::string&,
                     const std::string&) override {}
  void ValueDamaged(const SourcePatient&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
  void CharacterReplaced(const SourcePatient&, const std::string&) override {}
  void TableDamaged(const std::string&) override {}
  void Notice(const std::string&) override {}
  void ImportFinished(const ImportCounts&) override {}
  void Unreconciled(const SourcePatient&, const Difference&) override {}
  void Reconciled(const Reconciliation&) override {}
};

}  // namespace molvera
