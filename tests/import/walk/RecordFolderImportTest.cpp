/*
 * Tests the step of the patient import that copies one patient's record folders and their clinical
 * rows into the target tables Cartelle and Clinica. Each test writes a SourceArchive into an
 * ImportFixture, calls StartPatient for one code, and then runs ImportFolders, or
 * ImportRecordFolder row by row. It then reads the target back and checks the fixture's observer
 * and counts. The tests cover copied columns and fixed values, folder totals recomputed from the
 * clinical rows, pricing with percent and amount discounts, and how refused folders, rows and
 * columns are reported.
 */
#include "import/walk/RecordFolderImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/import/ImportFixture.h"
#include "access/paradox/FieldDef.h"
#include "platform/LocalTime.h"

namespace molvera {
namespace {

using paradox::FieldType;
using testkit::At;
using testkit::C;
using testkit::Folder;
using testkit::Money;
using testkit::Text;
using testkit::ImportFixture;
using Row = testkit::NamedRow;
using testkit::SourceArchive;
using testkit::TargetRow;


// The caller's fields are appended after the base fields. When a name repeats, as Dente does in
// RowRules, the results expected there show that the later value is the one written.
Row Treatment(int patient, int folder, int sequence, Row more) {
  Row row = {{"Codice Cliente", patient}, {"Numero Cartella", folder}, {"Progressivo", sequence},
             {"Dente", "11"}, {"Terapia", "T" + std::to_string(sequence)}};
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// Folders 1 to 4: the copied columns and the fixed values; none has rows, so every total is 0.
TEST(RecordFolderImportTest, FolderColumnsAndFixedValues) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 7}, {"Cognome", "Rossi"}}};
  // Folder 1 has source totals but no clinical rows. Every total below is 0, so the totals are
  // computed from rows, not copied.
  a.folders = {
      Folder(7, 1, {{"Data apertura", Variant()}, {"Disattiva", "1"}, {"CASSA BANCA", "5"}, {"CONTO", "12"},
                    {"DOTTORE", "123"}, {"Preventivo", C("500")}, {"CureFatte", C("20")},
                    {"PrevTotScont", C("450")}, {"CureMaturate", C("20")}, {"Acconti", C("30")},
                    {"Fatturato", C("40")}, {"SaldoParziale", C("70")}, {"Descrizione", "Prima visita"}}),
      Folder(7, 2, {{"Disattiva", "0"}}),
      Folder(7, 3, {}),
      Folder(7, 4, {{"Disattiva", "S"}}),
  };
  f.WriteSource(a);
  f.StartPatient(7);
  f.ImportFolders();

  const auto rows = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(rows.size(), 4u);
  // Disattiva values "1", "0", none and "S" arrive as "1", "0", "0" and "1".
  const char* disabled[] = {"1", "0", "0", "1"};
  for (int i = 0; i < 4; ++i) {
    const TargetRow& r = rows[i];
    EXPECT_EQ(At(r, "CODICE_CLIENTE").AsInteger(), f.ctx.NewPatientCode);
    EXPECT_EQ(At(r, "NUMERO_CARTELLA").AsInteger(), i + 1);
    EXPECT_EQ(At(r, "MODULO").AsInteger(), 1);
    EXPECT_EQ(Money(r, "FIDO_PAZ"), Currency());
    EXPECT_EQ(Text(r, "DISATTIVA"), disabled[i]) << i + 1;
    for (const char* total : {"PREVENTIVO", "CUREFATTE", "PREVTOTSCONT", "CUREMATURATE", "ACCONTI", "FATTURATO",
                              "SALDOPARZIALE"}) {
      EXPECT_FALSE(At(r, total).IsNull()) << total;
      EXPECT_EQ(Money(r, total), Currency()) << total << " of folder " << i + 1;
    }
  }
  const TargetRow& first = rows[0];
  std::time_t now = std::time(nullptr);
  const std::tm local = LocalTime(now);
  // A null opening date becomes today's local date. Folder 2 sets none itself, so its 2001-01-10
  // comes from the row that Folder builds.
  EXPECT_EQ(At(first, "DATA_APERTURA").AsDateTime(), EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  EXPECT_EQ(At(rows[1], "DATA_APERTURA").AsDateTime(), EncodeDate(2001, 1, 10));
  // "5" arrives padded to "05", and DOTTORE "123" arrives as "01".
  EXPECT_EQ(Text(first, "CASSA_BANCA"), "05");
  EXPECT_EQ(Text(first, "CONTO"), "12");
  EXPECT_EQ(Text(first, "DOTTORE"), "01");
  EXPECT_EQ(Text(first, "BANCA_DI_GIRO"), "0");  // null source code
  EXPECT_EQ(Text(rows[1], "CASSA_BANCA"), "0");
  EXPECT_EQ(Text(first, "DESCRIZIONE"), "Prima visita");
  EXPECT_EQ(f.ctx.counts.foldersImported, 4);
}

