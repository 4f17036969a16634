// The local-SQL parser: the statements the source queries run, and what it rejects.

#include <gtest/gtest.h>

#include <cstdio>

#include "access/paradox/FilterExpression.h"
#include "access/paradox/LocalSql.h"
#include "access/paradox/SqlLexer.h"

namespace molvera::paradox {
namespace {

// Reals are formatted with %g, so a parsed -1.5 appears as "-1.5" in the expected shape. Every
// other kind goes through AsString. The 32-byte buffer is more than %g ever writes for a double.
std::string ConstantText(const Variant& v) {
  if (v.kind() != Variant::Kind::Real) return v.AsString();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v.AsFloat());
  return buf;
}

// A statement's shape in one line: table|alias|conditions|order.
std::string Shape(const SelectStatement& s) {
  // An empty alias leaves two bars side by side, as in "listino.db||".
  std::string text = s.tableName + "|" + s.alias + "|";
  for (const SqlCondition& c : s.where) {
    // The array is indexed by the operator's enum value, so its order has to follow the
    // enumerators'. The expected shapes using =, <>, > and >= check that mapping.
    static const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    // Each condition becomes qualifier.name, the operator, then ":" plus the parameter name or the
    // constant, ending in ";". An unqualified column has an empty qualifier and so prints as
    // ".progressivo".
    text += c.column.qualifier + "." + c.column.name + ops[static_cast<int>(c.op)] +
            (c.isParameter ? ":" + c.parameter : ConstantText(c.constant)) + ";";
  }
  text += "|";
  // Only descending items are marked, so ASC and no direction produce the same text.
  for (const SqlOrderItem& o : s.orderBy) text += o.column.qualifier + "." + o.column.name + (o.descending ? " desc" : "") + ",";
  return text;
}

TEST(LocalSqlParse, StatementsOfTheSourceQueries) {
  // Several cases check specific parser behaviour. A constant on the left, 'b' < t.b, comes back
  // as t.b>b, with the column first and the operator mirrored. File names with inner quotes, such
  // as 'it's.db', are kept whole. A qualifier x with no alias declared is kept as written. A
  // trailing semicolon after the last clause is accepted.
  struct Case {
    const char* sql;
    const char* shape;
  } cases[] = {
      {"select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\"",
       "pazienti.db|o|o.codice cliente=:codice cliente;|"},
      {"select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\" and o.\"numero cartella\" = "
       ":\"numero cartella\"\norder by o.Dente, o.Terapia, o.'Auto', o.Progressivo",
       "pazienti.db|o|o.codice cliente=:codice cliente;o.numero cartella=:numero cartella;|o.Dente,o.Terapia,o.Auto,o.Progressivo,"},
      {"select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\" and o.\"numero cartella\" = "
       ":\"numero cartella\"\norder by o.Dente, o.Terapia, o.Progressivo",
       "pazienti.db|o|o.codice cliente=:codice cliente;o.numero cartella=:numero cartella;|o.Dente,o.Terapia,o.Progressivo,"},
      {"select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\"\norder by data",
       "pazienti.db|o|o.codice cliente=:codice cliente;|.data,"},
      {"select * from 'pazienti.db' o where o.'codice cliente' = 0 and o.'numero cartella' = 0",
       "pazienti.db|o|o.codice cliente=0;o.numero cartella=0;|"},
      {"select * from 'pazienti.db' o where o.\"codice\" = :\"codice cliente\"", "pazienti.db|o|o.codice=:codice cliente;|"},
      {"Select * from 'listino.db' where progressivo = 0", "listino.db||.progressivo=0;|"},
      // A file name with a quote in it.
      {"select * from 'dell'orto.db' o where o.\"codice cliente\" = :\"codice cliente\"",
       "dell'orto.db|o|o.codice cliente=:codice cliente;|"},
      {"select * from 'dell'orto.db' o where o.'codice cliente' = 0 and o.'numero cartella' = 0",
       "dell'orto.db|o|o.codice cliente=0;o.numero cartella=0;|"},
      {"Select * from 'l'ape d'oro.db' where progressivo = 0", "l'ape d'oro.db||.progressivo=0;|"},
      {"select * from 'it's.db' as o order by data", "it's.db|o||.data,"},
      // Variations the syntax allows.
      {"SELECT * FROM \"x.db\" AS t WHERE t.a >= -1.5 AND 'b' < t.b AND t.c <> :p ORDER BY t.a DESC, b ASC;",
       "x.db|t|t.a>=-1.5;t.b>b;t.c<>:p;|t.a desc,.b,"},
      {"select * from 'x.db' where x.a = :a", "x.db||x.a=:a;|"},
  };
  for (const Case& c : cases) {
    // Catching here reports a throwing case with its message and lets the loop go on to the
    // remaining statements.
    try {
      EXPECT_EQ(Shape(ParseSelect(c.sql)), c.shape) << c.sql;
    } catch (const SqlError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(LocalSqlParse, ParametersAreListedOnceWithoutRegardToCase) {
  // The second parameter differs from the first only in case and is not listed again. The list
  // keeps the first spelling met and the order of first appearance, whatever the operator.
  const SelectStatement s = ParseSelect("select * from 'f.db' o where o.a = :\"Codice Cliente\" and o.b > :\"codice cliente\" and o.c = :n");
  EXPECT_EQ(s.parameters, (std::vector<std::string>{"Codice Cliente", "n"}));
}

TEST(LocalSqlParse, RejectsWhatIsOutsideTheSubset) {
  struct Case {
    // An empty text fails exactly like an update, on the missing select. A semicolon is refused
    // once more text follows it, and parentheses around a condition are not part of the subset.
    const char* sql;
    const char* reason;
  } cases[] = {
      {"", "atteso \"select\""},
      {"update 'f.db' set a = 1", "atteso \"select\""},
      {"select a, b from 'f.db'", "solo \"select *\""},
      {"select * 'f.db'", "atteso \"from\""},
      {"select * from f.db", "atteso il nome del file"},
      {"select * from 'f.db", "non chiuso"},
      {"select * from 'f.db' o where o.a = 1 or o.b = 2", "\"or\" non è supportato"},
      {"select * from 'f.db' o where o.a like 'x%'", "operatore di confronto"},
      {"select * from 'f.db' o where o.a is null", "operatore di confronto"},
      {"select * from 'f.db' o where o.a = o.b", "tra due campi"},
      {"select * from 'f.db' o where 1 = 1", "deve riguardare un campo"},
      {"select * from 'f.db' o where p.a = 1", "alias \"p\" sconosciuto"},
      {"select * from 'f.db' o where (o.a = 1)", "atteso un campo"},
      {"select * from 'f.db' o where o.a = :", "nome di un parametro"},
      {"select * from 'f.db' o order o.a", "atteso \"by\""},
      {"select * from 'f.db' o group by o.a", "testo inatteso"},
      {"select * from 'f.db' o join g", "testo inatteso"},
      {"select * from 'f.db' o where o.a = 'x' or o.b = 'y'", "\"or\" non è supportato"},
      {"select * from 'f.db' o where o.a = 1 order by o.a, ", "nome di un campo"},
      {"select * from \"f.db\" o where o.a = 'x", "non chiuso"},
      {"select * from 'f.db' o where o.a = 1 ; drop", "testo inatteso"},
      {"select * from 'f.db' o where o.a = 1 # x", "carattere non ammesso"},
  };
  for (const Case& c : cases) {
    try {
      ParseSelect(c.sql);
      // Reaching this line means ParseSelect returned, which for these statements is itself the
      // failure.
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const SqlError& e) {
      const std::string message = e.what();
      // rfind with start position 0 can only match at the beginning, so this is 0 exactly when the
      // message opens with the fixed prefix.
      EXPECT_EQ(message.rfind("Istruzione SQL non supportata: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      // The message must also quote the statement, as OneLine renders it, between double quotes.
      EXPECT_NE(message.find("\"" + OneLine(c.sql) + "\""), std::string::npos) << message;
    }
  }
}

// Texts nobody writes by hand, met by fuzzing: each ends in the parser's own error, never in a
// standard-library exception or an overflowing stack, and the message quotes the text cut short.
TEST(LocalSqlParse, HostileTextsEndInItsOwnError) {
  // Five thousand nines lie far beyond a double's range, so the integer and negative forms must be
  // refused. "0." followed by the same digits stays below 1 and must parse.
  const std::string digits(5000, '9');
  struct Case {
    std::string sql;
    const char* reason;
  } cases[] = {
      {"select * from 'f.db' o where o.a = " + digits, "numero troppo grande"},
      {"select * from 'f.db' o where o.a = -" + digits + ".5", "numero troppo grande"},
      {"select * from 'f.db' o where o.a = 0." + digits, ""},  // many decimals, but a number
  };
  for (const Case& c : cases) {
    try {
      const SelectStatement s = ParseSelect(c.sql);
      EXPECT_STREQ(c.reason, "") << "accepted: " << c.sql.substr(0, 60);
      EXPECT_EQ(s.where.size(), 1u);
    } catch (const SqlError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.reason), std::string::npos) << message.substr(0, 300);
      EXPECT_NE(*c.reason, '\0') << message.substr(0, 300);
      // A full quote of the statement would already run past 5000 characters, so this bound shows
      // the quote was shortened.
      EXPECT_LT(message.size(), 700u);
    }
  }
}

TEST(FilterParse, HostileFiltersEndInItsOwnError) {
  std::string chained = "[A] = 1";
  // This builds 300001 comparisons joined by "and". It must fail with the same reason as deep
  // nesting, so a long and-chain counts toward the same limit.
  for (int i = 0; i < 300000; ++i) chained += " and [A] = 1";
  struct Case {
    std::string filter;
    const char* reason;
  } cases[] = {
      {"[A] > " + std::string(5000, '7'), "numero troppo grande"},
      {"[A] > -" + std::string(5000, '7') + ".25", "numero troppo grande"},
      {std::string(200000, '(') + "[A] = 1" + std::string(200000, ')'), "troppi livelli"},
      {chained, "troppi livelli"},
  };
  for (const Case& c : cases) {
    try {
      FilterExpression::Parse(c.filter);
      ADD_FAILURE() << "accepted: " << c.filter.substr(0, 60);
    } catch (const SqlError& e) {
      const std::string message = e.what();
      // Filter errors open with their own prefix, unlike SQL statement errors, even though both
      // arrive as SqlError.
      EXPECT_EQ(message.rfind("Filtro non valido \"", 0), 0u) << message.substr(0, 300);
      EXPECT_NE(message.find(c.reason), std::string::npos) << message.substr(0, 300);
      EXPECT_LT(message.size(), 700u);
    }
  }
  // Up to the bound a deep filter still parses.
  EXPECT_NO_THROW(FilterExpression::Parse(std::string(255, '(') + "[A] = 1" + std::string(255, ')')));
}

}  // namespace
}  // namespace molvera::paradox
