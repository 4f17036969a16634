/*
 * Checks the pass that turns one patient's source folders and movements into target accounting
 * rows (Contab) and folder totals (Cartelle). Each test builds a SourceArchive of patients,
 * folders and movements, then calls WriteSource, StartPatient and ImportFolders in that order. It
 * then reads the target rows, sorted by the named column, along with the context's counters and
 * the observer's notices and per-row and per-column reports. Rows reads under ctx.NewPatientCode,
 * which is why the rollback test sets that code again before reading.
 */
#include "import/walk/AccountingRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/import/ImportFixture.h"
#include "import/walk/FolderBalance.h"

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


// Movement `day` of January 2001 (the query orders by date).
Row Movement(int patient, int folder, int day, int kind, Row more = {}) {
  Row row = {{"Codice Cliente", patient}, {"Numero Cartella", folder}, {"Tipo", kind},
             {"Data", EncodeDate(2001, 1, day)}};
  // Entries in `more` follow the defaults, so a second Data entry comes after the default one;
  // PaymentsInvoicesAndPaymentDate expects that later Data to be the date the import reads.
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// The patient's own data with no billing (…F) fields, so Patient() heads rows with these unless a
// test adds billing fields.
const Row kOwnPatient = {{"Cognome", "Rossi"}, {"Nome", "Mario"}, {"Indirizzo", "Via Roma 1"}, {"Citta", "Pisa"},
                         {"CAP", "56100"}, {"Provincia", "PI"}, {"CF", "RSSMRA"}};

// Code first, then the own data, then `more`; the tests that remove table fields build their
// patient rows by hand instead.
Row Patient(int code, Row more = {}) {
  Row row = {{"Codice Cliente", code}};
  row.insert(row.end(), kOwnPatient.begin(), kOwnPatient.end());
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// Kinds 0 to 10 in one folder whose DISATTIVA is "1": defaults, flags, headings, renumbering.
TEST(AccountingRowsTest, KindsAccountsFlagsAndHeadings) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {Patient(20)};
  a.folders = {Folder(20, 1, {{"Disattiva", "1"}}), Folder(20, 2, {{"Disattiva", "0"}})};
  // Days 1 to 11 fix the order the rows come back in, since Contab is read sorted by data; the
  // kind 10 movement on day 10 is not written, so 11 movements give 10 rows.
  a.movements = {
      Movement(20, 1, 1, 0, {{"Importo", C("10")}}),
      Movement(20, 1, 2, 0, {{"CONTO", "3"}}),
      Movement(20, 1, 3, 1, {{"Descrizione", "Fattura 12"}, {"CASSA BANCA", "7"}}),
      Movement(20, 1, 4, 2, {{"Descrizione", "Nota"}}),
      Movement(20, 1, 5, 3),
      Movement(20, 1, 6, 4),
      Movement(20, 1, 7, 7),
      Movement(20, 1, 8, 8),
      Movement(20, 1, 9, 9, {{"Pagato", "0"}}),
      Movement(20, 1, 10, 10),
      Movement(20, 2, 11, 1),
  };
  f.WriteSource(a);
  f.StartPatient(20);
  f.ImportFolders();
  const auto rows = f.Rows("Contab", "data");
  ASSERT_EQ(rows.size(), 10u);
  // One expectation per row in date order. Kind 9 arrives as 7 and keeps its own Pagato "0". CONTO
  // takes a default by kind: RC for kind 0 with no account, CG for 3 and 8, R1 for 4. A source
  // account "3" becomes "03". Only kinds 0, 1, 7 and 8 carry the patient heading. PAGATO is "1"
  // for kinds 1 and 7 in folder 1, whose Disattiva is "1".
  const struct {
    int tipo; const char* conto; const char* pagato; bool heading;
  } cases[] = {
      {0, "RC", "0", true}, {0, "03", "0", true}, {1, "", "1", true}, {2, "", "0", false}, {3, "CG", "0", false},
      {4, "R1", "0", false}, {7, "", "1", true}, {8, "CG", "0", true}, {7, "", "0", true}, {1, "", "0", true},
  };
  for (int i = 0; i < 10; ++i) {
    const TargetRow& r = rows[i];
    EXPECT_EQ(At(r, "TIPO").AsInteger(), cases[i].tipo) << i;
    EXPECT_EQ(Text(r, "CONTO"), cases[i].conto) << i;
    EXPECT_EQ(Text(r, "PAGATO"), cases[i].pagato) << i;
    EXPECT_EQ(Text(r, "INSCADENZA"), "0") << i;
    EXPECT_EQ(Text(r, "COGNOME"), cases[i].heading ? "Rossi" : "") << i;
    EXPECT_EQ(Text(r, "CF"), cases[i].heading ? "RSSMRA" : "") << i;
    // The code in each row is the new one StartPatient gave, not the source's 20.
    EXPECT_EQ(At(r, "CODICE_CLIENTE").AsInteger(), f.ctx.NewPatientCode);
  }
  EXPECT_EQ(Text(rows[2], "COMPFAT"), "0");
  EXPECT_EQ(Text(rows[2], "TIPOFAT"), "A");
  // An invoice's Descrizione is not carried over; it is counted in invoiceDescriptionsLeftOut
  // instead.
  EXPECT_TRUE(At(rows[2], "DESCRIZIONE").IsNull());
  // CASSA BANCA is padded to two digits, as CONTO is.
  EXPECT_EQ(Text(rows[2], "CASSA_BANCA"), "07");
  EXPECT_EQ(Text(rows[3], "DESCRIZIONE"), "Nota");
  // The last row is the folder 2 invoice; its PAGATO is "0", where the folder 1 invoice got "1".
  EXPECT_EQ(At(rows[9], "NUMERO_CARTELLA").AsInteger(), 2);
  EXPECT_EQ(f.ctx.counts.movementsImported, 10);
  // Left out on purpose, so counted rather than reported row by row: the kind 10 movement and
  // the one invoice text (the second invoice has none).
  EXPECT_EQ(f.ctx.counts.kind10MovementsLeftOut, 1);
  EXPECT_EQ(f.ctx.counts.invoiceDescriptionsLeftOut, 1);
  // Both omissions live only in the counters; the observer gets no row report and no notice.
  EXPECT_TRUE(f.observer.rows.empty());
  EXPECT_TRUE(f.observer.notices.empty());
}

// "CognomeF" set: the billing data, empty ones included; unset: the patient's own.
TEST(AccountingRowsTest, BillingHeading) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {Patient(21, {{"CognomeF", "Studio Bianchi"}, {"CittaF", "Lucca"}}), Patient(22)};
  a.folders = {Folder(21, 1), Folder(22, 1)};
  a.movements = {Movement(21, 1, 1, 1), Movement(22, 1, 1, 1)};
  f.WriteSource(a);
  f.StartPatient(21);
  f.ImportFolders();
  TargetRow r = f.Rows("Contab").at(0);
  EXPECT_EQ(Text(r, "COGNOME"), "Studio Bianchi");
  EXPECT_EQ(Text(r, "CITTA"), "Lucca");
  // The billing columns replace the own ones as a block: NomeF is absent, so NOME is an empty
  // string, neither null nor the own "Mario".
  EXPECT_EQ(Text(r, "NOME"), "");
  EXPECT_FALSE(At(r, "NOME").IsNull());
  // A second patient in the same fixture; with no CognomeF, the own data head its row.
  f.StartPatient(22);
  f.ImportFolders();
  r = f.Rows("Contab").at(0);
  EXPECT_EQ(Text(r, "COGNOME"), "Rossi");
  EXPECT_EQ(Text(r, "NOME"), "Mario");
}

