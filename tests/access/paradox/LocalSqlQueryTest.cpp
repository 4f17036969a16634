// TQuery over written tables: the statements of the source queries, orderings, parameters,
// errors, and the reuse of a table file across runs.

#include <gtest/gtest.h>

#include "DatasetArchiveFixture.h"
#include "access/paradox/SqlLexer.h"

namespace molvera::paradox {
namespace {

using testkit::ArchiveTest;
using testkit::Column;
using testkit::WriteTable;

using Strings = std::vector<std::string>;

// Run binds a statement under the given subfolder through the fixture's Bind, sets each parameter,
// and opens the query. It returns one column's values in the order the rows come.
class QueryTest : public ArchiveTest {
 protected:
  Strings Run(const std::string& sub, const std::string& first, const std::string& order = "",
              const std::vector<std::pair<std::string, Variant>>& params = {}, const std::string& column = "Descr") {
    TQuery q;
    Bind(q, sub, first, order);
    // Parameters are set before Open because the statement is run at Open with the values held
    // then. The reopen test also shows that changing a value between Close and Open changes the
    // rows.
    for (const auto& [name, value] : params) q.SetParam(name, value);
    q.Open();
    return Column(q, column);
  }
};

TEST_F(QueryTest, StatementsOfTheSourceQueriesSelectAndOrder) {
  WriteArchive("pazienti.db");
  const std::string f = "pazienti.db";
  const std::vector<std::pair<std::string, Variant>> folder11 = {{"codice cliente", 1}, {"numero cartella", 1}};
  // The two orderings differ only by o.'Auto', and only r5 moves, ahead of r2 and r6.
  EXPECT_EQ(Run("clinica", FolderSelect(f), "o.Dente, o.Terapia, o.'Auto', o.Progressivo", folder11),
            (Strings{"r4", "r5", "r2", "r6", "r1", "r0"}));
  EXPECT_EQ(Run("clinica", FolderSelect(f), "o.Dente, o.Terapia, o.Progressivo", folder11),
            (Strings{"r4", "r2", "r6", "r5", "r1", "r0"}));
  // With no ordering, rows come in table order. r3 is absent because, as the parameter test shows,
  // it belongs to codice cliente 2.
  EXPECT_EQ(Run("clinica", FolderSelect(f), "", folder11), (Strings{"r0", "r1", "r2", "r4", "r5", "r6"}));
  EXPECT_EQ(Run("contab", FolderSelect(f), "data", folder11), (Strings{"c4", "c3", "c0"}));
  // PatientSelect filters only on the patient, so c2 from another folder joins the rows
  // FolderSelect returned. The unqualified "data" still orders them.
  EXPECT_EQ(Run("contab", PatientSelect(f), "data", {{"codice cliente", 1}}), (Strings{"c4", "c3", "c2", "c0"}));
  EXPECT_EQ(Run("contab", MovementSelect(f)), (Strings{"m0", "m1"}));
  // The parameter is set as "Codice Cliente" and still binds, because parameter names are matched
  // without regard to case.
  EXPECT_EQ(Run("Immagini", ImageSelect(f), "", {{"Codice Cliente", 1}}), (Strings{"i1", "i2"}));
  EXPECT_EQ(Run("cartelle", PatientSelect(f), "", {{"codice cliente", 1}}, "Numero Cartella"), (Strings{"1", "2"}));
  EXPECT_EQ(Run("contab", PatientSelect(f), "data desc", {{"codice cliente", 1}}), (Strings{"c0", "c2", "c3", "c4"}));
}

TEST_F(QueryTest, ServicesListSelectWithoutCorrelationName) {
  // The file is named Listino.DB while the statement says 'listino.db', so the file lookup here
  // does not depend on case.
  WriteTable(folder_ / "codici" / "Listino.DB",
             {{"Terapia", FieldType::Alpha, 8}, {"Progressivo", FieldType::Short}, {"Descrizione", FieldType::Alpha, 30}},
             {{"A1", 0, "Visita"}, {"A1", 1, "Visita bis"}, {"B2", 0, "Igiene"}, {"C3", Variant(), "Senza"}});
  TQuery q;
  q.SetDatabaseName(Folder("codici"));
  q.SQL().push_back("Select * from 'listino.db' where progressivo = 0");
  q.Open();
  // The C3 row has a null Progressivo and does not satisfy = 0.
  EXPECT_EQ(Column(q, "Descrizione"), (Strings{"Visita", "Igiene"}));
  // The description is the file name as the statement writes it, not as it sits on disk.
  EXPECT_EQ(q.TableDescription(), "listino.db");
}

TEST_F(QueryTest, TableFileNameWithAQuote) {
  const std::string f = "dell'orto.db";
  WriteArchive(f);
  EXPECT_EQ(Run("contab", MovementSelect(f)), (Strings{"m0", "m1"}));
  EXPECT_EQ(Run("Immagini", ImageSelect(f), "", {{"codice cliente", 2}}), (Strings{"i0"}));
  EXPECT_EQ(Run("clinica", FolderSelect(f), "o.Dente, o.Terapia, o.Progressivo", {{"codice cliente", 1}, {"numero cartella", 2}}),
            (Strings{"r7"}));
}

TEST_F(QueryTest, ParametersCompareAsTheColumnTypeAndNullMatchesNothing) {
  WriteArchive("pazienti.db");
  const std::string f = "pazienti.db";
  struct Case {
    Variant patient;
    Variant folder;
    Strings rows;
  } cases[] = {
      {1, 2, {"r7"}},
      {"1", "2", {"r7"}},        // texts converted to the columns' numbers
      {1.0, 2.0, {"r7"}},
      {std::int64_t{2}, 1, {"r3"}},
      {1, 3, {}},
      {Variant(), 1, {}},
      {"x", 1, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run("clinica", FolderSelect(f), "", {{"codice cliente", c.patient}, {"numero cartella", c.folder}}), c.rows)
        << c.patient.Describe() << " " << c.folder.Describe();
  // A parameter nobody set is null.
  EXPECT_EQ(Run("clinica", FolderSelect(f), "", {{"codice cliente", 1}}), Strings{});
}

TEST_F(QueryTest, ConditionsWithConstantsOfEveryOperator) {
  WriteArchive("pazienti.db");
  // A text constant is compared as a date against Data. A constant on the left, as in 2 >
  // o.'Codice Cliente', works like the mirrored comparison.
  const std::string base = "select * from 'pazienti.db' o where ";
  struct Case {
    const char* where;
    Strings rows;
  } cases[] = {
      {"o.Importo > 25", {"c3", "c4", "c6"}},
      {"o.Importo >= 20 and o.Importo <= 30", {"c2", "c3"}},
      {"o.Importo <> 10 and o.\"Codice Cliente\" = 1", {"c2", "c3", "c4"}},
      {"o.Descr = 'c3'", {"c3"}},
      {"o.Descr < 'c3' and o.Descr >= 'c'", {"c0", "c2"}},
      {"o.Data < '01/01/2020'", {"m0", "c3", "m1"}},
      {"2 > o.'Codice Cliente' and o.Importo > 5", {"c0", "c2", "c3", "c4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run("contab", base + c.where), c.rows) << c.where;
}

TEST_F(QueryTest, ErrorsNameTheStatementOrTheColumn) {
  WriteArchive("pazienti.db");
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
      {"select * from 'pazienti.db' o where o.\"Indirizzo\" = 1",
       "Campo \"Indirizzo\" non trovato nella tabella \"pazienti.db\""},
      {"select * from 'pazienti.db' o order by o.Colore", "Campo \"Colore\" non trovato nella tabella \"pazienti.db\""},
      {"select * from 'pazienti.db' o where o.Descr = 1 or o.Descr = 2", "Istruzione SQL non supportata"},
      {"select * from 'assente.db' o", "Tabella \"assente.db\" non trovata"},
      {"select * from 'pazienti.db' o where o.Importo = 'molto'", "Il valore 'molto' non si può confrontare"},
  };
  for (const Case& c : cases) {
    TQuery q;
    // Bind only stores the statement. Both parse and lookup errors surface at Open, and afterwards
    // the query must not be left active.
    Bind(q, "contab", c.sql);
    try {
      q.Open();
      ADD_FAILURE() << "opened: " << c.sql;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.Active());
  }
}

TEST_F(QueryTest, KeepsItsTableAcrossReopeningsAndRereadsAChangedFile) {
  WriteArchive("pazienti.db");
  TQuery q;
  Bind(q, "contab", PatientSelect("pazienti.db"), "data");
  q.SetParam("codice cliente", 2);
  q.Open();
  // Table() identifies the table file the query read. Comparing it across openings shows whether
  // the file was read again.
  const auto first = q.Table();
  EXPECT_EQ(Column(q, "Descr"), (Strings{"c6"}));
  q.Close();
  q.SetParam("codice cliente", 1);
  q.Open();
  EXPECT_EQ(q.Table(), first);  // the same table file, not read again
  EXPECT_EQ(Column(q, "Descr"), (Strings{"c4", "c3", "c2", "c0"}));
  q.Close();

  // Rewriting the file under the open-close cycle gives new contents. At the next Open the query
  // must notice the change and read a new table.
  WriteTable(folder_ / "contab" / "pazienti.db",
             {{"Codice Cliente", FieldType::Long}, {"Numero Cartella", FieldType::Short}, {"Data", FieldType::Date},
              {"Descr", FieldType::Alpha, 4}},
             {{1, 1, EncodeDate(2022, 1, 1), "n0"}, {1, 1, EncodeDate(2021, 1, 1), "n1"}, {1, 3, EncodeDate(2023, 1, 1), "n2"}});
  q.Open();
  EXPECT_NE(q.Table(), first);
  // The rows come ordered by Data, not in the order they were written.
  EXPECT_EQ(Column(q, "Descr"), (Strings{"n1", "n0", "n2"}));

  // A new statement is read at the next Open.
  q.Close();
  // The last line of SQL() holds the ordering that Bind added, so replacing it swaps "data" for
  // o.Descr desc while the select and where lines stay.
  q.SQL().back() = "order by o.Descr desc";
  q.Open();
  EXPECT_EQ(Column(q, "Descr"), (Strings{"n2", "n1", "n0"}));
}

}  // namespace
}  // namespace molvera::paradox
