// Damaged, truncated or hostile files end in a ParadoxError naming the file, never a crash.
// (Blocks that merely disagree with the header are read as far as they go: IntegrityTest.cpp.)
#include <gtest/gtest.h>

#include <functional>

#include "access/paradox/TableFile.h"
#include "access/paradox/TableWriter.h"
#include "tests/support/DamagedTable.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera::paradox {
namespace {

using testkit::BlockStart;
using testkit::Pattern;
using testkit::Put16;
using testkit::ReadBytes;
using testkit::TestFolder;
using testkit::WriteBytes;
// The blob tail of record 0's memo field: its pointer is the first 4 bytes.
std::size_t FirstMemoTail(const Bytes& db, int record) { return BlockStart(db, 1) + layout::kBlockHead + record * 264 + 254; }

// One kind of damage. apply edits the in-memory bytes of the .db and the .mb before both are
// written back.
struct Damage {
  const char* name;
  std::function<void(Bytes& db, Bytes& mb)> apply;
  // For the missing-file case, the .mb is deleted after it has been written.
  bool removeMb;
  bool namesMb;              // the message names the .mb rather than the .db
  const char* fragment;      // part of the message
};

// The test output shows the case's name.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& Damages() {
  // The list is built once and read by ValuesIn when the suite is registered. The fields are, in
  // order: name, apply, removeMb, namesMb, fragment.
  static const std::vector<Damage> damages = {
      {"empty file", [](Bytes& db, Bytes&) { db.clear(); }, false, false, "troncata"},
      {"truncated header", [](Bytes& db, Bytes&) { db.resize(60); }, false, false, "troncata"},
      {"header cut before the names", [](Bytes& db, Bytes&) { db.resize(0x100); }, false, false, "troncata"},
      {"truncated block", [](Bytes& db, Bytes&) { db.resize(BlockStart(db, 2) + 100); }, false, false, "troncato"},
      {"block past the end", [](Bytes& db, Bytes&) { Put16(db, BlockStart(db, 1) + layout::kNextBlock, 900); }, false, false, "troncato"},
      {"block chain cycle", [](Bytes& db, Bytes&) { Put16(db, BlockStart(db, 3) + layout::kNextBlock, 2); }, false, false, "torna sul blocco"},
      {"block chain loops on itself", [](Bytes& db, Bytes&) { Put16(db, BlockStart(db, 1) + layout::kNextBlock, 1); }, false, false, "torna sul blocco"},
      {"field count absurd", [](Bytes& db, Bytes&) { Put16(db, layout::kFieldCount, 0xFFFF); }, false, false, "numero di campi"},
      {"field count too big for header", [](Bytes& db, Bytes&) { Put16(db, layout::kFieldCount, 900); }, false, false, "campi"},
      {"record size disagrees", [](Bytes& db, Bytes&) { Put16(db, layout::kRecordSize, 200); }, false, false, "lunghezza del record"},
      {"unknown field type", [](Bytes& db, Bytes&) { db[layout::kFixedPart4] = 0x42; }, false, false, "tipo sconosciuto"},
      {"bad block size", [](Bytes& db, Bytes&) { db[layout::kBlockSizeKiB] = 7; }, false, false, "blocchi"},
      {"unknown version", [](Bytes& db, Bytes&) { db[layout::kVersionId] = 0x55; }, false, false, "versione"},
      {"an index, not a table", [](Bytes& db, Bytes&) { db[layout::kFileType] = 1; }, false, false, "indice"},
      {"unsupported code page", [](Bytes& db, Bytes&) { Put16(db, layout::kCodePage, 950); }, false, false, "code page"},
      {"password protected", [](Bytes& db, Bytes&) { db[layout::kEncryption4] = 0x37; }, false, false, "protetta da password"},
      {"blob pointer past end of .mb",
       [](Bytes& db, Bytes&) { db[FirstMemoTail(db, 0) + 3] = 0x7F; }, false, true, "oltre la fine"},
      {"blob pointer into the .mb header",
       [](Bytes& db, Bytes&) {
         db[FirstMemoTail(db, 0)] = 1;
         db[FirstMemoTail(db, 0) + 1] = 0;
       }, false, true, "non valido"},
      {"whole-block pointer into a sub-allocated block",
       [](Bytes& db, Bytes&) { db[FirstMemoTail(db, 0)] = 0xFF; }, false, true, "non contiene un blob intero"},
      {"sub-allocation index out of range",
       [](Bytes& db, Bytes&) { db[FirstMemoTail(db, 0)] = 0x50; }, false, true, "non valido"},
      {"blob longer than its slot",
       [](Bytes& db, Bytes&) { db[FirstMemoTail(db, 0) + 6] = 0x10; }, false, true, "incoerente"},
      {"in-record blob longer than the field",
       [](Bytes& db, Bytes&) { std::fill_n(db.begin() + FirstMemoTail(db, 0), 4, 0); }, false, false, "senza puntatore"},
      {"big blob length disagrees",
       [](Bytes& db, Bytes&) { db[FirstMemoTail(db, 1) + 4] ^= 1; }, false, true, "incoerente"},
      {"truncated .mb", [](Bytes&, Bytes& mb) { mb.resize(4096 + 100); }, false, true, "oltre la fine"},
      {"garbled .mb block type", [](Bytes&, Bytes& mb) { mb[4096] = 9; }, false, true, "tipo 9"},
      {"missing .mb", [](Bytes&, Bytes&) {}, true, true, "Manca il file dei blob"},
  };
  // The cases from "blob pointer past end of .mb" down to "garbled .mb block type" must name the
  // .mb file.
  return damages;
}

