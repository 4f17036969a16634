/*
 * Reads and writes the fixed part and the field area of a Paradox table header. Parse checks the
 * file type, version id, block size, header and record sizes, field count and code page, and
 * raises a ParadoxError naming the file when one is wrong. It then reads the field descriptors,
 * the table name and the field names in that order. SizeFor gives the header size for a set of
 * fields, and Build lays out headerSize bytes, so headerSize should come from SizeFor first.
 */
#include "access/paradox/TableHeader.h"

#include <cstring>

#include "access/paradox/FieldCodec.h"
#include "access/paradox/TableLayout.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace molvera::paradox {

using namespace layout;

namespace {

constexpr int kHeaderUnit = 0x800;  // the writer rounds the header up to this

// Versions 4.0 and later have the longer fixed part, and the field descriptors start right after
// it.
int FixedPart(int version) { return static_cast<int>(version >= 40 ? kFixedPart4 : kFixedPart3); }
// Paradox 7 lengthened the table-name area.
int TableNameArea(int version) { return version >= 70 ? 261 : 79; }

std::uint32_t Get(const std::uint8_t* p, int bytes) {
  return static_cast<std::uint32_t>(FieldCodec::GetLittleEndian(p, bytes));
}

void Put(std::uint8_t* p, std::uint64_t v, int bytes) { FieldCodec::PutLittleEndian(p, v, bytes); }

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw ParadoxError("Tabella Paradox '" + fs::Utf8Path(file) + "' non leggibile: " + what);
}

std::string SortOrderFor(int version, int codePage) {
  return version >= 70 && codePage == 1252 ? "ANSIINTL" : "ascii";
}

}  // namespace

int TableHeader::VersionFromId(int id) {
  if (id == 3) return 30;
  if (id == 4) return 35;
  // Ids 5 to 9 all read as 4.0, and IdFromVersion writes 9 back, so id 5 becomes 40 and then 9.
  if (id >= 5 && id <= 9) return 40;
  if (id == 10 || id == 11) return 50;
  if (id == 12) return 70;
  return 0;
}

int TableHeader::IdFromVersion(int version) {
  switch (version) {
    case 30: return 3;
    case 35: return 4;
    case 40: return 9;
    case 50: return 11;
    case 70: return 12;
    default: return 0;
  }
}

