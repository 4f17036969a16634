/*
 * Runs TIBDataSet against a real Firebird database. Each parameterised case gets a fresh database
 * with table PAZ and generator PAZ_GEN, and ds is bound to PAZ with COD as its key. The dataset is
 * driven through Open, Append, Edit, Post, Locate and Delete, and through the transaction's
 * Commit, CommitRetaining, Rollback and savepoints. Values written through ds are read back either
 * through ds after a reopen or through a second dataset on the same transaction, which sees rows
 * not yet committed. Commit, Rollback and RollbackToSavepoint leave ds closed, so the tests reopen
 * it after them. A separate suite covers the TIME and BIGINT columns that only dialect 3 has.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "FirebirdFixture.h"
#include "access/firebird/IBError.h"
#include "platform/DateTime.h"

namespace molvera::ib {
namespace {

using testkit::AddressOf;
using testkit::Engine;
using testkit::EngineName;
using testkit::kNoServer;
using testkit::ServerAddress;
using testkit::TestDatabase;

// Columns bound to ds in SetUp and walked by the null check. ORA and GRANDE are left out because
// only dialect 3 creates them, so one list serves both dialects.
const std::vector<std::string> kColumns = {"COD", "NOME", "SIGLA", "SALDO", "PREZZO", "QTA", "DATA", "NOTE", "FOTO", "PESO"};

// The whole text is run as one script by TestDatabase::Run. The dialect-3 columns are spliced in
// before the closing parenthesis, so in dialect 1 the table ends at PESO. PAZ_GEN is the generator
// the generator tests draw from.
std::string Schema(int dialect) {
  // Dialect 1 has no TIME or BIGINT; its DATE holds a time and numeric(15,2) is a double.
  return std::string(
             "create table PAZ (\n"
             "  COD integer not null primary key,\n"
             "  NOME varchar(30),\n"
             "  SIGLA char(4),\n"
             "  SALDO numeric(15,2),\n"
             "  PREZZO numeric(9,2),\n"
             "  QTA smallint,\n"
             "  DATA date,\n"
             "  NOTE blob sub_type 1,\n"
             "  FOTO blob sub_type 0,\n"
             "  PESO double precision") +
         (dialect == 3 ? ",\n  ORA time, GRANDE bigint" : "") +
         ");\n"
         "create generator PAZ_GEN;\n";
}

// Because 7 is odd, i*7 mod 256 takes every byte value once in each block of 256. Adding i/256
// shifts each block, so a blob displaced by a multiple of 256 bytes would not compare equal. For
// example, i = 300 gives 2100 + 1 = 2101, and 2101 & 0xFF = 53.
Bytes AllByteValues(std::size_t size) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
  return data;
}

// Every case runs on the embedded engine and through the loopback server, on a database of
// its own; the server runs are skipped when no server was started for the tests.
class DataSetTest : public ::testing::TestWithParam<std::tuple<Engine, int>> {
 protected:
  // The skip comes before the emplace, so a skipped server run creates no database. Bind gives ds
  // its table, its column list and {"COD"} as the key, which later edits and deletes use to find
  // their row.
  void SetUp() override {
    if (engine() == Engine::Server && ServerAddress().empty()) GTEST_SKIP() << kNoServer;
    t.emplace("ds", dialect(), AddressOf(engine()));
    t->Run(Schema(dialect()));
    t->Bind(ds, "PAZ", kColumns, {"COD"});
  }
  // The tuple order follows the Combine in INSTANTIATE_TEST_SUITE_P: the engine first, then the
  // dialect.
  Engine engine() const { return std::get<0>(GetParam()); }
  int dialect() const { return std::get<1>(GetParam()); }

  std::optional<TestDatabase> t;  // made in SetUp, after the skip
  TIBDataSet ds;                  // declared after t: closed before its database goes
};

// Writes one row with every column set and one with only COD, commits, then reads each back
// through a parameterised where clause. It checks the field types each dialect maps to, as well as
// the values.
TEST_P(DataSetTest, RowsRoundTripWithTheirColumnTypes) {
  const int dialect = this->dialect();
  const Bytes photo = AllByteValues(70000);  // more than one blob segment and 64 KiB
  // The time of day is nonzero, so the dialect-1 read can be told apart from a date-only value.
  const TDateTime when = EncodeDateTime({2021, 3, 14, 15, 9, 26, 0});
  ds.Open();
  EXPECT_TRUE(ds.Eof());
  ds.Append();
  ds.FieldByName("cod").SetAsInteger(1);
  // The euro sign and the accented vowels all exist in WIN1252, the database character set, so
  // this string round-trips unchanged.
  ds.FieldByName("NOME").SetAsString("Niccolò àèìòù €");
  ds.FieldByName("SIGLA").SetAsString("AB");
  ds.FieldByName("SALDO").SetAsCurrency(Currency::Parse("1234,56"));
  ds.FieldByName("PREZZO").SetAsString("99,999");  // text converted at once, rounded to the column
  ds.FieldByName("QTA").SetAsInteger(-7);
  ds.FieldByName("DATA").SetAsDateTime(when);
  ds.FieldByName("NOTE").SetAsString("Anamnesi: àèìòù\nseconda riga");
  ds.FieldByName("FOTO").LoadFromBytes(photo);
  ds.FieldByName("PESO").SetAsFloat(72.25);
  // Parse takes a comma as the decimal separator. 99,999 rounded to the two decimals of
  // numeric(9,2) becomes 100, and that is readable before Post.
  EXPECT_EQ(ds.FieldByName("PREZZO").AsCurrency(), Currency::Parse("100"));
  ds.Post();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(2);  // every other column stays null
  ds.Post();
  // Commit closes ds, so it has to be reopened after the where clause is added.
  t->tr.Commit();
  EXPECT_FALSE(ds.Active());

  // The line is appended to the bound select. :cod becomes a parameter that ParamByName reaches.
  ds.SelectSQL.push_back("where COD = :cod");
  ds.ParamByName("cod").SetAsInteger(1);
  ds.Open();
  ASSERT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("COD").dataType(), DataType::Integer);
  EXPECT_EQ(ds.FieldByName("NOME").dataType(), DataType::String);
  // Size is the declared length: 30 for varchar(30) and 4 for char(4). The char(4) value still
  // reads back as "AB" below.
  EXPECT_EQ(ds.FieldByName("NOME").Size(), 30);
  EXPECT_EQ(ds.FieldByName("SIGLA").Size(), 4);
  EXPECT_EQ(ds.FieldByName("PREZZO").dataType(), DataType::Currency);
  // numeric(15,2) is a double in dialect 1, hence Float. numeric(9,2) maps to Currency in both
  // dialects.
  EXPECT_EQ(ds.FieldByName("SALDO").dataType(), dialect == 3 ? DataType::Currency : DataType::Float);
  EXPECT_EQ(ds.FieldByName("DATA").dataType(), dialect == 3 ? DataType::Date : DataType::DateTime);
  EXPECT_EQ(ds.FieldByName("NOTE").dataType(), DataType::Memo);
  EXPECT_EQ(ds.FieldByName("FOTO").dataType(), DataType::Blob);
  EXPECT_EQ(ds.FieldByName("QTA").dataType(), DataType::Smallint);
  EXPECT_EQ(ds.FieldByName("PESO").dataType(), DataType::Float);
  // Required reflects the not null on COD.
  EXPECT_TRUE(ds.FieldByName("COD").Required());

  EXPECT_EQ(ds.FieldByName("NOME").AsString(), "Niccolò àèìòù €");
  EXPECT_EQ(ds.FieldByName("SIGLA").AsString(), "AB");
  EXPECT_EQ(ds.FieldByName("SALDO").AsCurrency(), Currency::Parse("1234,56"));
  EXPECT_EQ(ds.FieldByName("PREZZO").AsCurrency(), Currency::Parse("100"));
  EXPECT_EQ(ds.FieldByName("QTA").AsInteger(), -7);
  // A dialect-1 DATE keeps the time of day; a dialect-3 DATE is the day only.
  EXPECT_EQ(ds.FieldByName("DATA").AsDateTime(), dialect == 3 ? EncodeDate(2021, 3, 14) : when);
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "Anamnesi: àèìòù\nseconda riga");
  // The 70000-byte photo must come back byte for byte, across the segment and 64 KiB boundaries.
  EXPECT_EQ(ds.FieldByName("FOTO").AsBytes(), photo);
  EXPECT_DOUBLE_EQ(ds.FieldByName("PESO").AsFloat(), 72.25);
  // Only one row has COD 1, so one Next reaches the end.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  ds.Close();

  // Only the parameter changes between Close and Open, and the same select reads row 2 instead.
  ds.ParamByName("cod").SetAsInteger(2);
  ds.Open();
  // Row 2 was posted with only COD set, so every other bound column, blobs included, must read as
  // null.
  for (const std::string& name : kColumns) {
    if (name != "COD") {
      EXPECT_TRUE(ds.FieldByName(name).IsNull()) << name;
    }
  }
}

// Changes the key itself from 1 to 10. The update has to find the row by the old value 1, and the
// reread shows exactly rows 2 and 10.
TEST_P(DataSetTest, ModifyFindsTheRowByItsOldKey) {
  ds.Open();
  for (int cod : {1, 2}) {
    ds.Append();
    ds.FieldByName("COD").SetAsInteger(cod);
    ds.FieldByName("NOME").SetAsString("riga " + std::to_string(cod));
    ds.Post();
  }
  ASSERT_TRUE(ds.Locate("COD", Variant(1)));
  ds.Edit();
  EXPECT_EQ(ds.State(), DataSetState::Edit);
  ds.FieldByName("COD").SetAsInteger(10);
  // Clear makes NOME null, which the reread reports as true for row 10.
  ds.FieldByName("NOME").Clear();
  ds.Post();
  EXPECT_EQ(ds.State(), DataSetState::Browse);
  t->tr.Commit();

  ds.Open();
  std::vector<std::pair<std::int64_t, bool>> rows;  // code, name is null
  for (; !ds.Eof(); ds.Next()) rows.emplace_back(ds.FieldByName("COD").AsInteger(), ds.FieldByName("NOME").IsNull());
  // The select has no order by, so the rows are sorted before comparing.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, bool>>{{2, false}, {10, true}}));

  ASSERT_TRUE(ds.Locate("cod", Variant("2")));  // compared as the integer column does
  ds.Delete();
  // The count drops in the open dataset at once, before any commit.
  EXPECT_EQ(ds.RecordCount(), 1u);
  t->tr.Commit();
  ds.Open();
  ds.Last();
  EXPECT_EQ(ds.RecordCount(), 1u);
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 10);
}

// The field name is given in lower case and still binds to COD. With OnNewRecord the generator is
// drawn at each Append. The third value is the step, so a fresh PAZ_GEN yields 1 and then 2.
TEST_P(DataSetTest, GeneratorFillsTheKeyOnAppend) {
  ds.GeneratorField = TIBGeneratorField{"cod", "PAZ_GEN", 1, TIBGeneratorField::Event::OnNewRecord};
  ds.Open();
  ds.Append();
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 1);  // readable before the post
  ds.Post();
  ds.Append();
  ds.FieldByName("NOME").SetAsString("secondo");
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 2);
  ds.Post();
  // The posted row is the current one.
  EXPECT_EQ(ds.FieldByName("NOME").AsString(), "secondo");
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 2);

  // Switching the same dataset to OnPost leaves the appended key null until Post, which then draws
  // 3, continuing the sequence.
  ds.GeneratorField->ApplyEvent = TIBGeneratorField::Event::OnPost;
  ds.Append();
  EXPECT_TRUE(ds.FieldByName("COD").IsNull());
  ds.Post();
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 3);
  EXPECT_EQ(ds.RecordCount(), 3u);
}

// Drawn at the post, the key comes back from the insert itself: no statement of its own reads
// the generator, and a key already set is kept.
TEST_P(DataSetTest, GeneratorAtPostIsDrawnInsideTheInsert) {
  // With PAZ_GEN at 40 and a step of 2, the two rows appended without a key get 42 and 44.
  t->Run("set generator PAZ_GEN to 40;");
  ds.GeneratorField = TIBGeneratorField{"COD", "PAZ_GEN", 2, TIBGeneratorField::Event::OnPost};
  ds.Open();
  for (const char* name : {"primo", "secondo"}) {
    ds.Append();
    ds.FieldByName("NOME").SetAsString(name);
    ds.Post();
  }
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 44);
  ds.Append();
  // The key set by hand stays 7 and sorts first in the read below.
  ds.FieldByName("COD").SetAsInteger(7);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 7);

  // A second dataset on the same transaction sees the rows posted by ds without a commit.
  TIBDataSet read;
  read.Database = &t->db;
  read.Transaction = &t->tr;
  read.SelectSQL = {"select COD, NOME from PAZ order by COD"};
  read.Open();
  std::vector<std::string> rows;
  for (; !read.Eof(); read.Next()) rows.push_back(read.Fields(0).AsString() + " " + read.Fields(1).AsString());
  read.Close();
  // Row 7 has no NOME, which AsString gives as an empty string, hence "7 " with its trailing
  // space.
  EXPECT_EQ(rows, (std::vector<std::string>{"7 ", "42 primo", "44 secondo"}));
  read.SelectSQL = {"select count(*) from mon$statements",
                    "where mon$attachment_id = current_connection and mon$sql_text starting with 'select gen_id'"};
  read.Open();
  EXPECT_EQ(read.Fields(0).AsInteger(), 0);
}

// Cached rows are seen and changed in the dataset and reach the server only when applied, once,
// in the order they were posted, with their last values; a row the server refuses is named and
// taken out while the others are written.
TEST_P(DataSetTest, CachedRowsAreWrittenOnceWhenApplied) {
  // The check makes the server refuse "rifiutato", but only when cached rows are applied, since a
  // cached Post does not reach the server.
  t->Run("alter table PAZ add constraint CHK_NOME check (NOME is null or NOME <> 'rifiutato');");
  ds.GeneratorField = TIBGeneratorField{"COD", "PAZ_GEN", 1, TIBGeneratorField::Event::OnPost};
  ds.CachedUpdates = true;
  // Nothing has been opened before, so OpenEmpty does a real open, on an empty table.
  ds.OpenEmpty();
  for (const char* name : {"primo", "rifiutato", "terzo"}) {
    ds.Append();
    ds.FieldByName("NOME").SetAsString(name);
    ds.FieldByName("QTA").SetAsInteger(1);
    ds.Post();
  }
  EXPECT_TRUE(ds.UpdatesPending());
  std::vector<std::string> walked;
  // Each cached row is edited from QTA 1 to 2 after being posted. The server receives only the
  // last value, as the read after applying shows.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    walked.push_back(ds.FieldByName("NOME").AsString());
    ds.Edit();
    ds.FieldByName("QTA").SetAsInteger(ds.FieldByName("QTA").AsInteger() + 1);
    ds.Post();
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"primo", "rifiutato", "terzo"}));
  TIBDataSet read;
  read.Database = &t->db;
  read.Transaction = &t->tr;
  read.SelectSQL = {"select COD, NOME, QTA from PAZ order by COD"};
  read.Open();
  EXPECT_TRUE(read.Eof());  // nothing written yet
  read.Close();

  ds.First();  // the row the dataset stands on is kept
  // Each failure's index counts the posted rows from 0, so index 1 is "rifiutato". Its error
  // carries the server text naming CHK_NOME.
  const std::vector<TIBDataSet::UpdateFailure> failures = ds.ApplyUpdates();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].index, 1u);
  EXPECT_NE(std::string(failures[0].error.what()).find("CHK_NOME"), std::string::npos) << failures[0].error.what();
  EXPECT_FALSE(ds.UpdatesPending());
  EXPECT_EQ(ds.FieldByName("NOME").AsString(), "primo");
  // The refused row is removed from the dataset, leaving the two that were written.
  EXPECT_EQ(ds.RecordCount(), 2u);

  // The refused row drew its key too; each written row holds the key it was given.
  std::vector<std::string> keys;
  for (ds.First(); !ds.Eof(); ds.Next()) keys.push_back(ds.FieldByName("COD").AsString());
  // The refused row took key 2, so the written rows keep 1 and 3 and 2 is missing.
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "3"}));
  read.Open();
  std::vector<std::string> rows;
  for (; !read.Eof(); read.Next())
    rows.push_back(read.Fields(0).AsString() + " " + read.Fields(1).AsString() + " " + read.Fields(2).AsString());
  read.Close();
  // QTA is 2 in both rows, the value after the walk's edit rather than the 1 first posted.
  EXPECT_EQ(rows, (std::vector<std::string>{"1 primo 2", "3 terzo 2"}));

  // Written, a row is edited on the server at once.
  ds.First();
  // read uses the same transaction, so it sees the 9 without a commit and without another
  // ApplyUpdates.
  ds.Edit();
  ds.FieldByName("QTA").SetAsInteger(9);
  ds.Post();
  read.SelectSQL = {"select QTA from PAZ where COD = 1"};
  read.Open();
  EXPECT_EQ(read.Fields(0).AsInteger(), 9);
}

// An empty open asks nothing of the server once the columns are known; a select that changed
// since is opened for real.
TEST_P(DataSetTest, OpenEmptyUsesTheColumnsOfTheLastOpen) {
  // The row is inserted directly, so the first real open has something to return.
  t->Run("insert into PAZ (COD, NOME) values (1, 'presente');");
  ds.SelectSQL.push_back("where COD = :cod");
  ds.ParamByName("cod").SetAsInteger(1);
  ds.OpenEmpty();  // nothing known yet: a real open
  ASSERT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("NOME").AsString(), "presente");
  // The column count is kept to compare with the later empty open.
  const int columns = ds.FieldCount();
  ds.Close();

  ds.OpenEmpty();
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldCount(), columns);
  // A dataset opened empty still accepts Append and Post, which write to the table.
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(2);
  ds.Post();
  t->tr.Commit();  // closes it like any open dataset
  EXPECT_FALSE(ds.Active());

  // Replacing the select makes OpenEmpty open for real. It returns row 2, posted above, with the
  // single column this select asks for.
  ds.SelectSQL = {"select COD from PAZ where COD = 2"};
  ds.OpenEmpty();
  ASSERT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.FieldByName("COD").AsInteger(), 2);
}

// A savepoint undoes only what came after it, and one of the same name replaces the one before.
TEST_P(DataSetTest, RollbackToSavepointUndoesWhatFollowedIt) {
  ds.Open();
  // add reopens ds when it is closed, because RollbackToSavepoint closes it.
  auto add = [this](int cod) {
    if (!ds.Active()) ds.Open();
    ds.Append();
    ds.FieldByName("COD").SetAsInteger(cod);
    ds.Post();
  };
  add(1);
  t->tr.Savepoint("PAZIENTE");
  add(2);
  // Undoes row 2, while the transaction itself keeps running.
  t->tr.RollbackToSavepoint("PAZIENTE");
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(t->tr.Active());
  add(3);
  t->tr.Savepoint("PAZIENTE");
  add(4);
  // The second savepoint named PAZIENTE replaces the first, so the rollback undoes only row 5 and
  // row 4 stays.
  t->tr.Savepoint("PAZIENTE");
  add(5);
  t->tr.RollbackToSavepoint("PAZIENTE");
  // After the release no savepoint of that name is left, so the next rollback throws. The commit
  // keeps 1, 3 and 4.
  t->tr.ReleaseSavepoint("PAZIENTE");
  EXPECT_THROW(t->tr.RollbackToSavepoint("PAZIENTE"), IBError);
  t->tr.Commit();

  ds.Open();
  std::vector<std::int64_t> codes;
  for (; !ds.Eof(); ds.Next()) codes.push_back(ds.FieldByName("COD").AsInteger());
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::int64_t>{1, 3, 4}));
}

TEST_P(DataSetTest, CommitClosesTheDataSetsAndCommitRetainingKeepsThem) {
  ds.Open();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  ds.Post();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(2);
  ds.Post();
  // CommitRetaining commits rows 1 and 2 but keeps both the transaction and ds open.
  t->tr.CommitRetaining();
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(t->tr.Active());
  ds.First();
  EXPECT_EQ(ds.RecordCount(), 2u);

  ds.Append();
  ds.FieldByName("COD").SetAsInteger(3);  // never posted: lost at the commit
  // Commit ends the transaction and closes ds, dropping the append still in progress.
  t->tr.Commit();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), DataSetState::Inactive);
  EXPECT_FALSE(t->tr.Active());

  ds.Open();  // starts the transaction again
  EXPECT_TRUE(t->tr.Active());
  ds.Last();
  EXPECT_EQ(ds.RecordCount(), 2u);
  // Rollback closes ds just as Commit does.
  t->tr.Rollback();
  EXPECT_FALSE(ds.Active());
}

// Locate converts the value to the column's type before comparing. On a miss the current row must
// not move.
TEST_P(DataSetTest, LocateComparesAsTheColumnTypeDoes) {
  ds.Open();
  const std::vector<std::pair<int, std::string>> rows = {{5, "Rossi"}, {7, "Bianchi"}, {9, "Verdi"}};
  for (const auto& [cod, name] : rows) {
    ds.Append();
    ds.FieldByName("COD").SetAsInteger(cod);
    ds.FieldByName("NOME").SetAsString(name);
    ds.FieldByName("PREZZO").SetAsCurrency(Currency::FromInteger(cod));
    ds.Post();
  }
  // The committed rows are reread by closing and reopening ds.
  t->tr.CommitRetaining();
  ds.Close();
  ds.Open();
  struct Case {
    std::string field;
    Variant value;
    bool found;
    std::int64_t cod;
  };
  // "9" finds the integer 9. Names compare with case, so "rossi" misses. 7.0 matches currency 7.
  // "abc" cannot be an integer and gives false rather than an error. An empty Variant finds
  // nothing here, where every NOME is set.
  const std::vector<Case> cases = {
      {"COD", Variant(7), true, 7},           {"cod", Variant("9"), true, 9},
      {"NOME", Variant("Rossi"), true, 5},    {"NOME", Variant("rossi"), false, 0},
      {"PREZZO", Variant(7.0), true, 7},      {"COD", Variant("abc"), false, 0},
      {"COD", Variant(8), false, 0},          {"NOME", Variant(), false, 0},
  };
  ds.First();
  for (const Case& c : cases) {
    // The COD before the call is what a miss must leave current.
    const std::int64_t before = ds.FieldByName("COD").AsInteger();
    EXPECT_EQ(ds.Locate(c.field, c.value), c.found) << c.field << " " << c.value.Describe();
    EXPECT_EQ(ds.FieldByName("COD").AsInteger(), c.found ? c.cod : before) << c.field << " " << c.value.Describe();
  }
}

// The database character set is WIN1252. It has no Ω and no ✓, which are stored as "?" and
// reported. "è" exists in it and is kept.
TEST_P(DataSetTest, ReplacedCharactersAreReported) {
  std::vector<std::string> replaced;
  // Each replaced character arrives as its own UTF-8 string, once per occurrence.
  t->db.OnCharacterReplaced = [&](const std::string& c) { replaced.push_back(c); };
  ds.Open();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  ds.FieldByName("NOME").SetAsString("Ωmega è ok");
  ds.FieldByName("NOTE").SetAsString("nota ✓");
  ds.Post();
  EXPECT_EQ(replaced, (std::vector<std::string>{"Ω", "✓"}));
  t->tr.Commit();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("NOME").AsString(), "?mega è ok");
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "nota ?");
}

TEST_P(DataSetTest, FieldWritesAreCheckedAtOnce) {
  ds.Open();
  // In Browse state a field write throws instead of being held for later.
  EXPECT_THROW(ds.FieldByName("COD").SetAsInteger(1), IBError);  // browsing
  ds.Append();
  struct Case {
    std::string field;
    Variant value;
  };
  // The three values fail in the setter itself: "abc" is not an integer, 70000 is above the
  // smallint maximum of 32767, and 31 February is no date. Each error names its field.
  for (const Case& c : std::vector<Case>{{"COD", Variant("abc")}, {"QTA", Variant(70000)}, {"DATA", Variant("31/02/2020")}}) {
    try {
      ds.FieldByName(c.field).SetValue(c.value);
      ADD_FAILURE() << c.field << " took " << c.value.Describe();
    } catch (const IBError& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
  ds.FieldByName("NOME").SetAsString(std::string(40, 'x'));  // cut to the column, as a string field does
  EXPECT_EQ(ds.FieldByName("NOME").AsString(), std::string(30, 'x'));
  // FieldByName throws on an unknown name, while FindField returns nullptr for it.
  EXPECT_THROW(ds.FieldByName("NONEXISTENT"), IBError);
  EXPECT_EQ(ds.FindField("nonexistent"), nullptr);
}

TEST_P(DataSetTest, FailedPostKeepsTheRowInEdit) {
  ds.Open();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  ds.Post();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  try {
    ds.Post();
    FAIL() << "a duplicate key was posted";
  } catch (const IBError& e) {
    EXPECT_NE(std::string(e.what()).find("PAZ"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("violation of PRIMARY or UNIQUE KEY"), std::string::npos) << e.what();
    // gdsCode carries the server's nonzero status code along with the text.
    EXPECT_NE(e.gdsCode(), 0);
  }
  // The failed row stays in Insert, so changing COD to 2 and posting again succeeds.
  EXPECT_EQ(ds.State(), DataSetState::Insert);
  ds.FieldByName("COD").SetAsInteger(2);
  ds.Post();  // the transaction goes on after the failed statement
  t->tr.Commit();
  ds.Open();
  ds.Last();
  // Both rows, 1 and 2, are committed.
  EXPECT_EQ(ds.RecordCount(), 2u);
}

// Five inserts and five updates are run. mon$statements shows one prepared statement for each
// prefix, so every Post reuses the same statement.
TEST_P(DataSetTest, StatementsArePreparedOnce) {
  ds.Open();
  for (int cod = 1; cod <= 5; ++cod) {
    ds.Append();
    ds.FieldByName("COD").SetAsInteger(cod);
    ds.Post();
    ds.Edit();
    ds.FieldByName("NOME").SetAsString("n");
    ds.Post();
  }
  TIBDataSet mon;
  mon.Database = &t->db;
  mon.Transaction = &t->tr;
  mon.SelectSQL = {"select count(*) from mon$statements",
                   "where mon$attachment_id = current_connection and mon$sql_text starting with :start"};
  for (const std::string start : {"Insert into PAZ", "Update PAZ"}) {
    // The prefixes follow the casing the dataset uses in the SQL it writes.
    mon.ParamByName("start").SetAsString(start);
    mon.Open();
    EXPECT_EQ(mon.Fields(0).AsInteger(), 1) << start;
    mon.Close();
  }
}

// The server itself says how each transaction runs: its isolation and its lock timeout (0 is
// "nowait", -1 waits), so a parameter mapped to the wrong tag shows.
TEST_P(DataSetTest, TransactionParametersReachTheServer) {
  // One row per parameter set, with the isolation and lock timeout the server must report for it.
  const struct {
    std::vector<std::string> params;
    int isolation;  // MON$ISOLATION_MODE: 1 concurrency, 2 read committed with record versions, 3 without
    int lockTimeout;
  } cases[] = {
      {{"read_committed", "rec_version", "nowait"}, 2, 0},
      {{"read_committed", "no_rec_version", "wait"}, 3, -1},
      {{"concurrency", "nowait"}, 1, 0},
      {{}, 1, -1},  // the server's defaults
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.params));
    // Each case uses a new transaction, started by mon.Open and committed at the end, so no case
    // inherits another's settings.
    TIBTransaction tr;
    tr.DefaultDatabase = &t->db;
    tr.Params = c.params;
    TIBDataSet mon;
    mon.Database = &t->db;
    mon.Transaction = &tr;
    mon.SelectSQL = {"select mon$isolation_mode, mon$lock_timeout from mon$transactions",
                     "where mon$transaction_id = current_transaction"};
    mon.Open();
    ASSERT_FALSE(mon.Eof());
    EXPECT_EQ(mon.Fields(0).AsInteger(), c.isolation);
    EXPECT_EQ(mon.Fields(1).AsInteger(), c.lockTimeout);
    mon.Close();
    tr.Commit();
  }
}

TEST_P(DataSetTest, ParameterNamingNoColumnIsAnError) {
  // The custom InsertSQL replaces the dataset's own. :NONCOL matches no column, so Post fails, and
  // the error quotes the parameter with its colon.
  ds.InsertSQL = {"insert into PAZ (COD, NOME) values (:COD, :NONCOL)"};
  ds.Open();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  try {
    ds.Post();
    FAIL();
  } catch (const IBError& e) {
    EXPECT_NE(std::string(e.what()).find(":NONCOL"), std::string::npos) << e.what();
  }
}

TEST_P(DataSetTest, MissingTableOrColumnGivesTheServerMessage) {
  struct Case {
    std::vector<std::string> select;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{{"select * from NOTEXIST"}, "NOTEXIST"}, {{"select NOCOL from PAZ"}, "NOCOL"}}) {
    TIBDataSet bad;
    bad.Database = &t->db;
    // Only Database is set here. The failure comes from the server rejecting the select.
    bad.SelectSQL = c.select;
    try {
      bad.Open();
      FAIL() << c.select[0];
    } catch (const IBError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("Impossibile aprire la tabella"), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
      EXPECT_NE(message.find("unknown"), std::string::npos) << message;  // "Table unknown", "Column unknown"
    }
    // A failed open leaves the dataset inactive.
    EXPECT_FALSE(bad.Active());
  }
}

// Four combinations in all. Each test name is the engine's name followed by "Dialect" and the
// dialect number.
INSTANTIATE_TEST_SUITE_P(Engines, DataSetTest,
                         ::testing::Combine(::testing::Values(Engine::Embedded, Engine::Server), ::testing::Values(1, 3)),
                         [](const auto& info) {
                           return EngineName(std::get<0>(info.param)) + "Dialect" + std::to_string(std::get<1>(info.param));
                         });

// Covers only dialect 3, where ORA and GRANDE exist.
class DataSetDialect3 : public ::testing::TestWithParam<Engine> {};

TEST_P(DataSetDialect3, TimeAndBigintColumns) {
  // The same skip as SetUp, since this suite has no fixture.
  if (GetParam() == Engine::Server && ServerAddress().empty()) GTEST_SKIP() << kNoServer;
  TestDatabase t("d3", 3, AddressOf(GetParam()));
  t.Run(Schema(3));
  TIBDataSet ds;
  t.Bind(ds, "PAZ", {"COD", "ORA", "GRANDE"}, {"COD"});
  ds.Open();
  ds.Append();
  ds.FieldByName("COD").SetAsInteger(1);
  // The date part is dropped: only the time of day, with its 250 ms, is read back.
  ds.FieldByName("ORA").SetAsDateTime(EncodeDateTime({2020, 1, 2, 13, 45, 30, 250}));
  // 9000000000000 is far above the 32-bit maximum of about 2.1e9, so it needs the bigint column,
  // read back as Largeint.
  ds.FieldByName("GRANDE").SetAsInteger(9000000000000LL);
  ds.Post();
  t.tr.Commit();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("ORA").dataType(), DataType::Time);
  EXPECT_EQ(ds.FieldByName("ORA").AsDateTime(), EncodeTime(13, 45, 30, 250));
  EXPECT_EQ(ds.FieldByName("GRANDE").dataType(), DataType::Largeint);
  EXPECT_EQ(ds.FieldByName("GRANDE").AsInteger(), 9000000000000LL);
}

INSTANTIATE_TEST_SUITE_P(Engines, DataSetDialect3, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace molvera::ib
