#include "import/check/ImportCheck.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "access/paradox/Table.h"
#include "import/walk/AccountingRows.h"
#include "import/rules/FieldRules.h"
#include "import/walk/ImageImport.h"
#include "import/report/ImportReport.h"
#include "import/walk/PatientArchive.h"
#include "import/walk/PatientImport.h"
#include "import/job/PatientImportJob.h"
#include "import/source/SourceDataSets.h"
#include "import/walk/WritePace.h"
#include "platform/FileSystem.h"
#include "platform/LineFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

namespace molvera {
namespace {

constexpr std::size_t kShown = 3;  // examples in the summary

// The import's own work measured by molvera-bench on the reference machine (1,000 generated
// patients, embedded, less the writing): rows read and made per second, and the extra time of a
// picture stored. The writing's pace is measured on the target itself (MeasureWritePace); when it
// cannot be, the whole import's embedded pace stands for both.
constexpr double kRowsMadePerSecond = 15000;
constexpr double kRowsPerSecond = 6500;
constexpr double kSecondsPerPicture = 0.004;

// The findings in the order a technician reads them.
enum Kind {
  kCannotStart,
  kMissingTable,
  kDamagedTable,
  kNonPositiveCode,
  kEmptySurname,
  kRefusedFolder,
  kFolderWithoutPatient,
  kClinicalWithoutFolder,
  kMovementWithoutFolder,
  kMovementOfPatientNotTaken,
  kGeneralMovement,
  kImageWithoutPatient,
  kKind10,
  kInvoiceText,
  kRefusedValue,
  kCutText,
  kColumnLeftBehind,
  kMissingPicture,
  kRepeatedCode,
  kTargetColumnWithoutSource,
  kKinds
};

struct KindText {
  const char* title;
  bool notMoved;
};
constexpr KindText kTitles[kKinds] = {
    {"L'importazione non potrebbe partire", true},
    {"Tabelle dell'archivio mancanti", true},
    {"Tabelle danneggiate (lette fin dove arrivano i loro blocchi)", true},
    {"Pazienti con codice 0 o negativo (fornitori, studio): non importati", true},
    {"Pazienti senza cognome: non importati", true},
    {"Pazienti che l'archivio rifiuterebbe (cartella ripetuta o senza numero): non importati", true},
    {"Cartelle di un codice paziente che non esiste", true},
    {"Righe cliniche di una cartella che non esiste", true},
    {"Movimenti di una cartella che non esiste", true},
    {"Movimenti di pazienti non importati (fornitori, pazienti senza cognome)", true},
    {"Movimenti generali dello studio (codice 0, cartella 0): l'importazione dei pazienti non li prende", true},
    {"Immagini di un paziente che non esiste", true},
    {"Movimenti di tipo 10: non importati", true},
    {"Testi delle fatture: si importano solo i dati generali", true},
    {"Valori che l'archivio rifiuterebbe: le righe si importano senza di essi", true},
    {"Testi pi\xC3\xB9 lunghi della colonna dell'archivio: verrebbero troncati", true},
    {"Colonne della sorgente che nessuna colonna dell'archivio riceve (i loro valori restano indietro)", true},
    {"Immagini il cui file non si trova", true},
    {"Codici paziente ripetuti: ogni riga riceve tutte le cartelle del codice", false},
    {"Colonne che l'importazione scrive ma la sorgente non ha (restano vuote)", false},
};

std::string Stamp(const char* pattern) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

// The values the copy rules leave out of a row, as the import would report them.
class RefusedValues : public QuietObserver {
 public:
  explicit RefusedValues(std::vector<CheckFinding>& findings) : findings_(findings) {}
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override {
    Add(patient, folder, table + "." + column + ": " + reason);
  }
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override {
    Add(patient, folder, table + "." + column + ": " + reason);
  }

 private:
  void Add(const SourcePatient& patient, const std::string& folder, const std::string& detail) {
    CheckFinding& f = findings_[kRefusedValue];
    ++f.count;
    f.items.push_back({std::stoll(patient.code.empty() ? "0" : patient.code), patient.name, folder, detail});
  }
  std::vector<CheckFinding>& findings_;
};

class Checker {
 public:
  Checker(const ImportRequest& request, ImportCheckResult& result)
      : request_(request), result_(result), refused_(result.findings) {
    result_.findings.resize(kKinds);
    for (int k = 0; k < kKinds; ++k) {
      result_.findings[k].title = kTitles[k].title;
      result_.findings[k].notMoved = kTitles[k].notMoved;
    }
  }

