// MakeBadgeCode on a real Anagrafica row with known clock seeds.

#include <gtest/gtest.h>

#include "tests/support/Installation.h"
#include "import/walk/PatientImport.h"
#include "platform/Clock.h"
#include "schema/TargetSchema.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

TEST(PatientBadgeTest, ReversedLettersThenSeedDigitsCutAndUpperCase) {
  testkit::TestFolder folder;
  const auto file = folder.path() / "pazienti.fdb";
  testkit::CopyEmptyDatabase("pazienti.fdb", file);
  testkit::TargetDatabase t(file);
  ib::TIBDataSet row;
  row.Database = &t.db;
  row.Transaction = &t.tr;
  row.SelectSQL = {"select * from ANAGRAFICA"};
  row.Open();

  struct Case {
    const char* surname;
    const char* name;
    std::uint32_t seed;
    const char* badge;
  } cases[] = {
      {"Rossi", "Mario", 1234567890u, "RAMSOR12345678"},
      {"D'Amico", "Anna", 1234567890u, "NNAA_D12345678"},
      {"Verdi", "", 1234567890u, "000REV12345678"},
      {"Li", "Maria", 5u, "IRAMIL5"},                     // a short surname takes more of the name
      {"Ro", " ", 42u, "OR42"},                           // blanks at the ends go
      {"Èrba", "Àngela", 7u, "GNÀBRÈ7"},                  // letters, not bytes
      {"Bo", "Ed", 0xFFFFFFFFu, "DEOB1"},                 // the seed is signed: -1 gives 1
      {"Ferrari", "Giovanni", 0x80000000u, "OIGREF21474836"},  // the lowest seed has no overflow
  };
  for (const auto& c : cases) {
    SetSeedSource([seed = c.seed] { return seed; });
    row.Append();
    row.FieldByName("Cognome").SetAsString(c.surname);
    row.FieldByName("Nome").SetAsString(c.name);
    EXPECT_EQ(MakeBadgeCode(row), c.badge) << c.surname << " " << c.name;
    row.Cancel();
  }
  SetSeedSource({});
  row.Close();
}

}  // namespace
}  // namespace molvera
