// What the import said of each patient, as the reconciliation asks it: by code and name (two
// patients of a source that repeats a code are told apart by their names), each row's reason
// taken once, nothing left of a patient that failed; and the same read back from a journal.

#include "import/audit/Claims.h"

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

namespace molvera::audit {
namespace {

const SourcePatient kRossi{"57", "Rossi Mario", 0};
const SourcePatient kRossa{"57", "Rossa Maria", 1};  // the same code, another patient
const SourcePatient kBruni{"58", "Bruni Ida", 2};

// The events of a small import, told to `observer`.
void Tell(ImportObserver& observer) {
  observer.PatientStarted(kRossi);
  observer.RowDropped(kRossi, "Contab", "1", "rifiutata dall'archivio");
  observer.RowDropped(kRossi, "Contab", "1", "importo non valido");
  observer.ColumnDropped(kRossi, "Anagrafica", "NOTE", "", "non leggibile nella sorgente");
  observer.PatientImported(kRossi, 101);
  observer.PatientStarted(kRossa);
  observer.PatientSkipped(kRossa, "cognome vuoto");
  observer.PatientStarted(kBruni);
  observer.RowDropped(kBruni, "Clinica", "2", "rifiutata");
  observer.PatientFailed(kBruni, "chiave doppia");
}

void ExpectWhatWasSaid(ImportClaims& claims) {
  ASSERT_TRUE(claims.Of("57", "Rossi Mario").has_value());
  EXPECT_EQ(claims.Of("57", "Rossi Mario")->outcome, ImportClaims::Outcome::Imported);
  ASSERT_TRUE(claims.Of("57", "Rossa Maria").has_value());
  EXPECT_EQ(claims.Of("57", "Rossa Maria")->outcome, ImportClaims::Outcome::Skipped);
  EXPECT_EQ(claims.Of("57", "Rossa Maria")->reason, "cognome vuoto");
  EXPECT_FALSE(claims.Of("57", "Rossi Maria").has_value());
  EXPECT_FALSE(claims.Of("59", "Rossi Mario").has_value());

  // Each reason once, in the order said; then none.
  EXPECT_EQ(claims.TakeRowReason("57", "Rossi Mario", "CONTAB", "1"), "rifiutata dall'archivio");
  EXPECT_EQ(claims.TakeRowReason("57", "Rossi Mario", "Contab", "1"), "importo non valido");
  EXPECT_EQ(claims.TakeRowReason("57", "Rossi Mario", "Contab", "1"), "");
  EXPECT_EQ(claims.TakeRowReason("57", "Rossa Maria", "Contab", "1"), "");
  EXPECT_EQ(claims.ValueReason("57", "Rossi Mario", "ANAGRAFICA", "note", ""), "non leggibile nella sorgente");
  EXPECT_EQ(claims.ValueReason("57", "Rossa Maria", "Anagrafica", "NOTE", ""), "");

  // A patient that failed keeps its reason and nothing of its rows.
  ASSERT_TRUE(claims.Of("58", "Bruni Ida").has_value());
  EXPECT_EQ(claims.Of("58", "Bruni Ida")->outcome, ImportClaims::Outcome::Failed);
  EXPECT_EQ(claims.Of("58", "Bruni Ida")->reason, "chiave doppia");
  EXPECT_EQ(claims.TakeRowReason("58", "Bruni Ida", "Clinica", "2"), "");
}

TEST(ClaimsTest, HeardFromTheEvents) {
  ImportClaims claims;
  Tell(claims);
  ExpectWhatWasSaid(claims);
}

TEST(ClaimsTest, ReadBackFromTheJournal) {
  testkit::TestFolder folder;
  const auto file = folder.path() / "esiti";
  {
    ClaimsJournal journal(file);
    Tell(journal);
  }
  ImportClaims claims;
  claims.ReadJournal(file);
  ExpectWhatWasSaid(claims);
}

}  // namespace
}  // namespace molvera::audit
