// The agenda conversion against a real agenda database (AGENDA1-3 keyed on DATA, ORA) and
// Paradox appointment books.

#include "convert/Agenda.h"

#include "ConvertFixture.h"
#include "tests/support/DamagedTable.h"
#include "platform/DateTime.h"

namespace molvera {
namespace {

using paradox::FieldType;
using testkit::Kind;
using testkit::Row;
using testkit::RunScript;
using testkit::WriteTable;
using Rows = std::vector<std::vector<std::string>>;

// A book whose first columns line up with the target's DATA, ORA, PAZIENTE, CODICE_CLIENTE.
std::vector<paradox::FieldDef> BookFields() {
  return {{"Data", FieldType::Date, 4}, {"Ora", FieldType::Time, 4}, {"Paziente", FieldType::Alpha, 40},
          {"Codice", FieldType::Alpha, 10}};
}

Row Appointment(int day, int hour, const std::string& patient, const std::string& code) {
  return {EncodeDate(2012, 1, day), EncodeTime(hour, 30, 0), patient, code};
}

class AgendaTest : public testkit::ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    // Old appointments in every agenda, which a conversion must replace.
    for (const char* table : {"AGENDA1", "AGENDA2", "AGENDA3"})
      RunScript(AgendaDb(), {std::string("insert into ") + table +
                           " (DATA, ORA, PAZIENTE) values ('2001-01-01', '09:00:00', 'Vecchio');"});
  }

  // DATA, ORA, PAZIENTE, CODICE_CLIENTE, TELEFONO, NOTE.
  Rows Agenda(const std::string& table) {
    return Query(AgendaDb(),
                 "select cast(DATA as varchar(10)), substring(cast(ORA as varchar(13)) from 1 for 8), PAZIENTE, CODICE_CLIENTE, TELEFONO, NOTE from " +
                     table + " order by DATA, ORA");
  }
  static Rows Old() { return {{"2001-01-01", "09:00:00", "Vecchio", "<null>", "<null>", "<null>"}}; }

  void Run(const std::vector<CheckListEntry>& entries, int agenda) {
    dialogs_.AnswerConfirm(true);
    ActionAgConvertExecute(*objects_, entries, agenda, Source().string(), dialogs_);
  }
  void ExpectClosing(const std::string& text, const std::string& detail) {
    EXPECT_EQ(dialogs_.Texts(Kind::Error), std::vector<std::string>{});
    ASSERT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{text});
    for (const auto& call : dialogs_.Calls()) {
      if (call.kind == Kind::Message) {
        // Then the report's path.
        EXPECT_EQ(call.detail.substr(0, call.detail.find('\n')), detail);
        EXPECT_EQ(call.detail.find("\nRapporto: "), detail.size()) << call.detail;
      }
    }
    EXPECT_FALSE(dialogs_.Busy());
  }
  void ExpectFailure(const std::string& part) {
    const auto errors = dialogs_.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
    EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{});
    EXPECT_FALSE(dialogs_.Busy());
  }
};