// A patient table without some heading columns: the movements are imported with the heading
// columns that exist, and one notice names the missing ones.
TEST(AccountingRowsTest, MissingHeadingColumnsGiveOneNotice) {
  ImportFixture f;
  SourceArchive a;
  // Removing the definitions leaves those fields out of the written patient table.
  std::erase_if(a.patientFields, [](const paradox::FieldDef& d) { return d.name == "Provincia" || d.name == "CFF"; });
  a.patients = {{{"Codice Cliente", 23}, {"Cognome", "Rossi"}, {"Nome", "Mario"}},
                {{"Codice Cliente", 24}, {"Cognome", "Verdi"}}};
  a.folders = {Folder(23, 1), Folder(24, 1)};
  a.movements = {Movement(23, 1, 1, 1), Movement(23, 1, 2, 0), Movement(24, 1, 1, 8)};
  f.WriteSource(a);
  f.StartPatient(23);
  f.ImportFolders();
  const auto rows = f.Rows("Contab", "data");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Text(rows[0], "COGNOME"), "Rossi");
  // PROVINCIA has no source column, so it stays null while the heading columns that exist are
  // filled.
  EXPECT_TRUE(At(rows[0], "PROVINCIA").IsNull());
  f.StartPatient(24);
  f.ImportFolders();
  EXPECT_EQ(Text(f.Rows("Contab").at(0), "COGNOME"), "Verdi");
  // Two patients were imported, but the notice is given only once.
  ASSERT_EQ(f.observer.notices.size(), 1u);
  EXPECT_NE(f.observer.notices[0].find("Provincia"), std::string::npos);
  EXPECT_NE(f.observer.notices[0].find("CFF"), std::string::npos);
  // Columns that exist are not named in the notice.
  EXPECT_EQ(f.observer.notices[0].find("Cognome,"), std::string::npos);
  EXPECT_TRUE(f.observer.rows.empty());
}

