// TTable and the fields and cursor it shares with every source dataset, over written tables.

#include <gtest/gtest.h>

#include "DatasetFixture.h"
#include "access/paradox/SqlLexer.h"
#include "access/paradox/Table.h"
#include "platform/DateTime.h"

namespace molvera::paradox {
namespace {

using testkit::Column;
using testkit::DatasetFolder;
using testkit::WriteTable;

// Every test gets a fresh folder from DatasetFolder and its own table_, so tables written in one
// test are never seen by another.
class TableTest : public DatasetFolder {
 protected:
  // Patients: codes 3, -1, 0, 7, 12, one of them with a null code.
  void WritePatients(const std::string& fileName) {
    // Six rows in file order, which the filter and Locate cases rely on: the second and third have
    // codes -1 and 0 and the fifth a null code, so "> 0" keeps only rows 1, 4 and 6 (Rossi,
    // Bianchi, Verdi).
    WriteTable(folder_ / fileName,
               {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 30}, {"Nome", FieldType::Alpha, 20},
                {"Saldo", FieldType::Currency}, {"Attivo", FieldType::Logical}, {"Nato", FieldType::Date}},
               {{3, "Rossi", "Anna", 10.5, true, EncodeDate(1970, 5, 1)},
                {-1, "Fornitore", "Uno", Variant(), false, Variant()},
                {0, "Vuoto", "", 0.0, false, Variant()},
                {7, "Bianchi", "Luca", -2.25, true, EncodeDate(1985, 12, 31)},
                {Variant(), "Senza codice", "X", Variant(), Variant(), Variant()},
                {12, "Verdi", "Giulia", 0.0, false, EncodeDate(2001, 1, 9)}});
  }

  // Binds table_ to the test folder and opens it, so the file must already be written or Open
  // throws.
  TTable& OpenPatients(const std::string& tableName = "pazienti.db") {
    table_.SetDatabaseName(Folder());
    table_.SetTableName(tableName);
    table_.Open();
    return table_;
  }

  TTable table_;
};

// The file is written as "PAZIENTI.DB", and each spelling in the loop, including one with no
// extension, must still open all six rows.
TEST_F(TableTest, FindsTheFileWithoutRegardToCaseOrExtension) {
  WritePatients("PAZIENTI.DB");
  // The loop variable is a std::string built from each literal, so the failure message can stream
  // it.
  for (const std::string name : {"pazienti.DB", "Pazienti.db", "pazienti"}) {
    TTable t;
    t.SetDatabaseName(Folder());
    t.SetTableName(name);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 6u) << name;
  }
}

TEST_F(TableTest, MissingTableRaisesNamingIt) {
  table_.SetDatabaseName(Folder());
  table_.SetTableName("assente.db");
  // Open must throw Error with a message quoting the name as it was given; reaching FAIL means no
  // error was raised.
  try {
    table_.Open();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"assente.db\" non trovata"), std::string::npos) << e.what();
  }
  // A failed Open leaves the table inactive rather than half open.
  EXPECT_FALSE(table_.Active());
}

TEST_F(TableTest, FieldsFollowTheTableOrderAndReadValues) {
  WritePatients("pazienti.db");
  TTable& t = OpenPatients();
  // Fields(i) follows the table's column order and Index() equals that position; index 6, one past
  // the last column, throws.
  ASSERT_EQ(t.FieldCount(), 6u);
  const char* names[] = {"Codice Cliente", "Cognome", "Nome", "Saldo", "Attivo", "Nato"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.Fields(i).FieldName(), names[i]);
    EXPECT_EQ(t.Fields(i).Index(), i);
  }
  EXPECT_THROW(t.Fields(6), Error);

  t.First();
  // Column names are matched without regard to case.
  EXPECT_EQ(t.FieldByName("codice cliente").AsInteger(), 3);
  EXPECT_EQ(t.FieldByName("COGNOME").AsString(), "Rossi");
  // Currency is kept in units of one ten-thousandth: 10.5 is 105000 units, and AsFloat gives back
  // the same 10.5.
  EXPECT_EQ(t.FieldByName("Saldo").AsCurrency(), Currency::FromUnits(105000));
  EXPECT_DOUBLE_EQ(t.FieldByName("Saldo").AsFloat(), 10.5);
  EXPECT_TRUE(t.FieldByName("Attivo").AsBoolean());
  EXPECT_EQ(t.FieldByName("Nato").AsDateTime(), EncodeDate(1970, 5, 1));
  // An integer column comes back as a 64-bit Variant and as its decimal text.
  EXPECT_EQ(t.FieldByName("Codice Cliente").AsVariant(), Variant(std::int64_t{3}));
  EXPECT_EQ(t.FieldByName("Codice Cliente").AsString(), "3");

  // The second row, Fornitore, has null Saldo and Nato; a null currency reads as a default
  // Currency rather than throwing.
  t.Next();
  EXPECT_TRUE(t.FieldByName("Saldo").IsNull());
  EXPECT_TRUE(t.FieldByName("Nato").AsVariant().IsNull());
  EXPECT_EQ(t.FieldByName("Saldo").AsCurrency(), Currency());
}

