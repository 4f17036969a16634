/*
 * Writes the text import report as an ImportObserver. The constructor creates a uniquely named
 * file in a private folder and writes the title, the heading pairs and the column line; after
 * that, each event callback appends one tab-separated line through Line and bumps its counter in
 * seen_. A run ends in one of two ways. ImportFinished writes the driver's totals, then the
 * Unreconciled lines follow, and Reconciled finishes the file with the reconciliation table; or
 * Interrupted finishes it with the totals seen so far. Close finishes the file and hands its path
 * to WritePracticeReports, which reads the layout written here back from disk.
 */
#include "import/report/ImportReport.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramVersion.h"

namespace molvera {
namespace {

// The picture columns as the user knows them; other columns keep the names of the user's own data.
std::string ColumnCaption(const std::string& column) {
  // Only these two names are replaced; any other column, say "NOTE", comes back as it is.
  if (column == "GRAPHICS") return "immagine";
  if (column == "EXTFILE") return "file dell'immagine";
  return column;
}

// A field stays on its line: tabs and line breaks inside it become blanks.
std::string Cell(std::string text) {
  // Keeps every event line at exactly seven tab-separated fields. ReadEvent in PracticeReport.cpp
  // drops any line with another count, so a tab inside a patient's name would hide the whole event
  // from the HTML and CSV.
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

// The profile's value indexes SourceSystemProfiles() directly, so it must be one of that list's
// entries.
ReportHeading ImportHeading(const ImportRequest& request, std::int64_t limit, bool resumed) {
  const ImportOptions& o = request.options;
  std::string options = std::string("gestionale \"") +
                        SourceSystemProfiles()[static_cast<std::size_t>(o.profile)].caption + "\"";
  if (o.convertLire) options += ", prezzi da lire a euro";
  // leaveImageFiles only matters when images are imported: importImages false with leaveImageFiles
  // true still gives ", senza immagini".
  options += !o.importImages ? ", senza immagini" : o.leaveImageFiles ? ", immagini lasciate dove sono" : ", con le immagini";
  // A limit of 0 means every patient, so no phrase is added.
  if (limit > 0) options += ", solo i primi " + std::to_string(limit) + " pazienti";
  if (resumed) options += ", ripresa di un'importazione non conclusa";
  // The four pairs go through HeadingLines as "label TAB value"; Outline reads back only two-field
  // lines before the column line.
  return {{"Programma", std::string("Molvera - Importazione dati ") + ProgramVersion()},
          {"Sorgente", request.sourceFile},
          {"Archivio", "Archivio " + std::to_string(request.archive) + " di " + fs::Utf8Path(request.programFolder)},
          {"Opzioni", options}};
}

ImportReport::ImportReport(const std::filesystem::path& folder, const std::string& kind, const ReportHeading& heading) {
  // The report holds every patient's name: its folder is its owner's only.
  fs::CreatePrivateFolders(folder);
  // The stem is the kind followed by the local time to the second.
  const std::string stem = kind + "-" + LocalTimeNow("%Y%m%d-%H%M%S");
  path_ = folder / (stem + ".txt");
  // A second report started within the same second becomes "<stem>-2.txt", a third "<stem>-3.txt",
  // so an earlier report is never overwritten.
  for (int n = 2; std::filesystem::exists(path_); ++n) path_ = folder / (stem + "-" + std::to_string(n) + ".txt");
  file_ = std::make_unique<LineFile>(path_);
  // Any kind other than "riconciliazione" gets the patient-import title.
  const std::string title = kind == "riconciliazione" ? "Rapporto di riconciliazione" : "Rapporto di importazione pazienti";
  // This column line must match kColumnsLine in PracticeReport.cpp exactly, because it is what
  // ends the heading when the report is read back.
  file_->Write(title + "\n" + HeadingLines(heading) +
               "ora\tevento\tcodice\tpaziente\ttabella\tcartella\tmotivo\n");
}

// Finishes with an empty tail. The totals and the reconciliation table, when there are any, were
// already handed over by ImportFinished, Interrupted or Reconciled.
ImportReport::~ImportReport() { file_->Finish(""); }

const std::string& ImportReport::WriteProblem() const {
  // A problem of the text file itself comes first; closeProblem_ shows only while the text file
  // had none.
  return file_->Problem().empty() ? closeProblem_ : file_->Problem();
}

PracticeReportFiles ImportReport::Close() {
  // The text file is finished before the practice reports are written, since WritePracticeReports
  // reopens it and reads it from disk.
  file_->Finish("");
  try {
    return WritePracticeReports(path_);
  } catch (const std::exception& e) {
    // The failure is kept for WriteProblem rather than raised. The empty PracticeReportFiles
    // returned tells the caller that no HTML or CSV path is available.
    closeProblem_ = std::string("il rapporto per lo studio non è stato scritto: ") + e.what();
    return {};
  }
}

std::filesystem::path ImportReport::DefaultFolder() { return ReportFolder(); }

void ImportReport::Line(const std::string& event, const SourcePatient& patient, const std::string& table,
                        const std::string& folder, const std::string& reason) {
  // The time is 19 characters with '-' at position 4, which is what ReadEvent checks to tell
  // events from other lines. Every field except the event name passes through Cell.
  file_->Write(LocalTimeNow("%Y-%m-%d %H:%M:%S") + '\t' + event + '\t' + Cell(patient.code) + '\t' +
               Cell(patient.name) + '\t' + Cell(table) + '\t' + Cell(folder) + '\t' + Cell(reason) + '\n');
}

void ImportReport::ImportStarted(std::int64_t total) {
  total_ = total;
  // An empty patient leaves the code and name fields blank.
  Line("inizio", {}, "", "", std::to_string(total) + " pazienti da leggere");
}

// The outcome line names the patient; a line for the start alone would only double the file.
void ImportReport::PatientStarted(const SourcePatient&) { ++seen_.patientsSeen; }

// Written is not yet imported: the line waits for the commit of the patient's group.
void ImportReport::PatientWritten(const SourcePatient&) {}

void ImportReport::PatientImported(const SourcePatient& patient, std::int32_t newCode) {
  ++seen_.patientsImported;
  // The reason starts with "nuovo codice "; the "Pazienti importati" section strips that prefix to
  // show the number alone.
  Line("importato", patient, "Anagrafica", "", "nuovo codice " + std::to_string(newCode));
}

void ImportReport::PatientSkipped(const SourcePatient& patient, const std::string& reason) {
  ++seen_.patientsSkipped;
  // "saltato" is the one kind IsRule recognises, so these lines fill the "Tralasciati per regola"
  // section.
  Line("saltato", patient, "Anagrafica", "", reason);
}

void ImportReport::PatientFailed(const SourcePatient& patient, const std::string& error) {
  ++seen_.patientsFailed;
  Line("non importato", patient, "", "", error);
}

void ImportReport::RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                              const std::string& reason) {
  ++seen_.rowsDropped;
  Line("riga tralasciata", patient, table, folder, reason);
}

void ImportReport::ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                                 const std::string& folder, const std::string& reason) {
  ++seen_.columnsDropped;
  // The reason is prefixed with the column caption: column "GRAPHICS" with reason "x" is written
  // as "immagine: x".
  Line("valore tralasciato", patient, table, folder, ColumnCaption(column) + ": " + reason);
}

void ImportReport::ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                                const std::string& folder, const std::string& reason) {
  ++seen_.valuesDamaged;
  Line("valore danneggiato", patient, table, folder, ColumnCaption(column) + ": " + reason);
}

