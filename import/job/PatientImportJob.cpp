/*
 * Runs a patient import from a source patient table into archive 1 or 2, records the run in the
 * installation's registry and reconciles a recorded import afterwards. RunPatientImportJob opens
 * the configuration, binds the source and the aliases and hands over to ImportPatients, which
 * connects the archive and only then builds a RecordedRun, because the run's generator mark and
 * archive identity are read from that connection. RecordedRun settles the earlier import of the
 * same source as control.previousRun asks (refuse, forget, remove or resume) and writes the run's
 * line before the walk starts. The walk's events go to the claims, the caller's observer, the
 * run's journal and, when asked, a reconciliation running beside it. ReconcileImport replays a
 * recorded import's options and journals against the codes its runs drew.
 */
#include "import/job/PatientImportJob.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>

#include <limits>
#include <set>

#include "access/firebird/IBCursor.h"
#include "access/firebird/IBPreparedStatement.h"
#include "import/audit/Claims.h"
#include "import/audit/PatientPairs.h"
#include "import/audit/Reconciliation.h"
#include "import/common/ObserverList.h"
#include "import/report/ImportReport.h"
#include "import/walk/ImageImport.h"
#include "import/walk/PatientArchive.h"
#include "import/walk/PatientImport.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/ProgramFolder.h"

