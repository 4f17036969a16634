// The window "Molvera - Importazione dati". Like the practice program's own tool it takes no
// command line: it reads config.ini beside itself. SIGTERM and SIGINT close it as its close
// button does: an import stops after the patient in progress, and no box waits for an answer.

#include <QApplication>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBError.h"
#include "console/ItalianTranslations.h"
#include "console/QtDialogs.h"
#include "console/StopSignalNotifier.h"
#include "console/Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  molvera::InstallItalianTranslations(application);
  // The database client installs its own handlers at its first connection; ours come after.
  try {
    molvera::ib::LoadClient();
  } catch (const molvera::ib::IBError&) {
    // No client to load (fbclient.dll missing on Windows): the start-up's first connection meets
    // the same error and shows it over the window, which still shows the paths it would use.
  }
  molvera::StopSignalNotifier stop;
  molvera::QtDialogs dialogs;
  molvera::TForm1* window = nullptr;
  QObject::connect(&stop, &molvera::StopSignalNotifier::received, [&] {
    dialogs.Dismiss();
    if (window) window->close();
  });

  molvera::TForm1 form(dialogs);  // runs the start-up
  window = &form;
  dialogs.SetParent(&form);
  if (stop.Received()) return 0;  // stopped during the start-up
  form.show();
  return application.exec();
}
