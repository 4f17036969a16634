#pragma once
// What the patient import tells whoever watches it: the window, the headless command and the
// import report all implement this. Every callback has an empty default.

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
// this run wrote, those left out for a reason the report gives (patients not taken, rows no
// patient reaches, rows and patients the import reported), and those nothing explains.
struct ReconciledTable {
  std::string table;
  std::int64_t source = 0;
  std::int64_t imported = 0;
  std::int64_t leftOut = 0;
  std::int64_t unexplained = 0;
};

// The reconciliation of a run: the patients it imported and the differences nothing explains.
struct Reconciliation {
  bool done = false;  // false: the target could not be read back (the reason was a notice)
  std::int64_t patients = 0;
  std::int64_t differences = 0;
  std::vector<ReconciledTable> tables;
  double seconds = 0;  // what reading the source and the target back took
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
  virtual void ImportStarted(std::int64_t total) { (void)total; }
  virtual void PatientStarted(const SourcePatient& patient) { (void)patient; }
  // The patient's rows are written into the group of patients not yet committed. PatientImported
  // follows once the group is committed, or PatientFailed when it cannot be.
  virtual void PatientWritten(const SourcePatient& patient) { (void)patient; }
  // The patient is in the archive, committed.
  virtual void PatientImported(const SourcePatient& patient, std::int32_t newCode) { (void)patient; (void)newCode; }
  virtual void PatientSkipped(const SourcePatient& patient, const std::string& reason) { (void)patient; (void)reason; }
  // The patient was rolled back, alone or with its group: nothing of it stays in the archive.
  virtual void PatientFailed(const SourcePatient& patient, const std::string& error) { (void)patient; (void)error; }
  // A source row the import left out (a clinical row, a movement, an image row...).
  virtual void RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                          const std::string& reason) {
    (void)patient; (void)table; (void)folder; (void)reason;
  }
  // A column value the target refused; the row itself was written without it.
  virtual void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                             const std::string& folder, const std::string& reason) {
    (void)patient; (void)table; (void)column; (void)folder; (void)reason;
  }
  // A value written as far as it could be read, such as a picture whose file was cut short.
  virtual void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                            const std::string& folder, const std::string& reason) {
    (void)patient; (void)table; (void)column; (void)folder; (void)reason;
  }
  virtual void CharacterReplaced(const SourcePatient& patient, const std::string& character) {
    (void)patient; (void)character;
  }
  // A source table whose blocks disagree with its header, read as far as they go: the warning
  // names it with the rows declared and read. Said at the start of the import.
  virtual void TableDamaged(const std::string& warning) { (void)warning; }
  // A remark that concerns the whole import (said once), such as source columns that are missing.
  virtual void Notice(const std::string& text) { (void)text; }
  // A figure of an imported patient that differs between source and target with no report line
  // or rule to explain it: `what` names it (rows, a sum), `source` and `target` are its values.
  virtual void Unreconciled(const SourcePatient& patient, const std::string& table, const std::string& folder,
                            const std::string& what, const std::string& source, const std::string& target) {
    (void)patient; (void)table; (void)folder; (void)what; (void)source; (void)target;
  }
  virtual void Reconciled(const Reconciliation& reconciliation) { (void)reconciliation; }
  virtual void ImportFinished(const ImportCounts& counts) { (void)counts; }
};

}  // namespace molvera
