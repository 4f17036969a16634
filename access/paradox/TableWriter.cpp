#include "access/paradox/TableWriter.h"

#include <cstring>
#include <string>

#include "access/paradox/BlobWriter.h"
#include "access/paradox/FieldCodec.h"
#include "access/paradox/TableHeader.h"
#include "access/paradox/TableLayout.h"
#include "platform/FileSystem.h"
#include "platform/CodePage.h"

namespace molvera::paradox {
namespace {

using layout::kBlockHead;
constexpr std::size_t kMaxFieldName = 25;

// The first version whose tables have the type.
int FirstVersionWith(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Date:
    case FieldType::Short:
    case FieldType::Currency:
    case FieldType::Number: return 30;
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::OLE:
    case FieldType::Graphic: return 40;
    default: return 50;
  }
}

int CanonicalSize(FieldType type) {
  switch (type) {
    case FieldType::Short: return 2;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc: return 4;
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::OLE:
    case FieldType::Graphic: return FieldCodec::kBlobTail;
    default: return 0;
  }
}

int MaxBlockSize(int version) { return version >= 70 ? 32768 : 4096; }

std::filesystem::path BlobPathFor(const std::filesystem::path& db) {
  auto mb = db;
  const std::string ext = fs::Utf8Path(db.extension());
  mb.replace_extension(ext == ".DB" ? ".MB" : ".mb");
  return mb;
}

}  // namespace

struct TableWriter::Impl {
  std::filesystem::path path;
  WriterOptions options;
  TableHeader header;
  std::vector<int> offsets;
  File file;
  std::unique_ptr<BlobWriter> blobs;
  std::vector<std::uint8_t> block;  // the data block being filled
  std::size_t inBlock = 0;          // records in it
  std::size_t perBlock = 0;
  std::size_t blocksWritten = 0;
  std::uint64_t records = 0;
  bool closed = false;

  [[noreturn]] void Fail(const std::string& what) const {
    throw ParadoxError("Impossibile scrivere la tabella Paradox '" + fs::Utf8Path(path) + "': " + what);
  }

  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    std::error_code error;
    if (!file.WriteAt(offset, data, size, error)) Fail(error.message());
  }

  // Writes the filled block; `last` says whether another block follows it.
  void FlushBlock(bool last) {
    if (inBlock == 0) return;
    const std::size_t number = blocksWritten + 1;
    FieldCodec::PutLittleEndian(&block[layout::kNextBlock], last ? 0 : number + 1, 2);
    FieldCodec::PutLittleEndian(&block[layout::kPreviousBlock], number - 1, 2);
    FieldCodec::PutLittleEndian(&block[layout::kLastRecord], (inBlock - 1) * static_cast<std::size_t>(header.recordSize), 2);
    WriteAt(static_cast<std::uint64_t>(header.headerSize) + blocksWritten * block.size(), block.data(), block.size());
    ++blocksWritten;
    std::fill(block.begin(), block.end(), 0);
    inBlock = 0;
  }

  // A full block is written, or, when the file already has all the blocks it may have, every
  // block is laid out again twice as large.
  void MakeRoom() {
    if (blocksWritten + 1 > options.blockLimit) GrowBlocks();
    if (inBlock == perBlock) FlushBlock(false);
  }

  void AddRecord(const std::uint8_t* record) {
    if (inBlock == perBlock) FlushBlock(false);
    std::memcpy(&block[kBlockHead + inBlock * static_cast<std::size_t>(header.recordSize)], record,
                static_cast<std::size_t>(header.recordSize));
    ++inBlock;
  }

  // Rewrites the records written so far into blocks of twice the size, in place: record by
  // record, each lands no later in the file than it was, so nothing is overwritten before it is
  // read.
  void GrowBlocks() {
    const std::size_t oldSize = block.size(), oldPer = perBlock, oldBlocks = blocksWritten;
    const std::size_t recordSize = static_cast<std::size_t>(header.recordSize);
    if (static_cast<int>(oldSize * 2) > MaxBlockSize(header.version))
      Fail("troppi record per un solo file (oltre " + std::to_string(options.blockLimit) + " blocchi di dati da " +
           std::to_string(oldSize / 1024) + " KiB)");
    const std::vector<std::uint8_t> held(block.begin() + kBlockHead, block.begin() + kBlockHead + inBlock * recordSize);
    header.blockSize = static_cast<int>(oldSize * 2);
    perBlock = (oldSize * 2 - kBlockHead) / recordSize;
    block.assign(oldSize * 2, 0);
    blocksWritten = 0;
    inBlock = 0;
    std::vector<std::uint8_t> old(oldSize);
    for (std::size_t b = 0; b < oldBlocks; ++b) {
      ReadAt(static_cast<std::uint64_t>(header.headerSize) + b * oldSize, old.data(), oldSize);
      for (std::size_t k = 0; k < oldPer; ++k) AddRecord(old.data() + kBlockHead + k * recordSize);
    }
    for (std::size_t at = 0; at < held.size(); at += recordSize) AddRecord(held.data() + at);
  }

  void ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    std::error_code error;
    if (file.ReadAt(offset, data, size, error) != size) Fail(error ? error.message() : "file troncato");
  }

  void EncodeBlob(const FieldDef& f, const Variant& value, std::uint8_t* out) {
    Bytes data;
    if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
      const std::string text = EncodeFromUtf8(value.AsString(), header.codePage);
      data.assign(text.begin(), text.end());
    } else {
      data = value.AsBytes();
      if (f.type == FieldType::Graphic && !data.empty()) {
        std::uint8_t prefix[FieldCodec::kGraphicPrefix] = {1, 0, 0, 1};
        FieldCodec::PutLittleEndian(prefix + 4, data.size(), 4);
        data.insert(data.begin(), prefix, prefix + FieldCodec::kGraphicPrefix);
      }
    }
    if (data.empty()) return;  // null
    if (data.size() > 0xFFFFFFFFull) throw ConversionError("Blob oltre i 4 GB");
    const std::size_t leading = static_cast<std::size_t>(f.size - FieldCodec::kBlobTail);
    std::uint32_t pointer = 0;
    if (data.size() > leading) pointer = blobs->Write(data.data(), data.size());
    // The record keeps the blob's first bytes even when the .mb holds it all.
    std::memcpy(out, data.data(), std::min(leading, data.size()));
    FieldCodec::PutLittleEndian(out + leading, pointer, 4);
    FieldCodec::PutLittleEndian(out + leading + 4, data.size(), 4);
    FieldCodec::PutLittleEndian(out + leading + 8, 1, 2);
  }
};

