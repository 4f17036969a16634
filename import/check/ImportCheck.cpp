/*
 * Runs the import's own start-up steps and column rules against a source archive and a target
 * patient archive without committing anything, to count what an import would take, leave out or
 * refuse, and to estimate how long it would run. Checker::Run drives the steps in a fixed order:
 * read and tally the source, connect the target, try the import's bindings, look for an earlier
 * import, append unposted rows in each target table, feed each table's taken rows through the copy
 * rules, then roll back. Findings gather in one vector indexed by Kind, shared with RefusedValues
 * as the import's observer. CheckBeforeImport then writes every kept example to a tab-separated
 * report, and CheckSummary groups the counts as attention, by rule and notes.
 */
#include "import/check/ImportCheck.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "access/paradox/Table.h"
#include "import/walk/AccountingRows.h"
#include "import/rules/FieldRules.h"
#include "import/walk/ImageImport.h"
#include "import/report/ImportReport.h"
#include "import/walk/PatientArchive.h"
#include "import/walk/PatientImport.h"
#include "import/job/PatientImportJob.h"
#include "import/source/PatientSelection.h"
#include "import/source/SourceDataSets.h"
#include "import/walk/WritePace.h"
#include "platform/FileSystem.h"
#include "platform/LineFile.h"
#include "platform/LocalTime.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