TEST_F(AgendaTest, BareNameIsReadFromTheAgendaFolderAndReplacesTheBook) {
  WriteTable(Source() / "agenda" / "Studio.DB", BookFields(),
             {Appointment(9, 8, "Rossi Mario", "12"), Appointment(9, 10, "Bianchi Anna", "7")});
  Run({{"studio.db", true}}, 0);
  ExpectClosing("Conversione file su Agenda 1 terminata", "Righe copiate: 2, righe scartate: 0");
  EXPECT_EQ(dialogs_.Texts(Kind::Confirm), std::vector<std::string>{"Desideri avviare la conversione delle agende"});
  EXPECT_EQ(dialogs_.Texts(Kind::Busy), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(Agenda("AGENDA1"), (Rows{{"2012-01-09", "08:30:00", "Rossi Mario", "12", "<null>", "<null>"},
                                     {"2012-01-09", "10:30:00", "Bianchi Anna", "7", "<null>", "<null>"}}));
  EXPECT_EQ(Agenda("AGENDA2"), Old());
  EXPECT_FALSE(AgendaDb().Connected());
}

TEST_F(AgendaTest, EntryWithAPathIsReadFromItsFolderIntoAgendaThree) {
  const auto file = root_ / "altrove" / "igiene.db";
  WriteTable(file, BookFields(), {Appointment(10, 9, "Verdi Luca", "3")});
  // A book of the same name in the agenda folder must not be the one read.
  WriteTable(Source() / "agenda" / "igiene.db", BookFields(), {Appointment(11, 9, "Sbagliato", "4")});
  Run({{file.string(), true}}, 2);
  ExpectClosing("Conversione file su Agenda 3 terminata", "Righe copiate: 1, righe scartate: 0");
  EXPECT_EQ(Agenda("AGENDA3"), (Rows{{"2012-01-10", "09:30:00", "Verdi Luca", "3", "<null>", "<null>"}}));
  EXPECT_EQ(Agenda("AGENDA1"), Old());
  EXPECT_EQ(AgendaSourceFolder("igiene.db", "c:\\pravel"), "c:\\pravel\\agenda");
  EXPECT_EQ(AgendaSourceFolder("d:\\agende\\igiene.db", "c:\\pravel"), "d:\\agende");
}

TEST_F(AgendaTest, ColumnsGoByPosition) {
  // More source columns than target columns (11): the extra ones are ignored. A text that is
  // not a number leaves CODICE_CLIENTE empty; a text too long for TELEFONO (25) is cut.
  std::vector<paradox::FieldDef> wide = BookFields();
  Row row = Appointment(12, 8, "Neri Ugo", "non numero");
  wide.push_back({"Telefono", FieldType::Alpha, 40});
  row.push_back("0123 456789 0123 456789 0123456789");
  for (int i = 5; i < 13; ++i) {
    wide.push_back({"Extra" + std::to_string(i), FieldType::Alpha, 10});
    row.push_back("x" + std::to_string(i));
  }
  WriteTable(Source() / "agenda" / "larga.db", wide, {row});
  Run({{"larga.db", true}}, 1);
  ExpectClosing("Conversione file su Agenda 2 terminata", "Righe copiate: 1, righe scartate: 0");
  const Rows all = Query(AgendaDb(),
                               "select cast(DATA as varchar(10)), substring(cast(ORA as varchar(13)) from 1 for 8), PAZIENTE, CODICE_CLIENTE, "
                               "TELEFONO, TERAPIA, DURATA, DOTTORE, STATO, COLORE, NOTE from AGENDA2");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (std::vector<std::string>{"2012-01-12", "08:30:00", "Neri Ugo", "<null>",
                                              "0123 456789 0123 456789 0", "x5", "<null>", "x7", "<null>", "<null>",
                                              "x10"}));

  // Fewer: the remaining target columns stay empty (STATO takes no default from a null).
  WriteTable(Source() / "agenda" / "stretta.db", {{"Data", FieldType::Date, 4}, {"Ora", FieldType::Time, 4}},
             {{EncodeDate(2012, 1, 13), EncodeTime(15, 0, 0)}});
  dialogs_.Clear();
  Run({{"stretta.db", true}}, 1);
  ExpectClosing("Conversione file su Agenda 2 terminata", "Righe copiate: 1, righe scartate: 0");
  EXPECT_EQ(Agenda("AGENDA2"), (Rows{{"2012-01-13", "15:00:00", "<null>", "<null>", "<null>", "<null>"}}));
}

