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
#include "import/PrezziStruct.h"
#include "import/SourceDataSets.h"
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

  // The jobs of the services and agenda tabs, attached by the window; until then their buttons
  // do nothing.
  std::function<void()> ServicesListJob;
  std::function<void()> AgendaJob;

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

  // "Avvia l'importazione" of the patient tab, all on the calling thread: StartPatientImport,
  // Execute, FinishPatientImport.
  void ActionAvviaExecute();
  // Its first half: asks "Desideri avviare la conversione" (null on Cancel), then prepares the
  // run from the controls with its report in the program folder's "report" and shows the
  // hourglass. Raises when the report cannot be created.
  std::unique_ptr<PatientImportRun> StartPatientImport(PatientImportProgress progress = {});
  // Its last half, once the run's Execute has returned: the hourglass goes, "Conversione
  // terminata" shows with the counts and the report's path (or the error box when the import
  // could not run or ended on an error), then LabelStato goes back to five blanks.
  void FinishPatientImport(PatientImportRun& run);

  void ActionCodConvExecute();
  void ActionAgConvertExecute();
  // "Aggiungi file" of the agenda tab and of the services tab.
  void SpeedButton1Click();
  void SpeedButton2Click();

  // Runs a handler; an error goes to the standard error box with its own text.
  void Handle(const std::function<void()>& handler);

 private:
  std::optional<std::string> ChooseListFile();

  Dialogs& dialogs_;
};

}  // namespace molvera
