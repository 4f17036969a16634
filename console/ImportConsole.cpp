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
  const bool images = BindSourceDataSets(source, path, controls.ComboBoxGest);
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

std::string ImportConsole::CheckSummaryForStart() {
  const ImportRequest request = PatientImportRequest(controls, sourceFile_);
  std::string summary;
  const auto check = [&] {
    try {
      summary = CheckSummary(CheckBeforeImport(request));
    } catch (const std::exception& e) {
      summary = std::string("Verifica non eseguita: ") + e.what();
    }
  };
  dialogs_.SetBusy(true);
  if (RunInBackground) RunInBackground(check);
  else check();
  dialogs_.SetBusy(false);
  return summary;
}

std::unique_ptr<PatientImportRun> ImportConsole::StartPatientImport(PatientImportProgress progress) {
  if (!ps || !Alias || !AliasFoto) throw Error("Avvio non completato: impossibile importare i pazienti");
  if (!dialogs_.Confirm("Desideri avviare la conversione", CheckSummaryForStart())) return nullptr;
  auto run = std::make_unique<PatientImportRun>(target, source, *ps, *Alias, *AliasFoto,
                                                PatientImportRequest(controls, sourceFile_), std::move(progress),
                                                PatientImportWatcher);
  std::optional<UnfinishedImport> unfinished;
  try {
    unfinished = FindUnfinishedImport(target, source, run->Archive(), ImportReport::DefaultFolder());
  } catch (const std::exception&) {
    // An archive that cannot be reached: the run says so, with its report.
  }
  if (unfinished) {
    const Dialogs::Answer answer = dialogs_.Ask(
        "L'importazione precedente di questo file nell'Archivio " + std::to_string(run->Archive()) +
        " si \xC3\xA8 interrotta dopo " + std::to_string(unfinished->committed) +
        " pazienti. Riprenderla da dove si era fermata?");
    if (answer == Dialogs::Answer::Cancel) return nullptr;
    run->SetPreviousRun(answer == Dialogs::Answer::Yes ? PreviousRun::Resume : PreviousRun::Ignore);
  }
  dialogs_.SetBusy(true);
  return run;
}

void ImportConsole::FinishPatientImport() {
  PatientImportRun& run = *run_;
  dialogs_.SetBusy(false);
  if (run.Failure())
    dialogs_.Error(*run.Failure() + "\nRapporto: " + fs::FromHostPath(run.Report()) +
                   (run.ReportProblem().empty() ? "" : "\nAttenzione: " + run.ReportProblem()));
  else dialogs_.Message("Conversione terminata", PatientImportDetail(run));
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
