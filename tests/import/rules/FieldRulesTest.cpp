/*
 * Tests the value rules the import applies while copying fields: code padding, blank-to-underscore
 * renaming, lire-to-euro rounding, and how CopyAmount decides to convert from the profile, the
 * option and a "Valuta" column. A final test covers how the patient loop copies columns. The
 * CopyAmount cases run against a real one-row Paradox table and the fixture's Contab dataset
 * inside an open transaction. The patient case reads back the target rows and the observer's
 * dropped-column records.
 */
#include "import/rules/FieldRules.h"

#include <gtest/gtest.h>

#include "tests/import/ImportFixture.h"
#include "access/paradox/Table.h"

namespace molvera {
namespace {

using testkit::ImportFixture;
using Row = testkit::NamedRow;
using testkit::At;
using testkit::SourceArchive;
using testkit::TargetRow;
using paradox::FieldDef;
using paradox::FieldType;

Currency C(const char* text) { return Currency::Parse(text); }

// Length is counted in characters, not bytes: "à" takes two bytes yet is padded like "5", and "àè"
// is kept like "12". Three characters collapse to "0" plus the first, so "123" gives "01", and an
// empty code gives "0".
TEST(PadCodeTest, TwoCharactersOrZeroAndTheFirst) {
  const struct { const char* in; const char* out; } cases[] = {
      {"5", "05"}, {"12", "12"}, {"123", "01"}, {"", "0"}, {"à", "0à"}, {"àè", "àè"}, {"RC", "RC"}};
  for (const auto& c : cases) EXPECT_EQ(PadCode(c.in), c.out) << c.in;
}

// Each blank becomes one underscore, so two blanks give two; other characters, accented ones
// included, stay as they are.
TEST(SpacesToUnderscoresTest, OnlyBlanksChange) {
  const struct { const char* in; const char* out; } cases[] = {
      {"Data apertura", "Data_apertura"}, {"CASSA BANCA", "CASSA_BANCA"}, {"Anam 1", "Anam_1"},
      {"già  due", "già__due"}, {"Nome", "Nome"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(SpacesToUnderscores(c.in), c.out) << c.in;
}

// The result is rounded to the cent. 1000 lire is about 0.5165 and gives 0.52. 1 lire is about
// 0.0005 and gives 0, and negatives mirror this. 1936270 lire comes out at exactly 1000.
TEST(LireToEuroTest, RoundsHalvesAwayFromZero) {
  const struct { long double lire; const char* euro; } cases[] = {
      {1936270, "1000"}, {1000000, "516.46"}, {1000, "0.52"}, {-1000, "-0.52"}, {1, "0"}, {-1, "0"}};
  for (const auto& c : cases) EXPECT_EQ(Currency::FromReal(LireToEuro(c.lire)), C(c.euro)) << (double)c.lire;
}

// CopyAmount into Contab's IMPORTO from a one-row table with or without "Valuta".
class CopyAmountTest : public ::testing::Test {
 protected:
  // Each call rewrites "con.db" or "senza.db" with the one amount row and opens it as a Paradox
  // table. It sets the profile and option, appends a Contab record, lets CopyAmount fill IMPORTO
  // from row 0 and reads the value back. Cancel drops the record, so calls do not pile up rows.
  Variant Copy(int profile, bool convertLire, bool withValuta, const Variant& valuta, const Variant& amount) {
    const std::string file = withValuta ? "con.db" : "senza.db";
    std::vector<FieldDef> fields = {{"Importo", FieldType::Currency, 8}};
    Row row = {{"Importo", amount}};
    if (withValuta) {
      fields.push_back({"Valuta", FieldType::Alpha, 1});
      row.push_back({"Valuta", valuta});
    }
    testkit::WriteTableByName(dir_ / file, fields, {row});
    paradox::TTable table;
    table.SetDatabaseName(dir_.path().string());
    table.SetTableName(file);
    table.Open();
    f_.ctx.options.profile = profile;
    f_.ctx.options.convertLire = convertLire;
    f_.IBCont.Append();
    CopyAmount(f_.ctx.options, f_.IBCont, table, 0, "IMPORTO");
    Variant out = f_.IBCont.FieldByName("IMPORTO").AsVariant();
    f_.IBCont.Cancel();
    return out;
  }
  // The transaction is started and both parameters are set before Open, since IBCont runs inside
  // IBTrPa. Copy cancels every append, so nothing is posted.
  void SetUp() override {
    f_.IBTrPa.StartTransaction();
    f_.IBCont.ParamByName("idcod").SetAsInteger(0);
    f_.IBCont.ParamByName("ncart").SetAsInteger(0);
    f_.IBCont.Open();
  }
  ImportFixture f_;
  testkit::TestFolder dir_;
};

// For Q-Desk, only a "Valuta" of "E" keeps the amount; any other mark, a null or a missing column
// converts it, and the option is ignored. For the Pravel profiles, the option alone decides and
// "Valuta" is ignored. Every case passes 1000000 lire, which converts to 516.46.
TEST_F(CopyAmountTest, ProfilesValutaAndTheOption) {
  const Variant lire = Variant(C("1000000"));
  const Variant euro = Variant(C("516.46"));
  const struct {
    int profile; bool convert; bool withValuta; Variant valuta; Variant expected; const char* what;
  } cases[] = {
      {kQDesk2001, false, true, Variant("E"), lire, "Q-Desk, already euro"},
      {kQDesk2001, true, true, Variant("E"), lire, "Q-Desk ignores the option"},
      {kQDesk2001, false, true, Variant("L"), euro, "Q-Desk, other mark"},
      {kQDesk2001, false, true, Variant(), euro, "Q-Desk, null mark"},
      {kQDesk2001, false, false, Variant(), euro, "Q-Desk, no Valuta column"},
      {kPravel, true, true, Variant("E"), euro, "Pravel ignores Valuta"},
      {kPravel, false, true, Variant("L"), lire, "Pravel without the option"},
      {kPravelSuite32, true, false, Variant(), euro, "Suite 32 with the option"},
      {kPravelAvanzato, false, false, Variant(), lire, "Avanzato without the option"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Copy(c.profile, c.convert, c.withValuta, c.valuta, lire).AsCurrency(), c.expected.AsCurrency())
        << c.what;
  }
}

TEST_F(CopyAmountTest, ConvertedExamplesAndNulls) {
  const struct { const char* lire; const char* euro; } cases[] = {
      {"1936270", "1000"}, {"1000000", "516.46"}, {"1000", "0.52"}, {"-1000", "-0.52"}, {"1", "0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Copy(kPravel, true, false, Variant(), Variant(C(c.lire))).AsCurrency(), C(c.euro)) << c.lire;
  }
  // A null amount stays null both where Q-Desk's mark would convert it and where the Pravel option
  // would.
  EXPECT_TRUE(Copy(kQDesk2001, false, true, Variant("L"), Variant()).IsNull());
  EXPECT_TRUE(Copy(kPravel, true, false, Variant(), Variant()).IsNull());
}

// The patient loop: the source code is not copied, a "Foto" that is no picture stays empty,
// logical values become 1 and 0 (a null flag is not set: 0), and a value the target refuses is
// reported.
TEST(CopyPatientColumnsTest, LogicalNullCodeAndRefusedColumn) {
  ImportFixture f;
  SourceArchive a;
  a.patientFields.push_back({"CLI FOR", FieldType::Logical, 1});
  a.patientFields.push_back({"OLDCOD", FieldType::Alpha, 5});
  a.patients = {
      {{"Codice Cliente", 900001}, {"Cognome", "Rossi"}, {"CLI FOR", true}, {"OLDCOD", "abc"},
       {"Foto", Bytes{1, 2, 3}}},
      {{"Codice Cliente", 900002}, {"Cognome", "Verdi"}, {"CLI FOR", false}},
      {{"Codice Cliente", 900003}, {"Cognome", "Neri"}},
  };
  f.WriteSource(a);
  // True gives 1 and false gives 0. The third patient has no "CLI FOR" value at all and still gets
  // 0.
  const struct { int code; Variant cliFor; } cases[] = {{900001, Variant(1)}, {900002, Variant(0)}, {900003, Variant(0)}};
  for (const auto& c : cases) {
    // StartPatient returns the new target code, which differs from the source one in each case;
    // the Anagrafica row read back carries it in CODICE_CLIENTE.
    const std::int32_t code = f.StartPatient(c.code);
    EXPECT_NE(code, c.code);
    const TargetRow row = f.Rows("Anagrafica").at(0);
    EXPECT_EQ(At(row, "CODICE_CLIENTE").AsInteger(), code);
    EXPECT_EQ(At(row, "CLI_FOR"), c.cliFor) << c.code;
    EXPECT_TRUE(At(row, "NOME").IsNull());
    // The "Foto" of the first patient is three bytes that are no picture, so FOTO stays null and
    // the column is reported as dropped.
    EXPECT_TRUE(At(row, "FOTO").IsNull());
  }
  // There are exactly two drops, in order: "Foto", then the "OLDCOD" value the target refuses. The
  // context's columnsDropped counter matches the observer's records.
  ASSERT_EQ(f.observer.columns.size(), 2u);
  EXPECT_EQ(f.observer.columns[0].table, "Anagrafica");
  EXPECT_EQ(f.observer.columns[0].column, "Foto");
  EXPECT_EQ(f.observer.columns[1].column, "OLDCOD");
  EXPECT_EQ(f.ctx.counts.columnsDropped, 2);
}

}  // namespace
}  // namespace molvera
