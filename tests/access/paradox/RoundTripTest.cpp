/*
 * Writes Paradox tables with TableWriter and reads them back through TableFile, checking that
 * field definitions, version, code page, values and nulls survive the trip. Each test builds a
 * file inside a TestFolder and ends the writer in its own scope before opening the result. Some
 * tests patch raw header or block bytes with ReadBytes and WriteBytes between the two steps, such
 * as a reordered block chain or a cleared code page. Other tests cover blob placement in the .mb
 * file, block growth under a block limit, older version layouts and the definitions and values the
 * writer refuses.
 */
#include <gtest/gtest.h>

#include "access/paradox/TableFile.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"
#include "tests/support/DamagedTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera::paradox {
namespace {

using testkit::Pattern;
using testkit::ReadBytes;
using testkit::TestFolder;
using testkit::WriteBytes;

// The code page defaults to 1252, the value the round-trip test expects to read back.
WriterOptions Opt(int version, int codePage = 1252) {
  WriterOptions o;
  o.version = version;
  o.codePage = codePage;
  return o;
}

// Only the password is set; the writer is expected to refuse such options.
WriterOptions Protected() {
  WriterOptions o;
  o.password = 1234u;
  return o;
}

// Each entry is name, type and size. BCD appears twice with different sizes, so the list has one
// more field than types.
std::vector<FieldDef> AllTypes() {
  return {
      {"Nome", FieldType::Alpha, 20},      {"Nato", FieldType::Date, 4},       {"Piccolo", FieldType::Short, 2},
      {"Grande", FieldType::Long, 4},       {"Saldo", FieldType::Currency, 8},  {"Peso", FieldType::Number, 8},
      {"Attivo", FieldType::Logical, 1},    {"Note", FieldType::Memo, 20},      {"Dati", FieldType::Binary, 10},
      {"Testo", FieldType::FmtMemo, 15},    {"Oggetto", FieldType::OLE, 10},    {"Foto", FieldType::Graphic, 10},
      {"Ora", FieldType::Time, 4},          {"Quando", FieldType::Timestamp, 8}, {"Codice", FieldType::AutoInc, 4},
      {"Importo", FieldType::BCD, 2},       {"Misura", FieldType::BCD, 6},      {"Sigla", FieldType::Bytes, 6},
  };
}

// Values as the reader returns them, so each row can be compared whole.
std::vector<std::vector<Variant>> AllTypesRows() {
  DateParts stamp{2023, 11, 5, 17, 30, 15, 250};
  DateParts old{1850, 3, 1, 6, 0, 0, 0};
  // The first row holds ordinary values, and the second is all null to check IsNull for every
  // type. The third pushes limits: a Long of -2147483647, a date in year 1, a binary of 70000
  // bytes, accented text with a euro sign, and zero and false values that must not read back as
  // null.
  return {
      {"Rossi Mario", EncodeDate(1961, 4, 25), std::int64_t{-12}, std::int64_t{1234567}, 1234.5, 3.14159,
       true, "Allergia alla penicillina", Bytes{1, 2, 3}, "{\\rtf testo}", Pattern(40, 1), Pattern(3000, 2),
       EncodeTime(8, 15, 30, 125), EncodeDateTime(stamp), std::int64_t{1}, Currency::FromUnits(-1234500),
       static_cast<long double>(2.5), Bytes{'A', 'B', 0, 'D', 'E', 'F'}},
      {Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
       Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant()},
      {"àèìòù €", EncodeDate(1, 1, 1), std::int64_t{0}, std::int64_t{-2147483647}, -0.01, 0.0, false, "x",
       Pattern(70000, 3), std::string(500, 'f'), Pattern(11, 4), Pattern(1, 5), EncodeTime(0, 0, 0, 0),
       EncodeDateTime(old), std::int64_t{7}, Currency::FromUnits(0), static_cast<long double>(-999999.125),
       Pattern(6, 6)},
  };
}

TEST(ParadoxRoundTrip, EveryFieldTypeReadsBackValueForValue) {
  for (int version : {50, 70}) {
    SCOPED_TRACE(version);
    TestFolder dir;
    const auto rows = AllTypesRows();
    {
      // The braces end the writer before the file is opened for reading.
      TableWriter w(dir / "tipi.db", AllTypes(), Opt(version));
      for (const auto& row : rows) w.Append(row);
      w.Close();
    }
    const auto t = TableFile::Open(dir / "tipi.db");
    EXPECT_EQ(t->version(), version);
    EXPECT_EQ(t->codePage(), 1252);
    EXPECT_FALSE(t->encrypted());
    ASSERT_EQ(t->fields().size(), AllTypes().size());
    for (std::size_t f = 0; f < AllTypes().size(); ++f) {
      EXPECT_EQ(t->fields()[f].name, AllTypes()[f].name);
      EXPECT_EQ(t->fields()[f].type, AllTypes()[f].type);
      EXPECT_EQ(t->fields()[f].size, AllTypes()[f].size);
    }
    ASSERT_EQ(t->recordCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t f = 0; f < rows[r].size(); ++f) {
        SCOPED_TRACE(t->fields()[f].name + " record " + std::to_string(r));
        // Whole Variants are compared, so kind matters too: the Short and Long fields must come
        // back as 64-bit integers and BCD as long double.
        EXPECT_EQ(t->Value(r, f), rows[r][f]);
        EXPECT_EQ(t->IsNull(r, f), rows[r][f].IsNull());
      }
    }
  }
}