// An older patient table has no billing columns at all: the patient's own data head the invoice.
TEST(AccountingRowsTest, WithoutBillingColumnsTheOwnDataHeadTheInvoice) {
  ImportFixture f;
  SourceArchive a;
  // Every billing field goes, CognomeF included, so the own data are the only heading left.
  const std::set<std::string> billing = {"CognomeF", "NomeF", "IndirizzoF", "CittaF", "CAPF", "ProvinciaF", "CFF"};
  std::erase_if(a.patientFields, [&](const paradox::FieldDef& d) { return billing.count(d.name) != 0; });
  a.patients = {{{"Codice Cliente", 26}, {"Cognome", "Bianchi"}, {"Nome", "Lia"}, {"Citta", "Pavia"}}};
  a.folders = {Folder(26, 1)};
  a.movements = {Movement(26, 1, 1, 1)};
  f.WriteSource(a);
  f.StartPatient(26);
  f.ImportFolders();
  const auto rows = f.Rows("Contab");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Text(rows[0], "COGNOME"), "Bianchi");
  EXPECT_EQ(Text(rows[0], "NOME"), "Lia");
  EXPECT_EQ(Text(rows[0], "CITTA"), "Pavia");
  // The missing billing columns still give the one notice.
  ASSERT_EQ(f.observer.notices.size(), 1u);
  EXPECT_NE(f.observer.notices[0].find("CognomeF"), std::string::npos) << f.observer.notices[0];
}

// Q-Desk keeps IMPORTORA and IMPORTOIVA of kinds 7 and 8 (9 written as 7) the other way round.
TEST(AccountingRowsTest, QDeskExchangesTheAmountsOfKinds7And8) {
  // The same source runs under both profiles; only kQDesk2001 exchanges the amounts.
  for (int profile : {kQDesk2001, kPravel}) {
    ImportFixture f;
    f.ctx.options.profile = profile;
    SourceArchive a;
    a.patients = {Patient(25)};
    a.folders = {Folder(25, 1)};
    const Row amounts = {{"ImportoRA", C("10")}, {"ImportoIVA", C("20")}, {"Valuta", "E"}};
    // By date the rows are kinds 8, 9 and 0; the kind 0 row is the control, and its amounts are
    // never exchanged.
    a.movements = {Movement(25, 1, 1, 8, amounts), Movement(25, 1, 2, 9, amounts), Movement(25, 1, 3, 0, amounts)};
    f.WriteSource(a);
    f.StartPatient(25);
    f.ImportFolders();
    const auto rows = f.Rows("Contab", "data");
    ASSERT_EQ(rows.size(), 3u);
    const bool exchanged = profile == kQDesk2001;
    for (int i = 0; i < 3; ++i) {
      // i < 2 picks the kind 8 and kind 9 rows.
      const bool swap = exchanged && i < 2;
      EXPECT_EQ(Money(rows[i], "IMPORTORA"), Currency::FromInteger(swap ? 20 : 10)) << profile << " " << i;
      EXPECT_EQ(Money(rows[i], "IMPORTOIVA"), Currency::FromInteger(swap ? 10 : 20)) << profile << " " << i;
    }
  }
}

