#include "console/ImportConsole.h"

#include <exception>

#include "convert/Agenda.h"
#include "convert/ServicesList.h"
#include "import/check/ImportCheck.h"
#include "import/report/ImportReport.h"
#include "import/walk/PatientArchive.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace molvera {
namespace {

// A place under a folder, joined with the folder's own separator: "c:\pravel" + "dati" gives
// "c:\pravel\dati", a host folder "/home/studio/pravel" gives "/home/studio/pravel/dati".
std::string Under(const std::string& folder, const std::string& name) {
  return folder + fs::SeparatorOf(folder) + name;
}

}  // namespace

ImportConsole::ImportConsole(Dialogs& dialogs) : dialogs_(dialogs) {
  ServicesListJob = [this] {
    molvera::ActionCodConvExecute(conversions, controls.ListBoxCod, controls.ComboBoxCod, controls.ComboBoxOpCod,
                                  dialogs_);
  };
  AgendaJob = [this] {
    molvera::ActionAgConvertExecute(conversions, controls.CheckListBoxAg, controls.ComboBoxAg, controls.cxButtonEdit2,
                                    dialogs_, ProcessMessages);
  };
}

ImportConsole::~ImportConsole() = default;

void ImportConsole::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs_.Error(e.what());
  } catch (...) {
    dialogs_.Error("Errore imprevisto");
  }
}

void ImportConsole::FormCreate() {
  Handle([this] {
    FormatSettings& format = ProcessFormatSettings();
    if (format.timeSeparator == ':') format.timeSeparator = '.';

    ps = std::make_unique<TPrezziStruct>();
    // Alias stores the target's image paths relative to the patient archive it writes to;
    // AliasFoto reads a source's "+\" paths relative to that same archive.
    Alias = std::make_unique<TAlias>(PatientArchiveLocator(target.IBDbPaz));
    AliasFoto = std::make_unique<TAlias>(PatientArchiveLocator(target.IBDbPaz));

    if (auto install = registry::ReadRegistryString(registry::Root::CurrentUser, kImagingProgramKey,
                                                     kImagingInstallValue))
      controls.cxButtonEdit1 = *install;

    // The preselected profile's default; no registry look-up as ComboBoxGestChange does not run.
    controls.cxButtonEdit2 = ProfileDefaultFolder(kPravel);
    controls.PageControl1 = 0;

    OpenTargetConfiguration(target);

    FillServicesList();
    FillAgendaList();
    ReadImageSettings();
  });
  ActionAvviaUpdate();
}

void ImportConsole::ComboBoxGestChange() {
  const int profile = controls.ComboBoxGest;
  if (profile < 0 || profile >= static_cast<int>(SourceSystemProfiles().size())) return;
  controls.cxButtonEdit2 = ProfileSourceFolder(profile);
  FillServicesList();
  FillAgendaList();
}

void ImportConsole::cxButtonEdit2Typed() {
  FillServicesList();
  FillAgendaList();
}

void ImportConsole::cxButtonEdit2PropertiesButtonClick() {
  auto folder = dialogs_.ChooseFolder(controls.cxButtonEdit2, "Cartella Gestionale");
  if (!folder) return;
  controls.cxButtonEdit2 = *folder;
  FillServicesList();
  FillAgendaList();
}

void ImportConsole::FillServicesList() {
  controls.ListBoxCod.clear();
  const std::string codici = Under(controls.cxButtonEdit2, "codici");
  for (const std::string& file : fs::ListFiles(codici, "*.db"))
    controls.ListBoxCod.push_back({Under(codici, fs::ExtractFileName(file)), true});
}

void ImportConsole::FillAgendaList() {
  const IniFile agenda(fs::ToHostPath(controls.cxButtonEdit2 + "\\agenda.ini"));
  controls.CheckListBoxAg.clear();
  for (const auto& [key, value] : agenda.ReadSectionValues("Agenda")) controls.CheckListBoxAg.push_back({value, true});
}