namespace molvera {

// Any number other than 1 or 2 throws before the open connection is touched. The connection is
// closed before DatabaseName changes, so the new file is the one opened.
void ConnectPatientArchive(TargetConnections& target, int archive) {
  if (archive != 1 && archive != 2)
    throw Error("Archivio " + std::to_string(archive) + " inesistente: scegliere 1 o 2");
  target.IBDbPaz.Close();
  target.IBDbPaz.DatabaseName = archive == 1 ? target.file1 : target.file2;
  target.IBDbPaz.Open();
}

namespace {

// Local time to the second: two runs started in the same second get the same text here, and only
// ImportRuns::Start makes the id unique.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTime(now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// This text is what SourceKey and SourcePrint receive and what the error messages show as the
// table.
std::string PatientTableOf(SourceDataSets& source) {
  return source.TableAN.DatabaseName() + source.TableAN.TableName();
}

// The first column of every row of a select, as text, read in a transaction of its own.
std::vector<std::string> QueryColumn(ib::TIBDatabase& archive, const std::string& select) {
  // The read gets its own transaction so it never joins the import's transaction; "nowait" makes a
  // lock conflict fail at once instead of waiting.
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  std::vector<std::string> values;
  {
    // The cursor lives in its own block so it is closed before the transaction commits.
    ib::TIBCursor read(archive, tr, select);
    while (read.Next()) values.push_back(read.Value(0).AsString());
  }
  tr.Commit();
  return values;
}

std::string ArchiveName(int archive) { return "Archivio " + std::to_string(archive); }

// For example, Count(1, "paziente", "pazienti") gives "1 paziente", Count(3, ...) gives "3
// pazienti", and 0 also takes the plural.
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How the pictures of the run are to be kept, as the options and the configuration database say.
audit::PictureStorage PictureStorageOf(const ImportOptions& options, TargetConnections& target) {
  // Leaving the files in place wins without reading the settings; otherwise the CopyFiles setting
  // in IMP_IMMAGINI picks Copied or Embedded.
  if (options.leaveImageFiles) return audit::PictureStorage::LeftWhereTheyAre;
  ib::TIBDataSet settings;
  settings.Database = &target.IBDatabaseConfig;
  settings.Transaction = &target.IBTransactionConfig;
  settings.SelectSQL = {"select * from IMP_IMMAGINI"};
  const bool copy = ReadImageSettings(settings).CopyFiles();
  settings.Close();
  return copy ? audit::PictureStorage::Copied : audit::PictureStorage::Embedded;
}

// Removes every patient an import's runs committed, with all its rows, and the picture files
// copied for them; returns how many patients.
std::int64_t RemoveImport(TargetConnections& target, const ImportRuns& runs, const RecordedImport& import,
                          ImportObserver& observer) {
  // The last run's range ends at the generator's current value. With no range there is nothing to
  // delete, and no query is sent.
  const std::vector<audit::CodeRange> ranges = runs.Ranges(import, PatientCodeMark(target.IBDbPaz));
  if (ranges.empty()) return 0;
  // The same condition selects the picture files and drives every delete, so both cover exactly
  // the same patients.
  const std::string where = audit::CodesWhere(ranges);
  // Patients are counted before the deletes, which would leave none to count.
  const std::int64_t patients = static_cast<std::int64_t>(audit::ReadArchivePatients(target.IBDbPaz, ranges).size());
  // The files the import copied into the image folder: only in copy mode, only inside that folder.
  std::vector<std::filesystem::path> files;
  // Files are collected only when the first run's options line has no "lascia=1" and the settings,
  // read now with default options, say copy mode.
  const std::string options = import.First().options;
  if (options.find("lascia=1") == std::string::npos &&
      PictureStorageOf(ImportOptions{}, target) == audit::PictureStorage::Copied) {
    ib::TIBDataSet settings;
    settings.Database = &target.IBDatabaseConfig;
    settings.Transaction = &target.IBTransactionConfig;
    settings.SelectSQL = {"select * from IMP_IMMAGINI"};
    const std::filesystem::path folder = fs::ToHostPath(ImageFolder(ReadImageSettings(settings), target.IBDbPaz.DatabaseName));
    settings.Close();
    TAlias archiveAlias(PatientArchiveLocator(target.IBDbPaz));
    for (const auto& row : QueryColumn(target.IBDbPaz, "select EXTFILE from IMMAGINI where (" + where +
                                                            ") and EXTFILE is not null")) {
      try {
        const std::filesystem::path file = fs::ToHostPath(archiveAlias.AliasToPath(row));
        // A file is kept only when its normalized path starts with the normalized image folder.
        // For example, with folder "/img", the file "/img/a/1.jpg" is collected and "/dati/1.jpg"
        // is not.
        const std::string inside = file.lexically_normal().string(), base = folder.lexically_normal().string();
        if (inside.rfind(base, 0) == 0) files.push_back(file);
      } catch (const std::exception&) {
        // A path in alias form that no alias resolves names no file the import copied.
      }
    }
  }
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &target.IBDbPaz;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  // All six deletes share one transaction, so either all of them are committed or none is. The
  // patient rows in ANAGRAFICA go last, after the rows that hang on them.
  for (const char* table : {"IMMAGINI", "CONTAB", "CLINICA", "CARTELLE", "ANAMNESI", "ANAGRAFICA"}) {
    ib::TIBPreparedStatement remove(target.IBDbPaz, tr, std::string("delete from ") + table + " where " + where);
    remove.Execute({});
  }
  // Files are removed only after the rows are committed. A failing delete throws before any file
  // has been touched.
  tr.Commit();
  int removedFiles = 0;
  for (const std::filesystem::path& file : files) {
    std::error_code ec;
    // The error_code overload does not throw. A file that cannot be removed is simply not counted.
    if (std::filesystem::remove(file, ec)) ++removedFiles;
  }
  observer.Notice("Importazione del " + import.First().id + " annullata: rimossi dall'archivio " +
                  Count(patients, "paziente", "pazienti") + " con tutte le loro righe e " +
                  Count(removedFiles, "file di immagine copiato", "file di immagini copiati"));
  return patients;
}

// The run's line in the registry, made before its first patient, after the earlier import of the
// same source into the same archive has been dealt with as control.previousRun says.
class RecordedRun {
 public:
  // The mark is read before anything else, so even a run without a registry (empty runsFolder) can
  // tell its own codes. In that case the earlier import is not checked and nothing is written.
  RecordedRun(const ImportRunControl& control, TargetConnections& target, SourceDataSets& source,
              const ImportRequest& request, audit::ImportClaims& claims, ImportObserver& observer)
      : target_(target) {
    mark_ = PatientCodeMark(target.IBDbPaz);
    if (control.runsFolder.empty()) return;
    // The registry folder's sibling "report" is read as the legacy registry.
    runs_.emplace(control.runsFolder, control.runsFolder.parent_path() / "report");
    const std::string table = PatientTableOf(source);
    const std::string archive = ArchiveName(request.archive);
    const std::string options = OptionsText(request.options);
    earlier_ = runs_->Find(ArchiveIdentity(target.IBDbPaz.DatabaseName), SourceKey(table), SourcePrint(table));
    switch (control.previousRun) {
      // RefuseEarlier returns only when there is no recorded import and no matching patients in
      // the archive; in every other case it throws.
      case PreviousRun::MustHaveFinished: RefuseEarlier(target, source, table, archive); break;
      // Forgetting the earlier import makes this run the first of a new import, with an empty
      // continues.
      case PreviousRun::Reimport: earlier_.reset(); break;
      // A finished import is refused. An unfinished one has its patients removed first and then
      // every run marked cancelled, so a later Find skips it. If the removal throws, the lines
      // stay as they were.
      case PreviousRun::Restart:
        if (earlier_ && earlier_->Finished())
          throw Error("L'importazione di " + table + " nell'" + archive + " del " + earlier_->First().id +
                      " si è conclusa: --da-capo vale solo per un'importazione non conclusa. Per importare "
                      "di nuovo tutti i pazienti come nuovi usare --reimporta.");
        if (earlier_) removed_ = RemoveImport(target, *runs_, *earlier_, observer);
        if (earlier_)
          for (const ImportRunEntry& run : earlier_->runs) runs_->SetState(run.id, ImportRunEntry::kCancelled);
        earlier_.reset();
        // The mark is read again after the removal, so this run's range starts from the generator
        // as it stands now.
        mark_ = PatientCodeMark(target.IBDbPaz);
        break;
      case PreviousRun::Resume: Resume(source, table, archive, options, claims, observer); break;
    }
    ImportRunEntry entry;
    entry.id = Now();
    entry.archive = ArchiveIdentity(target.IBDbPaz.DatabaseName);
    entry.source = SourceKey(table);
    entry.print = SourcePrint(table);
    entry.options = options;
    // If the settings cannot be read, the line keeps the plain options, as already assigned above.
    try {
      // How the pictures are kept, for a reconciliation run after Molvera's settings changed.
      entry.options = WithPictureStorage(options, PictureStorageOf(request.options, target));
    } catch (const std::exception&) {
      // Settings that cannot be read: a later reconciliation reads them then, as before.
    }
    entry.report = control.report;
    entry.generatorMark = mark_;
    // After the switch, earlier_ is set only in the resume case, so this names the last run of the
    // import being continued.
    if (resuming_) entry.continues = earlier_->Last().id;
    // entry_ keeps the entry that Start returns, whose id may differ from the one made here once
    // it is made unique.
    entry_ = runs_->Start(entry);
  }