namespace molvera {
namespace {

// Only this many examples per finding are printed in CheckSummary; the report file carries every
// kept example.
constexpr std::size_t kShown = 3;  // examples in the summary

// The import's own work measured by molvera-bench on the reference machine (1,000 generated
// patients, embedded, less the writing): rows read and made per second, and the extra time of a
// picture stored. The writing's pace is measured on the target itself (MeasureWritePace); when it
// cannot be, the whole import's embedded pace stands for both.
constexpr double kRowsMadePerSecond = 15000;
// Used alone when the target's pace cannot be measured, covering both making and writing: 13,000
// rows at 6,500 per second give 2 seconds.
constexpr double kRowsPerSecond = 6500;
// Added for each image row unless the options leave the image files where they are: 500 pictures
// add 2 seconds.
constexpr double kSecondsPerPicture = 0.004;

// Add and RefusedValues stop appending examples at this many, while the count goes on counting
// every occurrence.
constexpr std::size_t kItemsKept = 1000;  // examples of a finding kept for the report

// The findings in the order a technician reads them: first what needs attention, then what rules
// leave out, then notes.
enum Kind {
  kCannotStart,
  kEarlierImport,
  kMissingTable,
  kDamagedTable,
  kUnreadable,
  kFailingPatient,
  kRepeatedCode,
  kRefusedValue,
  kCutText,
  kColumnLeftBehind,
  kMissingPicture,
  kNonPositiveCode,
  kEmptySurname,
  kFolderOfPatientNotTaken,
  kFolderWithoutPatient,
  kClinicalOfPatientNotTaken,
  kClinicalWithoutFolder,
  kMovementOfPatientNotTaken,
  kMovementWithoutFolder,
  kGeneralMovement,
  kImageOfPatientNotTaken,
  kImageWithoutPatient,
  kKind10,
  kInvoiceText,
  kTargetColumnWithoutSource,
  // Not a finding but the number of kinds, sizing kTitles and the findings vector; each enumerator
  // indexes both, so a new kind needs its title at the same position in kTitles.
  kKinds
};

using Group = CheckFinding::Group;
// The title shown for one kind and the group that decides whether it counts among the problems and
// under which heading the summary lists it.
struct KindText {
  const char* title;
  Group group;
};
// Must list one entry per Kind in the enum's order, since the Checker constructor copies entry k
// into finding k.
constexpr KindText kTitles[kKinds] = {
    {"L'importazione non potrebbe partire", Group::Attention},
    {"Questo file è già stato importato in questo archivio", Group::Attention},
    {"Tabelle dell'archivio mancanti", Group::Attention},
    {"Tabelle danneggiate (lette fin dove arrivano i loro blocchi)", Group::Attention},
    {"Valori della sorgente che non si possono leggere", Group::Attention},
    {"Pazienti che l'archivio rifiuterebbe (cartella ripetuta o senza numero): non importati", Group::Attention},
    {"Codici paziente ripetuti: ogni riga riceve tutte le cartelle del codice", Group::Attention},
    {"Valori che l'archivio rifiuterebbe: le righe si importano senza di essi", Group::Attention},
    {"Testi più lunghi della colonna dell'archivio: verrebbero troncati", Group::Attention},
    {"Colonne della sorgente che nessuna colonna dell'archivio riceve (i loro valori restano indietro)",
     Group::Attention},
    {"Immagini il cui file non si trova", Group::Attention},
    {"Pazienti con codice 0 o negativo (fornitori, studio)", Group::ByRule},
    {"Pazienti senza cognome", Group::ByRule},
    {"Cartelle di pazienti non importati", Group::ByRule},
    {"Cartelle di un codice paziente che non esiste", Group::ByRule},
    {"Righe cliniche di pazienti non importati", Group::ByRule},
    {"Righe cliniche di una cartella che non esiste", Group::ByRule},
    {"Movimenti di pazienti non importati (fornitori, pazienti senza cognome)", Group::ByRule},
    {"Movimenti di una cartella che non esiste", Group::ByRule},
    {"Movimenti generali dello studio (codice 0, cartella 0)", Group::ByRule},
    {"Immagini di pazienti non importati", Group::ByRule},
    {"Immagini di un paziente che non esiste", Group::ByRule},
    {"Movimenti fuori dai conti della cartella (tipo 10)", Group::ByRule},
    {"Testi delle fatture: si importano solo i dati generali", Group::ByRule},
    {"Colonne che l'importazione scrive ma la sorgente non ha (restano vuote)", Group::Note},
};

// Formats the current local time with a strftime pattern; the report's stamp pattern gives 15
// characters, well inside the 64-character buffer.
std::string Stamp(const char* pattern) {
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTime(now);
  char text[64];
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

// The values the copy rules leave out of a row, as the import would report them.
class RefusedValues : public QuietObserver {
 public:
  // Holds a reference to the whole findings vector, not to one element, so the resize in the
  // Checker constructor, which runs after this member is built, leaves it valid.
  explicit RefusedValues(std::vector<CheckFinding>& findings) : findings_(findings) {}
  // A column the copy rules drop and a value they find damaged both land in the refused-values
  // finding, with the detail written as "table.column: reason".
  void ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                     const std::string& folder, const std::string& reason) override {
    Add(patient, folder, table + "." + column + ": " + reason);
  }
  void ValueDamaged(const SourcePatient& patient, const std::string& table, const std::string& column,
                    const std::string& folder, const std::string& reason) override {
    Add(patient, folder, table + "." + column + ": " + reason);
  }

 private:
  // The patient's code arrives as text; it is turned into a number for the example, an empty code
  // becoming 0.
  void Add(const SourcePatient& patient, const std::string& folder, const std::string& detail) {
    CheckFinding& f = findings_[kRefusedValue];
    ++f.count;
    std::int64_t code = 0;
    try {
      // Text that does not begin with a number throws and is swallowed, leaving the code at 0
      // rather than failing the check.
      code = std::stoll(patient.code.empty() ? "0" : patient.code);
    } catch (const std::exception&) {
    }
    if (f.items.size() < kItemsKept) f.items.push_back({code, patient.name, folder, detail});
  }
  std::vector<CheckFinding>& findings_;
};

// Used once per check: built over the result it fills, then Run.
class Checker {
 public:
  Checker(const ImportRequest& request, ImportCheckResult& result)
      : request_(request), result_(result), refused_(result.findings) {
    // One finding per Kind, so a Kind value can index the vector directly.
    result_.findings.resize(kKinds);
    for (int k = 0; k < kKinds; ++k) {
      result_.findings[k].title = kTitles[k].title;
      result_.findings[k].group = kTitles[k].group;
    }
  }

