/*
 * Tests, without any database, the text helpers that the Firebird access layer applies to SQL:
 * turning named parameters into positional ones, replacing one parameter, finding a statement's
 * table, splitting a script and joining lines. Most cases put look-alike text inside quotes or
 * comments to show that it is left alone.
 */
#include "access/firebird/SqlText.h"

#include <gtest/gtest.h>

namespace molvera::ib::sql {
namespace {

TEST(SqlText, NamedParametersOutsideQuotesAndComments) {
  const PositionalStatement s =
      ToPositional("select * from t /* :no */ where a = :idcod and b = ':no' -- :no\n and c = :\"Mixed\" and d = :idcod");
  EXPECT_EQ(s.text, "select * from t /* :no */ where a = ? and b = ':no' -- :no\n and c = ? and d = ?");
  EXPECT_EQ(s.params, (std::vector<std::string>{"idcod", "Mixed", "idcod"}));
}

TEST(SqlText, ReplaceParameterChangesOnlyThatName) {
  // :AUTOID matches "autoid" regardless of case, but the occurrence in the comment stays.
  EXPECT_EQ(ReplaceParameter("Insert into T\n  (AUTOID,A)\nvalues\n  (:AUTOID,:A) -- :autoid", "autoid", "gen_id(G, 1)"),
            "Insert into T\n  (AUTOID,A)\nvalues\n  (gen_id(G, 1),:A) -- :autoid");
  // :"A" matches, while ':A' inside the string and :AB, which is a different name, do not.
  EXPECT_EQ(ReplaceParameter("update T set A = :\"A\", B = ':A', C = :AB", "A", "1"), "update T set A = 1, B = ':A', C = :AB");
  EXPECT_EQ(ReplaceParameter("select * from T", "A", "1"), "select * from T");
}

TEST(SqlText, TableOfStatements) {
  EXPECT_EQ(TableOf("select * from Anagrafica\nwhere codice_cliente = :idcod"), "Anagrafica");
  EXPECT_EQ(TableOf("Insert into Cartelle\n  (A,B)\nvalues\n  (:A,:B)"), "Cartelle");
  EXPECT_EQ(TableOf("Update Clinica\nSet\n  A = :A\nwhere\n  A = :OLD_A"), "Clinica");
  EXPECT_EQ(TableOf("delete from \"Mixed Case\" where x = 1"), "Mixed Case");
  // The 'from x' literal, the column fromage and the double space all have to be skipped.
  EXPECT_EQ(TableOf("select 'from x' , fromage from  DB"), "DB");
}

TEST(SqlText, ScriptSplitsOnTerminatorWithSetTerm) {
  const std::string script =
      "create table t (a integer); -- comment; here\n"
      "insert into t values (';');\n"
      "SET TERM ^ ;\n"
      "create procedure p returns (x integer) as begin x = 1; suspend; end^\n"
      "SET TERM ; ^\n"
      "/* trailing; */ insert into t values (2);\n"
      "/* only a comment */";
  // The terminators are removed, the SET TERM lines yield no statement, and the trailing
  // comment-only text yields none either.
  const std::vector<std::string> statements = SplitScript(script, ";");
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[0], "create table t (a integer)");
  EXPECT_EQ(statements[1], "insert into t values (';')");
  EXPECT_EQ(statements[2], "create procedure p returns (x integer) as begin x = 1; suspend; end");
  EXPECT_EQ(statements[3], "insert into t values (2)");
}

TEST(SqlText, JoinPutsTheSeparatorOnlyBetweenParts) {
  const struct {
    std::vector<std::string> parts;
    const char* separator;
    const char* expected;
  } cases[] = {
      {{}, ", ", ""},
      {{"A"}, ", ", "A"},
      {{"A", "", "C"}, ", ", "A, , C"},
      {{"select *", "from t", ""}, "\n", "select *\nfrom t\n"},
  };
  // An empty last part still gets a separator before it, so the result ends with "\n".
  for (const auto& c : cases) EXPECT_EQ(Join(c.parts, c.separator), c.expected) << c.expected;
}

}  // namespace
}  // namespace molvera::ib::sql