  // Null unless resuming; the walk then imports every row.
  const std::set<std::size_t>* AlreadyImported() const { return resuming_ ? &already_ : nullptr; }
  const ImportRunEntry& Entry() const { return entry_; }
  std::int64_t Removed() const { return removed_; }
  // The generator's mark when the run began: the codes up to it were committed before.
  std::int64_t Mark() const { return mark_; }
  bool Recorded() const { return runs_.has_value(); }

  // Complete maps to finished and AtLimit to at limit; any other end is recorded as stopped by the
  // user.
  void Ended(WalkEnd end, const ImportCounts& counts) {
    if (!runs_) return;
    runs_->SetOutcome(entry_.id,
                      end == WalkEnd::Complete  ? ImportRunEntry::kFinished
                      : end == WalkEnd::AtLimit ? ImportRunEntry::kAtLimit
                                                : ImportRunEntry::kStopped,
                      counts.patientsImported, counts.patientsFailed);
  }
  // Called while an exception is propagating. A failure to write is swallowed so that the original
  // exception is the one rethrown.
  void Failed() {
    try {
      if (runs_) runs_->SetState(entry_.id, ImportRunEntry::kFailed);
    } catch (const std::exception&) {
      // The line keeps "in corso": still a run that did not finish, which is what it is.
    }
  }