// The exchanged amounts are read and written as money: a null on one side arrives as 0 on the
// other, and the null side receives the other's amount.
TEST(AccountingRowsTest, QDeskExchangeTurnsANullAmountIntoZero) {
  ImportFixture f;
  f.ctx.options.profile = kQDesk2001;
  SourceArchive a;
  a.patients = {Patient(26)};
  a.folders = {Folder(26, 1)};
  // Row 0 is kind 8 with ImportoRA 10 and no ImportoIVA; row 1 is kind 7 with neither. After the
  // exchange, row 0 holds RA 0 and IVA 10, and row 1 holds 0 on both sides.
  a.movements = {Movement(26, 1, 1, 8, {{"ImportoRA", C("10")}, {"Valuta", "E"}}),
                 Movement(26, 1, 2, 7, {{"Valuta", "E"}})};
  f.WriteSource(a);
  f.StartPatient(26);
  f.ImportFolders();
  const auto rows = f.Rows("Contab", "data");
  ASSERT_EQ(rows.size(), 2u);
  for (const char* column : {"IMPORTORA", "IMPORTOIVA"}) {
    for (const auto& row : rows) EXPECT_FALSE(At(row, column).IsNull()) << column;
  }
  EXPECT_EQ(Money(rows[0], "IMPORTORA"), Currency());
  EXPECT_EQ(Money(rows[0], "IMPORTOIVA"), Currency::FromInteger(10));
  EXPECT_EQ(Money(rows[1], "IMPORTORA"), Currency());
  EXPECT_EQ(Money(rows[1], "IMPORTOIVA"), Currency());
}

// A value the target refuses drops only that column; a movement the target refuses is left out;
// both are reported with table and folder.
TEST(AccountingRowsTest, RefusedValueAndRefusedMovementAreReported) {
  // The constraint refuses any movement whose NOTE is "RIFIUTATA", so the target has a refusal to
  // report.
  ImportFixture::ExecuteOnArchive(
      "ALTER TABLE CONTAB ADD CONSTRAINT CHK_TEST_CONTAB CHECK (NOTE IS NULL OR NOTE <> 'RIFIUTATA')");
  ImportFixture f;
  SourceArchive a;
  // An alphanumeric Aliquota IVA lets the source carry "abc", a value the target column refuses.
  a.movementFields.push_back({"Aliquota IVA", FieldType::Alpha, 5});
  a.patients = {Patient(26)};
  a.folders = {Folder(26, 4)};
  a.movements = {Movement(26, 4, 1, 2, {{"Aliquota IVA", "abc"}, {"Importo", C("5")}}),
                 Movement(26, 4, 2, 2, {{"Note", "RIFIUTATA"}}),
                 Movement(26, 4, 3, 2, {{"Note", "ok"}})};
  f.WriteSource(a);
  f.StartPatient(26);
  f.ImportFolders();
  const auto rows = f.Rows("Contab", "data");
  // Three movements give two rows. The first keeps its other values without ALIQUOTA_IVA; the
  // second is dropped whole.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Money(rows[0], "IMPORTO"), Currency::FromInteger(5));
  EXPECT_EQ(Text(rows[1], "NOTE"), "ok");
  ASSERT_EQ(f.observer.columns.size(), 1u);
  EXPECT_EQ(f.observer.columns[0].table, "Contab");
  EXPECT_EQ(f.observer.columns[0].column, "ALIQUOTA_IVA");
  // folder is the source folder number, 4, as text.
  EXPECT_EQ(f.observer.columns[0].folder, "4");
  ASSERT_EQ(f.observer.rows.size(), 1u);
  EXPECT_EQ(f.observer.rows[0].table, "Contab");
  EXPECT_EQ(f.observer.rows[0].folder, "4");
  // The row report's reason carries the database's message, which names the constraint.
  EXPECT_NE(f.observer.rows[0].reason.find("CHK_TEST_CONTAB"), std::string::npos) << f.observer.rows[0].reason;
  EXPECT_EQ(f.ctx.counts.rowsDropped, 1);
  EXPECT_EQ(f.ctx.counts.columnsDropped, 1);
  EXPECT_EQ(f.ctx.counts.movementsImported, 2);
}