// A logical DISATTIVA lands as "1"; a value the target refuses is reported with its folder and
// the folder is imported without it.
TEST(RecordFolderImportTest, LogicalFlagAndRefusedColumn) {
  ImportFixture f;
  SourceArchive a;
  // Turns Disattiva into a Logical column and adds an Alpha Tipo column, whose value "xx" the
  // target refuses.
  for (auto& field : a.folderFields)
    if (field.name == "Disattiva") field = {"Disattiva", FieldType::Logical, 1};
  a.folderFields.push_back({"Tipo", FieldType::Alpha, 5});
  a.patients = {{{"Codice Cliente", 8}, {"Cognome", "Bianchi"}}};
  a.folders = {Folder(8, 3, {{"Disattiva", true}, {"Tipo", "xx"}}), Folder(8, 4, {{"Disattiva", false}})};
  f.WriteSource(a);
  f.StartPatient(8);
  f.ImportFolders();
  const auto rows = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Text(rows[0], "DISATTIVA"), "1");
  EXPECT_EQ(Text(rows[1], "DISATTIVA"), "0");
  // The refused value leaves TIPO null, but the folder itself still arrives.
  EXPECT_TRUE(At(rows[0], "TIPO").IsNull());
  ASSERT_EQ(f.observer.columns.size(), 1u);
  EXPECT_EQ(f.observer.columns[0].table, "Cartelle");
  EXPECT_EQ(f.observer.columns[0].column, "Tipo");
  // The folder is identified in the report by its number, as text.
  EXPECT_EQ(f.observer.columns[0].folder, "3");
  EXPECT_FALSE(f.observer.columns[0].reason.empty());
  EXPECT_EQ(f.ctx.counts.columnsDropped, 1);
}

// A logical column writes 1 or 0, a null one too: the logical rule comes before the copy of
// nulls.
TEST(RecordFolderImportTest, ANullLogicalValueArrivesAsZero) {
  ImportFixture f;
  SourceArchive a;
  a.folderFields.push_back({"Tipo", FieldType::Logical, 1});
  a.patients = {{{"Codice Cliente", 10}, {"Cognome", "Gialli"}}};
  // Folder 3 leaves Tipo null, yet it must still arrive as 0.
  a.folders = {Folder(10, 1, {{"Tipo", true}}), Folder(10, 2, {{"Tipo", false}}), Folder(10, 3)};
  f.WriteSource(a);
  f.StartPatient(10);
  f.ImportFolders();
  const auto rows = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(At(rows[0], "TIPO"), Variant(1));
  EXPECT_EQ(At(rows[1], "TIPO"), Variant(0));
  EXPECT_EQ(At(rows[2], "TIPO"), Variant(0));
  EXPECT_TRUE(f.observer.columns.empty());
}

// A folder the target refuses raises, and IBCart is not left holding the half-made row.
TEST(RecordFolderImportTest, RefusedFolderRaisesAndLeavesNoPendingRow) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 9}, {"Cognome", "Neri"}}};
  // The second row has only the patient code.
  a.folders = {Folder(9, 1), {{"Codice Cliente", 9}}};  // the second has no folder number
  f.WriteSource(a);
  f.StartPatient(9);
  // Walks the folders by hand: First, import, then Next and import again.
  f.source.QueryCart.First();
  ImportRecordFolder(f.ctx);
  f.source.QueryCart.Next();
  EXPECT_THROW(ImportRecordFolder(f.ctx), Error);
  // After the throw, IBCart is back in Browse with no pending insert, and only the first folder
  // reaches the target.
  EXPECT_EQ(f.IBCart.State(), ib::DataSetState::Browse);
  EXPECT_EQ(f.Rows("Cartelle").size(), 1u);
}