  // The codes the whole import drew, this run's included up to `now` (the generator's mark).
  std::vector<audit::CodeRange> Ranges() const { return Ranges(PatientCodeMark(target_.IBDbPaz)); }
  // Without a registry the range is just this run's. For example, mark 100 and now 130 give {101,
  // 130}; a now at or below the mark gives none. With a registry, the earlier runs are included
  // only when resuming, and this run comes last.
  std::vector<audit::CodeRange> Ranges(std::int64_t now) const {
    if (!runs_) return now > mark_ ? std::vector<audit::CodeRange>{{mark_ + 1, now}} : std::vector<audit::CodeRange>{};
    RecordedImport import;
    if (resuming_) import = *earlier_;
    import.runs.push_back(entry_);
    return runs_->Ranges(import, now);
  }

 private:
  // Three refusals: an unfinished import, a finished one, and patients matching the source found
  // in the archive without any registry line.
  void RefuseEarlier(TargetConnections& target, SourceDataSets& source, const std::string& table,
                     const std::string& archive) {
    if (earlier_ && !earlier_->Finished()) {
      // The count comes from the archive itself, through the ranges, and not from the counts
      // recorded in the registry.
      const std::int64_t committed = static_cast<std::int64_t>(
          audit::ReadArchivePatients(target.IBDbPaz, runs_->Ranges(*earlier_, PatientCodeMark(target.IBDbPaz))).size());
      throw Error("L'importazione precedente di " + table + " nell'" + archive + " (del " + earlier_->First().id +
                  ", " + earlier_->Last().state + ") non si è conclusa dopo " + std::to_string(committed) +
                  " pazienti: per continuarla da dove si era fermata usare --riprendi, per annullarla e importare "
                  "di nuovo tutti i pazienti usare --da-capo.");
    }
    if (earlier_) {
      std::string text = "Il file " + table + " è già stato importato nell'" + archive + " il " +
                         earlier_->First().id + " (" + Count(earlier_->Imported(), "paziente importato", "pazienti importati");
      // The failed count is the last run's, as RecordedImport::Failed returns it.
      if (earlier_->Failed() > 0) text += ", " + Count(earlier_->Failed(), "non importato", "non importati");
      text += "): per non avere ogni paziente due volte l'importazione non riparte.";
      if (earlier_->Failed() > 0) text += " Per importare ora i pazienti non importati usare --riprendi;";
      throw Error(text + " Per importarlo di nuovo come nuovi pazienti usare --reimporta.");
    }
    // This catches an archive that already holds patients of this source (paired by code and name)
    // although no import is recorded in this installation.
    if (const std::int64_t present = PatientsOfSourceInArchive(target, source); present > 0)
      throw Error("L'" + archive + " contiene già " + Count(present, "paziente", "pazienti") + " di " + table +
                  " (stesso codice di origine, cognome e nome), importati senza un registro in questa installazione: "
                  "l'importazione non riparte, per non avere quei pazienti due volte. Per importare di nuovo tutti i "
                  "pazienti come nuovi usare --reimporta.");
  }

