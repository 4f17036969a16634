// The services-list conversion against a real configuration database and Paradox price lists.

#include "convert/ServicesList.h"

#include "ConvertFixture.h"
#include "tests/support/DamagedTable.h"
#include "platform/Error.h"

namespace molvera {
namespace {

using paradox::FieldType;
using testkit::Kind;
using testkit::Row;
using testkit::RunScript;
using testkit::WriteTable;
using Rows = std::vector<std::vector<std::string>>;

// The columns of the practice program's lists; "Valuta" and "Tipo" only where asked.
std::vector<paradox::FieldDef> PriceFields(bool withValuta, bool withTipo) {
  std::vector<paradox::FieldDef> f = {{"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short, 2},
                                      {"Descrizione", FieldType::Alpha, 60}, {"Prezzo", FieldType::Currency, 8},
                                      {"Tempo", FieldType::Alpha, 3}};
  if (withValuta) f.push_back({"Valuta", FieldType::Alpha, 1});
  if (withTipo) f.push_back({"Tipo", FieldType::Alpha, 2});
  return f;
}

Variant Money(double value) { return Variant(Currency::FromReal(value)); }

class ServicesListTest : public testkit::ConvertTest {
 protected:
  // A list with Valuta and Tipo: terapia, progressivo, prezzo, valuta, tipo.
  std::string WriteList(const std::string& name, const std::vector<Row>& rows) {
    // Each list goes into the "codici" folder under the fixture's source folder, and the full path
    // is returned for the check-list entry.
    const auto file = Source() / "codici" / name;
    WriteTable(file, PriceFields(true, true), rows);
    return file.string();
  }
  static Row Price(const std::string& code, int sequence, double price, Variant valuta, Variant tipo) {
    // The description is built from the code, so that later checks can see it move with its row.
    // Tempo is always "30", which is why every expected row carries "30".
    return {code, sequence, "Prestazione " + code, Money(price), "30", valuta, tipo};
  }

  // TERAPIA, PROGRESSIVO, ID_COD, price in cents, TEMPO, TIPO in key order of ID_COD.
  Rows Table(const std::string& table) {
    // PREZZO times 100 cast to an integer turns prices into whole cents, so they compare as exact
    // strings; for example 75.5 becomes "7550". TERAPIA is the second sort key because adding to a
    // list can give two rows the same ID_COD.
    return Query(Config(), "select TERAPIA, PROGRESSIVO, ID_COD, cast(PREZZO * 100 as integer), TEMPO, TIPO from " +
                               table + " order by ID_COD, TERAPIA");
  }

  void Run(const std::vector<CheckListEntry>& entries, int list, int operation) {
    // The confirmation is answered yes before the call, so the conversion goes ahead instead of
    // stopping at the question.
    dialogs_.AnswerConfirm(true);
    ActionCodConvExecute(*objects_, entries, list, operation, dialogs_);
  }
  void ExpectSuccess() {
    EXPECT_EQ(dialogs_.Texts(Kind::Error), std::vector<std::string>{});
    EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata con successo"});
    // The busy indicator must be closed again once the conversion ends.
    EXPECT_FALSE(dialogs_.Busy());
  }
  // The error box was shown, containing `part`, and no success message.
  void ExpectFailure(const std::string& part) {
    const auto errors = dialogs_.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
    EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{});
    // The busy indicator is closed on the failure path as well.
    EXPECT_FALSE(dialogs_.Busy());
  }
};

TEST_F(ServicesListTest, ReplaceRecreatesTheTableAndNumbersFromOne) {
  RunScript(Config(), {"insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('VECCHIA', 0, 1, 'x');"});
  const std::string file = WriteList("listino.db", {Price("A01", 0, 50, "E", "IG"), Price("A01", 1, 40, "E", "IG"),
                                                    Price("B02", 0, 60, "E", Variant()), Price("C03", 2, 70, "E", "CO"),
                                                    Price("D04", 0, 80, "E", "")});
  // List 0 with operation 0 replaces CODICI from the single checked file.
  Run({{file, true}}, 0, 0);
  ExpectSuccess();
  EXPECT_EQ(dialogs_.Texts(Kind::Confirm),
            std::vector<std::string>{"Desideri avviare la conversione dell'elenco prestazioni"});
  // The busy dialog is called twice, first with "1" and then with "0".
  EXPECT_EQ(dialogs_.Texts(Kind::Busy), (std::vector<std::string>{"1", "0"}));
  // Variants (progressivo not 0) are left out; a null or empty Tipo becomes "CO".
  EXPECT_EQ(Table("CODICI"), (Rows{{"A01", "0", "1", "5000", "30", "IG"},
                                   {"B02", "0", "2", "6000", "30", "CO"},
                                   {"D04", "0", "3", "8000", "30", "CO"}}));
  // The description moves with its row; NOTE is never written.
  EXPECT_EQ(Query(Config(), "select DESCRIZIONE, NOTE from CODICI order by ID_COD"),
            (Rows{{"Prestazione A01", "<null>"}, {"Prestazione B02", "<null>"}, {"Prestazione D04", "<null>"}}));
}

TEST(ServicesListScriptTest, HasATabBetweenNameAndType) {
  // ServicesListCreateScript takes the table name and emits the same layout for each list, with a
  // tab between each column name and its type.
  EXPECT_EQ(ServicesListCreateScript("CODICI2"), (std::vector<std::string>{
                                                    "CREATE TABLE CODICI2",
                                                    "  (TERAPIA\tVARCHAR(8) NOT NULL,",
                                                    "  PROGRESSIVO\tSMALLINT DEFAULT 0 NOT NULL,",
                                                    "  ID_COD\tINTEGER NOT NULL,",
                                                    "  DESCRIZIONE\tVARCHAR(60),",
                                                    "  PREZZO\tVALUTA,",
                                                    "  TEMPO\tVARCHAR(3),",
                                                    "  TIPO\tTIPOSPEC,",
                                                    "  NOTE\tVARCHAR(30),",
                                                    " PRIMARY KEY (TERAPIA, PROGRESSIVO, ID_COD));",
                                                }));
  // The list index chooses the target table: 0 is CODICI, 1 is CODICI2, 2 is CODICI_ORTO.
  EXPECT_EQ(ServicesListTable(0), "CODICI");
  EXPECT_EQ(ServicesListTable(1), "CODICI2");
  EXPECT_EQ(ServicesListTable(2), "CODICI_ORTO");
}

TEST_F(ServicesListTest, AddKeepsTheTableAndNumbersFromZero) {
  const std::string first = WriteList("uno.db", {Price("A01", 0, 1, "E", "CO"), Price("B02", 0, 2, "E", "CO")});
  const std::string second = WriteList("due.db", {Price("X01", 0, 3, "E", "CO"), Price("Y02", 0, 4, "E", "CO")});
  // A replace comes first and numbers A01 as 1 and B02 as 2. The add that follows numbers X01 as 0
  // and Y02 as 1.
  Run({{first, true}}, 1, 0);
  dialogs_.Clear();
  Run({{second, true}}, 1, 1);
  ExpectSuccess();
  // Y02 and A01 can both have ID_COD 1 because the primary key also covers TERAPIA and
  // PROGRESSIVO.
  EXPECT_EQ(Table("CODICI2"), (Rows{{"X01", "0", "0", "300", "30", "CO"},
                                    {"A01", "0", "1", "100", "30", "CO"},
                                    {"Y02", "0", "1", "400", "30", "CO"},
                                    {"B02", "0", "2", "200", "30", "CO"}}));
  // Converting into list 1 leaves CODICI untouched.
  EXPECT_EQ(Table("CODICI"), Rows{});
}

TEST_F(ServicesListTest, ValutaAloneDecidesTheLireConversion) {
  // Anything but "E" is lire, empty and null included; 1936.27 lire to the euro, cents rounded
  // half away from zero.
  const std::string withValuta =
      WriteList("lire.db", {Price("L1", 0, 193627, "L", "CO"), Price("L2", 0, 1000, "", "CO"),
                            Price("L3", 0, 2500, Variant(), "CO"), Price("E1", 0, 75.5, "E", "CO")});
  Run({{withValuta, true}}, 2, 0);
  ExpectSuccess();
  // The lire rows are divided by 1936.27. L1: 193627 / 1936.27 = 100.00, giving 10000 cents. L2:
  // 1000 / 1936.27 ≈ 0.5165, giving 52 cents. L3: 2500 / 1936.27 ≈ 1.2911, giving 129 cents. E1
  // stays at 75.50.
  EXPECT_EQ(Table("CODICI_ORTO"), (Rows{{"L1", "0", "1", "10000", "30", "CO"},
                                        {"L2", "0", "2", "52", "30", "CO"},
                                        {"L3", "0", "3", "129", "30", "CO"},
                                        {"E1", "0", "4", "7550", "30", "CO"}}));

  // No "Valuta" and no "Tipo" column: prices as they are, Tipo "CO".
  const auto plain = Source() / "codici" / "ortodonzia.db";
  WriteTable(plain, PriceFields(false, false),
             {{"O1", 0, "Apparecchio", Money(1000), "60"}, {"O2", 0, "Controllo", Money(193627), "15"}});
  dialogs_.Clear();
  Run({{plain.string(), true}}, 2, 0);
  ExpectSuccess();
  // Without a Valuta column nothing is divided, so 193627 stays 193627 and becomes 19362700 cents.
  EXPECT_EQ(Table("CODICI_ORTO"),
            (Rows{{"O1", "0", "1", "100000", "60", "CO"}, {"O2", "0", "2", "19362700", "15", "CO"}}));
}

TEST_F(ServicesListTest, DuplicateKeyWhenAddingStopsWithEarlierRowsKept) {
  // The base replace numbers A01 as 1 and B02 as 2.
  Run({{WriteList("base.db", {Price("A01", 0, 1, "E", "CO"), Price("B02", 0, 2, "E", "CO")}), true}}, 0, 0);
  dialogs_.Clear();
  // Adding numbers from 0, so the second row meets ("A01", 0, 1) already there.
  Run({{WriteList("add.db", {Price("X01", 0, 3, "E", "CO"), Price("A01", 0, 4, "E", "CO"),
                             Price("Z03", 0, 5, "E", "CO")}),
        true}},
      0, 1);
  // The error message names the table being written.
  ExpectFailure("CODICI");
  // X01 was inserted before the clash and is kept. Z03 comes after the clash and is never written.
  EXPECT_EQ(Table("CODICI"), (Rows{{"X01", "0", "0", "300", "30", "CO"},
                                   {"A01", "0", "1", "100", "30", "CO"},
                                   {"B02", "0", "2", "200", "30", "CO"}}));
}

TEST_F(ServicesListTest, ReplacingTwiceInOneSessionWorks) {
  Run({{WriteList("uno.db", {Price("A01", 0, 1, "E", "CO")}), true}}, 0, 0);
  // dialogs_ is not cleared between the runs, so both success messages are counted. The second
  // replace drops A01 and numbers again from 1.
  Run({{WriteList("due.db", {Price("B02", 0, 2, "E", "CO"), Price("C03", 0, 3, "E", "CO")}), true}}, 0, 0);
  EXPECT_EQ(dialogs_.Texts(Kind::Error), std::vector<std::string>{});
  EXPECT_EQ(dialogs_.Texts(Kind::Message).size(), 2u);
  // The second replace numbers its rows from 1 again: B02 is 1 and C03 is 2.
  EXPECT_EQ(Table("CODICI"), (Rows{{"B02", "0", "1", "200", "30", "CO"}, {"C03", "0", "2", "300", "30", "CO"}}));
}

TEST_F(ServicesListTest, AllRowsVariantsLeaveANewEmptyTable) {
  RunScript(Config(), {"insert into CODICI2 (TERAPIA, PROGRESSIVO, ID_COD) values ('VECCHIA', 0, 1);"});
  // Every row has a nonzero progressivo, so all of them are skipped. The table is still recreated,
  // and the old VECCHIA row goes with the old table.
  Run({{WriteList("varianti.db", {Price("A01", 1, 1, "E", "CO"), Price("B02", 3, 2, "E", "CO")}), true}}, 1, 0);
  ExpectSuccess();
  EXPECT_EQ(Table("CODICI2"), Rows{});
}

TEST_F(ServicesListTest, SourceThatCannotBeConvertedLeavesTheOldTable) {
  RunScript(Config(), {"insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO, TIPO) "
                     "values ('VECCHIA', 0, 1, 9, '10', 'CO');"});
  const Rows old = Table("CODICI");
  ASSERT_EQ(old.size(), 1u);

  const auto noPrice = Source() / "codici" / "senzaprezzo.db";
  // This list has no Prezzo column at all.
  WriteTable(noPrice,
             {{"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short, 2},
              {"Descrizione", FieldType::Alpha, 60}, {"Tempo", FieldType::Alpha, 3}},
             {{"A01", 0, "Visita", "30"}});
  const struct {
    std::string path;
    std::string inError;
  } cases[] = {
      {noPrice.string(), "\"Prezzo\""},
      {(Source() / "codici" / "manca.db").string(), "manca.db"},
  };
  for (const auto& c : cases) {
    dialogs_.Clear();
    Run({{c.path, true}}, 0, 0);
    ExpectFailure(c.inError);
    // The old table is unchanged in both cases, so these checks run before anything is dropped.
    EXPECT_EQ(Table("CODICI"), old) << c.path;
  }
}

// A damaged price list would read short: refused before the old list is dropped.
TEST_F(ServicesListTest, ADamagedListIsRefusedAndTheOldOneKept) {
  RunScript(Config(), {"insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE) values ('VECCHIA', 0, 1, 'x');"});
  const std::string file = WriteList("rotto.db", {Price("A01", 0, 50, "E", "IG")});
  // The header now declares seven records while only one is stored, so the read comes up short.
  testkit::DeclareRecords(file, 7);
  Run({{file, true}}, 0, 0);
  ExpectFailure("danneggiata: dichiarate 7 righe, lette 1");
  // The refusal happens before the drop: only the old VECCHIA row remains.
  EXPECT_EQ(Query(Config(), "select TERAPIA from CODICI"), Rows{{"VECCHIA"}});
}

TEST_F(ServicesListTest, FailingCreateKeepsTheDroppedTable) {
  // Only CODICI uses the domain TIPOSPEC, by type alone: then the domain can go, and the create
  // script, which names it, fails after the drop. A column of its own makes the table one of
  // another layout, which is made again rather than emptied.
  RunScript(Config(), {"drop table CODICI2;", "drop table CODICI_ORTO;", "alter table CODICI alter TIPO type varchar(3);",
                     "drop domain TIPOSPEC;", "alter table CODICI add ALTRO integer;",
                     "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, TIPO) values ('VECCHIA', 0, 1, 'CO');"});
  Run({{WriteList("nuovo.db", {Price("A01", 0, 1, "E", "CO")}), true}}, 0, 0);
  // The error names the domain the create script could not find.
  ExpectFailure("TIPOSPEC");
  // After the failed create, CODICI still holds the old VECCHIA row.
  EXPECT_EQ(Table("CODICI"), (Rows{{"VECCHIA", "0", "1", "0", "<null>", "CO"}}));
}

TEST_F(ServicesListTest, OnlyTheFirstCheckedEntryIsConverted) {
  const std::string a = WriteList("a.db", {Price("A01", 0, 1, "E", "CO")});
  const std::string b = WriteList("b.db", {Price("B01", 0, 1, "E", "CO")});
  const std::string c = WriteList("c.db", {Price("C01", 0, 1, "E", "CO")});
  // a is unchecked, while b and c are checked. Only b, the first checked entry, is converted.
  Run({{a, false}, {b, true}, {c, true}}, 0, 0);
  ExpectSuccess();
  EXPECT_EQ(Table("CODICI"), (Rows{{"B01", "0", "1", "100", "30", "CO"}}));

  // The confirmation named the one converted.
  ASSERT_EQ(dialogs_.Calls().front().kind, Kind::Confirm);
  // The detail counts the checked entries (2 here) and names the path of the first one.
  EXPECT_EQ(dialogs_.Calls().front().detail, "Sono contrassegnati 2 file: si converte solo il primo, " + b +
                                                 ". Gli altri vanno convertiti uno per volta, togliendo il check a "
                                                 "quelli già convertiti.");

  // None checked: no success, no question; it says so.
  dialogs_.Clear();
  Run({{a, false}}, 0, 0);
  // With nothing checked, the only dialog call is the message; no confirmation is asked.
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Nessun file selezionato"});
  EXPECT_EQ(Table("CODICI"), (Rows{{"B01", "0", "1", "100", "30", "CO"}}));

  // Cancel: nothing at all.
  dialogs_.Clear();
  dialogs_.AnswerConfirm(false);
  // The function is called directly rather than through Run, which would answer the confirmation
  // with yes.
  ActionCodConvExecute(*objects_, {{c, true}}, 0, 0, dialogs_);
  // The refused confirmation is the only dialog call, and the table keeps B01.
  EXPECT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(Table("CODICI"), (Rows{{"B01", "0", "1", "100", "30", "CO"}}));
}

TEST_F(ServicesListTest, ConvertReturnsTableAndRows) {
  const std::string file = WriteList("r.db", {Price("A01", 0, 1, "E", "CO"), Price("B01", 0, 1, "E", "CO")});
  // A direct call that uses no dialogs: list 2 with Replace.
  const ServicesListResult r = ConvertServicesList(*objects_, file, 2, ServicesListOperation::Replace);
  EXPECT_EQ(r.table, "CODICI_ORTO");
  // rows counts the rows written: both A01 and B01 have progressivo 0.
  EXPECT_EQ(r.rows, 2);
}

}  // namespace
}  // namespace molvera