  // The order matters: the bindings made in CheckTheImportCanStart are read by EarlierImport and
  // by the context that SetUpTargetRows builds, and CheckRows needs that context and the appended
  // rows. A failure reading the source, opening the target or preparing its tables throws
  // CheckCannotRun and ends the check; the other failures become findings.
  void Run() {
    ReadSource();
    OpenTarget();
    CheckTheImportCanStart();
    EarlierImport();
    SetUpTargetRows();
    CheckRows("", "Anagrafica", *IBAN_, true);
    CheckRows("cartelle", "Cartelle", *IBCart_, false);
    CheckRows("clinica", "Clinica", *IBClin_, false);
    CheckRows("contab", "Contab", *IBCont_, false);
    // Image rows are checked only when the source has an image table and the options ask for
    // images.
    if (source_->HasImageTable() && request_.options.importImages) CheckRows("Immagini", "Immagini", *IBImg_, false);
    TargetColumnsWithoutSource();
    MeasureTarget();
    // The appended rows are never posted, and whatever the target transaction holds is rolled back
    // rather than committed.
    if (target_.IBTrPa.Active()) target_.IBTrPa.Rollback();
    Estimate();
  }

 private:
  // Counts `count` occurrences at once, while keeping only a single example.
  void Add(Kind kind, SourceRowExample item, std::int64_t count = 1) {
    CheckFinding& f = result_.findings[kind];
    f.count += count;
    if (f.items.size() < kItemsKept) f.items.push_back(std::move(item));
  }

  // Failing to open or tally the source ends the check with CheckCannotRun. Patients to import are
  // those taken less those that would fail: 1,200 taken with 3 failing give 1,197.
  void ReadSource() {
    try {
      source_ = std::make_unique<SourceArchive>(request_.sourceFile);
      tally_ = TallySource(*source_, request_.options.importImages);
    } catch (const std::exception& e) {
      throw CheckCannotRun("Impossibile leggere la tabella dei pazienti " + request_.sourceFile + ":\n" + e.what());
    }
    result_.source = request_.sourceFile;
    result_.patientRows = tally_.rows["Anagrafica"];
    result_.patientsToImport = tally_.patientsTaken - static_cast<std::int64_t>(tally_.failing.size());
    result_.folders = tally_.moving["Cartelle"];
    result_.clinicalRows = tally_.moving["Clinica"];
    result_.movements = tally_.moving["Contab"];
    // Images count as zero when the options leave them out, so the estimate ignores them too.
    result_.images = request_.options.importImages ? tally_.moving["Immagini"] : 0;
    // A table problem counts as damage when rows are missing or its text says "danneggiata"; any
    // other problem is taken as a missing table.
    for (const SourceArchive::TableProblem& p : source_->Problems())
      Add(p.rowsMissing > 0 || p.text.find("danneggiata") != std::string::npos ? kDamagedTable : kMissingTable,
          {0, "", "", p.text});
    // Moves one of the tally's left-out sets into its finding, adding its count and appending its
    // examples.
    const auto rows = [this](Kind kind, const LeftOutRows& left) {
      CheckFinding& f = result_.findings[kind];
      f.count += left.count;
      f.items.insert(f.items.end(), left.examples.begin(), left.examples.end());
    };
    rows(kNonPositiveCode, tally_.nonPositiveCode);
    rows(kEmptySurname, tally_.emptySurname);
    rows(kRepeatedCode, tally_.repeatedCode);
    rows(kFailingPatient, tally_.failingPatients);
    rows(kFolderOfPatientNotTaken, tally_.foldersOfPatientsNotTaken);
    rows(kFolderWithoutPatient, tally_.foldersWithoutPatient);
    rows(kClinicalOfPatientNotTaken, tally_.clinicalOfPatientsNotTaken);
    rows(kClinicalWithoutFolder, tally_.clinicalWithoutFolder);
    rows(kMovementOfPatientNotTaken, tally_.movementsOfPatientsNotTaken);
    rows(kMovementWithoutFolder, tally_.movementsWithoutFolder);
    rows(kGeneralMovement, tally_.generalMovements);
    rows(kKind10, tally_.kind10Movements);
    rows(kInvoiceText, tally_.invoiceTexts);
    // Images left out by rule are only reported when images would be imported at all.
    if (request_.options.importImages) {
      rows(kImageOfPatientNotTaken, tally_.imagesOfPatientsNotTaken);
      rows(kImageWithoutPatient, tally_.imagesWithoutPatient);
    }
  }

