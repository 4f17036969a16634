#pragma once
// Everything one patient import works with: the bound source datasets, the target connection
// with its transaction and six statement-generating datasets, the shared price calculator and
// path aliases (all owned by the window or the headless command), the options chosen, the
// observer, and the state that passes from one step to the next (NewPatientCode).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include <memory>
#include <set>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBStoredProc.h"
#include "access/firebird/IBTransaction.h"
#include "access/paradox/Query.h"
#include "access/paradox/Table.h"
#include "alias/TAlias.h"
#include "import/walk/CopiedPictures.h"
#include "import/walk/HeldPatient.h"
#include "import/common/ImportObserver.h"
#include "import/rules/PrezziStruct.h"
#include "import/rules/RowCopy.h"
#include "import/common/ImportRequest.h"
#include "import/common/SourceProfiles.h"
#include "target/IBDatasetSqlDump.h"

namespace molvera {


struct ImportSources {
  paradox::TTable& TableAN;
  paradox::TQuery& QueryCart;
  paradox::TQuery& QueryClin;
  paradox::TQuery& QueryCont;
  paradox::TQuery& QueryImg;
};

struct ImportTargets {
  ib::TIBDatabase& IBDbPaz;
  ib::TIBTransaction& IBTrPa;
  TIBDatasetSQLDump& IBAN;
  TIBDatasetSQLDump& IBCart;
  TIBDatasetSQLDump& IBClin;
  TIBDatasetSQLDump& IBCont;
  TIBDatasetSQLDump& IBAnam;
  TIBDatasetSQLDump& IBImg;
};

struct ImportContext {
  ImportSources source;
  ImportTargets target;
  TPrezziStruct& ps;
  TAlias& Alias;
  TAlias& AliasFoto;
  ImportOptions options;
  ImportObserver& observer;

  // The patient being imported: the code the archive generated, and who it is in the source.
  std::int32_t NewPatientCode = 0;
  SourcePatient patient{};
  ImportCounts counts{};

  // The warnings of the source tables found damaged at the start.
  std::vector<std::string> damagedTables{};
  // The invoice-heading columns are checked once per import, so a gap is said once.
  bool invoiceHeadingChecked = false;
  // SALDO_DA_SCADENZE on IBDbPaz, made at its first use and kept for the import.
  std::shared_ptr<ib::TIBStoredProc> IBSProcSaldoScad{};
  // The configuration database, whose IMP_IMMAGINI row says how pictures are stored (null: they
  // are embedded), and IB_IMPIMG over that table, made at the image pass's first use.
  ib::TIBDatabase* IBDatabaseConfig = nullptr;
  std::shared_ptr<ib::TIBDataSet> IB_IMPIMG{};
  // False for the check before an import: a picture column is only recognised, not re-encoded,
  // so reading a whole archive stays quick.
  bool picturesConverted = true;
  // The picture files copied for the patients not yet committed.
  CopiedPictures copiedPictures{};
  // Set from another thread to end the walk between two patients (null: never stopped).
  const std::atomic<bool>* stopRequested = nullptr;
  // At most this many patients walked (0: every one), as a trial run takes them.
  std::int64_t limit = 0;
  CommitGroups groups{};
  // Rows of the patient table (record numbers) an earlier run of this import committed: the
  // walk passes them by (null: none).
  const std::set<std::size_t>* alreadyImported = nullptr;

  // Where the rows of the patient in hand are held until its group is written (null: each row is
  // written as soon as it is made, as for a folder or an image imported on its own).
  HeldPatient* held = nullptr;

  // What the column copies of the patient in hand need.
  RowCopy Copy() { return RowCopy{options, NewPatientCode, patient, counts, observer, picturesConverted}; }
};

}  // namespace molvera