  void Run() {
    ReadSource();
    OpenTarget();
    CheckTheImportCanStart();
    SetUpTargetRows();
    CheckRows("", "Anagrafica", *IBAN_, true);
    CheckRows("cartelle", "Cartelle", *IBCart_, false);
    CheckRows("clinica", "Clinica", *IBClin_, false);
    CheckRows("contab", "Contab", *IBCont_, false);
    if (survey_.hasImageTable && request_.options.importImages) CheckRows("Immagini", "Immagini", *IBImg_, false);
    TargetColumnsWithoutSource();
    MeasureTarget();
    if (target_.IBTrPa.Active()) target_.IBTrPa.Rollback();
    Estimate();
  }

 private:
  void Add(Kind kind, SourceRowExample item, std::int64_t count = 1) {
    CheckFinding& f = result_.findings[kind];
    f.count += count;
    f.items.push_back(std::move(item));
  }

  void ReadSource() {
    try {
      survey_ = SurveyArchive(request_.sourceFile, request_.options);
    } catch (const std::exception& e) {
      throw CheckCannotRun("Impossibile leggere la tabella dei pazienti " + request_.sourceFile + ":\n" + e.what());
    }
    result_.source = request_.sourceFile;
    result_.patientRows = static_cast<std::int64_t>(survey_.patients.size());
    for (const auto& [sub, why] : survey_.missingTables) Add(kMissingTable, {0, "", "", sub + ": " + why});
    std::set<std::int64_t> repeatedShown;
    for (const PatientFigures& p : survey_.patients) {
      const SourceRowExample who{p.code, p.name, "", ""};
      if (p.walk == PatientSelection::NonPositiveCode) Add(kNonPositiveCode, who);
      if (p.walk == PatientSelection::EmptySurname) Add(kEmptySurname, who);
      if (p.walk != PatientSelection::Taken) continue;
      if (p.codeRepeated && repeatedShown.insert(p.code).second) Add(kRepeatedCode, who);
      std::set<std::int64_t> numbers;
      bool refused = false;
      for (const FolderFigures& f : p.folders) refused = refused || f.numberIsNull || !numbers.insert(f.number).second;
      if (refused) {
        Add(kRefusedFolder, {p.code, p.name, "", "cartella ripetuta o senza numero"});
        continue;
      }
      ++result_.patientsToImport;
      takenCodes_.emplace(p.code, &p);
      result_.folders += static_cast<std::int64_t>(p.folders.size());
      result_.images += p.imageRows;
      for (const FolderFigures& f : p.folders) {
        takenFolders_.insert({p.code, f.number});
        result_.clinicalRows += f.clinicalRows;
        result_.movements += f.movements;
        if (f.kind10Movements > 0)
          Add(kKind10, {p.code, p.name, std::to_string(f.number), std::to_string(f.kind10Movements) + (f.kind10Movements == 1 ? " movimento" : " movimenti")},
              f.kind10Movements);
      }
    }
    if (!request_.options.importImages) result_.images = 0;
    const auto rows = [this](Kind kind, const LeftOutRows& left) {
      CheckFinding& f = result_.findings[kind];
      f.count += left.count;
      f.items.insert(f.items.end(), left.examples.begin(), left.examples.end());
    };
    rows(kFolderWithoutPatient, survey_.foldersWithoutPatient);
    rows(kClinicalWithoutFolder, survey_.clinicalWithoutFolder);
    rows(kMovementWithoutFolder, survey_.movementsWithoutFolder);
    rows(kMovementOfPatientNotTaken, survey_.movementsOfPatientsNotTaken);
    rows(kGeneralMovement, survey_.generalMovements);
    if (request_.options.importImages) rows(kImageWithoutPatient, survey_.imagesWithoutPatient);
  }

  void OpenTarget() {
    try {
      SetProgramFolder(request_.programFolder);
      OpenTargetConfiguration(target_);
      ConnectPatientArchive(target_, request_.archive);
    } catch (const std::exception& e) {
      throw CheckCannotRun("Impossibile leggere l'archivio di destinazione " + std::to_string(request_.archive) +
                           ":\n" + e.what());
    }
    result_.archive = request_.archive;
  }

  // What the import does before its first patient: the bindings, the filter, the detail queries.
  void CheckTheImportCanStart() {
    try {
      BindSourceDataSets(source_, request_.sourceFile, request_.options.profile);
      RequirePatientColumns(source_.TableAN);
      source_.QueryCart.Open();
      source_.QueryClin.Open();
      source_.QueryCont.Open();
      source_.TableAN.SetFilter(kPatientFilter);
      source_.TableAN.SetFiltered(true);
    } catch (const std::exception& e) {
      Add(kCannotStart, {0, "", "", e.what()});
    }
  }