  // An import of this file into this archive that came before, or the file's patients already
  // in the archive: the import would refuse to start, or asks first.
  void EarlierImport() {
    // Any error while looking for an earlier import is reported as a reason the import could not
    // start, and the check goes on.
    try {
      const std::optional<molvera::EarlierImport> earlier =
          FindEarlierImport(target_, source_ds_, request_, ImportRuns::ForInstallation().Folder());
      if (earlier) {
        const RecordedImport& i = earlier->import;
        Add(kEarlierImport, {0, "", "", "importazione del " + i.First().id + " (" + i.Last().state + "), " +
                                            std::to_string(earlier->committed) + " pazienti nell'archivio"});
      } else if (const std::int64_t present = PatientsOfSourceInArchive(target_, source_ds_); present > 0) {
        Add(kEarlierImport, {0, "", "", "l'archivio contiene già " + std::to_string(present) +
                                            " pazienti di questo file (stesso codice di origine, cognome e nome)"});
      }
    } catch (const std::exception& e) {
      Add(kCannotStart, {0, "", "", e.what()});
    }
  }

  // The program folder is set before the target's configuration is opened; any failure here ends
  // the check.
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
    // Unlike the earlier steps, a failure here becomes a cannot-start finding and the check
    // continues; later steps that need these data sets test whether they are active.
    try {
      BindSourceDataSets(source_ds_, request_.sourceFile, request_.options.profile);
      RequirePatientColumns(source_ds_.TableAN);
      source_ds_.QueryCart.Open();
      source_ds_.QueryClin.Open();
      source_ds_.QueryCont.Open();
    } catch (const std::exception& e) {
      Add(kCannotStart, {0, "", "", e.what()});
    }
  }

  // An appended row of each target table, never posted, for the copy rules to write into.
  void SetUpTargetRows() {
    // The query's "where 1 = 0" opens each table with its columns but no rows; Append then gives a
    // row buffer the copy rules write into and whose fields supply types and sizes.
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
    // The same context the import builds, except that refused_ observes it, so every dropped or
    // damaged value becomes a finding.
    ctx_ = std::make_unique<ImportContext>(ImportContext{
        .source = ImportSources{source_ds_.TableAN, source_ds_.QueryCart, source_ds_.QueryClin, source_ds_.QueryCont,
                                source_ds_.QueryImg},
        .target = ImportTargets{target_.IBDbPaz, target_.IBTrPa, *IBAN_, *IBCart_, *IBClin_, *IBCont_, *IBAnam_,
                                *IBImg_},
        .ps = ps_,
        .Alias = Alias_,
        .AliasFoto = AliasFoto_,
        .options = request_.options,
        .observer = refused_,
        .NewPatientCode = 1});
    ctx_->picturesConverted = false;
    // Pictures' stored names are resolved against the target archive's own locator; the imaging
    // folder is read only when images are imported.
    AliasFoto_ = TAlias(PatientArchiveLocator(target_.IBDbPaz));
    if (request_.options.importImages) AliasFoto_.SetAliasFromIni(request_.options.imagingFolder);
  }

