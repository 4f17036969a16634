// The verbs "pazienti" (the patient import of a source archive into an installation) and "demo"
// (a sample practice made, installed and imported in one go).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/Verbs.h"
#include "import/PatientImportJob.h"
#include "platform/Error.h"
#include "schema/TargetSchema.h"
#include "tools/SamplePractice.h"

namespace molvera::app {
namespace {

constexpr const char* kProfileNames[] = {"Q-Desk 2001", "Pravel Suite 32", "Pravel Avanzato", "Pravel"};

// The patients done out of the total, as a bar on the error stream, redrawn in place.
class ProgressBar : public ImportObserver {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  void ImportStarted(std::int64_t total) override {
    total_ = total;
    Draw();
  }
  void PatientImported(const SourcePatient&, std::int32_t) override { Step(); }
  void PatientSkipped(const SourcePatient&, const std::string&) override { Step(); }
  void PatientFailed(const SourcePatient&, const std::string&) override { Step(); }
  void ImportFinished(const ImportCounts&) override {
    Draw();
    err_ << '\n';
    err_.flush();
  }

 private:
  void Step() {
    ++done_;
    // Redrawn at each whole percent, so a big archive does not flood a log.
    const std::int64_t percent = total_ > 0 ? done_ * 100 / total_ : 100;
    if (percent != shown_) Draw();
  }
  void Draw() {
    constexpr int kWidth = 30;
    const std::int64_t percent = total_ > 0 ? done_ * 100 / total_ : 100;
    shown_ = percent;
    const int filled = static_cast<int>(percent * kWidth / 100);
    err_ << "\rPazienti [" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_ << '/'
         << total_ << ' ' << percent << '%';
    err_.flush();
  }

  std::ostream& err_;
  std::int64_t total_ = 0, done_ = 0, shown_ = -1;
};

int UsageError(std::ostream& err, const std::string& message, const std::string& usage) {
  err << message << "\nUso: molvera-import " << usage << '\n';
  return kExitUsage;
}

bool ParseNumber(const std::string& text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Takes "--name value" or "--name=value"; false when `a` is not that option.
bool OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                 bool& missing) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    value = args[++i];
    return true;
  }
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

void PrintCounts(std::ostream& out, const ImportCounts& c) {
  out << "Pazienti importati: " << c.patientsImported << '\n'
      << "Pazienti saltati (cognome vuoto): " << c.patientsSkipped << '\n'
      << "Pazienti non importati (errore): " << c.patientsFailed << '\n'
      << "Cartelle: " << c.foldersImported << '\n'
      << "Righe cliniche: " << c.clinicalRowsImported << '\n'
      << "Movimenti contabili: " << c.movementsImported << '\n';
  if (c.rowsDropped || c.columnsDropped || c.charactersReplaced)
    out << "Righe tralasciate: " << c.rowsDropped << ", valori tralasciati: " << c.columnsDropped
        << ", caratteri sostituiti: " << c.charactersReplaced << '\n';
}

constexpr const char* kPazientiUsage =
    "pazienti --sorgente FILE.db --cartella-programma CARTELLA [--archivio 1|2] [--gestionale 0-3|NOME] [--euro] "
    "[--cartella-immagini CARTELLA] [--rapporto CARTELLA]";
constexpr const char* kDemoUsage = "demo --cartella CARTELLA [--pazienti N]";

}  // namespace