  // An appended row of each target table, never posted, for the copy rules to write into.
  void SetUpTargetRows() {
    const auto make = [this](std::unique_ptr<TIBDatasetSQLDump>& ds, const char* table) {
      ds = std::make_unique<TIBDatasetSQLDump>();
      ds->Database = &target_.IBDbPaz;
      ds->Transaction = &target_.IBTrPa;
      ds->TableName = table;
      ds->SelectSQL = {std::string("select * from ") + table + " where 1 = 0"};
      ds->Open();
      ds->Append();
    };
    try {
      make(IBAN_, "Anagrafica");
      make(IBCart_, "Cartelle");
      make(IBClin_, "Clinica");
      make(IBCont_, "Contab");
      make(IBAnam_, "ANAMNESI");
      make(IBImg_, "Immagini");
    } catch (const std::exception& e) {
      throw CheckCannotRun("Impossibile leggere le tabelle dell'archivio di destinazione:\n" + std::string(e.what()));
    }
    ctx_ = std::make_unique<ImportContext>(ImportContext{
        .source = ImportSources{source_.TableAN, source_.QueryCart, source_.QueryClin, source_.QueryCont,
                                source_.QueryImg},
        .target = ImportTargets{target_.IBDbPaz, target_.IBTrPa, *IBAN_, *IBCart_, *IBClin_, *IBCont_, *IBAnam_,
                                *IBImg_},
        .ps = ps_,
        .Alias = Alias_,
        .AliasFoto = AliasFoto_,
        .options = request_.options,
        .observer = refused_,
        .NewPatientCode = 1});
    ctx_->picturesConverted = false;
    AliasFoto_ = TAlias(PatientArchiveLocator(target_.IBDbPaz));
    if (request_.options.importImages) AliasFoto_.SetAliasFromIni(request_.options.imagingFolder);
  }

  // The rows of one table the import takes, through the import's own column rules into the
  // target's row; source columns no target column receives and texts the target would cut.
  void CheckRows(const std::string& sub, const std::string& table, TIBDatasetSQLDump& target, bool patients) {
    paradox::TTable t;
    t.SetDatabaseName(fs::ExtractFilePath(request_.sourceFile) + sub);
    t.SetTableName(fs::ExtractFileName(request_.sourceFile));
    try {
      t.Open();
    } catch (const std::exception&) {
      return;  // said among the missing tables
    }
    if (const std::string warning = t.DamageWarning(); !warning.empty()) Add(kDamagedTable, {0, "", "", warning});
    const std::set<std::string> consumed = ConsumedColumns(table);
    std::vector<std::int64_t> leftBehind(t.FieldCount(), 0);
    std::vector<const ib::TIBField*> to(t.FieldCount(), nullptr);
    for (std::size_t i = 0; i < t.FieldCount(); ++i) to[i] = target.FindField(SpacesToUnderscores(t.Fields(i).FieldName()));

    const paradox::TField* code = t.FindField(table == "Immagini" ? "Codice" : "Codice Cliente");
    const paradox::TField* number = t.FindField("Numero Cartella");
    const paradox::TField* kind = table == "Contab" ? t.FindField("Tipo") : nullptr;
    const paradox::TField* description = table == "Contab" ? t.FindField("Descrizione") : nullptr;
    std::size_t row = 0;
    for (t.First(); !t.Eof(); t.Next(), ++row) {
      const std::int64_t c = code && !code->IsNull() ? code->AsInteger() : 0;
      const auto patient = takenCodes_.find(c);
      if (patients ? survey_.patients[row].walk != PatientSelection::Taken || patient == takenCodes_.end()
                   : patient == takenCodes_.end())
        continue;
      const std::int64_t folder = number && !number->IsNull() ? number->AsInteger() : 0;
      if ((table == "Clinica" || table == "Contab") && !takenFolders_.count({c, folder})) continue;
      if (kind && !kind->IsNull() && kind->AsInteger() == 10) continue;
      ctx_->patient = SourcePatient{std::to_string(c), patient->second->name, static_cast<std::int64_t>(row)};
      const std::string folderText = number ? std::to_string(folder) : "";
      try {
        if (table == "Anagrafica") CopyPatientColumns(ctx_->Copy(), target, t);
        else if (table == "Contab") CopyContabColumns(ctx_->Copy(), target, t);
        else if (table == "Immagini") CopyImageColumns(*ctx_, target, t);
        else CopyRowColumns(ctx_->Copy(), target, t);
      } catch (const std::exception& e) {
        refused_.ColumnDropped(ctx_->patient, table, "", folderText, std::string("riga rifiutata: ") + e.what());
      }
      if (kind && !kind->IsNull() && kind->AsInteger() == 1 && description && !description->AsString().empty())
        Add(kInvoiceText, {c, patient->second->name, folderText, description->AsString()});
      if (table == "Immagini") CheckPicture(t, c, patient->second->name);
      for (std::size_t i = 0; i < t.FieldCount(); ++i) {
        const paradox::TField& f = t.Fields(i);
        if (f.IsNull()) continue;
        if (!to[i]) {
          if (!consumed.count(AsciiUpper(f.FieldName()))) ++leftBehind[i];
          continue;
        }
        // The code columns are cut to two characters by their own rule.
        if (to[i]->dataType() == DataType::String && to[i]->Size() > 0 && !IsCodeColumn(to[i]->FieldName())) {
          const std::string text = f.AsString();
          if (Utf8Length(text) > static_cast<std::size_t>(to[i]->Size()))
            Add(kCutText, {c, patient->second->name, folderText,
                           table + "." + to[i]->FieldName() + " (" + std::to_string(to[i]->Size()) + " caratteri): " + text});
        }
      }
    }
    for (std::size_t i = 0; i < t.FieldCount(); ++i) {
      if (leftBehind[i] > 0)
        Add(kColumnLeftBehind, {0, "", "", table + ": " + t.Fields(i).FieldName() + " (" + std::to_string(leftBehind[i]) +
                                               " valori)"});
    }
  }

