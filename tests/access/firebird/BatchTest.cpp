// Rows written many to a statement: the same values as row by row, in a few calls to the server,
// each row behind a savepoint of its own, a refused row named with the server's own words; and
// the count of calls that wait for the server, the same on both engines.

#include "access/firebird/IBBatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "FirebirdFixture.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBError.h"
#include "access/firebird/IBPreparedStatement.h"
#include "platform/DateTime.h"

namespace molvera::ib {
namespace {

using testkit::AddressOf;
using testkit::Engine;
using testkit::EngineName;
using testkit::kNoServer;
using testkit::ServerAddress;
using testkit::TestDatabase;

// Two tables alike: one written in blocks, one row by row, in the patient archive's dialect.
const char* const kSchema =
    "create table RIGHE (COD integer not null primary key, NOME varchar(10), PREZZO numeric(15,2),\n"
    "  QTA smallint, QUANDO timestamp, NOTE blob sub_type 1, FOTO blob sub_type 0);\n"
    "create table UNO (COD integer not null primary key, NOME varchar(10), PREZZO numeric(15,2),\n"
    "  QTA smallint, QUANDO timestamp, NOTE blob sub_type 1, FOTO blob sub_type 0);\n"
    "create generator RIGHE_GEN;\n"
    "create generator UNO_GEN;\n";

std::string Insert(const std::string& table) {
  return "insert into " + table + " (COD, NOME, PREZZO, QTA, QUANDO, NOTE, FOTO)\n"
         "values (gen_id(" + table + "_GEN, 1), :NOME, :PREZZO, :QTA, :QUANDO, :NOTE, :FOTO)";
}

Bytes Pattern(std::size_t size, int seed) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
  return data;
}

// Row i: short and long blobs (past what travels inside a block), nulls, text beyond WIN1252's
// reach of one byte per character, amounts to round.
std::vector<Variant> Row(int i) {
  const bool longBlobs = i % 50 == 7;
  return {i % 9 == 0 ? Variant() : Variant("Nicolò " + std::to_string(i)),
          Variant(Currency::Parse(std::to_string(i) + ",125")),
          i % 4 == 0 ? Variant() : Variant(std::int64_t{i % 300}),
          Variant(EncodeDateTime({2020, 1 + i % 12, 1 + i % 28, i % 24, 30, 15, 0})),
          i % 3 == 0 ? Variant() : Variant(std::string(longBlobs ? 20000 : 40, static_cast<char>('a' + i % 26)) + " è"),
          i % 5 == 0 ? Variant() : Variant(Pattern(longBlobs ? 30000 : 100 + i, i))};
}

class BatchTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Server && ServerAddress().empty()) GTEST_SKIP() << kNoServer;
    t.emplace("batch", 1, AddressOf(GetParam()));
    t->Run(kSchema);
    t->db.BatchBlocks = TIBDatabase::Blocks::Always;  // the blocks on both engines
  }
  std::optional<TestDatabase> t;
};

std::vector<std::vector<Variant>> Read(TestDatabase& t, const std::string& table) {
  TIBDataSet ds;
  ds.Database = &t.db;
  ds.Transaction = &t.tr;
  ds.SelectSQL = {"select * from " + table + " order by COD"};
  std::vector<std::vector<Variant>> rows;
  ds.Open();
  for (; !ds.Eof(); ds.Next()) {
    auto& row = rows.emplace_back();
    for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).AsVariant());
  }
  return rows;
}