TableHeader TableHeader::Parse(const std::uint8_t* d, std::size_t size, const std::filesystem::path& file,
                               int fallbackCodePage) {
  if (size < kFixedPart3) Fail(file, "intestazione troncata (file di " + std::to_string(size) + " byte)");
  TableHeader h;
  h.recordSize = static_cast<int>(Get(d + kRecordSize, 2));
  h.headerSize = static_cast<int>(Get(d + kHeaderSize, 2));
  h.fileType = d[kFileType];
  const int maxTableSize = d[kBlockSizeKiB];
  h.declaredRecords = Get(d + kRecordCount, 4);
  h.usedBlocks = static_cast<int>(Get(d + kUsedBlocks, 2));
  h.fileBlocks = static_cast<int>(Get(d + kFileBlocks, 2));
  h.firstBlock = static_cast<int>(Get(d + kFirstBlock, 2));
  h.lastBlock = static_cast<int>(Get(d + kLastBlock, 2));
  const int numFields = static_cast<int>(Get(d + kFieldCount, 2));
  const int versionId = d[kVersionId];
  h.autoInc = Get(d + kAutoIncrement, 4);

  if (h.fileType != 0 && h.fileType != 2) {
    Fail(file, "non è una tabella di dati (tipo di file " + std::to_string(h.fileType) + ", forse un indice)");
  }
  h.version = VersionFromId(versionId);
  if (h.version == 0) Fail(file, "versione del formato sconosciuta (" + std::to_string(versionId) + ")");
  // The byte counts blocks in KiB, so 4 gives 4096 bytes; only the listed sizes are accepted.
  switch (maxTableSize) {
    case 1: case 2: case 3: case 4: case 8: case 16: case 32: h.blockSize = maxTableSize * 1024; break;
    default: Fail(file, "dimensione dei blocchi non valida (" + std::to_string(maxTableSize) + ")");
  }
  const int fixed = FixedPart(h.version);
  if (h.headerSize < fixed) Fail(file, "dimensione dell'intestazione non valida (" + std::to_string(h.headerSize) + ")");
  // The whole header must lie in the bytes passed, because the field area below is read from d up
  // to headerSize.
  if (static_cast<std::size_t>(h.headerSize) > size) Fail(file, "intestazione troncata");
  // A record must fit in one block less six bytes: with 2048-byte blocks, a record can have at
  // most 2042 bytes.
  if (h.recordSize <= 0 || h.recordSize > h.blockSize - 6) {
    Fail(file, "lunghezza del record non valida (" + std::to_string(h.recordSize) + ")");
  }
  if (numFields <= 0 || numFields > 1024) Fail(file, "numero di campi non valido (" + std::to_string(numFields) + ")");

  if (h.version >= 40) {
    h.encryption = Get(d + kEncryption4, 4);
    h.codePage = static_cast<int>(Get(d + kCodePage, 2));
  } else {
    h.encryption = Get(d + kEncryption3, 4);
  }
  // The fallback is used for the check and for decoding the field names, but h.codePage itself is
  // not set to it.
  const int codePage = h.codePage ? h.codePage : fallbackCodePage;
  if (!IsSupportedCodePage(codePage)) Fail(file, "code page " + std::to_string(codePage) + " non supportata");

  // Field descriptors, then the table-name pointer and one name pointer per field (both only
  // meaningful in memory), the table name, and the field names one after another.
  const std::size_t hs = static_cast<std::size_t>(h.headerSize);
  std::size_t pos = static_cast<std::size_t>(fixed);
  const std::size_t nf = static_cast<std::size_t>(numFields);
  // Bounds the fixed-size reads that follow: 2 bytes per descriptor, a 4-byte table pointer, 4
  // bytes per field pointer and the name area. With version 4.0 and 10 fields, that is the fixed
  // part plus 20 + 4 + 40 + 79 bytes.
  if (pos + 2 * nf + 4 + 4 * nf + static_cast<std::size_t>(TableNameArea(h.version)) > hs) {
    Fail(file, "intestazione troppo corta per " + std::to_string(numFields) + " campi");
  }
  int total = 0;
  for (std::size_t i = 0; i < nf; ++i, pos += 2) {
    FieldDef f;
    const std::uint8_t type = d[pos];
    f.size = d[pos + 1];
    if (!FieldCodec::IsKnownType(type)) {
      Fail(file, "tipo sconosciuto (" + std::to_string(type) + ") del campo " + std::to_string(i + 1));
    }
    f.type = static_cast<FieldType>(type);
    const int stored = FieldCodec::StoredSize(f.type, f.size);
    // A stored size of 0 is taken as a size the type cannot have.
    if (stored == 0) {
      Fail(file, "dimensione " + std::to_string(f.size) + " non valida per il campo " + std::to_string(i + 1));
    }
    total += stored;
    h.fields.push_back(f);
  }
  // The record offsets are the running sum of the stored sizes, so the sum must equal the record
  // size exactly.
  if (total != h.recordSize) {
    Fail(file, "la somma dei campi (" + std::to_string(total) + " byte) non corrisponde alla lunghezza del record (" +
                   std::to_string(h.recordSize) + ")");
  }
  pos += 4 + 4 * nf;
  const std::size_t nameArea = static_cast<std::size_t>(TableNameArea(h.version));
  std::size_t len = 0;
  while (len < nameArea && d[pos + len]) ++len;
  h.tableName.assign(reinterpret_cast<const char*>(d + pos), len);
  pos += nameArea;
  for (std::size_t i = 0; i < nf; ++i) {
    const std::size_t start = pos;
    while (pos < hs && d[pos]) ++pos;
    // A field name with no zero byte before headerSize means the header is cut short.
    if (pos >= hs) Fail(file, "nomi dei campi troncati");
    h.fields[i].name = DecodeToUtf8(std::string_view(reinterpret_cast<const char*>(d + start), pos - start), codePage);
    ++pos;
  }
  return h;
}