// The clinical rows and their pricing, with the examples of the folder totals.
TEST(ClinicalRowsTest, PricingAndFolderTotals) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 10}, {"Cognome", "Gialli"}}};
  a.folders = {
      Folder(10, 1, {{"Sconto", 10}, {"ScontoImporto", C("0")}, {"Preventivo", C("500")}}),
      Folder(10, 2, {{"Sconto", 0}, {"ScontoImporto", C("10")}}),
      Folder(10, 3, {}),
      Folder(10, 4, {{"Sconto", 50}}),
  };
  a.clinical = {
      Treatment(10, 1, 1, {{"Prezzo", C("100")}, {"PrezzoSC", C("0")}, {"Fatto", 1}}),
      Treatment(10, 1, 2, {{"Prezzo", C("50")}, {"Fatto", 0}}),
      Treatment(10, 2, 1, {{"Prezzo", C("10")}}),
      Treatment(10, 2, 2, {{"Prezzo", C("10")}}),
      Treatment(10, 2, 3, {{"Prezzo", C("10")}}),
      Treatment(10, 3, 1, {{"Prezzo", C("12.34")}, {"Fatto", 1}}),
      // Folder 4: a struck-out row, a row already priced, one to price.
      Treatment(10, 4, 1, {{"Prezzo", C("80")}, {"Stato", "1"}}),
      Treatment(10, 4, 2, {{"Prezzo", C("100")}, {"PrezzoSC", C("70")}, {"Fatto", 1}}),
      Treatment(10, 4, 3, {{"Prezzo", C("40")}}),
  };
  f.WriteSource(a);
  f.StartPatient(10);
  f.ImportFolders();

  const auto folders = f.Rows("Cartelle", "numero_cartella");
  const auto rows = f.Rows("Clinica", "numero_cartella, autoid");
  ASSERT_EQ(folders.size(), 4u);
  ASSERT_EQ(rows.size(), 9u);
  // Folder 1 has a 10% discount: the 100 row, whose PrezzoSC is 0, is priced to 90, and the 50 row
  // to 45. Folder 2 spreads a 10 discount over three rows of 10: 10 - 10/3 rounds to 6.67 each,
  // totalling 20.01. Folder 3 has no discount and keeps 12.34. Folder 4 has 50%: the struck-out
  // row gets 0, the already-priced 70 is kept, and 40 becomes 20.
  const char* discounted[] = {"90", "45", "6.67", "6.67", "6.67", "12.34", "0", "70", "20"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Money(rows[i], "PREZZOSC"), Currency::Parse(discounted[i])) << i;
  // Folder 1: the estimate is 100 + 50 = 150, discounted 135, and done is the 90 of its only done
  // row. Folder 4: the estimate of 140 leaves out the struck-out 80, discounted is 70 + 20 = 90,
  // and done is 70.
  const struct { const char *estimate, *discounted, *done, *accrued; } totals[] = {
      {"150", "135", "90", "90"}, {"30", "20.01", "0", "0"}, {"12.34", "12.34", "12.34", "12.34"},
      {"140", "90", "70", "70"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Money(folders[i], "PREVENTIVO"), Currency::Parse(totals[i].estimate)) << i + 1;
    EXPECT_EQ(Money(folders[i], "PREVTOTSCONT"), Currency::Parse(totals[i].discounted)) << i + 1;
    EXPECT_EQ(Money(folders[i], "CUREFATTE"), Currency::Parse(totals[i].done)) << i + 1;
    EXPECT_EQ(Money(folders[i], "CUREMATURATE"), Currency::Parse(totals[i].accrued)) << i + 1;
  }
  EXPECT_EQ(f.ctx.counts.clinicalRowsImported, 9);
}

