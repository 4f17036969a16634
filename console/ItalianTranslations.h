#pragma once
// Qt's own texts in Italian: the standard buttons ("Annulla"), the file dialogs' labels and
// captions, the context menus. The window installs them at start-up, before it shows anything.

#include <QCoreApplication>
#include <QTranslator>

namespace molvera {

// Loads Qt's Italian translations of qtbase into the application (which owns the translator) and
// makes Italian the default locale of the widgets. Null when the translation file is missing: the
// texts then stay English.
QTranslator* InstallItalianTranslations(QCoreApplication& application);

}  // namespace molvera