int TableHeader::SizeFor(int version, const std::vector<FieldDef>& fields, int codePage) {
  // Counts six bytes per field for its descriptor and name pointer, four for the table pointer,
  // and the name area. It then adds each encoded name with its zero byte, two bytes per field
  // number, and the sort-order name with its zero byte.
  std::size_t n = static_cast<std::size_t>(FixedPart(version)) + 6 * fields.size() + 4 +
                  static_cast<std::size_t>(TableNameArea(version));
  for (const auto& f : fields) n += EncodeFromUtf8(f.name, codePage).size() + 1;
  n += 2 * fields.size() + SortOrderFor(version, codePage).size() + 1;
  // Rounds up to a multiple of 0x800: 2100 bytes give 4096, and exactly 2048 stays 2048.
  return static_cast<int>((n + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit);
}

std::vector<std::uint8_t> TableHeader::Build() const {
  // The buffer starts zeroed, so every terminating zero of a string and every field not written
  // below is zero.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(headerSize), 0);
  std::uint8_t* d = out.data();
  const auto numFields = fields.size();
  Put(d + kRecordSize, static_cast<std::uint64_t>(recordSize), 2);
  Put(d + kHeaderSize, static_cast<std::uint64_t>(headerSize), 2);
  d[kFileType] = static_cast<std::uint8_t>(fileType);
  d[kBlockSizeKiB] = static_cast<std::uint8_t>(blockSize / 1024);
  Put(d + kRecordCount, declaredRecords, 4);
  Put(d + kUsedBlocks, static_cast<std::uint64_t>(usedBlocks), 2);
  Put(d + kFileBlocks, static_cast<std::uint64_t>(fileBlocks), 2);
  Put(d + kFirstBlock, static_cast<std::uint64_t>(firstBlock), 2);
  Put(d + kLastBlock, static_cast<std::uint64_t>(lastBlock), 2);
  Put(d + kFieldCount, numFields, 2);
  // Versions before 4.0 keep the encryption word at their own offset and have no code page; the
  // block below writes both for later versions.
  if (version < 40) Put(d + kEncryption3, encryption, 4);
  d[kVersionId] = static_cast<std::uint8_t>(IdFromVersion(version));
  Put(d + kMaxBlocks, static_cast<std::uint64_t>(fileBlocks), 2);
  d[kFixedBytes] = 0x1F;
  d[kFixedBytes + 1] = 0x0F;
  Put(d + kAutoIncrement, autoInc, 4);
  if (version >= 40) {
    Put(d + kExtensionVersion1, 0x0100u | static_cast<unsigned>(IdFromVersion(version)), 2);
    Put(d + kExtensionVersion2, 0x0100u | static_cast<unsigned>(IdFromVersion(version)), 2);
    Put(d + kEncryption4, encryption, 4);
    Put(d + kHighFieldId, numFields + 1, 2);
    Put(d + kCodePage, static_cast<std::uint64_t>(codePage), 2);
  }
  std::size_t pos = static_cast<std::size_t>(FixedPart(version));
  for (const auto& f : fields) {
    d[pos++] = static_cast<std::uint8_t>(f.type);
    d[pos++] = static_cast<std::uint8_t>(f.size);
  }
  pos += 4 + 4 * numFields;  // in-memory pointers
  // The name is cut to one byte less than its area, so a zero byte always follows it.
  const std::string name = tableName.substr(0, static_cast<std::size_t>(TableNameArea(version)) - 1);
  std::memcpy(d + pos, name.data(), name.size());
  pos += static_cast<std::size_t>(TableNameArea(version));
  for (const auto& f : fields) {
    const std::string encoded = EncodeFromUtf8(f.name, codePage);
    std::memcpy(d + pos, encoded.data(), encoded.size());
    pos += encoded.size() + 1;
  }
  // Writes the field numbers 1 to n, two bytes each, after the names, followed by the sort-order
  // name.
  for (std::size_t i = 0; i < numFields; ++i, pos += 2) Put(d + pos, i + 1, 2);
  const std::string sortOrder = SortOrderFor(version, codePage);
  std::memcpy(d + pos, sortOrder.data(), sortOrder.size());
  return out;
}

}  // namespace molvera::paradox