  // This is the only path that sets resuming_. It throws when there is no earlier import, when the
  // options differ, when the source has changed, or when nothing is left to import.
  void Resume(SourceDataSets& source, const std::string& table, const std::string& archive, const std::string& options,
              audit::ImportClaims& claims, ImportObserver& observer) {
    if (!earlier_)
      throw Error("Nessuna importazione di " + table + " nell'" + archive +
                  " da riprendere: non ce n'è stata nessuna registrata in questa installazione.");
    // The comparison is against the first run's options, since every run of an import must use the
    // same ones.
    if (const std::string difference = OptionsDifference(earlier_->First().options, options); !difference.empty())
      throw Error("La ripresa usa le opzioni dell'importazione del " + earlier_->First().id +
                  ", e queste sono diverse: " + difference + ". Ripetere il comando con le stesse opzioni.");
    // Only the archive patients inside the earlier runs' code ranges are paired with the source
    // rows.
    const std::vector<audit::CodeRange> ranges = runs_->Ranges(*earlier_, PatientCodeMark(target_.IBDbPaz));
    const audit::PatientPairs pairs =
        audit::PairPatients(source.TableAN, audit::ReadArchivePatients(target_.IBDbPaz, ranges));
    std::string changed;
    std::int64_t changes = 0;
    // Each archive patient has to pair with a source row of the same name. Its row index goes into
    // already_; every other patient counts as a change, and only the first ten codes are listed.
    for (const audit::PatientPair& p : pairs.archive) {
      if (p.record && p.sameName) {
        already_.insert(*p.record);
        continue;
      }
      if (++changes <= 10) changed += (changed.empty() ? "" : ", ") + std::to_string(p.code);
    }
    if (changes > 0)
      throw Error("La sorgente " + table + " è cambiata dopo l'importazione del " + earlier_->First().id + ": " +
                  Count(changes, "paziente già importato non corrisponde", "pazienti già importati non corrispondono") +
                  " più a una riga con lo stesso codice, cognome e nome (nell'archivio i codici " + changed +
                  (changes > 10 ? ", ..." : "") + "). Riprendere ora darebbe pazienti doppi o mancanti: rimettere la "
                  "sorgente com'era, oppure annullare l'importazione non conclusa con --da-capo.");
    // Nothing is left when the matched rows are at least pairs.taken.
    if (static_cast<std::int64_t>(already_.size()) >= pairs.taken)
      throw Error("Nessun paziente di " + table + " da riprendere: tutti i " + std::to_string(pairs.taken) +
                  " pazienti sono già nell'" + archive + " (importazione del " + earlier_->First().id + ").");
    // Reading the earlier journals lets the claims cover the whole import, not only this run.
    for (const ImportRunEntry& run : earlier_->runs) claims.ReadJournal(run.journal);
    resuming_ = true;
    observer.Notice("Ripresa dell'importazione del " + earlier_->First().id + " (" + earlier_->Last().state +
                    "): pazienti già importati " + std::to_string(already_.size()) +
                    ", che questa volta non vengono importati di nuovo");
  }