TEST_F(TableTest, FieldByNameRaisesAndFindFieldGivesNullForAMissingColumn) {
  WritePatients("pazienti.db");
  TTable& t = OpenPatients();
  EXPECT_EQ(t.FindField("Indirizzo"), nullptr);
  // FindField returns the address of the very field object that Fields(2) returns, found whatever
  // the case of the name.
  EXPECT_EQ(t.FindField("NOME"), &t.Fields(2));
  try {
    t.FieldByName("Indirizzo");
    FAIL() << "no error";
  } catch (const Error& e) {
    // FieldByName throws for an unknown column, with a message naming both the column and the
    // table.
    EXPECT_STREQ(e.what(), "Campo \"Indirizzo\" non trovato nella tabella \"pazienti.db\"");
  }
}

TEST_F(TableTest, CursorWalksLikeADelphiDataset) {
  WritePatients("pazienti.db");
  TTable& t = OpenPatients();
  // Right after Open the cursor is on the first row with Bof set.
  EXPECT_TRUE(t.Bof());
  EXPECT_FALSE(t.Eof());
  // Column walks from First to Eof, so afterwards Eof is set and the cursor stays on the last row.
  EXPECT_EQ(Column(t, "Cognome"), (std::vector<std::string>{"Rossi", "Fornitore", "Vuoto", "Bianchi", "Senza codice", "Verdi"}));
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.FieldByName("Cognome").AsString(), "Verdi");  // Next past the end stays on the last row
  // Prior from the Eof state clears Eof and steps back one row, to the fifth.
  t.Prior();
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(t.FieldByName("Cognome").AsString(), "Senza codice");
  // Last also sets Eof, and First sets Bof again.
  t.Last();
  EXPECT_TRUE(t.Eof());
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.FieldByName("Cognome").AsString(), "Rossi");

  t.Close();
  EXPECT_FALSE(t.Active());
  // A closed table throws on both moves and field access; SetActive(true) reopens it on the first
  // row.
  EXPECT_THROW(t.Next(), Error);
  EXPECT_THROW(t.FieldByName("Cognome"), Error);
  t.SetActive(true);
  EXPECT_EQ(t.FieldByName("Cognome").AsString(), "Rossi");
}

TEST_F(TableTest, EmptyTableIsBofAndEofWithNullFields) {
  WriteTable(folder_ / "vuota.db", {{"Codice", FieldType::Long}, {"Testo", FieldType::Alpha, 10}}, {});
  table_.SetDatabaseName(Folder());
  table_.SetTableName("vuota.db");
  table_.Open();
  // An empty table is at Bof and Eof at once, its fields read as null or as empty text, and Next
  // stays at Eof without throwing.
  EXPECT_TRUE(table_.Eof());
  EXPECT_TRUE(table_.Bof());
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_EQ(table_.RecordCount(), 0u);
  EXPECT_TRUE(table_.FieldByName("Codice").IsNull());
  EXPECT_EQ(table_.FieldByName("Testo").AsString(), "");
  table_.Next();
  EXPECT_TRUE(table_.Eof());
}

