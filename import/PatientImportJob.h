#pragma once
// The patient import as one job, what the window's "Avvia l'importazione" does once the user has
// confirmed, without dialogs: the headless command runs it whole, the window runs the part that
// works on its own objects.

#include <atomic>
#include <filesystem>
#include <string>

#include "alias/TAlias.h"
#include "import/ImportContext.h"
#include "import/ImportObserver.h"
#include "import/PrezziStruct.h"
#include "import/SourceDataSets.h"
#include "target/dbNameUtils.h"

namespace molvera {

// Points IBDbPaz at archive 1 (file1) or 2 (file2) and connects it; other archive numbers raise.
void ConnectPatientArchive(TargetConnections& target, int archive);

// The import on objects already prepared (start-up done, source bound): connects the chosen
// archive and runs RunPatientImport with `observer`. Raises what RunPatientImport raises.
// `stopRequested` (may be null), set from any thread, ends the walk between two patients.
ImportCounts ImportPatients(TargetConnections& target, SourceDataSets& source, TPrezziStruct& ps, TAlias& Alias,
                            TAlias& AliasFoto, int archive, const ImportOptions& options, ImportObserver& observer,
                            const std::atomic<bool>* stopRequested = nullptr);

struct PatientImportRequest {
  std::filesystem::path programFolder;  // holds config.ini and database/
  std::string sourceFile;               // the source patient table, normally ...\dati\pazienti.db
  int archive = 1;                      // 1 or 2
  int profile = kPravel;
  bool convertLire = false;
  bool importImages = true;             // taken only when the source has an image table
  bool leaveImageFiles = false;         // CBImgOpz1: rows only, the files stay where they are
  std::string imagingFolder;            // the imaging program's folder (alias.ini, foto.ini)
  std::filesystem::path reportFolder;   // empty: the program folder's "report"
  // Set from any thread or a signal handler to end the import between two patients (may be null).
  const std::atomic<bool>* stopRequested = nullptr;
};

struct PatientImportOutcome {
  ImportCounts counts;
  bool imagePass = false;  // the source had an image table and images were asked for
  bool interrupted = false;  // stopped on request before its last patient
  std::filesystem::path report;
};

// Sets the program folder, reads the target configuration, binds the source, connects the
// archive and imports, writing the import report and telling `progress` (may be null) every
// event. Raises Error when the job cannot run or ends early; the report, once created, names
// the error (its path is in the message).
PatientImportOutcome RunPatientImportJob(const PatientImportRequest& request, ImportObserver* progress);

}  // namespace molvera