TEST(ParadoxRoundTrip, BlobsOfEverySizeAndPlace) {
  // In the record, sub-allocated (one or several per block), a block of its own, beyond 64 KiB.
  const std::vector<std::size_t> sizes = {1, 10, 11, 16, 17, 40, 100, 2047, 2048, 2049, 4087, 4088, 4096, 65536,
                                          70000, 300000};
  TestFolder dir;
  {
    TableWriter w(dir / "blob.db", {{"N", FieldType::Long, 4}, {"Memo", FieldType::Memo, 20},
                                    {"Bin", FieldType::Binary, 10}, {"Img", FieldType::Graphic, 30}});
    for (int round = 0; round < 10; ++round) {
      for (std::size_t s : sizes) {
        const auto seed = static_cast<unsigned>(s + round);
        Bytes text = Pattern(s, seed);
        // Each byte is mapped to a letter a to z, so the memo holds plain text that any code page
        // keeps unchanged.
        for (auto& c : text) c = static_cast<std::uint8_t>('a' + c % 26);
        w.Append({std::int64_t(s), std::string(text.begin(), text.end()), Pattern(s, seed + 1), Pattern(s, seed + 2)});
      }
    }
    w.Close();
  }
  // Three blob fields each store a 300000-byte value in every one of ten rounds. So the .mb file
  // must exceed 9,000,000 bytes, which shows the large values went there.
  EXPECT_GT(std::filesystem::file_size(dir / "blob.mb"), 3u * 10 * 300000);
  const auto t = TableFile::Open(dir / "blob.db");
  ASSERT_EQ(t->recordCount(), 10 * sizes.size());
  for (std::size_t r = 0; r < t->recordCount(); ++r) {
    const std::size_t s = sizes[r % sizes.size()];
    // Records were appended round by round over the size list, so r / sizes.size() recovers the
    // round and with it the seed used at write time.
    const auto seed = static_cast<unsigned>(s + r / sizes.size());
    Bytes text = Pattern(s, seed);
    for (auto& c : text) c = static_cast<std::uint8_t>('a' + c % 26);
    SCOPED_TRACE("size " + std::to_string(s));
    ASSERT_EQ(t->Value(r, 1).str(), std::string(text.begin(), text.end()));
    ASSERT_EQ(t->Value(r, 2).bytes(), Pattern(s, seed + 1));
    ASSERT_EQ(t->Value(r, 3).bytes(), Pattern(s, seed + 2));
  }
}