int RunPazienti(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  PatientImportRequest request;
  std::string source, program, archive = "1", profile = "3", images, report;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool missing = false;
    const std::string& a = args[i];
    if (a == "--euro") {
      request.convertLire = true;
      continue;
    }
    if (!OptionValue(args, i, "--sorgente", source, missing) &&
        !OptionValue(args, i, "--cartella-programma", program, missing) &&
        !OptionValue(args, i, "--archivio", archive, missing) &&
        !OptionValue(args, i, "--gestionale", profile, missing) &&
        !OptionValue(args, i, "--cartella-immagini", images, missing) &&
        !OptionValue(args, i, "--rapporto", report, missing))
      return UsageError(err, (a.rfind("--", 0) == 0 ? "Opzione sconosciuta: " : "Argomento inatteso: ") + a,
                        kPazientiUsage);
    if (missing) return UsageError(err, "Manca il valore dopo " + a, kPazientiUsage);
  }
  if (source.empty()) return UsageError(err, "Manca --sorgente (la tabella dei pazienti)", kPazientiUsage);
  if (program.empty()) return UsageError(err, "Manca --cartella-programma (la cartella di config.ini)", kPazientiUsage);
  if (!ParseNumber(archive, request.archive) || (request.archive != 1 && request.archive != 2))
    return UsageError(err, "Archivio non valido: " + archive + " (1 o 2)", kPazientiUsage);
  int profileIndex = -1;
  if (!ParseNumber(profile, profileIndex)) {
    for (int p = 0; p < 4; ++p)
      if (SameText(profile, kProfileNames[p])) profileIndex = p;
  }
  if (profileIndex < 0 || profileIndex > 3)
    return UsageError(err, "Gestionale non valido: " + profile + " (0-3 o il nome)", kPazientiUsage);

  request.profile = profileIndex;
  request.programFolder = std::filesystem::absolute(program);
  request.sourceFile = source;
  request.imagingFolder = images;
  request.reportFolder = report;
  try {
    ProgressBar bar(err);
    const PatientImportOutcome outcome = RunPatientImportJob(request, &bar);
    out << "Conversione terminata\n";
    PrintCounts(out, outcome.counts);
    out << "Rapporto: " << outcome.report.string() << '\n';
    return kExitOk;
  } catch (const std::exception& e) {
    err << "\nErrore: " << e.what() << '\n';
    return kExitFailed;
  }
}

int RunDemo(const VerbArguments& args, std::ostream& out, std::ostream& err) {
  std::string folderText, patientsText = "200";
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool missing = false;
    if (!OptionValue(args, i, "--cartella", folderText, missing) &&
        !OptionValue(args, i, "--pazienti", patientsText, missing))
      return UsageError(err, "Opzione sconosciuta: " + args[i], kDemoUsage);
    if (missing) return UsageError(err, "Manca il valore dopo " + args[i], kDemoUsage);
  }
  if (folderText.empty()) return UsageError(err, "Manca --cartella", kDemoUsage);
  int patients = 0;
  if (!ParseNumber(patientsText, patients) || patients < 1)
    return UsageError(err, "Numero di pazienti non valido: " + patientsText, kDemoUsage);

  namespace fs = std::filesystem;
  try {
    const fs::path folder = fs::absolute(folderText);
    const fs::path marker = folder / ".molvera-demo";
    // A demo folder is made again from scratch; any other folder with contents is left alone.
    if (fs::exists(folder) && !fs::is_empty(folder)) {
      if (!fs::exists(marker))
        throw Error("La cartella \"" + folder.string() +
                    "\" non è vuota e non è di una dimostrazione: sceglierne un'altra");
      fs::remove_all(folder / "sorgente");
      fs::remove_all(folder / "programma");
    }
    fs::create_directories(folder);
    std::ofstream(marker) << "Cartella della dimostrazione di molvera-import\n";

    const auto start = std::chrono::steady_clock::now();
    tools::SamplePracticeOptions options;
    options.patients = patients;
    out << "Creazione dello studio di prova in " << (folder / "sorgente").string() << '\n';
    const tools::SamplePracticeSummary sample = tools::GenerateSamplePractice(folder / "sorgente", options);
    out << "Creazione dell'installazione Molvera in " << (folder / "programma").string() << '\n';
    schema::CreateInstallation(folder / "programma");
    out.flush();

    PatientImportRequest request;
    request.programFolder = folder / "programma";
    request.sourceFile = sample.patientTable.string();
    request.imagingFolder = sample.imagingFolder.string();
    ProgressBar bar(err);
    const auto importStart = std::chrono::steady_clock::now();
    const PatientImportOutcome outcome = RunPatientImportJob(request, &bar);
    const auto end = std::chrono::steady_clock::now();

    out << "Pazienti nella sorgente: " << sample.patients << " (importabili: " << sample.importablePatients << ")\n";
    PrintCounts(out, outcome.counts);
    out << "Archivio: " << (folder / "programma" / "database" / "pazienti.fdb").string() << '\n'
        << "Rapporto: " << outcome.report.string() << '\n'
        << "Tempo dell'importazione: " << Seconds(std::chrono::duration<double>(end - importStart).count())
        << " s (in tutto " << Seconds(std::chrono::duration<double>(end - start).count()) << " s)\n";
    return kExitOk;
  } catch (const std::exception& e) {
    err << "\nErrore: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