// DENTE, PROGRESSIVO, FATTO, DATAFATTO and the defaults of one clinical row; amounts in lire.
TEST(ClinicalRowsTest, RowRules) {
  ImportFixture f;
  // Runs with the kPravel profile and lire conversion switched on.
  f.ctx.options.profile = kPravel;
  f.ctx.options.convertLire = true;
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 11}, {"Cognome", "Blu"}}};
  a.folders = {Folder(11, 1)};
  const TDateTime day = EncodeDate(2002, 5, 6);
  // Dente "0" becomes "GL" and letters are upper-cased. Fatto 2 arrives as 0. A done row without
  // DataFatto takes its Data. PROGRESSIVO arrives as 0 whatever the source sequence.
  a.clinical = {
      Treatment(11, 1, 7, {{"Dente", "0"}, {"Fatto", 1}, {"Data", day}, {"Prezzo", C("193627")}}),
      Treatment(11, 1, 8, {{"Dente", "ab"}, {"Fatto", 2}, {"Data", day}, {"Stato", "0"}, {"Convenzione", "1"}}),
      Treatment(11, 1, 9, {{"Dente", "18"}, {"Fatto", 1}, {"Data", day}, {"DataFatto", EncodeDate(2003, 1, 1)}}),
      Treatment(11, 1, 10, {{"Dente", "ò1"}}),
  };
  f.WriteSource(a);
  f.StartPatient(11);
  f.ImportFolders();
  auto rows = f.Rows("Clinica", "autoid");
  ASSERT_EQ(rows.size(), 4u);
  // The test does not rely on autoid order: it sorts by TERAPIA as strings, so "T10" comes before
  // "T7", "T8" and "T9".
  std::sort(rows.begin(), rows.end(), [](const TargetRow& x, const TargetRow& y) {
    return x.at("TERAPIA").AsString() < y.at("TERAPIA").AsString();
  });
  const struct { const char *tooth; int done; Variant doneDate; } cases[] = {
      {"AB", 0, Variant()}, {"Ò1", 0, Variant()}, {"GL", 1, Variant(day)}, {"18", 1, Variant(EncodeDate(2003, 1, 1))}};
  // Sorted by treatment: T10, T7, T8, T9.
  const int order[] = {2, 0, 1, 3};
  for (int i = 0; i < 4; ++i) {
    const TargetRow& r = rows[order[i]];
    EXPECT_EQ(Text(r, "DENTE"), cases[i].tooth);
    EXPECT_EQ(At(r, "FATTO").AsInteger(), cases[i].done) << cases[i].tooth;
    EXPECT_EQ(At(r, "DATAFATTO").IsNull(), cases[i].doneDate.IsNull()) << cases[i].tooth;
    if (!cases[i].doneDate.IsNull()) {
      EXPECT_EQ(At(r, "DATAFATTO").AsDateTime(), cases[i].doneDate.AsDateTime());
    }
    EXPECT_EQ(At(r, "PROGRESSIVO").AsInteger(), 0);
  }
  // 193627 lire at 1936.27 lire to the euro is exactly 100 euro.
  EXPECT_EQ(Money(rows[1], "PREZZO"), Currency::FromInteger(100));  // 193627 lire
  EXPECT_EQ(Text(rows[2], "CONVENZIONE"), "1");
  EXPECT_EQ(Text(rows[2], "STATO"), "0");
}

// A clinical row the target refuses is left out and reported; the rows around it are imported
// and priced.
TEST(ClinicalRowsTest, RefusedRowIsReportedAndTheOthersArePriced) {
  // Adds a check constraint to CLINICA so that the row described as RIFIUTATA is refused. It runs
  // before the fixture is built.
  ImportFixture::ExecuteOnArchive(
      "ALTER TABLE CLINICA ADD CONSTRAINT CHK_TEST_CLINICA CHECK (DESCRIZIONE IS NULL OR DESCRIZIONE <> 'RIFIUTATA')");
  ImportFixture f;
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 12}, {"Cognome", "Viola"}}};
  a.folders = {Folder(12, 5, {{"Sconto", 10}})};
  a.clinical = {Treatment(12, 5, 1, {{"Prezzo", C("10")}}),
                Treatment(12, 5, 2, {{"Prezzo", C("20")}, {"Descrizione", "RIFIUTATA"}}),
                Treatment(12, 5, 3, {{"Prezzo", C("30")}})};
  f.WriteSource(a);
  f.StartPatient(12);
  f.ImportFolders();
  const auto rows = f.Rows("Clinica", "autoid");
  ASSERT_EQ(rows.size(), 2u);
  // With a 10% discount, 10 becomes 9 and 30 becomes 27. The PREVENTIVO of 40 leaves out the
  // refused row's 20.
  EXPECT_EQ(Money(rows[0], "PREZZOSC"), Currency::FromInteger(9));
  EXPECT_EQ(Money(rows[1], "PREZZOSC"), Currency::FromInteger(27));
  EXPECT_EQ(Money(f.Rows("Cartelle").at(0), "PREVENTIVO"), Currency::FromInteger(40));
  ASSERT_EQ(f.observer.rows.size(), 1u);
  EXPECT_EQ(f.observer.rows[0].table, "Clinica");
  EXPECT_EQ(f.observer.rows[0].folder, "5");
  EXPECT_EQ(f.ctx.counts.rowsDropped, 1);
  EXPECT_EQ(f.ctx.counts.clinicalRowsImported, 2);
}

}  // namespace
}  // namespace molvera
