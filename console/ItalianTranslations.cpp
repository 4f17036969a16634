/*
 * Makes Italian the default locale and installs Qt's Italian qtbase translator as a child of the
 * application.
 */
#include "console/ItalianTranslations.h"

#include <QLibraryInfo>
#include <QLocale>

namespace molvera {

QTranslator* InstallItalianTranslations(QCoreApplication& application) {
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  QLocale::setDefault(italian);
  auto* translator = new QTranslator(&application);
  if (!translator->load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    // A translator that failed to load or to install is deleted, so the application does not keep
    // an unused child.
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace molvera
