#pragma once
// The source datasets of an import, wired master to detail as the import walks them:
// TableAN (patients) -> DSAn -> QueryCart (record folders) -> DSCart -> QueryClin, QueryCont;
// DSAn also drives QueryContForn and QueryImg; QueryContMov is a fixed selection. They exist
// unbound; BindSourceDataSets points them at a chosen patient table. The window and the
// headless command both own one.

#include <string>

#include "access/paradox/DataSource.h"
#include "access/paradox/Query.h"
#include "access/paradox/Table.h"
#include "import/source/PatientSelection.h"

namespace molvera {

struct SourceDataSets {
  SourceDataSets();
  SourceDataSets(const SourceDataSets&) = delete;
  SourceDataSets& operator=(const SourceDataSets&) = delete;

  // Declared masters first, so details are destroyed before the sources they follow.
  paradox::TTable TableAN;
  paradox::TDataSource DSAn;
  paradox::TQuery QueryCart;
  paradox::TDataSource DSCart;
  paradox::TQuery QueryClin;
  paradox::TQuery QueryCont;
  paradox::TQuery QueryContForn;
  paradox::TQuery QueryImg;
  paradox::TQuery QueryContMov;
};

// The ordering of the clinical rows for a profile: the first two profiles keep the column Auto.
std::string ClinicalOrdering(int profile);

// Binds every source dataset to the patient table at `path` (a Windows-form or host path): opens
// TableAN on it (unfiltered) and gives each query its folder and statement, leaving the queries
// closed. Returns whether the archive has an image table; without one QueryImg is closed and
// keeps its earlier binding. When TableAN cannot open, raises with every source dataset closed
// and the queries' earlier bindings kept.
bool BindSourceDataSets(SourceDataSets& source, const std::string& path, int profile);

// Lets go of what the detail queries keep between runs (their tables and key indexes), once an
// import has walked its patients: the reconciliation after it reads the source on its own. The
// patient table stays as it is, for the window that shows it.
void ReleaseDetailQueries(SourceDataSets& source);

}  // namespace molvera
