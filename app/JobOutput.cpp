/*
 * Builds the text the command-line verbs print for imports and conversions: durations, count
 * lines, reconciliation tables, the closing sentence and the exit code. DescribeImageStorage and
 * CountArchiveImages each open their own target connections. CountArchiveImages also connects the
 * chosen patient archive and closes it again.
 */
#include "app/JobOutput.h"

#include <cstdio>
#include <ostream>

#include "access/firebird/IBDataSet.h"
#include "app/TextTable.h"
#include "import/report/ImportReport.h"
#include "import/report/PracticeReport.h"
#include "app/Verbs.h"
#include "import/walk/ImageImport.h"
#include "import/job/PatientImportJob.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace molvera::app {

std::string Seconds(double seconds) {
  char text[32];
  // One decimal with a comma separator: 12.345 becomes "12,3".
  std::snprintf(text, sizeof text, "%.1f", seconds);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string Duration(double seconds) { return DurationText(seconds); }

std::string ReconciliationSummary(const Reconciliation& r, std::optional<double> importSeconds) {
  TextTable table({"tabella", "sorgente", "importate", "escluse per regola", "non spostate", "differenze",
                   "ancora da importare"});
  ReconciledTable total;
  // Builds each row in the same column order as the header, for the tables and for the total.
  const auto row = [](const std::string& name, const ReconciledTable& t) {
    return std::vector<std::string>{name,           Count(t.source),      Count(t.imported), Count(t.leftOutByRule),
                                    Count(t.notMoved), Count(t.unexplained), Count(t.pending)};
  };
  for (const ReconciledTable& t : r.tables) {
    table.AddRow(row(TableCaption(t.table), t));
    total.source += t.source;
    total.imported += t.imported;
    total.leftOutByRule += t.leftOutByRule;
    total.notMoved += t.notMoved;
    total.unexplained += t.unexplained;
    total.pending += t.pending;
  }
  // The totals are the column sums over all the reconciled tables.
  table.SetTotals(row("Totale", total));
  std::string text = "\nRiconciliazione\n" + table.Render() + "\nTempo: ";
  // With an import time, both phases and their sum are shown; otherwise only the reconciliation
  // time.
  if (importSeconds)
    text += "importazione " + Duration(*importSeconds) + ", riconciliazione " + Duration(r.seconds) + ", in tutto " +
            Duration(*importSeconds + r.seconds) + "\n";
  else
    text += "riconciliazione " + Duration(r.seconds) + "\n";
  for (const std::string& note : ReconciliationNotes(r)) text += note + "\n";
  return text + "riconciliazione: pazienti " + std::to_string(r.patients) + ", differenze " +
         std::to_string(r.differences) + "\n";
}

void PrintCounts(std::ostream& out, const ImportCounts& c) {
  out << "Pazienti importati: " << c.patientsImported << '\n'
      << "Pazienti saltati (cognome vuoto): " << c.patientsSkipped << '\n'
      << "Pazienti non importati (errore): " << c.patientsFailed << '\n'
      << "Cartelle: " << c.foldersImported << '\n'
      << "Righe cliniche: " << c.clinicalRowsImported << '\n'
      << "Movimenti contabili: " << c.movementsImported << '\n';
  // Only non-zero left-out counts are printed.
  for (const CountLine& line : LeftOutCountLines(c))
    if (line.value) out << line.label << ": " << line.value << '\n';
}

std::string ImportEnding(const PatientImportOutcome& outcome, std::int64_t limit) {
  // Checks run in order: an interruption wins over the limit, and the limit wins over
  // completeness. The limit is only used in the message.
  if (outcome.interrupted) return "Importazione interrotta dall'utente";
  if (outcome.end == WalkEnd::AtLimit) return "Importazione fermata al limite di " + std::to_string(limit) + " pazienti";
  if (ImportExitCode(outcome) == kExitOk) return "Conversione terminata";
  return "Conversione terminata, ma non tutto è stato importato come nella sorgente: vedere nel rapporto le "
         "righe \"non riconciliato\" e gli avvisi";
}

int ImportExitCode(const PatientImportOutcome& outcome) {
  // A problem writing the report alone is enough to give kExitLeftBehind.
  return outcome.Complete() && outcome.reportProblem.empty() ? kExitOk : kExitLeftBehind;
}

std::string DescribeImageStorage(int archive) {
  TargetConnections target;
  OpenTargetConfiguration(target);
  ib::TIBDataSet data;
  data.Database = &target.IBDatabaseConfig;
  data.Transaction = &target.IBTransactionConfig;
  data.SelectSQL = {"select * from IMP_IMMAGINI"};
  // Image settings are read from IMP_IMMAGINI in the configuration database.
  const ImageSettings settings = ReadImageSettings(data);
  data.Close();
  if (!settings.CopyFiles()) return "incorporate come JPEG nell'archivio";
  // Shown as this machine names it; the archive stores the Windows form.
  const std::string folder = ImageFolder(settings, archive == 1 ? target.file1 : target.file2);
  return "copiate nella cartella " + fs::Utf8Path(fs::ToHostPath(folder)) +
         (settings.NoSubFolders() ? "" : " (sottocartelle per iniziale e nome)");
}

ArchiveImages CountArchiveImages(TargetConnections& target, int archive) {
  ConnectPatientArchive(target, archive);
  ib::TIBDataSet data;
  data.Database = &target.IBDbPaz;
  data.Transaction = &target.IBTrPa;
  // GRAPHICS counts embedded pictures. EXTFILE starting "+\" counts copies in the archive's
  // folder, and any other non-null EXTFILE counts pictures elsewhere.
  data.SelectSQL = {"select count(*), count(GRAPHICS), "
                    "sum(case when EXTFILE starting with '+\\' then 1 else 0 end), "
                    "sum(case when EXTFILE is not null and not (EXTFILE starting with '+\\') then 1 else 0 end) "
                    "from IMMAGINI"};
  data.Open();
  ArchiveImages images;
  images.rows = data.Fields(0).AsInteger();
  images.embedded = data.Fields(1).AsInteger();
  // SUM gives null on an empty table while COUNT gives zero, so only these two fields are checked
  // for null.
  images.copied = data.Fields(2).IsNull() ? 0 : data.Fields(2).AsInteger();
  images.elsewhere = data.Fields(3).IsNull() ? 0 : data.Fields(3).AsInteger();
  data.Close();
  // The patient archive is closed before returning so that later jobs can open it.
  target.IBDbPaz.Close();
  return images;
}

}  // namespace molvera::app