  // The rows of one table the import takes, through the import's own column rules into the
  // target's row; source columns no target column receives and texts the target would cut.
  void CheckRows(const std::string& sub, const std::string& table, TIBDatasetSQLDump& target, bool patients) {
    // Each table lives in a subfolder of the source file's folder, named by `sub`, under the
    // source file's own name; an empty `sub` opens the patient file itself.
    paradox::TTable t;
    t.SetDatabaseName(fs::ExtractFilePath(request_.sourceFile) + sub);
    t.SetTableName(fs::ExtractFileName(request_.sourceFile));
    try {
      t.Open();
    } catch (const std::exception&) {
      // A table that will not open has already been reported among the source's table problems.
      return;  // said among the missing tables
    }
    // Upper-case names of source columns a rule reads although no target column has their name.
    const std::set<std::string> consumed = ConsumedColumns(table);
    std::vector<std::int64_t> leftBehind(t.FieldCount(), 0);
    std::vector<const ib::TIBField*> to(t.FieldCount(), nullptr);
    // Each source column finds its target by name with blanks turned into underscores; a null
    // entry means no target column receives it.
    for (std::size_t i = 0; i < t.FieldCount(); ++i) to[i] = target.FindField(SpacesToUnderscores(t.Fields(i).FieldName()));

    // The image table keys its patient by "Codice", every other table by "Codice Cliente".
    const paradox::TField* code = t.FindField(table == "Immagini" ? "Codice" : "Codice Cliente");
    const paradox::TField* number = t.FindField("Numero Cartella");
    const paradox::TField* kind = table == "Contab" ? t.FindField("Tipo") : nullptr;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::int64_t c = Whole(code);
      // Patient rows must be taken by the selection and have a code that moves; rows of the other
      // tables only need a code that moves.
      if (patients ? SelectPatient(t) != PatientSelection::Taken || !tally_.CodeMoves(c) : !tally_.CodeMoves(c)) continue;
      const std::int64_t folder = Whole(number);
      // Clinical rows and movements also need their own folder to move.
      if ((table == "Clinica" || table == "Contab") && !tally_.FolderMoves(c, folder)) continue;
      // Movements of kind 10 are left out, as the import leaves them.
      if (kind && Whole(kind) == 10) continue;
      const std::string name = NameOf(c);
      // The current patient is set before the copy, since the rules and refused_ report against
      // it.
      ctx_->patient = SourcePatient{std::to_string(c), name, static_cast<std::int64_t>(t.CurrentRecord())};
      const std::string folderText = number ? std::to_string(folder) : "";
      // An exception from a copy rule refuses the whole row; it is reported with an empty column
      // name.
      try {
        if (table == "Anagrafica") CopyPatientColumns(ctx_->Copy(), target, t);
        else if (table == "Contab") CopyContabColumns(ctx_->Copy(), target, t);
        else if (table == "Immagini") CopyImageColumns(*ctx_, target, t);
        else CopyRowColumns(ctx_->Copy(), target, t);
      } catch (const std::exception& e) {
        refused_.ColumnDropped(ctx_->patient, table, "", folderText, std::string("riga rifiutata: ") + e.what());
      }
      if (table == "Immagini") CheckPicture(t, c, name);
      // Null values are skipped; text is read only for a column nobody receives or a string
      // target, the only cases the checks below use.
      for (std::size_t i = 0; i < t.FieldCount(); ++i) {
        const paradox::TField& f = t.Fields(i);
        // As the import, the check reads on past a value it cannot read, and says so.
        std::string text;
        try {
          if (f.IsNull()) continue;
          if (!to[i] || to[i]->dataType() == DataType::String) text = f.AsString();
        } catch (const std::exception& e) {
          Add(kUnreadable, {c, name, folderText, table + "." + f.FieldName() + ": " + e.what()});
          continue;
        }
        // A value with no target column counts as left behind unless a rule consumes its column,
        // compared in upper case.
        if (!to[i]) {
          if (!consumed.count(AsciiUpper(f.FieldName()))) ++leftBehind[i];
          continue;
        }
        // The code columns are cut to two characters by their own rule.
        if (to[i]->dataType() == DataType::String && to[i]->Size() > 0 && !IsCodeColumn(to[i]->FieldName()) &&
            Utf8Length(text) > static_cast<std::size_t>(to[i]->Size()))
          Add(kCutText, {c, name, folderText,
                         table + "." + to[i]->FieldName() + " (" + std::to_string(to[i]->Size()) + " caratteri): " + text});
      }
    }
    // One finding per column left behind, carrying how many non-null values it held.
    for (std::size_t i = 0; i < t.FieldCount(); ++i) {
      if (leftBehind[i] > 0)
        Add(kColumnLeftBehind, {0, "", "", table + ": " + t.Fields(i).FieldName() + " (" + std::to_string(leftBehind[i]) +
                                               " valori)"});
    }
  }