TEST(ParadoxRoundTrip, GraphicKeepsEightBytesBeforeThePictureInTheMbFile) {
  TestFolder dir;
  const Bytes picture = Pattern(5000, 9);
  {
    TableWriter w(dir / "img.db", {{"Img", FieldType::Graphic, 10}});
    w.Append({picture});
    w.Close();
  }
  const Bytes mb = ReadBytes(dir / "img.mb");
  // The picture begins 9 + 8 bytes into the block at offset 4096. It follows the 9 bytes that open
  // that block and the eight bytes the test name refers to.
  ASSERT_GE(mb.size(), 4096u + 9 + 8 + picture.size());
  EXPECT_EQ(mb[4096], 2);  // a block of its own
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), mb.begin() + 4096 + 9 + 8));
  EXPECT_EQ(TableFile::Open(dir / "img.db")->Value(0, 0).bytes(), picture);
}

TEST(ParadoxRoundTrip, ManyRecordsSpanManyBlocksInChainOrder) {
  TestFolder dir;
  const int n = 12000;
  {
    TableWriter w(dir / "molti.db", {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 120},
                                     {"Nota", FieldType::Memo, 15}});
    for (int i = 0; i < n; ++i) {
      w.Append({std::int64_t{i}, "Paziente " + std::to_string(i), i % 3 ? Variant("nota " + std::to_string(i)) : Variant()});
    }
    w.Close();
  }
  const Bytes db = ReadBytes(dir / "molti.db");
  // The block count is a 16-bit little-endian value, low byte first. At the 29 records to a 4 KiB
  // block given below for this record layout, 12000 records need about 414 blocks.
  const int blocks = db[layout::kFileBlocks] | db[layout::kFileBlocks + 1] << 8;
  EXPECT_GT(blocks, 300);
  const auto t = TableFile::Open(dir / "molti.db");
  ASSERT_EQ(t->recordCount(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(t->Value(i, 0).AsInteger(), i);
    ASSERT_EQ(t->Value(i, 1).str(), "Paziente " + std::to_string(i));
    ASSERT_EQ(t->IsNull(i, 2), i % 3 == 0);
  }
  EXPECT_EQ(t->Value(n - 1, 2).str(), "nota " + std::to_string(n - 1));
  // Both a record index one past the end and a field index past the three fields must throw rather
  // than read.
  EXPECT_THROW(t->Value(n, 0), ParadoxError);
  EXPECT_THROW(t->Value(0, 3), ParadoxError);
}

// A table that outgrows the blocks a file may number gets larger blocks, laid out anew, as often
// as its version allows; past that the writer says so.
TEST(ParadoxRoundTrip, ATableBeyondItsBlockLimitGetsLargerBlocks) {
  TestFolder dir;
  const int n = 2000;  // 29 records to a 4 KiB block: 69 blocks, then 35, 18 and 9 as they double
  WriterOptions options;
  options.blockLimit = 10;
  {
    TableWriter w(dir / "grande.db", {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 120}, {"Nota", FieldType::Memo, 15}},
                  options);
    for (int i = 0; i < n; ++i)
      w.Append({std::int64_t{i}, "Paziente " + std::to_string(i), i % 3 ? Variant("nota lunga " + std::string(i % 40, 'x')) : Variant()});
    w.Close();
  }
  const Bytes db = ReadBytes(dir / "grande.db");
  EXPECT_EQ(testkit::BlockSize(db), 32768u);
  const std::size_t blocks = db[layout::kFileBlocks] | db[layout::kFileBlocks + 1] << 8;
  EXPECT_EQ(blocks, 9u);
  EXPECT_EQ(db.size(), testkit::HeaderSize(db) + blocks * 32768);  // nothing of the old layout behind
  const auto t = TableFile::Open(dir / "grande.db");
  EXPECT_FALSE(t->integrity().damaged());
  ASSERT_EQ(t->recordCount(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(t->Value(i, 0).AsInteger(), i);
    ASSERT_EQ(t->Value(i, 1).str(), "Paziente " + std::to_string(i));
    ASSERT_EQ(t->IsNull(i, 2), i % 3 == 0) << i;
    if (i % 3) ASSERT_EQ(t->Value(i, 2).str(), "nota lunga " + std::string(i % 40, 'x'));
  }

  options.version = 50;  // 4 KiB blocks at most
  // This writer is never closed. It is expected to throw during Append once its ten 4 KiB blocks
  // are full.
  TableWriter old(dir / "vecchia.db", {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 120}}, options);
  try {
    for (int i = 0; i < n; ++i) old.Append({std::int64_t{i}, "x"});
    FAIL() << "a version 5.0 table took " << n << " records in 10 blocks";
  } catch (const ParadoxError& e) {
    EXPECT_NE(std::string(e.what()).find("oltre 10 blocchi di dati da 4 KiB"), std::string::npos) << e.what();
  }
}