  void CheckPicture(paradox::TTable& images, std::int64_t code, const std::string& name) {
    const paradox::TField* stored = images.FindField("IMMAGINE");
    if (!stored || stored->IsNull() || stored->AsString().empty()) return;
    std::string file;
    try {
      file = AliasFoto_.AliasToPath(stored->AsString());
    } catch (const std::exception& e) {
      Add(kMissingPicture, {code, name, "", e.what()});
      return;
    }
    if (!fs::FileExists(file)) Add(kMissingPicture, {code, name, "", stored->AsString() + " (" + file + ")"});
  }

  // Columns a rule reads although no target column has their name.
  static std::set<std::string> ConsumedColumns(const std::string& table) {
    if (table == "Anagrafica")
      return {"CODICE CLIENTE", "COGNOMEF", "NOMEF", "INDIRIZZOF", "CITTAF", "CAPF", "PROVINCIAF", "CFF"};
    if (table == "Cartelle") return {"CODICE CLIENTE", "NOTE ANAMNESI", "ANAM 1", "ANAM 2", "ANAM 3", "ANAM 4"};
    if (table == "Immagini") return {"CODICE", "CARTELLA", "IMMAGINE", "DENTE"};
    return {"CODICE CLIENTE", "VALUTA"};
  }

  // The invoice heading (from the patient table) and the anamnesis (from the first folder).
  void TargetColumnsWithoutSource() {
    paradox::TSourceDataSet& patients = source_.TableAN;
    paradox::TSourceDataSet& folders = source_.QueryCart;
    if (!patients.Active()) return;
    for (const char* column : {"Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "CF", "CognomeF", "NomeF",
                               "IndirizzoF", "CittaF", "CAPF", "ProvinciaF", "CFF"})
      if (!patients.FindField(column))
        Add(kTargetColumnWithoutSource, {0, "", "", std::string("intestazione delle fatture: ") + column});
    if (!folders.Active()) return;
    for (const char* column : {"Data apertura", "Note Anamnesi", "Anam 1", "Anam 2", "Anam 3", "Anam 4"})
      if (!folders.FindField(column))
        Add(kTargetColumnWithoutSource, {0, "", "", std::string("anamnesi e data di apertura: ") + column});
  }

  // The pace at which this archive takes rows; 0 when it cannot be measured (the estimate then
  // falls back on the embedded pace).
  void MeasureTarget() {
    try {
      writePace_ = MeasureWritePace(target_.IBDbPaz, target_.IBTrPa);
    } catch (const std::exception&) {
      writePace_ = 0;
    }
  }