  TargetConnections& target_;
  // Empty when the run is not recorded; every registry call is guarded by this.
  std::optional<ImportRuns> runs_;
  // After the constructor this holds a value only when resuming, which Ranges relies on.
  std::optional<RecordedImport> earlier_;
  bool resuming_ = false;
  // Indexes of source rows already in the archive, which the walk skips.
  std::set<std::size_t> already_;
  ImportRunEntry entry_;
  // The generator's value before this run's first patient; the run's codes start at mark_ + 1.
  std::int64_t mark_ = 0;
  std::int64_t removed_ = 0;
};

}  // namespace

// The range spans every 32-bit code, so the whole archive is read; only pairs with the same name
// are counted.
std::int64_t PatientsOfSourceInArchive(TargetConnections& target, SourceDataSets& source) {
  const std::vector<audit::ArchivePatient> all =
      audit::ReadArchivePatients(target.IBDbPaz, {audit::CodeRange{std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max()}});
  std::int64_t same = 0;
  for (const audit::PatientPair& p : audit::PairPatients(source.TableAN, all).archive) same += p.sameName ? 1 : 0;
  return same;
}

// Complete only when the reconciliation is clean and no table was damaged.
bool ImportRunOutcome::Complete() const { return reconciliation.Clean() && damagedTables.empty(); }

ImportRunOutcome ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                                TAlias& AliasFoto, const ImportRequest& request, ImportObserver& observer,
                                const ImportRunControl& control) {
  const ImportOptions& options = request.options;
  // The archive has to be connected before RecordedRun reads its mark and its identity.
  ConnectPatientArchive(target, request.archive);
  audit::ImportClaims claims;
  // RecordedRun already reports through events, so its notices reach the claims as well as the
  // observer.
  ObserverList events{&claims, &observer};
  RecordedRun run(control, target, source, request, claims, events);
  std::unique_ptr<audit::ClaimsJournal> journal;
  if (run.Recorded()) {
    // A journal exists only for a recorded run, at the path its registry entry gives.
    journal = std::make_unique<audit::ClaimsJournal>(run.Entry().journal);
    events.Add(journal.get());
  }
  // The datasets of the six target tables live for the run, like the window's components.
  auto datasets = std::make_unique<TIBDatasetSQLDump[]>(6);
  ImportContext ctx{
      .source = ImportSources{source.TableAN, source.QueryCart, source.QueryClin, source.QueryCont, source.QueryImg},
      .target = ImportTargets{target.IBDbPaz, target.IBTrPa, datasets[0], datasets[1], datasets[2], datasets[3],
                              datasets[4], datasets[5]},
      .ps = ps,
      .Alias = Alias,
      .AliasFoto = AliasFoto,
      .options = options,
      .observer = events,
      .IBDatabaseConfig = &target.IBDatabaseConfig,
      .stopRequested = control.stopRequested,
      .limit = control.limit,
      .groups = request.groups,
      .alreadyImported = run.AlreadyImported()};
  ImportRunOutcome outcome;
  outcome.removed = run.Removed();
  // The reconciliation runs beside the walk, comparing each span of patients once committed.
  std::unique_ptr<ReconciliationAlongside> alongside;
  // The ranges here end at the 32-bit maximum because this run's last code is not yet known. If
  // setting up fails, the failure is only noted and the import goes on without reconciliation.
  if (control.reconcile) {
    try {
      ImportRequest reconciled = request;
      reconciled.sourceFile = PatientTableOf(source);
      ReconcileScope scope;
      scope.ranges = run.Ranges(std::numeric_limits<std::int32_t>::max());
      scope.claims = &claims;
      scope.pictures = PictureStorageOf(options, target);
      alongside = std::make_unique<ReconciliationAlongside>(reconciled, target.IBDbPaz, scope, run.Mark(), events);
      events.Add(alongside.get());
    } catch (const std::exception& e) {
      events.Notice(std::string("Riconciliazione non eseguita: ") + e.what());
    }
  }
  // Any exception marks the line failed and is rethrown. Ended is then never called, and no
  // outcome is returned.
  try {
    outcome.end = RunPatientImport(ctx);
  } catch (...) {
    run.Failed();
    throw;
  }
  run.Ended(outcome.end, ctx.counts);
  outcome.counts = ctx.counts;
  outcome.damagedTables = ctx.damagedTables;
  outcome.resumed = run.Entry().continues;
  outcome.alreadyImported = run.AlreadyImported() ? static_cast<std::int64_t>(run.AlreadyImported()->size()) : 0;
  // The detail queries are released before the reconciliation is finished.
  ReleaseDetailQueries(source);
  if (alongside) {
    try {
      // Finish gets the ranges as they stand after the walk, and whether the walk reached the end
      // of the source.
      outcome.reconciliation = alongside->Finish(run.Ranges(), outcome.end == WalkEnd::Complete);
    } catch (const std::exception& e) {
      events.Notice(std::string("Riconciliazione non eseguita: ") + e.what());
    }
  }
  return outcome;
}

// Looks the import up and counts its committed patients in the archive, without recording anything
// or checking the options.
std::optional<EarlierImport> FindEarlierImport(TargetConnections& target, SourceDataSets& source,
                                               const ImportRequest& request, const std::filesystem::path& runsFolder) {
  const ImportRuns runs(runsFolder, runsFolder.parent_path() / "report");
  ConnectPatientArchive(target, request.archive);
  const std::string table = PatientTableOf(source);
  const std::optional<RecordedImport> found =
      runs.Find(ArchiveIdentity(target.IBDbPaz.DatabaseName), SourceKey(table), SourcePrint(table));
  if (!found) return std::nullopt;
  const std::int64_t committed = static_cast<std::int64_t>(
      audit::ReadArchivePatients(target.IBDbPaz, runs.Ranges(*found, PatientCodeMark(target.IBDbPaz))).size());
  return EarlierImport{*found, committed};
}