// Every value lands as a prepared insert lands it, and each key as its generator gives it, in
// a call per block (and the blob calls of the long values) instead of one per row.
TEST_P(BatchTest, RowsLandAsRowByRowInFewCalls) {
  constexpr int kRows = 300;
  TIBBatch batch(t->db, t->tr, Insert("RIGHE"), "COD");
  EXPECT_EQ(batch.ParamNames(), (std::vector<std::string>{"NOME", "PREZZO", "QTA", "QUANDO", "NOTE", "FOTO"}));
  const std::size_t perBlock = batch.RowsPerBlock();
  ASSERT_GE(perBlock, 10u);
  std::vector<std::vector<Variant>> rows;
  int longBlobs = 0;
  for (int i = 1; i <= kRows; ++i) {
    rows.push_back(Row(i));
    longBlobs += (rows.back()[4].IsNull() ? 0 : rows.back()[4].str().size() > TIBBatch::kInlineBlobBytes) +
                 (rows.back()[5].IsNull() ? 0 : rows.back()[5].bytes().size() > TIBBatch::kInlineBlobBytes);
  }
  ASSERT_GT(longBlobs, 0);

  const std::uint64_t before = RoundTrips();
  const std::vector<TIBBatch::RowOutcome> outcomes = batch.Execute(rows);
  const std::uint64_t calls = RoundTrips() - before;
  const std::uint64_t blocks = (kRows + perBlock - 1) / perBlock;
  EXPECT_EQ(calls, blocks + 2u * longBlobs);

  TIBPreparedStatement one(t->db, t->tr,
                           "insert into UNO (COD, NOME, PREZZO, QTA, QUANDO, NOTE, FOTO) values (gen_id(UNO_GEN, 1), ?, ?, ?, ?, ?, ?)");
  for (const auto& row : rows) one.Execute(row);
  t->tr.Commit();

  ASSERT_EQ(outcomes.size(), rows.size());
  for (int i = 0; i < kRows; ++i) {
    EXPECT_FALSE(outcomes[i].refused) << i << ": " << outcomes[i].refused->what();
    EXPECT_EQ(outcomes[i].returned.AsInteger(), i + 1);
  }
  const auto inBlocks = Read(*t, "RIGHE"), rowByRow = Read(*t, "UNO");
  ASSERT_EQ(inBlocks.size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(inBlocks, rowByRow);
  EXPECT_EQ(inBlocks[6][5].AsString().size(), 20003u);  // "è" is one byte in the archive, two here
}

// A row the server refuses is undone alone, what its trigger did included; its outcome carries
// the server's words, as a prepared insert of it gives them, and the rows around it are written.
// A value the column cannot take is refused before the block travels.
TEST_P(BatchTest, ARefusedRowIsUndoneAloneAndNamedWithTheServersWords) {
  t->Run("create table LOG (COD integer);\n"
         "create exception TROPPI 'quantita oltre 99';\n"
         "set term ^ ;\n"
         "create trigger RIGHE_LOG for RIGHE after insert as begin\n"
         "  insert into LOG values (new.COD);\n"
         "  if (new.QTA >= 100) then exception TROPPI;\n"
         "end^\n"
         "set term ; ^\n");
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({Variant("r" + std::to_string(i)), Variant(1.0), Variant(std::int64_t{i}),
                                               Variant(), Variant(), Variant()});
  rows[3][0] = Variant(std::string("undici car."));  // longer than NOME
  TIBBatch batch(t->db, t->tr, Insert("RIGHE"), "COD");
  const std::vector<TIBBatch::RowOutcome> outcomes = batch.Execute(rows);

  std::string alone;
  try {
    TIBPreparedStatement(t->db, t->tr, "insert into RIGHE (COD, NOME, QTA) values (1000, 'x', 150)").Execute({});
  } catch (const IBError& e) {
    alone = e.what();
  }
  ASSERT_NE(alone.find("quantita oltre 99"), std::string::npos) << alone;
  std::vector<int> refused;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].refused) continue;
    refused.push_back(static_cast<int>(i));
    const std::string why = outcomes[i].refused->what();
    if (i == 3) {
      EXPECT_NE(why.find("troppo lungo per il parametro :NOME"), std::string::npos) << why;
    } else {
      EXPECT_EQ(alone.substr(alone.size() - why.size()), why);  // the server's words, whole
    }
  }
  EXPECT_EQ(refused, (std::vector<int>{3}));  // 40 rows: none past 99
  rows.push_back({Variant("cento"), Variant(1.0), Variant(std::int64_t{100}), Variant(), Variant(), Variant()});
  rows.push_back({Variant("dopo"), Variant(1.0), Variant(std::int64_t{5}), Variant(), Variant(), Variant()});
  const std::vector<TIBBatch::RowOutcome> again = batch.Execute(std::vector<std::vector<Variant>>(rows.end() - 3, rows.end()));
  ASSERT_EQ(again.size(), 3u);
  EXPECT_FALSE(again[0].refused);
  ASSERT_TRUE(again[1].refused);
  EXPECT_EQ(alone.substr(alone.size() - std::string(again[1].refused->what()).size()), again[1].refused->what());
  EXPECT_FALSE(again[2].refused);
  t->tr.Commit();

  const auto written = Read(*t, "RIGHE");
  const auto logged = Read(*t, "LOG");
  ASSERT_EQ(written.size(), 41u);  // 39 of the first 40, then two of three
  ASSERT_EQ(logged.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(logged[i][0], written[i][0]);
  for (const auto& row : written) EXPECT_NE(row[1].AsString(), "cento");
}