TEST_F(TableTest, LocateComparesAsTheColumnTypeAndKeepsTheCursorWhenNotFound) {
  WritePatients("pazienti.db");
  TTable& t = OpenPatients();
  struct Case {
    const char* field;
    Variant value;
    bool found;
    const char* surname;  // where the cursor stands afterwards
  } cases[] = {
      {"codice cliente", 7, true, "Bianchi"},
      {"Codice Cliente", "12", true, "Verdi"},       // text converted to the column's number
      {"Codice Cliente", 12.0, true, "Verdi"},
      {"Codice Cliente", 99, false, "Verdi"},
      {"Cognome", "Rossi", true, "Rossi"},
      {"Cognome", "rossi", false, "Rossi"},          // texts match exactly
      {"Saldo", Currency::FromUnits(-22500), true, "Bianchi"},
      {"Nato", EncodeDate(2001, 1, 9), true, "Verdi"},
      {"Codice Cliente", Variant(), true, "Senza codice"},
      {"Codice Cliente", "abc", false, "Senza codice"},
  };
  // Cases share one cursor and run in order, so a case not found expects the row left by the case
  // before it: 99 stays on Verdi from 12.0, "rossi" stays on Rossi, and "abc" stays on the
  // null-code row that Variant() located. Currency -22500 units is -2.25, Bianchi's balance.
  for (const Case& c : cases) {
    EXPECT_EQ(t.Locate(c.field, c.value), c.found) << c.field << " " << c.value.Describe();
    EXPECT_EQ(t.FieldByName("Cognome").AsString(), c.surname) << c.field << " " << c.value.Describe();
  }
  // An unknown column throws instead of returning false.
  EXPECT_THROW(t.Locate("Indirizzo", 1), Error);
}

TEST_F(TableTest, FilterKeepsTheMatchingRowsWhileFiltered) {
  WritePatients("pazienti.db");
  // Filters compare booleans as the text 'True' and dates as 'dd/mm/yyyy'. '31/12/1980' keeps the
  // 1985 and 2001 births. The null-code row fails every comparison, even "<> 7", and "[Saldo] >=
  // 0" keeps 10.5 and 0.0 but drops -2.25 and the null.
  struct Case {
    const char* filter;
    std::vector<std::string> surnames;
  } cases[] = {
      {"[Codice Cliente] > 0", {"Rossi", "Bianchi", "Verdi"}},
      {"[codice cliente] < 0", {"Fornitore"}},
      {"[CODICE CLIENTE] = 0", {"Vuoto"}},
      {"[Codice Cliente] <> 7", {"Rossi", "Fornitore", "Vuoto", "Verdi"}},
      {"[Codice Cliente] >= 7 and [Attivo] = 'True'", {"Bianchi"}},
      {"[Codice Cliente] <= -1 or [Cognome] = 'Verdi'", {"Fornitore", "Verdi"}},
      {"([Codice Cliente] > 0 or [Codice Cliente] < 0) and [Saldo] >= 0", {"Rossi", "Verdi"}},
      {"0 < [Codice Cliente]", {"Rossi", "Bianchi", "Verdi"}},
      {"[Saldo] < -2.2", {"Bianchi"}},
      {"[Nato] > '31/12/1980'", {"Bianchi", "Verdi"}},
  };
  // Each case uses a new table with the filter set before Open, and RecordCount counts only the
  // rows that pass.
  for (const Case& c : cases) {
    TTable t;
    t.SetDatabaseName(Folder());
    t.SetTableName("pazienti.db");
    t.SetFilter(c.filter);
    t.SetFiltered(true);
    t.Open();
    EXPECT_EQ(Column(t, "Cognome"), c.surnames) << c.filter;
    EXPECT_EQ(t.RecordCount(), c.surnames.size()) << c.filter;
  }
}

TEST_F(TableTest, FilterChangesApplyToAnOpenTable) {
  WritePatients("pazienti.db");
  TTable& t = OpenPatients();
  t.SetFilter("[codice cliente] > 0");  // set with filtering off: no effect yet
  EXPECT_EQ(t.RecordCount(), 6u);
  t.Last();
  // Turning filtering on while on the last row moves the cursor back to the first matching row,
  // and RecordCount drops from 6 to 3.
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 3u);
  EXPECT_EQ(t.FieldByName("Cognome").AsString(), "Rossi");  // back on the first row
  // Changing the filter while filtering is on takes effect at once.
  t.SetFilter("[Codice Cliente] < 0");
  EXPECT_EQ(Column(t, "Cognome"), (std::vector<std::string>{"Fornitore"}));
  t.Close();
  t.Open();  // the filter stays
  EXPECT_EQ(t.RecordCount(), 1u);
  // Turning filtering off brings all six rows back, while the filter text is kept.
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 6u);
}

