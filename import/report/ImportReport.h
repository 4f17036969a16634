#pragma once
// The import report: a UTF-8 text file that keeps one line per event of a patient import, so
// that nothing the import leaves out goes unseen. Lines are tab-separated:
//   time <TAB> event <TAB> patient code <TAB> patient name <TAB> table <TAB> folder <TAB> reason
// and the totals follow when the import finishes. The file is named
// "importazione-YYYYMMDD-HHMMSS.txt" (with "-2", "-3"... when that name is taken) inside the
// given folder, which is created when missing.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "import/common/ImportObserver.h"
#include "import/common/ImportRequest.h"
#include "import/report/PracticeReport.h"
#include "platform/LineFile.h"

namespace molvera {

// The reconciliation table as the report and the terminal print it: a line per target table
// (source rows, imported, left out by a stated rule, not moved, unexplained, still to import), the
// counts that need a word, then exactly "riconciliazione: pazienti M, differenze K".
std::string ReconciliationTable(const Reconciliation& reconciliation);

// The counts of a reconciliation that need a sentence (invoice texts left out, patients still to
// import, rows not moved), a line each, only those above zero.
std::vector<std::string> ReconciliationNotes(const Reconciliation& reconciliation);

// What the report's header says of an import: the program and its version, the source, the
// archive and the options.
ReportHeading ImportHeading(const ImportRequest& request, std::int64_t limit, bool resumed);

class ImportReport : public ImportObserver {
 public:
  // Raises Error when the folder or the file cannot be created. `kind` names the file
  // ("importazione-...", "riconciliazione-...") and its title; `heading` (see ImportHeading)
  // follows the title, for the report handed to the practice.
  explicit ImportReport(const std::filesystem::path& folder, const std::string& kind = "importazione",
                        const ReportHeading& heading = {});
  ~ImportReport() override;

  // The program folder's "report" sub-folder.
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& Path() const { return path_; }
  // Empty while every line reached the file; else what is missing and why (a full disk, say), for
  // the terminal and the window to say. Lines are never cut: the file holds whole lines only.
  const std::string& WriteProblem() const;
  // The patients the walk was to visit, once it has started.
  std::int64_t Total() const { return total_; }

  // Closes the text report (its totals are there once the import or Interrupted wrote them) and
  // writes the HTML page and the CSV of the items to see to beside it (PracticeReport.h). A
  // problem writing them is added to WriteProblem(), never raised: the text report stands.
  PracticeReportFiles Close();

  // The import ended on an error before its end (ImportFinished was not reached): the error and
  // the patients' outcomes seen until then, so the patients already in the archive are counted.
  void Interrupted(const std::string& error);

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
  // After the totals: a "non riconciliato" line per difference, then the reconciliation table.
  void Unreconciled(const SourcePatient& patient, const Difference& difference) override;
  void Reconciled(const Reconciliation& reconciliation) override;

 private:
  void Line(const std::string& event, const SourcePatient& patient, const std::string& table,
            const std::string& folder, const std::string& reason);
  // The totals block; the folder, row and image counts only when `rows` (the driver's counts).
  static std::string Totals(const std::string& title, const ImportCounts& counts, bool rows);

  std::filesystem::path path_;
  std::unique_ptr<LineFile> file_;
  ImportCounts seen_;  // what the events told so far
  std::int64_t total_ = 0;
  std::string closeProblem_;  // what the practice's report could not write
};

}  // namespace molvera