// By default the rows go in blocks through a server, where each call is a wait on the network,
// and one by one on the embedded engine, where a block's rows cost the engine more.
TEST_P(BatchTest, BlocksGoThroughAServerAndRowsOneByOneToTheEmbeddedEngine) {
  t->db.BatchBlocks = TIBDatabase::Blocks::Auto;
  std::vector<std::vector<Variant>> rows;
  for (int i = 0; i < 100; ++i) rows.push_back({Variant("r" + std::to_string(i)), Variant(), Variant(), Variant(), Variant(), Variant()});
  TIBBatch batch(t->db, t->tr, Insert("RIGHE"), "COD");
  const std::size_t perBlock = batch.RowsPerBlock();
  const std::uint64_t before = RoundTrips();
  for (const auto& outcome : batch.Execute(rows)) EXPECT_FALSE(outcome.refused);
  const std::uint64_t calls = RoundTrips() - before;
  if (GetParam() == Engine::Server) {
    EXPECT_GT(perBlock, 10u);
    EXPECT_EQ(calls, (rows.size() + perBlock - 1) / perBlock);
  } else {
    EXPECT_EQ(perBlock, 1u);
    EXPECT_EQ(calls, rows.size());
  }
  t->tr.Commit();
  EXPECT_EQ(Read(*t, "RIGHE").size(), rows.size());
}

// Each call that waits for the engine is counted once, whichever engine answers.
TEST_P(BatchTest, CallsThatWaitForTheEngineAreCounted) {
  const struct {
    const char* what;
    std::function<void()> run;
    std::uint64_t calls;
  } cases[] = {
      {"start", [&] { t->tr.StartTransaction(); }, 1},
      {"prepare and run", [&] { TIBPreparedStatement(t->db, t->tr, "update UNO set NOME = 'a'").Execute({}); }, 2},
      {"run a prepared statement again", [&] { TIBPreparedStatement(t->db, t->tr, "update UNO set NOME = 'a'").Execute({}); }, 1},
      {"a row with a blob", [&] {
         TIBPreparedStatement(t->db, t->tr, "insert into UNO (COD, FOTO) values (?, ?)").Execute({Variant(std::int64_t{2}), Variant(Bytes(10, 1))});
       }, 4},
      {"open a select with its first rows", [&] {
         TIBDataSet ds;
         ds.Database = &t->db;
         ds.Transaction = &t->tr;
         ds.SelectSQL = {"select COD from UNO"};
         ds.Open();
         ds.Next();
       }, 2},
      {"commit", [&] { t->tr.Commit(); }, 1},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = RoundTrips();
    c.run();
    EXPECT_EQ(RoundTrips() - before, c.calls) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, BatchTest, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace molvera::ib