void ImportReport::CharacterReplaced(const SourcePatient& patient, const std::string& character) {
  ++seen_.charactersReplaced;
  // For the character "€" the reason reads "\"€\" scritto come \"?\"".
  Line("carattere sostituito", patient, "", "", "\"" + character + "\" scritto come \"?\"");
}

void ImportReport::TableDamaged(const std::string& warning) {
  ++seen_.damagedTables;
  Line("tabella danneggiata", {}, "", "", warning);
}

void ImportReport::Notice(const std::string& text) {
  Line("avviso", {}, "", "", text);
}

void ImportReport::Interrupted(const std::string& error) {
  Line("interrotta", {}, "", "", error);
  // The totals come from seen_ with rows false, because the events count only patients and dropped
  // items, not folders, rows or images. Finish closes the file here.
  file_->Finish(Totals("Totali fino all'interruzione", seen_, false));
}

void ImportReport::ImportFinished(const ImportCounts& c) {
  Line("fine", {}, "", "", "");
  // Write, not Finish: the Unreconciled lines and the reconciliation table still follow.
  file_->Write(Totals("Totali", c, true));
}

void ImportReport::Unreconciled(const SourcePatient& patient, const Difference& d) {
  // The row prefix appears only when a row is named: column "X", expected "1", found "0" and no
  // row gives "X: atteso 1, trovato 0".
  const std::string what =
      (d.row.empty() ? "" : d.row + ", ") + d.column + ": atteso " + d.expected + ", trovato " + d.found;
  // With a reason on record the event is "non spostato" instead. WhatToDo has no entry for that
  // kind, so these lines stay out of "Da sistemare" and the CSV.
  if (d.reported.empty()) Line("non riconciliato", patient, d.table, d.folder, what);
  else Line("non spostato", patient, d.table, d.folder, what + " (" + d.reported + ")");
}