// Payments on account and invoiced amounts, the latest payment date, and which kinds count.
TEST(FolderBalanceTest, PaymentsInvoicesAndPaymentDate) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {Patient(30)};
  a.folders = {Folder(30, 1), Folder(30, 2, {{"Data Acconto", EncodeDate(2005, 1, 1)}})};
  // Both folders get the same movements; only folder 2 has a stored Data Acconto.
  for (int folder : {1, 2}) {
    a.movements.push_back(Movement(30, folder, 1, 0, {{"Importo", C("100")}, {"Data", EncodeDate(2001, 2, 1)}}));
    a.movements.push_back(Movement(30, folder, 2, 8, {{"Importo", C("50")}, {"Data", EncodeDate(2001, 3, 1)}}));
    a.movements.push_back(Movement(30, folder, 3, 1, {{"Importo", C("300")}}));
    // Kinds 2, 3 and 4 at 1000 each add to neither total. ACCONTI is 100 from kind 0 plus 50 from
    // kind 8, which is 150; FATTURATO is the kind 1 amount of 300.
    for (int kind : {2, 3, 4}) a.movements.push_back(Movement(30, folder, 4 + kind, kind, {{"Importo", C("1000")}}));
  }
  f.WriteSource(a);
  f.StartPatient(30);
  f.ImportFolders();
  const auto folders = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(folders.size(), 2u);
  for (const TargetRow& r : folders) {
    EXPECT_EQ(Money(r, "ACCONTI"), Currency::FromInteger(150));
    EXPECT_EQ(Money(r, "FATTURATO"), Currency::FromInteger(300));
  }
  // Folder 1 takes the date of its latest payment, the kind 8 one on 1 March 2001. Folder 2 keeps
  // its stored 2005 date, which is later than that.
  EXPECT_EQ(At(folders[0], "DATA_ACCONTO").AsDateTime(), EncodeDate(2001, 3, 1));
  EXPECT_EQ(At(folders[1], "DATA_ACCONTO").AsDateTime(), EncodeDate(2005, 1, 1));
}

// SALDOPARZIALE = accrued treatments less payments; between -1 and 1 exclusive it is 0, unless
// the stored value already equals the computed one.
TEST(FolderBalanceTest, BalanceFromAccruedTreatmentsAndTheOneUnitRule) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {Patient(31)};
  // Traced: 90 - 150 = -60. 100.80 - 100 = 0.80 becomes 0. 99.50 - 100 = -0.50 becomes 0, since
  // the stored 7 differs. 101 - 100 = 1 and 99 - 100 = -1 lie on the bounds and stay. 100.50 - 100
  // = 0.50 stays, because the stored value is 0.50.
  const struct { const char *done, *paid, *stored, *expected; } cases[] = {
      {"90", "150", "0", "-60"}, {"100.80", "100", "0", "0"}, {"99.50", "100", "7", "0"},
      {"101", "100", "0", "1"},  {"99", "100", "0", "-1"},    {"100.50", "100", "0.50", "0.50"},
  };
  int folder = 0;
  for (const auto& c : cases) {
    ++folder;
    a.folders.push_back(Folder(31, folder, {{"SaldoParziale", C(c.stored)}}));
    // A clinical row with Fatto 1 is an accrued treatment whose Prezzo counts toward the balance.
    a.clinical.push_back({{"Codice Cliente", 31}, {"Numero Cartella", folder}, {"Prezzo", C(c.done)}, {"Fatto", 1}});
    a.movements.push_back(Movement(31, folder, 1, 0, {{"Importo", C(c.paid)}}));
  }
  f.WriteSource(a);
  f.StartPatient(31);
  f.ImportFolders();
  const auto folders = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(folders.size(), std::size(cases));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(Money(folders[i], "SALDOPARZIALE"), Currency::Parse(cases[i].expected)) << i + 1;
  }
}

