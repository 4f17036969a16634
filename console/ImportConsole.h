#pragma once
// What the window does, without its widgets: start-up (FormCreate), the source-system profiles,
// the services and agenda lists, the imaging program's settings, the choice of the source
// archive with the binding of the source datasets, and the rule that enables the patient import.
// The window (TForm1) shows `controls`, writes the user's changes into them and calls these
// handlers; every object here belongs to the window and lives until the process ends.
//
// Handlers raise on an error, as event handlers do; Handle runs one the way the application
// does, showing the error in the standard error box.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "alias/TAlias.h"
#include "console/ConsoleControls.h"
#include "console/PatientImportRun.h"
#include "convert/ConversionObjects.h"
#include "import/rules/PrezziStruct.h"
#include "import/source/SourceDataSets.h"
#include "platform/Dialogs.h"
#include "target/dbNameUtils.h"

namespace molvera {

class ImportConsole {
 public:
  explicit ImportConsole(Dialogs& dialogs);
  ~ImportConsole();
  ImportConsole(const ImportConsole&) = delete;
  ImportConsole& operator=(const ImportConsole&) = delete;

  Dialogs& dialogs() const { return dialogs_; }

  ConsoleControls controls;

  // The shared objects, created by FormCreate in this order.
  std::unique_ptr<TPrezziStruct> ps;
  std::unique_ptr<TAlias> Alias;
  std::unique_ptr<TAlias> AliasFoto;

  // Target connections with file1 and file2, and the source datasets.
  TargetConnections target;
  SourceDataSets source;

  // The objects of the services-list and agenda conversions, and their jobs: the conversions of
  // the first checked entry of each tab with the tab's choices (a test may put others in place).
  ConversionObjects conversions{target};
  std::function<void()> ServicesListJob;
  std::function<void()> AgendaJob;
  // Lets the window handle its pending messages once, before an agenda is converted.
  std::function<void()> ProcessMessages;

  // Told every event of a patient import, on the import's thread (may be null).
  ImportObserver* PatientImportWatcher = nullptr;

  // Start-up, once. An error is shown in the error box and ends start-up; what the earlier
  // steps set stays.
  void FormCreate();

  // Puts the profile's source folder into cxButtonEdit2 and refills both lists.
  void ComboBoxGestChange();
  // The folder button of cxButtonEdit2: "Cartella Gestionale".
  void cxButtonEdit2PropertiesButtonClick();

  void FillServicesList();
  void FillAgendaList();
  void ReadImageSettings();

  // ActionAvvia is enabled exactly while TableAN is open.
  void ActionAvviaUpdate();

  // "File da convertire": asks for the source patient table and binds it.
  void ActionChooseFilePdxExecute();
  // Binds every source dataset to the patient table at `path` and updates the controls that
  // depend on it. When TableAN cannot open, raises with every source dataset closed and the
  // earlier bindings of the queries kept.
  void BindSourceFile(const std::string& path);

  // Runs a job while the window keeps answering: the window runs it on a thread of its own and
  // waits for it with the hourglass; unset, it runs at once on the calling thread.
  std::function<void(const std::function<void()>& job)> RunInBackground;
  // Executes a prepared run and calls `finished` on the window's thread once Execute has
  // returned; the window runs it on a thread of its own.
  using PatientImportExecutor = std::function<void(PatientImportRun& run, std::function<void()> finished)>;

  // "Avvia l'importazione" of the patient tab: the check before the import (RunInBackground),
  // "Desideri avviare la conversione" with the check's summary as its detail, the question when
  // the last import of the file into the archive did not finish, then the run, handed to
  // `execute` (executed at once on the calling thread when empty) and ended by
  // FinishPatientImport.
  void ActionAvviaExecute(PatientImportProgress progress = {}, const PatientImportExecutor& execute = {});
  // From the confirmed start of a patient import until its closing message has been shown.
  bool PatientImportRunning() const { return run_ != nullptr; }
  // "Interrompi": the import ends before the next patient. Any thread may call it.
  void RequestPatientImportStop();

  void ActionCodConvExecute();
  void ActionAgConvertExecute();
  // "Aggiungi file" of the agenda tab and of the services tab.
  void SpeedButton1Click();
  void SpeedButton2Click();

  // Runs a handler; an error goes to the standard error box with its own text.
  void Handle(const std::function<void()>& handler);

 private:
  std::optional<std::string> ChooseListFile();
  // Its steps: the questions (null when the user says no), the closing message.
  std::unique_ptr<PatientImportRun> StartPatientImport(PatientImportProgress progress);
  void FinishPatientImport();
  // The questions about an earlier import of the file into the archive; false when the user
  // says not to go on.
  bool AskAboutEarlierImport(PatientImportRun& run);
  // The check's summary for the confirmation, or why it could not run.
  std::string CheckSummaryForStart();

  std::string sourceFile_;  // the patient table BindSourceFile bound
  std::unique_ptr<PatientImportRun> run_;

  Dialogs& dialogs_;
};

}  // namespace molvera