TEST_F(AgendaTest, RowsTheServerRefusesAreLeftOutAndCounted) {
  WriteTable(Source() / "agenda" / "doppia.db", BookFields(),
             {Appointment(9, 8, "Primo", "1"), Appointment(9, 8, "Stessa ora", "2"), Appointment(9, 9, "Terzo", "3"),
              {Variant(), EncodeTime(10, 0, 0), "Senza data", "4"}});
  Run({{"doppia.db", true}}, 0);
  ExpectClosing("Conversione file su Agenda 1 terminata", "Righe copiate: 2, righe scartate: 2");
  EXPECT_EQ(Agenda("AGENDA1"), (Rows{{"2012-01-09", "08:30:00", "Primo", "1", "<null>", "<null>"},
                                     {"2012-01-09", "09:30:00", "Terzo", "3", "<null>", "<null>"}}));
}

TEST_F(AgendaTest, GivingUpShowsWhyAndKeepsTheOldBook) {
  WriteTable(Source() / "agenda" / "buona.db", BookFields(), {Appointment(9, 8, "Nuovo", "1")});
  RunScript(AgendaDb(), {"drop table AGENDA3;"});
  const struct {
    std::string entry;
    int agenda;
    std::string inError;
  } cases[] = {
      {"manca.db", 0, "manca.db"},
      {(root_ / "nessuna" / "cartella.db").string(), 1, "cartella.db"},
      {"buona.db", 2, "AGENDA3"},
  };
  for (const auto& c : cases) {
    dialogs_.Clear();
    Run({{c.entry, true}}, c.agenda);
    ExpectFailure(c.inError);
    // The engine's or server's words on a line of their own, then the sentence on its own line,
    // then the report.
    const std::string shown = dialogs_.Texts(Kind::Error).at(0);
    ASSERT_NE(shown.rfind("\nRapporto: "), std::string::npos) << shown;
    const std::string error = shown.substr(0, shown.rfind("\nRapporto: "));
    const std::size_t cause = error.find(":\n");
    ASSERT_NE(cause, std::string::npos) << error;
    EXPECT_EQ(error.substr(error.rfind('\n')), "\nL'agenda non è stata modificata.") << error;
    EXPECT_LT(cause + 2, error.rfind('\n')) << error;
    EXPECT_FALSE(AgendaDb().Connected()) << c.entry;
  }
  EXPECT_EQ(Agenda("AGENDA1"), Old());
  EXPECT_EQ(Agenda("AGENDA2"), Old());
}

// A file that is no agenda (a patient table, a price list): refused before anything is deleted,
// naming the column at the place of the appointments' date. The reason, the cause and the
// sentence about the agenda stand on lines of their own.
TEST_F(AgendaTest, AFileWhoseRowsAllMissTheAgendaKeepsTheOldBook) {
  const struct { const char* file; std::vector<paradox::FieldDef> fields; Row row; const char* column; } cases[] = {
      {"pazienti.db", {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}}, {Variant(5), "Rossi"},
       "Codice Cliente"},
      {"listino.db", {{"Terapia", FieldType::Alpha, 8}, {"Prezzo", FieldType::Currency, 8}},
       {"A01", Variant(Currency::FromInteger(50))}, "Terapia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteTable(Source() / "agenda" / c.file, c.fields, {c.row, c.row});
    dialogs_.Clear();
    Run({{c.file, true}}, 0);
    ExpectFailure("\"" + std::string(c.file) + "\" non è un'agenda:\nla colonna 1, al posto della data degli "
                  "appuntamenti, è \"" + c.column + "\", che non è una data\nL'agenda non è stata modificata.");
    EXPECT_EQ(Agenda("AGENDA1"), Old());
    EXPECT_FALSE(AgendaDb().Connected());
  }
  // An empty book is no wrong file: it empties the agenda, as asked.
  WriteTable(Source() / "agenda" / "vuota.db", BookFields(), {});
  dialogs_.Clear();
  Run({{"vuota.db", true}}, 1);
  ExpectClosing("Conversione file su Agenda 2 terminata", "Righe copiate: 0, righe scartate: 0");
  EXPECT_EQ(Agenda("AGENDA2"), Rows{});
}