TEST_F(TableTest, FiltersOutsideTheSyntaxAreRejected) {
  // Syntax is checked in SetFilter itself, even on a table with no folder or file. Each of these
  // throws SqlError quoting the whole filter.
  const char* bad[] = {
      "Codice > 0",                // column without brackets
      "[Codice Cliente] > ",       // no constant
      "[Codice Cliente] like 'A%'",
      "[Codice Cliente] > 0 and",
      "[Codice Cliente] > 0 xor [Nome] = 'a'",
      "([Codice Cliente] > 0",
      "[Codice Cliente] = [Nome]",
      "[Nome] = \"Anna\"",
      "[Nome] = 'Anna",
      "not [Attivo] = 'True'",
  };
  // One table serves every case; since each filter is rejected, Filter() keeps its empty value.
  TTable t;
  for (const char* filter : bad) {
    try {
      t.SetFilter(filter);
      ADD_FAILURE() << "accepted: " << filter;
    } catch (const SqlError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("Filtro non valido \"") + filter + "\""), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(t.Filter(), "");
}

TEST_F(TableTest, FilterOnAMissingOrIncompatibleColumnFailsAtOpen) {
  WritePatients("pazienti.db");
  // Column names and types are checked only against an open table. A missing column, or text
  // compared with a Long column, fails Open while filtering is on, unlike Locate, which just
  // returned false for "abc".
  for (const char* filter : {"[Indirizzo] > 0", "[Codice Cliente] > 'abc'"}) {
    TTable t;
    t.SetDatabaseName(Folder());
    t.SetTableName("pazienti.db");
    t.SetFilter(filter);
    t.SetFiltered(true);
    EXPECT_THROW(t.Open(), Error) << filter;
    EXPECT_FALSE(t.Active());

    t.SetFiltered(false);  // not checked while filtering is off
    t.Open();
    // Turning filtering on over an open table runs the same check; on failure Filtered stays false
    // and all six rows remain.
    EXPECT_THROW(t.SetFiltered(true), Error) << filter;
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 6u);
  }
}

TEST_F(TableTest, FieldTypesTellBooleanFloatAndCurrencyApart) {
  const Bytes picture = {'B', 'M', 0, 1, 2, 3, 0xFF};
  // A single row with one value for each of the fifteen Paradox field types. The memo text is
  // longer than its declared size of 11, and the picture contains 0 and 0xFF bytes.
  WriteTable(folder_ / "tipi.db",
             {{"Testo", FieldType::Alpha, 10}, {"Data", FieldType::Date}, {"Corto", FieldType::Short},
              {"Lungo", FieldType::Long}, {"Valuta", FieldType::Currency}, {"Numero", FieldType::Number},
              {"Logico", FieldType::Logical}, {"Memo", FieldType::Memo, 11}, {"Foto", FieldType::Graphic, 10},
              {"Binario", FieldType::Binary, 10}, {"Ora", FieldType::Time}, {"Momento", FieldType::Timestamp},
              {"Auto", FieldType::AutoInc}, {"Bcd", FieldType::BCD, 2}, {"Byte", FieldType::Bytes, 4}},
             {{"a", EncodeDate(2020, 2, 29), 5, 70000, 1.25, 2.5, true, "nota lunga oltre il campo", picture, Bytes{9, 8},
               EncodeTime(10, 30, 0), EncodeDateTime({2020, 2, 29, 10, 30, 0, 0}), 1, Currency::FromUnits(12300),
               Bytes{1, 2, 3, 4}}});
  table_.SetDatabaseName(Folder());
  table_.SetTableName("tipi.db");
  table_.Open();
  // Logical, Number and Currency map to Boolean, Float and Currency, so these three types stay
  // distinct.
  const DataType expected[] = {DataType::String, DataType::Date,    DataType::Smallint, DataType::Integer,
                               DataType::Currency, DataType::Float, DataType::Boolean,  DataType::Memo,
                               DataType::Graphic, DataType::Blob,   DataType::Time,     DataType::DateTime,
                               DataType::AutoInc, DataType::BCD,    DataType::Bytes};
  ASSERT_EQ(table_.FieldCount(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(table_.Fields(i).DataType(), expected[i]) << table_.Fields(i).FieldName();
  // The graphic bytes and the whole memo text come back unchanged.
  EXPECT_EQ(table_.FieldByName("Foto").AsBytes(), picture);
  EXPECT_EQ(table_.FieldByName("Memo").AsString(), "nota lunga oltre il campo");
  EXPECT_EQ(table_.FieldByName("Corto").AsInteger(), 5);
  EXPECT_EQ(table_.FieldByName("Ora").AsString(), "10:30:00");  // a time column shows no date
  EXPECT_EQ(table_.FieldByName("Ora").AsDateTime(), EncodeTime(10, 30, 0));
  // The 2-digit BCD value 12300 units reads as the currency 1.23.
  EXPECT_EQ(table_.FieldByName("Bcd").AsCurrency(), Currency::FromUnits(12300));
}

}  // namespace
}  // namespace molvera::paradox