// CLIN_SCAD "1": the balance comes from SALDO_DA_SCADENZE, which sees the patient's rows inside
// the patient's transaction; nothing is committed, so rolling the patient back leaves nothing.
TEST(FolderBalanceTest, DueDateBalanceInsideThePatientsTransaction) {
  ImportFixture f;
  SourceArchive a;
  a.patients = {Patient(32)};
  a.folders = {Folder(32, 1, {{"Clin_Scad", "1"}}), Folder(32, 2, {{"Clin_Scad", "1"}})};
  // In folder 1 only the unpaid due of 200 counts; the paid due of 50 and the kind 0 payment of
  // 500 leave the balance at 200. Folder 2's single due of 0.40 gives a balance of 0.
  a.movements = {Movement(32, 1, 1, 2, {{"InScadenza", "1"}, {"Pagato", "0"}, {"Importo", C("200")}}),
                 Movement(32, 1, 2, 2, {{"InScadenza", "1"}, {"Pagato", "1"}, {"Importo", C("50")}}),
                 Movement(32, 1, 3, 0, {{"Importo", C("500")}}),
                 Movement(32, 2, 1, 2, {{"InScadenza", "1"}, {"Importo", C("0.40")}})};
  f.WriteSource(a);
  const std::int32_t code = f.StartPatient(32);
  f.ImportFolders();
  const auto folders = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(Money(folders[0], "SALDOPARZIALE"), Currency::FromInteger(200));
  EXPECT_EQ(Money(folders[1], "SALDOPARZIALE"), Currency());
  EXPECT_TRUE(f.observer.notices.empty());
  // Rolling back and reading again under the same code shows the procedure call committed nothing.
  f.IBTrPa.Rollback();
  f.IBTrPa.StartTransaction();
  f.ctx.NewPatientCode = code;
  EXPECT_TRUE(f.Rows("Cartelle").empty());
  EXPECT_TRUE(f.Rows("Contab").empty());
  EXPECT_TRUE(f.Rows("Anagrafica").empty());
}

// A procedure that cannot run gives a balance of 0, a report line for every folder it happens
// to, and the import goes on.
TEST(FolderBalanceTest, MissingDueDateProcedureGivesZeroAndALinePerFolder) {
  ImportFixture f;
  // A procedure name that does not exist in the database, set on the context in place of the
  // due-date procedure.
  auto missing = std::make_shared<ib::TIBStoredProc>();
  missing->Database = &f.IBDbPaz;
  missing->Transaction = &f.IBTrPa;
  missing->StoredProcName = "SALDO_DA_SCADENZE_ASSENTE";
  f.ctx.IBSProcSaldoScad = missing;
  SourceArchive a;
  a.patients = {Patient(33)};
  // Folders 1 and 2 use the procedure and folder 3 does not; folder 1's stored 80 is not kept when
  // the call fails.
  a.folders = {Folder(33, 1, {{"Clin_Scad", "1"}, {"SaldoParziale", C("80")}}), Folder(33, 2, {{"Clin_Scad", "1"}}),
               Folder(33, 3)};
  a.movements = {Movement(33, 1, 1, 2, {{"InScadenza", "1"}, {"Importo", C("200")}})};
  f.WriteSource(a);
  f.StartPatient(33);
  f.ImportFolders();
  const auto folders = f.Rows("Cartelle", "numero_cartella");
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(Money(folders[0], "SALDOPARZIALE"), Currency());
  EXPECT_EQ(f.Rows("Contab").size(), 1u);
  EXPECT_TRUE(f.observer.notices.empty());
  // One column report for each folder that called the procedure, so two, in folder order; folder 3
  // gives none.
  ASSERT_EQ(f.observer.columns.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(f.observer.columns[i].table, "Cartelle");
    EXPECT_EQ(f.observer.columns[i].column, "SALDOPARZIALE");
    EXPECT_EQ(f.observer.columns[i].folder, std::to_string(i + 1));
    EXPECT_NE(f.observer.columns[i].reason.find("SALDO_DA_SCADENZE_ASSENTE"), std::string::npos)
        << f.observer.columns[i].reason;
  }
  EXPECT_EQ(f.ctx.counts.columnsDropped, 2);
}

}  // namespace
}  // namespace molvera