TableWriter::TableWriter(const std::filesystem::path& dbFile, std::vector<FieldDef> fields, WriterOptions options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.path = dbFile;
  m.options = options;
  const int version = options.version;
  if (TableHeader::IdFromVersion(version) == 0) m.Fail("versione " + std::to_string(version) + " non supportata");
  if (!IsSupportedCodePage(options.codePage)) m.Fail("code page " + std::to_string(options.codePage) + " non supportata");
  if (options.password) m.Fail("la scrittura di tabelle protette da password non è supportata");
  if (fields.empty() || fields.size() > 255) m.Fail("numero di campi non valido (" + std::to_string(fields.size()) + ")");
  int recordSize = 0;
  bool hasBlobs = false;
  for (auto& f : fields) {
    const std::string what = "campo '" + f.name + "': ";
    if (f.name.empty() || EncodeFromUtf8(f.name, options.codePage).size() > kMaxFieldName) {
      m.Fail(what + "il nome deve avere da 1 a 25 caratteri");
    }
    if (!FieldCodec::IsKnownType(static_cast<std::uint8_t>(f.type))) m.Fail(what + "tipo sconosciuto");
    if (version < FirstVersionWith(f.type)) {
      m.Fail(what + "il tipo non esiste nelle tabelle della versione " + std::to_string(version / 10) + "." +
             std::to_string(version % 10));
    }
    if (f.size == 0 && CanonicalSize(f.type)) f.size = CanonicalSize(f.type);
    const int stored = FieldCodec::StoredSize(f.type, f.size);
    if (stored == 0) m.Fail(what + "dimensione " + std::to_string(f.size) + " non valida per il tipo");
    m.offsets.push_back(recordSize);
    recordSize += stored;
    hasBlobs = hasBlobs || FieldCodec::IsBlob(f.type);
  }
  TableHeader& h = m.header;
  h.version = version;
  h.codePage = options.codePage;
  h.recordSize = recordSize;
  h.fileType = 2;
  h.tableName = EncodeFromUtf8(fs::Utf8Path(dbFile.filename()), options.codePage);
  h.fields = std::move(fields);
  // The smallest usual block that takes a few records; Paradox 7 allows up to 32 KiB.
  h.blockSize = 4096;
  const int maxBlock = MaxBlockSize(version);
  while (static_cast<std::size_t>(h.blockSize) - kBlockHead < static_cast<std::size_t>(recordSize) && h.blockSize < maxBlock) {
    h.blockSize *= 2;
  }
  if (static_cast<std::size_t>(h.blockSize) - kBlockHead < static_cast<std::size_t>(recordSize)) {
    m.Fail("record di " + std::to_string(recordSize) + " byte troppo lungo per un blocco di dati");
  }
  h.headerSize = TableHeader::SizeFor(version, h.fields, h.codePage);
  if (h.headerSize > 0xFFFF) m.Fail("intestazione troppo grande");
  m.perBlock = (static_cast<std::size_t>(h.blockSize) - kBlockHead) / static_cast<std::size_t>(recordSize);
  m.block.assign(static_cast<std::size_t>(h.blockSize), 0);

  std::error_code error;
  m.file = File(dbFile, File::Mode::CreateOrEmpty, error);
  if (error) m.Fail(error.message());
  const std::vector<std::uint8_t> placeholder(static_cast<std::size_t>(h.headerSize), 0);
  m.WriteAt(0, placeholder.data(), placeholder.size());
  if (hasBlobs) m.blobs = std::make_unique<BlobWriter>(BlobPathFor(dbFile));
}

