// A table whose blocks disagree with its header is read as far as its blocks go and carries
// that fact; a sound table never does; a file that changes under an open table is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "access/paradox/Query.h"
#include "access/paradox/Table.h"
#include "access/paradox/TableFile.h"
#include "access/paradox/TableWriter.h"
#include "tests/support/Environment.h"
#include "tests/support/DamagedTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera::paradox {
namespace {

using testkit::BlockStart;
using testkit::Put16;
using testkit::Put32;
using testkit::ReadBytes;
using testkit::TestFolder;
using testkit::WriteBytes;

// 40 records of 254 bytes: 16 in block 1, 16 in block 2, 8 in block 3.
constexpr int kRecords = 40;
// A 4-byte N plus a 250-byte Nome. Negative multiples of this size are the empty-block offsets the
// damage cases write.
constexpr unsigned kRecordSize = 254;

// Row i holds N = i and "nome i", so every value read shows which record it came from.
void WriteNumbered(const std::filesystem::path& db, int records = kRecords) {
  TableWriter w(db, {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 250}});
  for (int i = 0; i < records; ++i) w.Append({std::int64_t{i}, "nome " + std::to_string(i)});
  w.Close();
}

// Half-open range: Range(0, 16) is 0 through 15.
std::vector<int> Range(int from, int to) {
  std::vector<int> v(static_cast<std::size_t>(to - from));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// a is taken by value so it can be extended and returned without touching the caller's vector.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overwrites the 16-bit last-record offset in a block's header. Negatives are stored as their low
// 16 bits: -5 becomes 0xFFFB and -254 becomes 0xFF02.
void SetLastOffset(Bytes& db, int block, int offset) { Put16(db, BlockStart(db, block) + layout::kLastRecord, static_cast<unsigned>(offset) & 0xFFFF); }

struct Damage {
  const char* name;
  std::function<void(Bytes& db)> apply;
  // The row count the header reports after the damage, which the fact must echo.
  std::uint64_t declared;
  std::vector<int> rows;                 // the N of every row read, in order
  std::vector<const char*> fragments;    // each in some problem of the fact
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& Damages() {
  // Built once on first use. Offsets that are negative, absurd or not a multiple of 254 lose just
  // that block's rows: -5 on block 2 drops 16 to 31, and 32752 on block 1 drops 0 to 15.
  // Header-only disagreements still read all 40 rows.
  static const std::vector<Damage> damages = {
      {"chain cut short after the first block", [](Bytes& db) { Put16(db, BlockStart(db, 1) + layout::kNextBlock, 0); }, 40, Range(0, 16),
       {"3 blocchi di dati in uso, la catena ne collega 1", "come ultimo il blocco 3, la catena finisce al blocco 1"}},
      {"header counting too many", [](Bytes& db) { Put32(db, layout::kRecordCount, 300); }, 300, Range(0, 40), {}},
      {"header counting too few", [](Bytes& db) { Put32(db, layout::kRecordCount, 3); }, 3, Range(0, 40), {}},
      {"negative offset in a block", [](Bytes& db) { SetLastOffset(db, 2, -5); }, 40, Join(Range(0, 16), Range(32, 40)),
       {"blocco di dati 2 dichiara una posizione dell'ultimo record non valida (-5)"}},
      {"negative offset other than minus the record size", [](Bytes& db) { SetLastOffset(db, 3, -static_cast<int>(kRecordSize) - 1); },
       40, Range(0, 32), {"blocco di dati 3", "(-255)"}},
      {"absurd record length in block", [](Bytes& db) { SetLastOffset(db, 1, 0x7FF0); }, 40, Range(16, 40),
       {"blocco di dati 1 dichiara una posizione dell'ultimo record non valida (32752)"}},
      {"offset not a multiple of the record size", [](Bytes& db) { SetLastOffset(db, 3, 100); }, 40, Range(0, 32),
       {"blocco di dati 3", "(100)"}},
      {"empty block while the header counts its rows", [](Bytes& db) { SetLastOffset(db, 2, -static_cast<int>(kRecordSize)); },
       40, Join(Range(0, 16), Range(32, 40)), {}},
      {"first block 0", [](Bytes& db) { Put16(db, layout::kFirstBlock, 0); }, 40, {}, {"non indica il primo blocco di dati"}},
      {"used blocks disagree", [](Bytes& db) { Put16(db, layout::kUsedBlocks, 5); }, 40, Range(0, 40),
       {"5 blocchi di dati in uso, la catena ne collega 3"}},
      {"last block disagrees", [](Bytes& db) { Put16(db, layout::kLastBlock, 2); }, 40, Range(0, 40),
       {"come ultimo il blocco 2, la catena finisce al blocco 3"}},
      {"more file blocks declared than the file holds", [](Bytes& db) { Put16(db, layout::kFileBlocks, 7); }, 40, Range(0, 40),
       {"dichiara 7 blocchi nel file, il file ne contiene 3"}},
      {"chain reaching past the declared file blocks", [](Bytes& db) { Put16(db, layout::kFileBlocks, 2); }, 40, Range(0, 40),
       {"il blocco di dati 3 della catena è oltre i 2 blocchi"}},
  };
  return damages;
}

class ParadoxIntegrity : public ::testing::TestWithParam<Damage> {};

// Each case starts from the same 40-row table, damaged in memory and written back.
TEST_P(ParadoxIntegrity, ReadsEveryRowTheBlocksHoldAndSaysWhatIsWrong) {
  const Damage& d = GetParam();
  TestFolder dir;
  const auto db = dir / "danno.db";
  WriteNumbered(db);
  Bytes bytes = ReadBytes(db);
  // Confirms the writer produced three data blocks before any damage, so the block numbers in the
  // cases refer to real blocks.
  ASSERT_EQ(bytes[layout::kFileBlocks], 3);
  d.apply(bytes);
  WriteBytes(db, bytes);

  // Every case must be flagged as damaged, and the rows read must equal the expected N values in
  // order, so a skipped block shows.
  const auto t = TableFile::Open(db);
  const TableIntegrity& fact = t->integrity();
  EXPECT_TRUE(fact.damaged());
  EXPECT_EQ(fact.declaredRows, d.declared);
  EXPECT_EQ(fact.rowsRead, d.rows.size());
  ASSERT_EQ(t->recordCount(), d.rows.size());
  for (std::size_t r = 0; r < d.rows.size(); ++r) {
    EXPECT_EQ(t->Value(r, 0).AsInteger(), d.rows[r]) << "row " << r;
    EXPECT_EQ(t->Value(r, 1).AsString(), "nome " + std::to_string(d.rows[r])) << "row " << r;
  }
  for (const char* fragment : d.fragments) {
    bool found = false;
    // A fragment passes if it appears in any one of the problems.
    for (const auto& p : fact.problems) found = found || p.find(fragment) != std::string::npos;
    EXPECT_TRUE(found) << fragment << "\n" << fact.Warning("danno.db");
  }
  // rfind with position 0 tests a prefix: the warning must begin with the table name, the declared
  // rows and the rows read.
  EXPECT_EQ(fact.Warning("danno.db").rfind("Tabella 'danno.db' danneggiata: dichiarate " + std::to_string(d.declared) +
                                           " righe, lette " + std::to_string(d.rows.size()), 0),
            0u)
      << fact.Warning("danno.db");
}

// Test names come from the case names, with every non-alphanumeric character turned into '_'.
INSTANTIATE_TEST_SUITE_P(Cases, ParadoxIntegrity, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(ParadoxIntegritySound, WriterTablesAndSamplesAreNeverFlagged) {
  TestFolder dir;
  int n = 0;
  // Four writer versions times five record counts gives twenty tables, from empty to 500 rows, and
  // none may be flagged.
  for (int version : {30, 40, 50, 70}) {
    for (int records : {0, 1, 16, 17, 500}) {
      // ++n gives each table its own file, t1.db to t20.db.
      const auto db = dir / ("t" + std::to_string(++n) + ".db");
      // The options are built by an immediately invoked lambda, so only the version differs
      // between tables.
      TableWriter w(db, {{"N", FieldType::Short, 2}, {"Nome", FieldType::Alpha, 100}}, [&] {
        WriterOptions o;
        o.version = version;
        return o;
      }());
      for (int i = 0; i < records; ++i) w.Append({std::int64_t{i}, "x"});
      w.Close();
      const auto t = TableFile::Open(db);
      EXPECT_FALSE(t->integrity().damaged()) << version << "/" << records << ": " << t->integrity().Warning("t");
      EXPECT_EQ(t->integrity().rowsRead, static_cast<std::uint64_t>(records));
      // A sound table gives an empty warning.
      EXPECT_EQ(t->integrity().Warning("t"), "");
    }
  }
  // A free block holding the empty offset (minus the record size) sits outside biolife's chain.
  for (const char* sample : {"TypSammlung.DB", "biolife.db"}) {
    const auto path = std::filesystem::path(MOLVERA_SAMPLES_DIR) / sample;
    // Samples missing from the samples folder are skipped, not failed.
    if (!std::filesystem::exists(path)) continue;
    const auto t = TableFile::Open(path);
    EXPECT_FALSE(t->integrity().damaged()) << sample << ": " << t->integrity().Warning(sample);
  }
}

// Emptying block 2 and lowering the header count to 24 (16 + 8) makes a consistent table. Row 16
// is then the first record of block 3, whose N is 32.
TEST(ParadoxIntegritySound, AnEmptyBlockInTheChainIsSound) {
  TestFolder dir;
  const auto db = dir / "vuoto.db";
  WriteNumbered(db);
  Bytes bytes = ReadBytes(db);
  SetLastOffset(bytes, 2, -static_cast<int>(kRecordSize));
  Put32(bytes, layout::kRecordCount, 24);
  WriteBytes(db, bytes);
  const auto t = TableFile::Open(db);
  EXPECT_FALSE(t->integrity().damaged()) << t->integrity().Warning("vuoto.db");
  ASSERT_EQ(t->recordCount(), 24u);
  EXPECT_EQ(t->Value(16, 0).AsInteger(), 32);
}

// Blocks are read a run at a time, and a chain may leave the file's order: read forwards,
// backwards and at random, every record comes from its own block.
TEST(ParadoxReading, EveryRecordComesFromItsBlockWhateverTheOrderOfTheReadsAndOfTheChain) {
  TestFolder dir;
  const auto db = dir / "lunga.db";
  constexpr int kMany = 3000;  // 188 blocks of 4 KiB, more than a table keeps
  WriteNumbered(db, kMany);
  Bytes bytes = ReadBytes(db);
  // Blocks 40 and 41 change places in the file; the chain still takes their records in order.
  const std::size_t size = testkit::BlockSize(bytes);
  // Swaps the whole contents of blocks 40 and 41 in the file. The links are then rewritten to 39 →
  // 41 → 40 → 42 with matching back links, so the chain still yields records in order while the
  // file order differs.
  std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(BlockStart(bytes, 40)),
                   bytes.begin() + static_cast<std::ptrdiff_t>(BlockStart(bytes, 40) + size),
                   bytes.begin() + static_cast<std::ptrdiff_t>(BlockStart(bytes, 41)));
  Put16(bytes, BlockStart(bytes, 39) + layout::kNextBlock, 41);
  Put16(bytes, BlockStart(bytes, 41) + layout::kPreviousBlock, 39);
  Put16(bytes, BlockStart(bytes, 41) + layout::kNextBlock, 40);
  Put16(bytes, BlockStart(bytes, 40) + layout::kPreviousBlock, 41);
  Put16(bytes, BlockStart(bytes, 40) + layout::kNextBlock, 42);
  Put16(bytes, BlockStart(bytes, 42) + layout::kPreviousBlock, 40);
  WriteBytes(db, bytes);

  const auto t = TableFile::Open(db);
  // Relinking with consistent headers must not count as damage.
  ASSERT_FALSE(t->integrity().damaged()) << t->integrity().Warning("lunga.db");
  ASSERT_EQ(t->recordCount(), static_cast<std::size_t>(kMany));
  std::vector<std::size_t> forwards(kMany);
  std::iota(forwards.begin(), forwards.end(), std::size_t{0});
  const std::vector<std::size_t> backwards(forwards.rbegin(), forwards.rend());
  std::vector<std::size_t> shuffled = forwards;
  // The fixed seed 7 makes the shuffled order the same on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  // From the first record of the moved block 41 (the 40th of the chain, 16 records a block) to
  // the end, then the rest: the first read starts its run on a block the file holds after the next.
  std::vector<std::size_t> fromTheMovedBlock(forwards.begin() + 39 * 16, forwards.end());
  fromTheMovedBlock.insert(fromTheMovedBlock.end(), forwards.begin(), forwards.begin() + 39 * 16);
  const std::vector<std::size_t>* orders[] = {&fromTheMovedBlock, &forwards, &backwards, &shuffled};
  for (const auto* reads : orders) {
    const auto t = TableFile::Open(db);  // nothing kept from the reads before
    for (const std::size_t r : *reads) {
      // ASSERT stops at the first wrong record instead of reporting up to 3000 failures.
      ASSERT_EQ(t->Value(r, 0).AsInteger(), static_cast<std::int64_t>(r));
      ASSERT_EQ(t->Value(r, 1).AsString(), "nome " + std::to_string(r));
    }
  }
}

TEST(ParadoxIntegritySound, DatasetsCarryTheFact) {
  TestFolder dir;
  const auto db = dir / "corta.db";
  WriteNumbered(db);
  Bytes bytes = ReadBytes(db);
  // Cutting the chain after block 1 leaves 16 readable rows of the 40 declared.
  Put16(bytes, BlockStart(bytes, 1) + layout::kNextBlock, 0);
  WriteBytes(db, bytes);
  const std::string folder = db.parent_path().string();

  TTable table;
  table.SetDatabaseName(folder);
  table.SetTableName("corta.db");
  table.Open();
  EXPECT_TRUE(table.Integrity().damaged());
  EXPECT_EQ(table.RecordCount(), 16u);
  // The table reports the fact and its warning; further problems follow after "; ".
  EXPECT_EQ(table.DamageWarning().rfind("Tabella 'corta.db' danneggiata: dichiarate 40 righe, lette 16; ", 0), 0u)
      << table.DamageWarning();

  TQuery query;
  query.SetDatabaseName(folder);
  query.SQL() = {"select * from 'corta.db' where N >= 10"};
  query.Open();
  // The query filters N >= 10 from the 16 rows read, giving 10 to 15, which is six rows. Its
  // Integrity still counts the 16 rows read from the file.
  EXPECT_EQ(query.RecordCount(), 6u);
  EXPECT_EQ(query.Integrity().rowsRead, 16u);
  EXPECT_NE(query.DamageWarning().find("dichiarate 40 righe, lette 16"), std::string::npos) << query.DamageWarning();

  TTable sound;
  sound.SetDatabaseName(folder);
  WriteNumbered(dir / "intera.db");
  sound.SetTableName("intera.db");
  sound.Open();
  EXPECT_FALSE(sound.Integrity().damaged());
  // A sound table reports no damage and an empty warning.
  EXPECT_EQ(sound.DamageWarning(), "");
}

// A table changing under an open dataset: an error naming the file, never a signal (a mapped
// file shrinking killed the process with SIGBUS).
TEST(ParadoxFileChange, ATableTruncatedWhileOpenGivesAnError) {
  // Each change happens after Open and after the first row is read; walking the rest must throw
  // ParadoxError naming the path plus a fragment for the kind of change.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& db)> change;
    const char* fragment;
  } cases[] = {
      {"truncated to its header", [](const std::filesystem::path& db) { std::filesystem::resize_file(db, 2048); },
       "accorciato"},
      {"truncated to nothing", [](const std::filesystem::path& db) { std::filesystem::resize_file(db, 0); }, "accorciato"},
      {"deleted", [](const std::filesystem::path& db) { std::filesystem::remove(db); }, "eliminato"},
      {"rewritten in place",
       [](const std::filesystem::path& db) {
         // The same bytes are written back and the modification time is moved 5 seconds ahead, so
         // only the time marks the change.
         Bytes bytes = ReadBytes(db);
         WriteBytes(db, bytes);
         std::filesystem::last_write_time(db, std::filesystem::last_write_time(db) + std::chrono::seconds(5));
       },
       "modificato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine keeps a file deleted under an open handle until it closes and never reports it pending.
    if (testkit::UnderWine() && std::string(c.fragment) == "eliminato") continue;
    TestFolder dir;
    const auto db = dir / "pazienti.db";
    WriteNumbered(db, 2000);
    TTable table;
    table.SetDatabaseName(db.parent_path().string());
    table.SetTableName("pazienti.db");
    table.Open();
    EXPECT_EQ(table.FieldByName("N").AsInteger(), 0);
    c.change(db);
    try {
      // Reading Nome on every row forces data reads, so the change is met during the walk.
      for (; !table.Eof(); table.Next()) table.FieldByName("Nome").AsString();
      FAIL() << "no error";
    } catch (const ParadoxError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(db.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
    }
  }
}

TEST(ParadoxFileChange, ABlobFileTruncatedWhileOpenGivesAnError) {
  TestFolder dir;
  const auto db = dir / "note.db", mb = dir / "note.mb";
  {
    TableWriter w(db, {{"N", FieldType::Long, 4}, {"Nota", FieldType::Memo, 10}});
    // Twenty memos of 5000 characters each keep their text in the .mb file, so shrinking it to
    // 4096 bytes cuts off the later memos.
    for (int i = 0; i < 20; ++i) w.Append({std::int64_t{i}, std::string(5000, static_cast<char>('a' + i))});
    w.Close();
  }
  const auto t = TableFile::Open(db);
  EXPECT_EQ(t->Value(0, 1).AsString(), std::string(5000, 'a'));
  std::filesystem::resize_file(mb, 4096);
  try {
    // The values are discarded; only the error, which must name the .mb path, matters.
    for (std::size_t r = 1; r < t->recordCount(); ++r) t->Value(r, 1);
    FAIL() << "no error";
  } catch (const ParadoxError& e) {
    EXPECT_NE(std::string(e.what()).find(mb.string()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace molvera::paradox