TEST(ParadoxRoundTrip, RecordsFollowTheBlockChainNotTheFileOrder) {
  TestFolder dir;
  {
    TableWriter w(dir / "ordine.db", {{"Nome", FieldType::Alpha, 250}});
    for (int i = 0; i < 64; ++i) w.Append({"r" + std::to_string(i)});
    w.Close();
  }
  Bytes db = ReadBytes(dir / "ordine.db");
  const std::size_t header = testkit::HeaderSize(db), blockSize = testkit::BlockSize(db);
  // Each 250-byte record fits whole into a block's space after its head. 64 records then fill the
  // four blocks asserted next.
  const int perBlock = static_cast<int>((blockSize - layout::kBlockHead) / 250);
  ASSERT_EQ(db[layout::kFileBlocks] | db[layout::kFileBlocks + 1] << 8, 4);
  // Chain 1 -> 3 -> 2 -> 4 instead of 1 -> 2 -> 3 -> 4.
  auto setNext = [&](int block, int next) { db[header + (block - 1) * blockSize + layout::kNextBlock] = static_cast<std::uint8_t>(next); };
  setNext(1, 3);
  setNext(3, 2);
  setNext(2, 4);
  WriteBytes(dir / "ordine.db", db);
  const auto t = TableFile::Open(dir / "ordine.db");
  ASSERT_EQ(t->recordCount(), 64u);
  // Record perBlock is the first of the second block in chain order, now physical block 3, which
  // holds r(2 × perBlock). The reverse holds for record 2 × perBlock.
  EXPECT_EQ(t->Value(perBlock, 0).str(), "r" + std::to_string(2 * perBlock));
  EXPECT_EQ(t->Value(2 * perBlock, 0).str(), "r" + std::to_string(perBlock));
}

