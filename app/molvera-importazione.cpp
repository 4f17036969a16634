// The window "Molvera - Importazione dati". Like the practice program's own tool it takes no
// command line: it reads config.ini beside itself.

#include <QApplication>

#include "console/ItalianTranslations.h"
#include "console/QtDialogs.h"
#include "console/Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  molvera::InstallItalianTranslations(application);
  molvera::QtDialogs dialogs;
  molvera::TForm1 form(dialogs);  // runs the start-up
  dialogs.SetParent(&form);
  form.show();
  return application.exec();
}