  // A row with no stored picture name is not checked; a name that cannot be resolved, or resolves
  // to a file that does not exist, is reported with the stored name and the path.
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
    paradox::TSourceDataSet& patients = source_ds_.TableAN;
    paradox::TSourceDataSet& folders = source_ds_.QueryCart;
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
    // Any failure to measure leaves the pace at 0, which makes Estimate fall back on the single
    // fixed rate.
    try {
      writePace_ = MeasureWritePace(target_.IBDbPaz, target_.IBTrPa);
    } catch (const std::exception&) {
      writePace_ = 0;
    }
  }

  // With a measured pace, making and writing are timed separately: 10,000 rows at 2,000 per second
  // give 10,000/15,000 + 10,000/2,000, about 5.7 seconds; unmeasured, 10,000/6,500, about 1.5
  // seconds. Stored pictures are added on top.
  void Estimate() {
    const double rows = static_cast<double>(result_.patientsToImport + result_.folders + result_.clinicalRows +
                                            result_.movements + result_.images);
    const double pictures = request_.options.leaveImageFiles ? 0 : static_cast<double>(result_.images);
    const double writing = writePace_ > 0 ? rows / kRowsMadePerSecond + rows / writePace_ : rows / kRowsPerSecond;
    result_.estimatedSeconds = writing + pictures * kSecondsPerPicture;
  }

  // A missing field, a null value or one that cannot be read as a number all give 0, the same as a
  // real code or folder of 0.
  static std::int64_t Whole(const paradox::TField* f) {
    try {
      return f && !f->IsNull() ? f->AsInteger() : 0;
    } catch (const std::exception&) {
      return 0;
    }
  }

  // Surname and name of the first patient row of a code.
  std::string NameOf(std::int64_t code) {
    if (names_.empty()) {
      paradox::TTable& p = source_->Patients();
      for (p.First(); !p.Eof(); p.Next()) {
        const std::int64_t c = Whole(p.FindField("Codice Cliente"));
        if (names_.count(c)) continue;
        std::string name;
        try {
          if (const paradox::TField* f = p.FindField("Cognome")) name = f->AsString();
          if (const paradox::TField* f = p.FindField("Nome"); f && !f->AsString().empty()) name += " " + f->AsString();
        } catch (const std::exception&) {
        }
        names_.emplace(c, name);
      }
    }
    const auto it = names_.find(code);
    return it == names_.end() ? std::string() : it->second;
  }

  const ImportRequest& request_;
  ImportCheckResult& result_;
  RefusedValues refused_;
  std::unique_ptr<SourceArchive> source_;
  SourceTally tally_;
  std::unordered_map<std::int64_t, std::string> names_;
  double writePace_ = 0;  // rows per second the target takes
  TargetConnections target_;
  SourceDataSets source_ds_;
  TPrezziStruct ps_;
  // Handed to the import context; AliasFoto_ is the one CheckPicture uses to resolve stored
  // picture names.
  TAlias Alias_, AliasFoto_;
  // The appended, never-posted rows of the target tables, kept alive for the context that refers
  // to them.
  std::unique_ptr<TIBDatasetSQLDump> IBAN_, IBCart_, IBClin_, IBCont_, IBAnam_, IBImg_;
  std::unique_ptr<ImportContext> ctx_;
};

// Joins the parts that are present: code 12, name "Rossi Mario", folder "3" and detail "x" give
// "12 Rossi Mario, cartella 3: x"; a code of 0 with no name is left out.
std::string Example(const SourceRowExample& e) {
  std::string text;
  if (e.code != 0 || !e.name.empty()) text = std::to_string(e.code) + (e.name.empty() ? "" : " " + e.name);
  if (!e.folder.empty()) text += (text.empty() ? "" : ", ") + std::string("cartella ") + e.folder;
  if (!e.detail.empty()) text += (text.empty() ? "" : ": ") + e.detail;
  return text;
}