// control is taken by value because its runsFolder and report are filled in here; the request is
// copied so importImages can be changed.
PatientImportOutcome RunPatientImportJob(const ImportRequest& asked, ImportObserver* progress,
                                         ImportRunControl control) {
  ImportRequest request = asked;
  SetProgramFolder(request.programFolder);
  ImportReport report(request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder,
                      "importazione", ImportHeading(request, control.limit, control.previousRun == PreviousRun::Resume));
  ObserverList events{&report, progress};
  PatientImportOutcome outcome;
  outcome.report = report.Path();
  try {
    TargetConnections target;
    OpenTargetConfiguration(target);
    SourceDataSets source;
    ImportOptions& options = request.options;
    // Pictures are imported only when they were asked for and the binding returns true.
    options.importImages = BindSourceDataSets(source, request.sourceFile, options.profile) && options.importImages;
    outcome.imagePass = options.importImages;

    TPrezziStruct ps;
    // Both read the archive's folder from the connection the import writes to, as the window's do.
    TAlias Alias(PatientArchiveLocator(target.IBDbPaz)), AliasFoto(PatientArchiveLocator(target.IBDbPaz));
    // Only the picture alias is pointed at the imaging folder; Alias keeps the archive's folder.
    if (options.importImages) AliasFoto.SetAliasFromIni(options.imagingFolder);
    control.runsFolder = ImportRuns::ForInstallation().Folder();
    control.report = fs::Utf8Path(report.Path());
    // Only the ImportRunOutcome part of the outcome is assigned; the report fields are filled
    // after the report is closed.
    static_cast<ImportRunOutcome&>(outcome) = ImportPatients(target, source, ps, Alias, AliasFoto, request, events, control);
    outcome.interrupted = outcome.end == WalkEnd::Stopped;
  } catch (const std::exception& e) {
    report.Interrupted(e.what());
    const PracticeReportFiles pages = report.Close();
    std::string message = std::string(e.what());
    if (!pages.html.empty()) message += "\nRapporto per lo studio: " + fs::Utf8Path(pages.html);
    message += "\nRapporto: " + fs::Utf8Path(report.Path());
    if (!report.WriteProblem().empty()) message += "\nAttenzione: " + report.WriteProblem();
    throw Error(message);
  }
  const PracticeReportFiles pages = report.Close();
  outcome.htmlReport = pages.html;
  outcome.attentionCsv = pages.csv;
  outcome.reportProblem = report.WriteProblem();
  return outcome;
}

// Works only on an import found in this installation's registry, and throws before opening a
// report otherwise.
ReconcileOutcome ReconcileImport(const ImportRequest& request, ImportObserver* progress) {
  SetProgramFolder(request.programFolder);
  TargetConnections target;
  OpenTargetConfiguration(target);
  SourceDataSets source;
  BindSourceDataSets(source, request.sourceFile, request.options.profile);
  ConnectPatientArchive(target, request.archive);
  const ImportRuns runs = ImportRuns::ForInstallation();
  const std::string table = PatientTableOf(source);
  const std::optional<RecordedImport> found =
      runs.Find(ArchiveIdentity(target.IBDbPaz.DatabaseName), SourceKey(table), SourcePrint(table));
  if (!found)
    throw Error("Nessuna importazione di " + table + " nell'" + ArchiveName(request.archive) +
                " registrata in questa installazione: non c'è niente da riconciliare.");
  ImportReport report(request.reportFolder.empty() ? ImportReport::DefaultFolder() : request.reportFolder,
                      "riconciliazione");
  ObserverList events{&report, progress};
  audit::ImportClaims claims;
  for (const ImportRunEntry& run : found->runs) claims.ReadJournal(run.journal);
  // The rules are those the import ran with, whatever the command line says now.
  ImportRequest reconciled = request;
  reconciled.sourceFile = table;
  // The recorded options decide, and the request's options fill in whatever the line does not say;
  // any difference is only noticed.
  reconciled.options = OptionsFromText(found->First().options, request.options);
  if (const std::string difference = OptionsDifference(found->First().options, OptionsText(request.options));
      !difference.empty())
    events.Notice("Riconciliazione con le opzioni dell'importazione del " + found->First().id + ": " + difference);
  ReconcileScope scope;
  // The last run's range ends at the generator's value now.
  scope.ranges = runs.Ranges(*found, PatientCodeMark(target.IBDbPaz));
  scope.finished = found->Finished();
  scope.claims = &claims;
  // As the import kept them, whatever Molvera's settings say now.
  scope.pictures = RecordedPictureStorage(found->First().options).value_or(PictureStorageOf(reconciled.options, target));
  ReconcileOutcome outcome;
  outcome.import = *found;
  outcome.report = report.Path();
  outcome.reconciliation = Reconcile(reconciled, target.IBDbPaz, scope, events);
  return outcome;
}

}  // namespace molvera