void ImportReport::Reconciled(const Reconciliation& r) {
  // The table begins with a blank line, which opens the "Riconciliazione" block when the report is
  // read back.
  file_->Finish(ReconciliationTable(r));
}

std::vector<std::string> ReconciliationNotes(const Reconciliation& r) {
  std::vector<std::string> notes;
  if (r.valuesLeftOutByRule > 0)
    notes.push_back("Testi delle fatture esclusi per regola (si importano solo i dati generali): " +
                    std::to_string(r.valuesLeftOutByRule));
  if (r.pending > 0)
    notes.push_back("Pazienti non ancora importati (l'importazione non si è conclusa; continuarla con --riprendi): " +
                    std::to_string(r.pending));
  if (r.notMoved > 0)
    notes.push_back("Non spostati (righe \"non spostato\" del rapporto, con il motivo): " + std::to_string(r.notMoved));
  return notes;
}

std::string ReconciliationTable(const Reconciliation& r) {
  std::ostringstream out;
  // The leading blank line starts a new block in Outline, and the column-name line becomes the
  // table's heading row in WriteBlocks.
  out << "\nRiconciliazione\ntabella\tsorgente\timportate\tescluse per regola\tnon spostate\tnon spiegate\t"
         "ancora da importare\n";
  for (const ReconciledTable& t : r.tables)
    out << t.table << '\t' << t.source << '\t' << t.imported << '\t' << t.leftOutByRule << '\t' << t.notMoved << '\t'
        << t.unexplained << '\t' << t.pending << '\n';
  // Notes contain no tab, so WriteBlocks renders them as paragraphs under the table.
  for (const std::string& note : ReconciliationNotes(r)) out << note << '\n';
  char seconds[32];
  // One decimal, with the point then turned into a comma: 12.34 seconds is written as "12,3".
  std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
  for (char* c = seconds; *c; ++c)
    if (*c == '.') *c = ',';
  // The last line has no tab either; it closes the block as a paragraph in the HTML.
  out << "Tempo della riconciliazione: " << seconds << " s\n"
      << "riconciliazione: pazienti " << r.patients << ", differenze " << r.differences << '\n';
  return out.str();
}

std::string ImportReport::Totals(const std::string& title, const ImportCounts& c, bool rows) {
  std::ostringstream out;
  // The leading newline starts a block whose first line, the title, becomes that block's heading
  // in the HTML.
  out << '\n' << title << '\n'
      << "Pazienti letti\t" << c.patientsSeen << '\n'
      << "Pazienti importati\t" << c.patientsImported << '\n'
      << "Pazienti saltati (cognome vuoto)\t" << c.patientsSkipped << '\n'
      << "Pazienti non importati (errore)\t" << c.patientsFailed << '\n';
  if (rows) {
    out << "Cartelle importate\t" << c.foldersImported << '\n'
        << "Righe cliniche importate\t" << c.clinicalRowsImported << '\n'
        << "Movimenti contabili importati\t" << c.movementsImported << '\n'
        << "Immagini importate\t" << c.imagesImported << '\n';
  }
  // The left-out counts are written in both cases, whether or not the folder and row counts were.
  for (const CountLine& line : LeftOutCountLines(c)) out << line.label << '\t' << line.value << '\n';
  return out.str();
}

}  // namespace molvera