TableWriter::~TableWriter() {
  if (!impl_) return;
  try {
    Close();
  } catch (...) {
  }
}

void TableWriter::Append(const std::vector<Variant>& values) {
  Impl& m = *impl_;
  if (m.closed) m.Fail("tabella già chiusa");
  const auto& fields = m.header.fields;
  if (values.size() != fields.size()) {
    m.Fail(std::to_string(values.size()) + " valori per " + std::to_string(fields.size()) + " campi");
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(m.header.recordSize), 0);
  std::uint32_t autoInc = m.header.autoInc;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    std::uint8_t* out = record.data() + m.offsets[i];
    try {
      if (FieldCodec::IsBlob(f.type)) {
        std::memset(out, 0, static_cast<std::size_t>(f.size));
        if (!values[i].IsNull()) m.EncodeBlob(f, values[i], out);
      } else {
        FieldCodec::Encode(f, values[i], m.header.codePage, out);
        if (f.type == FieldType::AutoInc && !values[i].IsNull()) {
          const auto v = values[i].AsInteger();
          if (v > 0 && static_cast<std::uint32_t>(v) > autoInc) autoInc = static_cast<std::uint32_t>(v);
        }
      }
    } catch (const ParadoxError&) {
      throw;
    } catch (const Error& e) {
      m.Fail("record " + std::to_string(m.records + 1) + ", campo '" + f.name + "': " + e.what());
    }
  }
  if (m.inBlock == m.perBlock) m.MakeRoom();
  m.AddRecord(record.data());
  m.header.autoInc = autoInc;
  ++m.records;
}

void TableWriter::Close() {
  Impl& m = *impl_;
  if (m.closed) return;
  m.closed = true;
  m.FlushBlock(true);
  TableHeader& h = m.header;
  if (m.records > 0xFFFFFFFFull) m.Fail("troppi record");
  h.declaredRecords = static_cast<std::uint32_t>(m.records);
  h.usedBlocks = h.fileBlocks = h.lastBlock = static_cast<int>(m.blocksWritten);
  h.firstBlock = m.blocksWritten ? 1 : 0;
  const std::vector<std::uint8_t> bytes = h.Build();
  m.WriteAt(0, bytes.data(), bytes.size());
  // Blocks laid out again may leave the old layout's tail behind the last block.
  std::error_code error;
  if (!m.file.Truncate(static_cast<std::uint64_t>(h.headerSize) + m.blocksWritten * m.block.size(), error))
    m.Fail(error.message());
  m.file.Close();
  if (m.blobs) m.blobs->Close();
}

}  // namespace molvera::paradox