// The parameter is a whole Damage, printed through PrintTo.
class ParadoxDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(ParadoxDamaged, GivesAnErrorNamingTheFile) {
  const Damage& d = GetParam();
  TestFolder dir;
  const auto db = dir / "danno.db", mb = dir / "danno.mb";
  {
    // A record is 4 + 250 + 10 = 264 bytes, and the memo starts at byte 254, as FirstMemoTail
    // assumes. Forty records fill several blocks. Record 1's memo of 10000 characters is the long
    // blob the "big blob length" case edits.
    TableWriter w(db, {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 250}, {"Memo", FieldType::Memo, 10}});
    for (int i = 0; i < 40; ++i) {
      const std::string memo = i == 1 ? std::string(10000, 'm') : "memo " + std::to_string(i);
      w.Append({std::int64_t{i}, "nome " + std::to_string(i), memo});
    }
    w.Close();
  }
  Bytes dbBytes = ReadBytes(db), mbBytes = ReadBytes(mb);
  // The block-chain cases edit blocks 1 to 3, so at least three are needed.
  ASSERT_GE(dbBytes[layout::kFileBlocks], 3);  // several blocks
  d.apply(dbBytes, mbBytes);
  WriteBytes(db, dbBytes);
  WriteBytes(mb, mbBytes);
  // Every other case keeps both files.
  if (d.removeMb) std::filesystem::remove(mb);

  try {
    // Some damage shows only when values are read, so every field of every record is touched.
    const auto t = TableFile::Open(db);
    for (std::size_t r = 0; r < t->recordCount(); ++r)
      for (std::size_t f = 0; f < t->fields().size(); ++f) {
        t->IsNull(r, f);
        t->Value(r, f);
      }
    // Reaching this line means nothing was thrown. Any exception other than ParadoxError escapes
    // and also fails the test.
    FAIL() << "no error";
  } catch (const ParadoxError& e) {
    const std::string message = e.what();
    // namesMb decides which path the message must contain.
    EXPECT_NE(message.find((d.namesMb ? mb : db).string()), std::string::npos) << message;
    EXPECT_NE(message.find(d.fragment), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParadoxDamaged, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           // Test names may hold only letters, digits and '_', so "missing .mb"
                           // becomes "missing__mb".
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST(ParadoxDamagedBytes, GarbledRecordsNeverCrash) {
  // Every byte of the data area overwritten in turn with values a writer would not produce.
  TestFolder dir;
  const auto db = dir / "r.db";
  {
    // There is a single record holding one field of each of these five types.
    TableWriter w(db, {{"Nome", FieldType::Alpha, 8}, {"BCD", FieldType::BCD, 2}, {"Ora", FieldType::Time, 4},
                       {"Quando", FieldType::Timestamp, 8}, {"Note", FieldType::Memo, 12}});
    w.Append({"a", 1.5, 0.5, 40000.5, "mm"});
    w.Close();
  }
  const Bytes original = ReadBytes(db);
  const std::size_t start = BlockStart(original, 1) + layout::kBlockHead;
  int errors = 0;
  // The bound adds the bytes each field takes in the record, 8 + 17 + 4 + 8 + 12 = 49. With four
  // values per byte, that makes 196 files.
  for (std::size_t at = start; at < start + 8 + 17 + 4 + 8 + 12; ++at) {
    for (std::uint8_t v : {0x00, 0x7F, 0xFF, 0xAA}) {
      // Each variation starts again from the untouched bytes, so only one byte differs at a time.
      Bytes bytes = original;
      bytes[at] = v;
      WriteBytes(db, bytes);
      try {
        const auto t = TableFile::Open(db);
        // A changed byte may still read without error. Only a crash or an exception other than
        // ParadoxError fails the test.
        for (std::size_t f = 0; f < t->fields().size(); ++f) t->Value(0, f);
      } catch (const ParadoxError& e) {
        ++errors;
        EXPECT_NE(std::string(e.what()).find(db.string()), std::string::npos);
      }
    }
  }
  // At least one variation must be rejected, so the checks on the values really run.
  EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace molvera::paradox