TEST(ParadoxRoundTrip, OlderVersionsKeepTheirLayout) {
  struct Case {
    int version;
    std::vector<FieldDef> fields;
    std::vector<Variant> row;
  };
  const std::vector<Case> cases = {
      {30, {{"Nome", FieldType::Alpha, 10}, {"Importo", FieldType::Currency, 8}, {"Data", FieldType::Date, 4}},
       {"Bianchi", 12.5, EncodeDate(1995, 5, 5)}},
      {35, {{"Nome", FieldType::Alpha, 10}, {"N", FieldType::Short, 2}}, {"Verdi", std::int64_t{3}}},
      {40, {{"Nome", FieldType::Alpha, 10}, {"Note", FieldType::Memo, 30}, {"Img", FieldType::Graphic, 10}},
       {"Neri", std::string(3000, 'n'), Pattern(100, 1)}},
      {50, {{"Nome", FieldType::Alpha, 10}, {"Ok", FieldType::Logical, 1}}, {"Gialli", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TestFolder dir;
    {
      TableWriter w(dir / "v.db", c.fields, Opt(c.version));
      w.Append(c.row);
      w.Close();
    }
    const auto t = TableFile::Open(dir / "v.db");
    EXPECT_EQ(t->version(), c.version);
    ASSERT_EQ(t->recordCount(), 1u);
    for (std::size_t f = 0; f < c.row.size(); ++f) EXPECT_EQ(t->Value(0, f), c.row[f]);
  }
}

TEST(ParadoxRoundTrip, WriterRefusesWhatTheFormatCannotHold) {
  TestFolder dir;
  const auto path = dir / "no.db";
  // make only constructs and drops a writer, so these checks cover refusals at construction.
  auto make = [&](std::vector<FieldDef> fields, WriterOptions options = {}) { TableWriter w(path, fields, options); };
  EXPECT_THROW(make({{"Ok", FieldType::Logical, 1}}, Opt(40)), ParadoxError);
  EXPECT_THROW(make({{"", FieldType::Alpha, 10}}), ParadoxError);
  // A 256-character Alpha is refused, so Alpha sizes end at 255.
  EXPECT_THROW(make({{"A", FieldType::Alpha, 256}}), ParadoxError);
  EXPECT_THROW(make({{"A", FieldType::Alpha, 10}}, Opt(70, 65001)), ParadoxError);
  EXPECT_THROW(make({{"A", FieldType::Alpha, 10}}, Protected()), ParadoxError);
  TableWriter w(path, {{"A", FieldType::Alpha, 3}, {"S", FieldType::Short, 2}});
  // Refused rows: text longer than the 3-character field, 40000 beyond a Short's range, and a row
  // with too few values. After them a good row still appends, and the file ends with that one
  // record only.
  EXPECT_THROW(w.Append({"troppo lungo", 1}), ParadoxError);
  EXPECT_THROW(w.Append({"ok", 40000}), ParadoxError);
  EXPECT_THROW(w.Append({"ok"}), ParadoxError);
  w.Append({"ok", 1});
  w.Close();
  EXPECT_EQ(TableFile::Open(path)->recordCount(), 1u);
}

TEST(ParadoxCodePage, TextIsDecodedFromTheDeclaredCodePage) {
  struct Case {
    int codePage;
    std::string text;    // UTF-8
    std::string stored;  // bytes in the file
  };
  const std::vector<Case> cases = {
      {437, "Çé ñ ü", "\x80\x82 \xA4 \x81"},
      {850, "ÀÿØ", "\xB7\x98\x9D"},
      {852, "čřž", "\x9F\xFD\xA7"},
      {1250, "Łódź", "\xA3\xF3\x64\x9F"},
      {1252, "perché €", "perch\xE9 \x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    TestFolder dir;
    {
      TableWriter w(dir / "cp.db", {{"Nome", FieldType::Alpha, 20}, {"Memo", FieldType::Memo, 10}},
                    Opt(70, c.codePage));
      w.Append({c.text, c.text});
      w.Close();
    }
    const Bytes db = ReadBytes(dir / "cp.db");
    const Bytes stored(c.stored.begin(), c.stored.end());
    // The code-page bytes must appear somewhere in the .db file, showing the text was encoded, not
    // stored as UTF-8.
    EXPECT_NE(std::search(db.begin(), db.end(), stored.begin(), stored.end()), db.end());
    const auto t = TableFile::Open(dir / "cp.db");
    EXPECT_EQ(t->codePage(), c.codePage);
    // The field name must read back as written while each code page is in effect.
    EXPECT_EQ(t->fields()[0].name, "Nome");
    EXPECT_EQ(t->Value(0, 0).str(), c.text);
    EXPECT_EQ(t->Value(0, 1).str(), c.text);
  }
}

TEST(ParadoxCodePage, ATableThatDeclaresNoneUsesTheFallback) {
  TestFolder dir;
  {
    TableWriter w(dir / "cp.db", {{"Nome", FieldType::Alpha, 20}}, Opt(70, 850));
    w.Append({"Perù"});
    w.Close();
  }
  Bytes db = ReadBytes(dir / "cp.db");
  // Clearing both bytes leaves the table with no declared code page. The fallback passed to Open
  // then decides the decoding, and 1252 applies when none is passed.
  db[layout::kCodePage] = db[layout::kCodePage + 1] = 0;
  WriteBytes(dir / "cp.db", db);
  EXPECT_EQ(TableFile::Open(dir / "cp.db", 850)->Value(0, 0).str(), "Perù");
  const auto byDefault = TableFile::Open(dir / "cp.db");
  EXPECT_EQ(byDefault->codePage(), 1252);
  EXPECT_EQ(byDefault->Value(0, 0).str(), "Per—");  // 0x97 is a dash in 1252
}

}  // namespace
}  // namespace molvera::paradox
