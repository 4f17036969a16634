/*
 * Tests TIBPreparedStatement and a parameterised TIBCursor against real databases. Each test runs
 * once per Engine, on the embedded engine and on the loopback server. SetUp creates a dialect-3
 * database with table R, which has one column of each type, and the generator R_GEN. ReadRow reads
 * values back through a dataset in its own transaction, so the checks see only committed data. The
 * tests cover values surviving commits, DDL and reconnection, returned values and a select's first
 * row, error messages, and preparing a cursor only once.
 */
#include "access/firebird/IBPreparedStatement.h"

#include <gtest/gtest.h>

#include <optional>

#include "FirebirdFixture.h"
#include "access/firebird/IBCursor.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBTransaction.h"
#include "platform/DateTime.h"

namespace molvera::ib {
namespace {

using testkit::AddressOf;
using testkit::Engine;
using testkit::EngineName;
using testkit::kNoServer;
using testkit::ServerAddress;
using testkit::TestDatabase;

const char* const kSchema =
    "create table R (\n"
    "  COD integer not null primary key,\n"
    "  NOME varchar(10),\n"
    "  SIGLA char(4),\n"
    "  QTA smallint,\n"
    "  PREZZO numeric(9,2),\n"
    "  GRANDE bigint,\n"
    "  PESO double precision,\n"
    "  VAL float,\n"
    "  DATA date,\n"
    "  ORA time,\n"
    "  QUANDO timestamp,\n"
    "  NOTE blob sub_type 1,\n"
    "  FOTO blob sub_type 0,\n"
    "  FLAG boolean);\n"
    "create generator R_GEN;\n";

// Fourteen placeholders in R's column order, filled from FullRow in the same order.
const char* const kInsert =
    "insert into R (COD, NOME, SIGLA, QTA, PREZZO, GRANDE, PESO, VAL, DATA, ORA, QUANDO, NOTE, FOTO, FLAG)\n"
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Bytes Photo() {
  Bytes data(70000);  // more than one blob segment
  // The contents are deterministic, so a fresh Photo() can be compared with what ReadRow returns.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
  return data;
}

// The order matches kInsert. The tests read PREZZO back as 12,35.
std::vector<Variant> FullRow(int cod) {
  return {cod,
          "Niccolò €",
          "AB",
          -7,
          Currency::Parse("12,345"),  // rounded half away from zero to the column's two decimals
          std::int64_t{9000000000000},
          72.25,
          1.5,
          EncodeDate(2021, 3, 14),
          EncodeTime(13, 45, 30, 250),
          EncodeDateTime({2021, 3, 14, 15, 9, 26, 500}),
          "Anamnesi: àèìòù\nseconda riga",
          Photo(),
          true};
}

class PreparedStatementTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body. t stays empty in that case.
    if (GetParam() == Engine::Server && ServerAddress().empty()) GTEST_SKIP() << kNoServer;
    // t is an optional so that no database is created for a skipped test. The 3 is the SQL
    // dialect.
    t.emplace("ps", 3, AddressOf(GetParam()));
    t->Run(kSchema);
  }

  // The row of R with the key, read back through a dataset in a transaction of its own.
  std::vector<Variant> ReadRow(int cod) {
    // This is a separate transaction, so reading never starts or ends t->tr.
    TIBTransaction tr;
    tr.DefaultDatabase = &t->db;
    TIBDataSet ds;
    ds.Database = &t->db;
    ds.Transaction = &tr;
    ds.SelectSQL = {"select * from R where COD = " + std::to_string(cod)};
    ds.Open();
    std::vector<Variant> row;
    // A missing key gives an empty vector, which the error test relies on.
    if (!ds.Eof()) {
      for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).AsVariant());
    }
    ds.Close();
    tr.Commit();
    return row;
  }

  std::optional<TestDatabase> t;
};