// The report is named by the time of the check; if that name exists, "-2", "-3" and so on are
// tried until one is free. Each finding's examples are written before moving to the next, and the
// summary closes the file.
void WriteReport(ImportCheckResult& result, const std::filesystem::path& folder) {
  fs::CreatePrivateFolders(folder);
  const std::string stem = "verifica-" + Stamp("%Y%m%d-%H%M%S");
  result.report = folder / (stem + ".txt");
  for (int n = 2; std::filesystem::exists(result.report); ++n) result.report = folder / (stem + "-" + std::to_string(n) + ".txt");
  LineFile file(result.report);
  std::string text = "Verifica prima dell'importazione\nsorgente\t" + result.source + "\narchivio\t" +
                     std::to_string(result.archive) + "\n\nproblema\tcodice\tpaziente\tcartella\tdettaglio\n";
  for (const CheckFinding& f : result.findings) {
    for (const SourceRowExample& e : f.items) {
      std::string detail = e.detail;
      // Tabs and line breaks in a detail would break the five-column layout, so they become
      // blanks.
      std::replace(detail.begin(), detail.end(), '\t', ' ');
      std::replace(detail.begin(), detail.end(), '\n', ' ');
      // The code column stays empty for an example with code 0 and no name, such as a table
      // problem.
      text += f.title + '\t' + (e.code || !e.name.empty() ? std::to_string(e.code) : "") + '\t' + e.name + '\t' +
              e.folder + '\t' + detail + '\n';
    }
    file.Write(text);
    text.clear();
  }
  file.Finish("\n" + CheckSummary(result));
}

}  // namespace

// Only findings that need attention count as problems; rows left out by rule and notes never do.
std::int64_t ImportCheckResult::Problems() const {
  std::int64_t n = 0;
  for (const CheckFinding& f : findings)
    if (f.group == CheckFinding::Group::Attention) n += f.count;
  return n;
}

ImportCheckResult CheckBeforeImport(const ImportRequest& request) {
  ImportCheckResult result;
  Checker(request, result).Run();
  // Without a report folder in the request, the import report's default folder is used.
  WriteReport(result, request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder);
  return result;
}

std::string CheckSummary(const ImportCheckResult& r) {
  std::ostringstream out;
  // Rounded to the nearest minute: 89 seconds give 1 minute, 29 seconds give 0 and read as less
  // than a minute.
  const auto minutes = static_cast<long long>(r.estimatedSeconds / 60 + 0.5);
  out << "Pazienti nella tabella: " << r.patientRows << ", da importare: " << r.patientsToImport << '\n'
      << "Righe da importare: cartelle " << r.folders << ", righe cliniche " << r.clinicalRows << ", movimenti "
      << r.movements << ", immagini " << r.images << '\n'
      << "Tempo stimato dell'importazione: "
      << (minutes < 1 ? std::string("meno di un minuto") : "circa " + std::to_string(minutes) + " minuti") << '\n';
  const struct {
    Group group;
    const char* heading;
  } groups[] = {{Group::Attention, "Da sistemare prima dell'importazione"},
                {Group::ByRule, "Esclusi per regola (non sono problemi)"},
                {Group::Note, "Da sapere"}};
  for (const auto& g : groups) {
    std::int64_t total = 0;
    for (const CheckFinding& f : r.findings)
      if (f.group == g.group) total += f.count;
    // The attention heading is always printed, with "niente" when nothing needs attention; the
    // other headings appear only when their group has findings.
    if (g.group == Group::Attention) out << g.heading << ": " << (total == 0 ? "niente" : std::to_string(total)) << '\n';
    else if (total > 0) out << g.heading << ":\n";
    for (const CheckFinding& f : r.findings) {
      if (f.group != g.group || f.count == 0) continue;
      out << "- " << f.title << ": " << f.count << '\n';
      for (std::size_t i = 0; i < f.items.size() && i < kShown; ++i) out << "    " << Example(f.items[i]) << '\n';
    }
  }
  if (!r.report.empty()) out << "Dettaglio: " << fs::Utf8Path(r.report) << '\n';
  // The last line repeats the totals in one fixed form, whatever the findings were.
  out << "verifica: pazienti " << r.patientRows << ", da importare " << r.patientsToImport << ", problemi "
      << r.Problems() << '\n';
  return out.str();
}

}  // namespace molvera