void ImportConsole::ReadImageSettings() {
  const IniFile foto(fs::ToHostPath(controls.cxButtonEdit1 + "\\foto.ini"));
  controls.cxTextPathImg = foto.ReadString("Auto Save", "path", "");
  if (!controls.cxTextPathImg.empty()) {
    controls.CBImgOpz1 = true;
    controls.CBImgOpz2 = false;
  }
}

void ImportConsole::ActionAvviaUpdate() { controls.ActionAvviaEnabled = source.TableAN.Active(); }

void ImportConsole::ActionChooseFilePdxExecute() {
  controls.OpenDialog1InitialDir = Under(controls.cxButtonEdit2, "dati");
  auto file = dialogs_.OpenFile(controls.OpenDialog1InitialDir, kSourceFileFilter);
  if (!file) return;
  BindSourceFile(*file);
}

void ImportConsole::BindSourceFile(const std::string& path) {
  bool images = false;
  try {
    images = BindSourceDataSets(source, path, controls.ComboBoxGest);
  } catch (...) {
    // Nothing of the file before may seem chosen still: its name and its image options go.
    sourceFile_.clear();
    controls.LabelFile = "File:";
    controls.CBImgVisible = controls.CBImgChecked = controls.GroupBoxImgVisible = false;
    throw;
  }
  sourceFile_ = path;
  if (images) {
    controls.CBImgVisible = true;
    controls.CBImgChecked = true;
    if (AliasFoto) AliasFoto->SetAliasFromIni(controls.cxButtonEdit1);
  } else {
    controls.CBImgVisible = false;
    controls.CBImgChecked = false;
  }
  controls.GroupBoxImgVisible = controls.CBImgChecked;
  controls.LabelFile = path;
}

void ImportConsole::ActionAvviaExecute(PatientImportProgress progress, const PatientImportExecutor& execute) {
  if (run_) return;
  run_ = StartPatientImport(std::move(progress));
  if (!run_) return;
  if (execute) {
    execute(*run_, [this] { FinishPatientImport(); });
  } else {
    run_->Execute();
    FinishPatientImport();
  }
}

void ImportConsole::RequestPatientImportStop() {
  if (run_) run_->RequestStop();
}

Dialogs::Confirmation ImportConsole::StartConfirmation() {
  const ImportRequest request = PatientImportRequest(controls, sourceFile_);
  Dialogs::Confirmation confirmation{"Desideri avviare la conversione", "", "", false};
  const auto check = [&] {
    try {
      const ImportCheckResult result = CheckBeforeImport(request);
      confirmation.detail = CheckSummary(result);
      const std::int64_t problems = result.Problems();
      confirmation.summary = problems == 0 ? std::string("Verifica: niente da sistemare.")
                                           : "Verifica: " + std::to_string(problems) +
                                                 " cose che non verranno importate (vedere \"Mostra dettagli...\").";
    } catch (const std::exception& e) {
      confirmation.summary = std::string("Verifica non eseguita: ") + e.what();
      confirmation.cancelByDefault = true;
    }
  };
  dialogs_.SetBusy(true);
  if (RunInBackground) RunInBackground(check);
  else check();
  dialogs_.SetBusy(false);
  return confirmation;
}

std::unique_ptr<PatientImportRun> ImportConsole::StartPatientImport(PatientImportProgress progress) {
  if (!ps || !Alias || !AliasFoto) throw Error("Avvio non completato: impossibile importare i pazienti");
  // Before the check and the report, which would write into a folder that is no installation.
  RequireInstallation(ProgramFolder());
  if (!dialogs_.Confirm(StartConfirmation())) return nullptr;
  auto run = std::make_unique<PatientImportRun>(target, source, *ps, *Alias, *AliasFoto,
                                                PatientImportRequest(controls, sourceFile_), std::move(progress),
                                                PatientImportWatcher);
  if (!AskAboutEarlierImport(*run)) return nullptr;
  dialogs_.SetBusy(true);
  return run;
}