TEST_P(PreparedStatementTest, WritesEveryTypeAcrossCommitsDefinitionsAndReconnections) {
  TIBPreparedStatement insert(t->db, t->tr, kInsert);
  EXPECT_EQ(insert.ParamCount(), 14u);
  // An insert without a returning clause gives an empty result.
  EXPECT_TRUE(insert.Execute(FullRow(1)).empty());
  t->tr.Commit();
  // The transaction starts again at the next run.
  insert.Execute({2, Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                  Variant(), Variant(), Variant(), Variant()});
  // Row 2 passes all NULLs, and the statement is executed again after a commit.
  t->tr.Commit();
  // The next Execute shows that the statement still works after a definition has been committed.
  t->Run("create table OTHER (A integer);");  // frees the statements no cursor uses
  insert.Execute(FullRow(3));
  t->tr.Commit();
  t->db.Close();
  // After reconnecting, the same statement object must execute on the new attachment.
  t->db.Open();
  insert.Execute(FullRow(4));
  t->tr.Commit();

  // Row 2 is checked separately because it holds NULLs.
  for (int cod : {1, 3, 4}) {
    SCOPED_TRACE(cod);
    const std::vector<Variant> row = ReadRow(cod);
    ASSERT_EQ(row.size(), 14u);
    EXPECT_EQ(row[0].AsInteger(), cod);
    EXPECT_EQ(row[1].AsString(), "Niccolò €");
    EXPECT_EQ(row[2].AsString(), "AB");
    EXPECT_EQ(row[3].AsInteger(), -7);
    // The stored value was rounded to two decimals: 12,345 becomes 12,35.
    EXPECT_EQ(row[4].AsCurrency(), Currency::Parse("12,35"));
    EXPECT_EQ(row[5].AsInteger(), 9000000000000LL);
    EXPECT_DOUBLE_EQ(row[6].AsFloat(), 72.25);
    EXPECT_DOUBLE_EQ(row[7].AsFloat(), 1.5);
    EXPECT_EQ(row[8].AsDateTime(), EncodeDate(2021, 3, 14));
    EXPECT_EQ(row[9].AsDateTime(), EncodeTime(13, 45, 30, 250));
    EXPECT_EQ(row[10].AsDateTime(), EncodeDateTime({2021, 3, 14, 15, 9, 26, 500}));
    EXPECT_EQ(row[11].AsString(), "Anamnesi: àèìòù\nseconda riga");
    EXPECT_EQ(row[12].AsBytes(), Photo());
    EXPECT_TRUE(row[13].AsBoolean());
  }
  const std::vector<Variant> nulls = ReadRow(2);
  ASSERT_EQ(nulls.size(), 14u);
  // The loop starts at 1 because COD is the primary key and cannot be NULL.
  for (std::size_t i = 1; i < nulls.size(); ++i) EXPECT_TRUE(nulls[i].IsNull()) << i;
}

TEST_P(PreparedStatementTest, GivesBackTheReturnedValuesAndASelectsFirstRow) {
  // gen_id advances R_GEN on each execution, so the returned COD is 1 and then 2.
  TIBPreparedStatement insert(t->db, t->tr, "insert into R (COD, NOME) values (gen_id(R_GEN, 1), ?) returning COD, NOME");
  EXPECT_EQ(insert.Execute({"primo"}), (std::vector<Variant>{Variant(1), Variant("primo")}));
  EXPECT_EQ(insert.Execute({"secondo"}), (std::vector<Variant>{Variant(2), Variant("secondo")}));
  TIBPreparedStatement select(t->db, t->tr, "select NOME from R where COD >= ? order by COD");
  // COD >= 1 matches both rows, but only the first row in COD order is returned.
  EXPECT_EQ(select.Execute({1}), std::vector<Variant>{Variant("primo")});
  // No row matches, so the result is empty.
  EXPECT_TRUE(select.Execute({3}).empty());
  t->tr.Commit();
}

