#include "app/JobOutput.h"

#include <cstdio>
#include <ostream>

#include "access/firebird/IBDataSet.h"
#include "app/Verbs.h"
#include "import/walk/ImageImport.h"
#include "import/job/PatientImportJob.h"
#include "platform/FileSystem.h"

namespace molvera::app {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

void PrintCounts(std::ostream& out, const ImportCounts& c) {
  out << "Pazienti importati: " << c.patientsImported << '\n'
      << "Pazienti saltati (cognome vuoto): " << c.patientsSkipped << '\n'
      << "Pazienti non importati (errore): " << c.patientsFailed << '\n'
      << "Cartelle: " << c.foldersImported << '\n'
      << "Righe cliniche: " << c.clinicalRowsImported << '\n'
      << "Movimenti contabili: " << c.movementsImported << '\n';
  for (const CountLine& line : LeftOutCountLines(c))
    if (line.value) out << line.label << ": " << line.value << '\n';
}

std::string ImportEnding(const PatientImportOutcome& outcome, std::int64_t limit) {
  if (outcome.interrupted) return "Importazione interrotta dall'utente";
  if (outcome.end == WalkEnd::AtLimit) return "Importazione fermata al limite di " + std::to_string(limit) + " pazienti";
  if (ImportExitCode(outcome) == kExitOk) return "Conversione terminata";
  return "Conversione terminata, ma non tutto \xC3\xA8 stato importato come nella sorgente: vedere nel rapporto le "
         "righe \"non riconciliato\" e gli avvisi";
}

int ImportExitCode(const PatientImportOutcome& outcome) {
  return outcome.Complete() && outcome.reportProblem.empty() ? kExitOk : kExitLeftBehind;
}

std::string DescribeImageStorage(int archive) {
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBDataSet data;
  data.Database = &target.IBDatabaseConfig;
  data.Transaction = &target.IBTransactionConfig;
  data.SelectSQL = {"select * from IMP_IMMAGINI"};
  const ImageSettings settings = ReadImageSettings(data);
  data.Close();
  if (!settings.CopyFiles()) return "incorporate come JPEG nel campo GRAPHICS";
  // Shown as this machine names it; the archive stores the Windows form.
  const std::string folder = ImageFolder(settings, archive == 1 ? target.file1 : target.file2);
  return "copiate nella cartella " + fs::ToHostPath(folder).string() +
         (settings.NoSubFolders() ? "" : " (sottocartelle per iniziale e nome)");
}

ArchiveImages CountArchiveImages(TargetConnections& target, int archive) {
  ConnectPatientArchive(target, archive);
  ib::TIBDataSet data;
  data.Database = &target.IBDbPaz;
  data.Transaction = &target.IBTrPa;
  data.SelectSQL = {"select count(*), count(GRAPHICS), "
                    "sum(case when EXTFILE starting with '+\\' then 1 else 0 end), "
                    "sum(case when EXTFILE is not null and not (EXTFILE starting with '+\\') then 1 else 0 end) "
                    "from IMMAGINI"};
  data.Open();
  ArchiveImages images;
  images.rows = data.Fields(0).AsInteger();
  images.embedded = data.Fields(1).AsInteger();
  images.copied = data.Fields(2).IsNull() ? 0 : data.Fields(2).AsInteger();
  images.elsewhere = data.Fields(3).IsNull() ? 0 : data.Fields(3).AsInteger();
  data.Close();
  target.IBDbPaz.Close();
  return images;
}

}  // namespace molvera::app
