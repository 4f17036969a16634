#pragma once
// What an import, a check or a reconciliation is asked to do, as the window's patient tab or the
// command line gives it: the installation, the source table, the archive, the options of the
// rules, where the report goes and how patients are committed. Every caller fills one of these
// and hands it down whole.

#include <cstdint>
#include <filesystem>
#include <string>

#include "import/common/SourceProfiles.h"

namespace molvera {

struct ImportOptions {
  int profile = kPravel;       // ComboBoxGest
  bool convertLire = false;    // CBEuro "Converti i prezzi da Lire ad Euro"
  bool importImages = false;   // CBImg "Importa Immagini"
  bool leaveImageFiles = false;  // CBImgOpz1 "Lascia i file delle immagini nella posizione attuale"
  std::string imagingFolder;   // cxButtonEdit1: the source imaging program's folder (alias.ini, foto.ini)
};

// Patients are committed together, each behind a savepoint of its own: a group is committed once
// it holds `patients` patients, or once `seconds` have passed since it began, whichever comes
// first. A commit waits for the disk, so larger groups import faster, while a smaller group means
// less work redone after a crash and reports that follow the walk more closely.
struct CommitGroups {
  std::int64_t patients = 200;
  double seconds = 2.0;
};

struct ImportRequest {
  std::filesystem::path programFolder;  // holds config.ini and database/
  std::string sourceFile;               // the source patient table, normally ...\dati\pazienti.db
  int archive = 1;                      // 1 or 2
  // importImages is taken only when the source has an image table.
  ImportOptions options;
  std::filesystem::path reportFolder;   // empty: the program folder's "report"
  CommitGroups groups{};
};

}  // namespace molvera