TEST_P(PreparedStatementTest, ErrorsNameTheTableAndTheParameter) {
  TIBPreparedStatement insert(t->db, t->tr, "insert into R (COD, NOME, SIGLA, QTA) values (?, ?, ?, ?)");
  // This row already exists, so the last case below fails on the key.
  insert.Execute({1, "uno", "U", 1});
  // The table name in the prefix is taken from the statement itself.
  const std::string prefix = "Impossibile eseguire l'istruzione sulla tabella R: ";
  const struct {
    std::vector<Variant> values;
    std::string expected;  // what the message says after the prefix
  } cases[] = {
      {{2, "undici lettere", "U", 1}, "è troppo lungo per il parametro numero 2 (al massimo 10 caratteri)"},
      {{2, "due", "ABCDE", 1}, "è troppo lungo per il parametro numero 3 (al massimo 4 caratteri)"},
      {{2, "due", "U", 40000}, "non è valido per il parametro numero 4: fuori dall'intervallo di SMALLINT"},
      {{std::int64_t{3000000000}, "due", "U", 1}, "non è valido per il parametro numero 1: fuori dall'intervallo di INTEGER"},
      {{"due", "due", "U", 1}, "non è valido per il parametro numero 1: "},
      {{2, "due"}, "servono 4 valori, ne sono stati dati 2"},
      {{1, "uno", "U", 1}, "violation of PRIMARY or UNIQUE KEY"},
  };
  // Every case must throw. ADD_FAILURE records a failure without leaving the loop, so the
  // remaining cases still run.
  for (const auto& c : cases) {
    try {
      insert.Execute(c.values);
      ADD_FAILURE() << c.expected;
    } catch (const IBError& e) {
      const std::string message = e.what();
      // rfind with position 0 checks that the message starts with the prefix.
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
  // None of the failed executions left a row behind, so only row 1 is present after the commit.
  t->tr.Commit();
  EXPECT_EQ(ReadRow(1).at(1).AsString(), "uno");
  EXPECT_TRUE(ReadRow(2).empty());

  try {
    // Preparing happens in the constructor, so the error comes from there.
    TIBPreparedStatement bad(t->db, t->tr, "insert into NOWHERE (A) values (?)");
    ADD_FAILURE() << "prepared a statement on a missing table";
  } catch (const IBError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("Impossibile preparare l'istruzione \"insert into NOWHERE (A) values (?)\": ", 0), 0u) << message;
    EXPECT_NE(message.find("NOWHERE"), std::string::npos) << message;
  }
}

// A cursor with parameters reads the rows their values choose, run after run, and the
// connection prepares its select once (the server's monitoring lists one statement of it).
TEST_P(PreparedStatementTest, ACursorWithParametersIsPreparedOnce) {
  TIBPreparedStatement insert(t->db, t->tr, "insert into R (COD) values (?)");
  for (int cod = 1; cod <= 5; ++cod) insert.Execute({cod});
  t->tr.Commit();
  const std::string select = "select COD from R where COD between ? and ? order by COD";
  const auto read = [&](int from, int to) {
    // Each read builds a new cursor from the same text. The count at the end shows that the
    // connection reused one prepared statement.
    TIBCursor cursor(t->db, t->tr, select, {Variant(from), Variant(to)});
    std::vector<std::int64_t> codes;
    while (cursor.Next()) codes.push_back(cursor.Value(0).AsInteger());
    return codes;
  };
  EXPECT_EQ(read(2, 3), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(read(4, 9), (std::vector<std::int64_t>{4, 5}));
  // With the bounds reversed, between matches nothing.
  EXPECT_EQ(read(9, 4), std::vector<std::int64_t>{});
  t->tr.Commit();
  // A new transaction, so the monitoring tables reflect the state after the reads.
  TIBTransaction look;
  look.DefaultDatabase = &t->db;
  TIBCursor statements(t->db, look,
                       "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION and "
                       "MON$SQL_TEXT starting with 'select COD from R where COD between'");
  ASSERT_TRUE(statements.Next());
  // Exactly one statement with this text is listed for this attachment.
  EXPECT_EQ(statements.Value(0).AsInteger(), 1);
}

// The instances are named Embedded and Server.
INSTANTIATE_TEST_SUITE_P(Engines, PreparedStatementTest, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace molvera::ib
