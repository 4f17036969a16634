#include "import/ImportReport.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "platform/Error.h"
#include "platform/ProgramFolder.h"

namespace molvera {
namespace {

std::tm LocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

std::string Format(const std::tm& t, const char* pattern) {
  char buffer[64];
  std::strftime(buffer, sizeof buffer, pattern, &t);
  return buffer;
}

// A field stays on its line: tabs and line breaks inside it become blanks.
std::string Cell(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

ImportReport::ImportReport(const std::filesystem::path& folder, ImportObserver* forward) : forward_(forward) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error("Impossibile creare la cartella del rapporto \"" + folder.string() + "\": " + ec.message());
  const std::string stem = "importazione-" + Format(LocalNow(), "%Y%m%d-%H%M%S");
  path_ = folder / (stem + ".txt");
  for (int n = 2; std::filesystem::exists(path_); ++n) path_ = folder / (stem + "-" + std::to_string(n) + ".txt");
  out_.open(path_, std::ios::binary);
  if (!out_) throw Error("Impossibile scrivere il rapporto \"" + path_.string() + "\"");
  out_ << "Rapporto di importazione pazienti\n"
       << "ora\tevento\tcodice\tpaziente\ttabella\tcartella\tmotivo\n";
  out_.flush();
}

std::filesystem::path ImportReport::DefaultFolder() { return ProgramFolder() / "report"; }

void ImportReport::Line(const std::string& event, const SourcePatient& patient, const std::string& table,
                        const std::string& folder, const std::string& reason) {
  out_ << Format(LocalNow(), "%Y-%m-%d %H:%M:%S") << '\t' << event << '\t' << Cell(patient.code) << '\t'
       << Cell(patient.name) << '\t' << Cell(table) << '\t' << Cell(folder) << '\t' << Cell(reason) << '\n';
  out_.flush();
}

void ImportReport::ImportStarted(std::int64_t total) {
  total_ = total;
  Line("inizio", {}, "", "", std::to_string(total) + " pazienti da leggere");
  if (forward_) forward_->ImportStarted(total);
}

// The outcome line names the patient; a line for the start alone would only double the file.
void ImportReport::PatientStarted(const SourcePatient& patient) {
  ++seen_.patientsSeen;
  if (forward_) forward_->PatientStarted(patient);
}

void ImportReport::PatientImported(const SourcePatient& patient, std::int32_t newCode) {
  ++seen_.patientsImported;
  Line("importato", patient, "Anagrafica", "", "nuovo codice " + std::to_string(newCode));
  if (forward_) forward_->PatientImported(patient, newCode);
}

void ImportReport::PatientSkipped(const SourcePatient& patient, const std::string& reason) {
  ++seen_.patientsSkipped;
  Line("saltato", patient, "Anagrafica", "", reason);
  if (forward_) forward_->PatientSkipped(patient, reason);
}

void ImportReport::PatientFailed(const SourcePatient& patient, const std::string& error) {
  ++seen_.patientsFailed;
  Line("non importato", patient, "", "", error);
  if (forward_) forward_->PatientFailed(patient, error);
}

void ImportReport::RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                              const std::string& reason) {
  ++seen_.rowsDropped;
  Line("riga tralasciata", patient, table, folder, reason);
  if (forward_) forward_->RowDropped(patient, table, folder, reason);
}

void ImportReport::ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                                 const std::string& folder, const std::string& reason) {
  ++seen_.columnsDropped;
  Line("valore tralasciato", patient, table, folder, column + ": " + reason);
  if (forward_) forward_->ColumnDropped(patient, table, column, folder, reason);
}

void ImportReport::CharacterReplaced(const SourcePatient& patient, const std::string& character) {
  ++seen_.charactersReplaced;
  Line("carattere sostituito", patient, "", "", "\"" + character + "\" scritto come \"?\"");
  if (forward_) forward_->CharacterReplaced(patient, character);
}

void ImportReport::Notice(const std::string& text) {
  Line("avviso", {}, "", "", text);
  if (forward_) forward_->Notice(text);
}

void ImportReport::Interrupted(const std::string& error) {
  Line("interrotta", {}, "", "", error);
  Totals("Totali fino all'interruzione", seen_, false);
}

void ImportReport::ImportFinished(const ImportCounts& c) {
  Line("fine", {}, "", "", "");
  Totals("Totali", c, true);
  if (forward_) forward_->ImportFinished(c);
}

void ImportReport::Totals(const std::string& title, const ImportCounts& c, bool rows) {
  out_ << '\n' << title << '\n'
       << "Pazienti letti\t" << c.patientsSeen << '\n'
       << "Pazienti importati\t" << c.patientsImported << '\n'
       << "Pazienti saltati (cognome vuoto)\t" << c.patientsSkipped << '\n'
       << "Pazienti non importati (errore)\t" << c.patientsFailed << '\n';
  if (rows) {
    out_ << "Cartelle importate\t" << c.foldersImported << '\n'
         << "Righe cliniche importate\t" << c.clinicalRowsImported << '\n'
         << "Movimenti contabili importati\t" << c.movementsImported << '\n'
         << "Immagini importate\t" << c.imagesImported << '\n';
  }
  out_ << "Righe tralasciate\t" << c.rowsDropped << '\n'
       << "Valori tralasciati\t" << c.columnsDropped << '\n'
       << "Caratteri sostituiti\t" << c.charactersReplaced << '\n';
  out_.flush();
}

}  // namespace molvera