// A damaged book would read short: refused before the agenda is emptied.
TEST_F(AgendaTest, ADamagedBookIsRefusedAndTheAgendaKept) {
  const auto file = Source() / "agenda" / "rotta.db";
  WriteTable(file, BookFields(), {Appointment(9, 8, "Nuovo", "1")});
  testkit::DeclareRecords(file, 5);
  Run({{"rotta.db", true}}, 0);
  ExpectFailure("danneggiata: dichiarate 5 righe, lette 1");
  EXPECT_NE(dialogs_.Texts(Kind::Error).at(0).find("\nL'agenda non è stata modificata."), std::string::npos);
  EXPECT_EQ(Agenda("AGENDA1"), Old());
}

TEST_F(AgendaTest, ACopyThatCannotBeCommittedRestoresTheDeletedRows) {
  // The commit is refused after the deletion and the copy ran: everything goes back.
  RunScript(AgendaDb(), {"create exception NO_COMMIT 'rifiutato';", "set term ^ ;",
                       "create trigger REFUSE_BOOM on transaction commit as begin "
                       "if (exists(select 1 from AGENDA1 where PAZIENTE = 'BOOM')) then exception NO_COMMIT; end^",
                       "set term ; ^"});
  WriteTable(Source() / "agenda" / "boom.db", BookFields(), {Appointment(9, 8, "BOOM", "1")});
  Run({{"boom.db", true}}, 0);
  ExpectFailure("rifiutato");
  EXPECT_EQ(Agenda("AGENDA1"), Old());
}

TEST_F(AgendaTest, OnlyTheFirstCheckedEntryIsConverted) {
  WriteTable(Source() / "agenda" / "a.db", BookFields(), {Appointment(9, 8, "A", "1")});
  WriteTable(Source() / "agenda" / "b.db", BookFields(), {Appointment(9, 9, "B", "2")});
  Run({{"a.db", false}, {"b.db", true}, {"a.db", true}}, 0);
  ExpectClosing("Conversione file su Agenda 1 terminata", "Righe copiate: 1, righe scartate: 0");
  EXPECT_EQ(Agenda("AGENDA1"), (Rows{{"2012-01-09", "09:30:00", "B", "2", "<null>", "<null>"}}));

  EXPECT_EQ(dialogs_.Calls().front().detail,
            "Sono contrassegnati 2 file: si converte solo il primo, b.db. Gli altri vanno convertiti uno per volta, "
            "togliendo il check a quelli già convertiti.");

  // None checked: no question, no closing message; it says so, the agenda untouched.
  dialogs_.Clear();
  Run({{"a.db", false}}, 1);
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Nessun file selezionato"});
  EXPECT_EQ(Agenda("AGENDA2"), Old());

  // Cancel: nothing at all.
  dialogs_.Clear();
  dialogs_.AnswerConfirm(false);
  ActionAgConvertExecute(*objects_, {{"a.db", true}}, 0, Source().string(), dialogs_);
  EXPECT_EQ(dialogs_.Calls().size(), 1u);
}

TEST_F(AgendaTest, PendingMessagesAreProcessedOnceBeforeTheCopy) {
  WriteTable(Source() / "agenda" / "a.db", BookFields(), {Appointment(9, 8, "A", "1")});
  int processed = 0;
  dialogs_.AnswerConfirm(true);
  ActionAgConvertExecute(*objects_, {{"a.db", true}}, 0, Source().string(), dialogs_, [&] {
    ++processed;
    EXPECT_TRUE(dialogs_.Busy());
    EXPECT_EQ(Agenda("AGENDA1"), Old());
  });
  EXPECT_EQ(processed, 1);
  const AgendaResult again = ConvertAgenda(*objects_, "a.db", 0, Source().string());
  EXPECT_EQ(again.table, "AGENDA1");
  EXPECT_EQ(again.copied, 1);
  EXPECT_EQ(again.rejected, 0);
}

}  // namespace
}  // namespace molvera