  void Estimate() {
    const double rows = static_cast<double>(result_.patientsToImport + result_.folders + result_.clinicalRows +
                                            result_.movements + result_.images);
    const double pictures = request_.options.leaveImageFiles ? 0 : static_cast<double>(result_.images);
    const double writing = writePace_ > 0 ? rows / kRowsMadePerSecond + rows / writePace_ : rows / kRowsPerSecond;
    result_.estimatedSeconds = writing + pictures * kSecondsPerPicture;
  }

  const ImportRequest& request_;
  ImportCheckResult& result_;
  RefusedValues refused_;
  ArchiveSurvey survey_;
  double writePace_ = 0;  // rows per second the target takes
  std::map<std::int64_t, const PatientFigures*> takenCodes_;
  std::set<std::pair<std::int64_t, std::int64_t>> takenFolders_;
  TargetConnections target_;
  SourceDataSets source_;
  TPrezziStruct ps_;
  TAlias Alias_, AliasFoto_;
  std::unique_ptr<TIBDatasetSQLDump> IBAN_, IBCart_, IBClin_, IBCont_, IBAnam_, IBImg_;
  std::unique_ptr<ImportContext> ctx_;
};

std::string Example(const SourceRowExample& e) {
  std::string text;
  if (e.code != 0 || !e.name.empty()) text = std::to_string(e.code) + (e.name.empty() ? "" : " " + e.name);
  if (!e.folder.empty()) text += (text.empty() ? "" : ", ") + std::string("cartella ") + e.folder;
  if (!e.detail.empty()) text += (text.empty() ? "" : ": ") + e.detail;
  return text;
}

void WriteReport(ImportCheckResult& result, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string stem = "verifica-" + Stamp("%Y%m%d-%H%M%S");
  result.report = folder / (stem + ".txt");
  for (int n = 2; std::filesystem::exists(result.report); ++n) result.report = folder / (stem + "-" + std::to_string(n) + ".txt");
  LineFile file(result.report);
  std::string text = "Verifica prima dell'importazione\nsorgente\t" + result.source + "\narchivio\t" +
                     std::to_string(result.archive) + "\n\nproblema\tcodice\tpaziente\tcartella\tdettaglio\n";
  for (const CheckFinding& f : result.findings) {
    for (const SourceRowExample& e : f.items) {
      std::string detail = e.detail;
      std::replace(detail.begin(), detail.end(), '\t', ' ');
      std::replace(detail.begin(), detail.end(), '\n', ' ');
      text += f.title + '\t' + (e.code || !e.name.empty() ? std::to_string(e.code) : "") + '\t' + e.name + '\t' +
              e.folder + '\t' + detail + '\n';
    }
    file.Write(text);
    text.clear();
  }
  file.Finish("\n" + CheckSummary(result));
}

}  // namespace

std::int64_t ImportCheckResult::Problems() const {
  std::int64_t n = 0;
  for (const CheckFinding& f : findings)
    if (f.notMoved) n += f.count;
  return n;
}

ImportCheckResult CheckBeforeImport(const ImportRequest& request) {
  ImportCheckResult result;
  Checker(request, result).Run();
  WriteReport(result, request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder);
  return result;
}

std::string CheckSummary(const ImportCheckResult& r) {
  std::ostringstream out;
  const auto minutes = static_cast<long long>(r.estimatedSeconds / 60 + 0.5);
  out << "Pazienti nella tabella: " << r.patientRows << ", da importare: " << r.patientsToImport << '\n'
      << "Righe da importare: cartelle " << r.folders << ", righe cliniche " << r.clinicalRows << ", movimenti "
      << r.movements << ", immagini " << r.images << '\n'
      << "Tempo stimato dell'importazione: "
      << (minutes < 1 ? std::string("meno di un minuto") : "circa " + std::to_string(minutes) + " minuti") << '\n';
  out << "Cose che non verranno importate: " << r.Problems() << '\n';
  for (const bool notMoved : {true, false}) {
    bool heading = false;
    for (const CheckFinding& f : r.findings) {
      if (f.notMoved != notMoved || f.count == 0) continue;
      if (!notMoved && !heading) out << "Da controllare:\n";
      heading = true;
      out << "- " << f.title << ": " << f.count << '\n';
      for (std::size_t i = 0; i < f.items.size() && i < kShown; ++i) out << "    " << Example(f.items[i]) << '\n';
    }
  }
  if (!r.report.empty()) out << "Dettaglio: " << r.report.string() << '\n';
  out << "verifica: pazienti " << r.patientRows << ", da importare " << r.patientsToImport << ", problemi "
      << r.Problems() << '\n';
  return out.str();
}

}  // namespace molvera