// An import of the same file into the same archive came before: an unfinished one is continued
// or started again; after a finished one the file is imported again only when the user says so
// (No is the answer Enter gives), and so when the archive already holds the file's patients.
bool ImportConsole::AskAboutEarlierImport(PatientImportRun& run) {
  std::optional<EarlierImport> earlier;
  std::int64_t present = 0;
  ImportRequest request;
  request.archive = run.Archive();
  try {
    earlier = FindEarlierImport(target, source, request, ImportRuns::ForInstallation().Folder());
    if (!earlier) present = PatientsOfSourceInArchive(target, source);
  } catch (const std::exception&) {
    return true;  // an archive that cannot be reached: the run says so, with its report
  }
  const std::string archive = "nell'Archivio " + std::to_string(run.Archive());
  const std::string again = " Importarlo di nuovo, con tutti i pazienti come nuovi?";
  if (earlier && !earlier->import.Finished()) {
    const Dialogs::Answer answer = dialogs_.Ask(
        "L'importazione precedente di questo file " + archive + " si è interrotta dopo " +
        std::to_string(earlier->committed) + " pazienti. Riprenderla da dove si era fermata?\n(No: annullarla, "
        "togliendo dall'archivio quei pazienti, e importare di nuovo tutto)");
    if (answer == Dialogs::Answer::Cancel) return false;
    run.SetPreviousRun(answer == Dialogs::Answer::Yes ? PreviousRun::Resume : PreviousRun::Restart);
    return true;
  }
  if (earlier && earlier->import.Failed() > 0) {
    const Dialogs::Answer answer = dialogs_.Ask(
        "Questo file è già stato importato " + archive + " il " + earlier->import.First().id + ", ma " +
            std::to_string(earlier->import.Failed()) + " pazienti non sono stati importati. Importare ora solo quelli?",
        Dialogs::Answer::No);
    if (answer != Dialogs::Answer::Yes) return false;
    run.SetPreviousRun(PreviousRun::Resume);
    return true;
  }
  if (earlier || present > 0) {
    const std::string said = earlier ? "Questo file è già stato importato " + archive + " il " +
                                           earlier->import.First().id + " (" + std::to_string(earlier->committed) +
                                           " pazienti)."
                                     : "L'archivio contiene già " + std::to_string(present) +
                                           " pazienti di questo file (stesso codice di origine, cognome e nome).";
    if (dialogs_.Ask(said + again, Dialogs::Answer::No) != Dialogs::Answer::Yes) return false;
    run.SetPreviousRun(PreviousRun::Reimport);
  }
  return true;
}

void ImportConsole::FinishPatientImport() {
  PatientImportRun& run = *run_;
  dialogs_.SetBusy(false);
  if (run.Failure())
    dialogs_.Error(*run.Failure() + "\nRapporto: " + fs::FromHostPath(run.Report()) +
                   (run.ReportProblem().empty() ? "" : "\nAttenzione: " + run.ReportProblem()));
  else if (run.Complete())
    dialogs_.MessageWithReport("Conversione terminata", PatientImportDetail(run), fs::FromHostPath(run.PracticeReport()));
  else
    dialogs_.MessageWithReport("Conversione terminata, ma non tutto è stato importato come nella sorgente",
                               PatientImportDetail(run) +
                                   "\nNel rapporto le righe \"non spostato\" dicono che cosa non è stato importato e "
                                   "perché, le righe \"non riconciliato\" che cosa è diverso dalla sorgente.",
                               fs::FromHostPath(run.PracticeReport()), true);
  controls.LabelStato = "     ";
  run_.reset();
}

void ImportConsole::ActionCodConvExecute() {
  if (ServicesListJob) ServicesListJob();
}

void ImportConsole::ActionAgConvertExecute() {
  if (AgendaJob) AgendaJob();
}

std::optional<std::string> ImportConsole::ChooseListFile() {
  // The shared dialog keeps its initial folder: only "File da convertire" sets it.
  return dialogs_.OpenFile(controls.OpenDialog1InitialDir, kSourceFileFilter);
}

void ImportConsole::SpeedButton1Click() {
  if (auto file = ChooseListFile()) controls.CheckListBoxAg.push_back({*file, true});
}

void ImportConsole::SpeedButton2Click() {
  if (auto file = ChooseListFile()) controls.ListBoxCod.push_back({*file, true});
}

}  // namespace molvera
