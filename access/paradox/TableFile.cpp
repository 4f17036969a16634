#include "access/paradox/TableFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "access/paradox/BlobFile.h"
#include "access/paradox/FieldCodec.h"
#include "access/paradox/FileReader.h"
#include "access/paradox/TableHeader.h"
#include "access/paradox/TableLayout.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace molvera::paradox {
namespace {

using layout::kBlockHead;
constexpr std::size_t kMaxFieldBytes = 255;  // a field's size is one byte of the header
constexpr std::size_t kHeaderReadMax = 0x10000;
// Blocks kept from the file per table: a walk reads each block once, a detail query's rows mostly
// fall in a few blocks, and the whole cache stays this small whatever the table weighs.
constexpr std::size_t kCacheBytes = 256 * 1024;

// The heads of the data blocks for the walk along their chain, read a stretch of the file at a
// time: a chain mostly runs forward through the file, and a large table has tens of thousands of
// blocks, each of which would otherwise cost reads of its own.
class BlockHeads {
 public:
  BlockHeads(const FileReader& file, std::uint64_t blockSize) : file_(file), blockSize_(blockSize) {}

  // The kBlockHead bytes at `start`, which the caller knows to lie inside the file.
  const std::uint8_t* At(std::uint64_t start) {
    if (start < from_ || start + kBlockHead > from_ + buffer_.size()) {
      const std::uint64_t stretch = std::max<std::uint64_t>(kStretchBytes / blockSize_, 1) * blockSize_;
      const std::uint64_t length = std::max<std::uint64_t>(std::min(stretch, file_.size() - start), kBlockHead);
      buffer_.resize(static_cast<std::size_t>(length));
      file_.ReadAt(start, buffer_.data(), buffer_.size());
      from_ = start;
    }
    return buffer_.data() + (start - from_);
  }

 private:
  static constexpr std::uint64_t kStretchBytes = 256 * 1024;
  const FileReader& file_;
  std::uint64_t blockSize_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t from_ = 0;
};

struct Block {
  std::size_t firstRecord;  // number of the block's first record in the table
  std::size_t count;
  std::uint64_t offset;     // of the block's first record in the file
};

class ParadoxTable final : public TableFile {
 public:
  ParadoxTable(const std::filesystem::path& file, int fallbackCodePage)
      : path_(file), file_(file, "la tabella Paradox '" + fs::Utf8Path(file) + "'") {
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file_.size(), kHeaderReadMax)));
    file_.ReadAt(0, head.data(), head.size());
    header_ = TableHeader::Parse(head.data(), head.size(), path_, fallbackCodePage);
    codePage_ = header_.codePage ? header_.codePage : fallbackCodePage;
    if (header_.encryption != 0) {
      throw ParadoxError("La tabella Paradox '" + fs::Utf8Path(path_) +
                         "' è protetta da password (cifrata) e non può essere letta: togliere la password con "
                         "Paradox o Database Desktop e ripetere l'operazione");
    }
    int offset = 0;
    bool hasBlobs = false;
    for (const auto& f : header_.fields) {
      offsets_.push_back(offset);
      sizes_.push_back(FieldCodec::StoredSize(f.type, f.size));
      offset += sizes_.back();
      hasBlobs = hasBlobs || FieldCodec::IsBlob(f.type);
    }
    if (hasBlobs) blobs_ = std::make_unique<BlobFile>(path_);
    WalkBlocks();
    cache_.resize(std::clamp<std::size_t>(kCacheBytes / static_cast<std::size_t>(header_.blockSize), 8, 64));
  }

  const std::filesystem::path& path() const override { return path_; }
  int version() const override { return header_.version; }
  int codePage() const override { return codePage_; }
  bool encrypted() const override { return header_.encryption != 0; }
  const std::vector<FieldDef>& fields() const override { return header_.fields; }
  std::size_t recordCount() const override { return recordCount_; }
  const TableIntegrity& integrity() const override { return integrity_; }

  Variant Value(std::size_t record, std::size_t field) const override {
    std::uint8_t bytes[kMaxFieldBytes];
    ReadField(record, field, bytes);
    const FieldDef& f = header_.fields[field];
    try {
      if (FieldCodec::IsBlob(f.type)) return BlobValue(f, bytes);
      return FieldCodec::Decode(f, bytes, codePage_);
    } catch (const FieldCodec::BadValue& e) {
      FailAt(record, field, e.what());
    }
  }

  bool IsNull(std::size_t record, std::size_t field) const override {
    std::uint8_t bytes[kMaxFieldBytes];
    ReadField(record, field, bytes);
    const FieldDef& f = header_.fields[field];
    if (FieldCodec::IsBlob(f.type)) return BlobLength(f, bytes) == 0;
    if (f.type == FieldType::BCD) {
      return (bytes[0] & 0x80) == 0 && FieldCodec::IsAllZero(bytes + 1, FieldCodec::kBcdBytes - 1);
    }
    return FieldCodec::IsAllZero(bytes, static_cast<std::size_t>(sizes_[field]));
  }

 private:
  struct CachedBlock {
    std::size_t block = static_cast<std::size_t>(-1);  // index in blocks_, or none
    std::vector<std::uint8_t> records;
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw ParadoxError("Tabella Paradox '" + fs::Utf8Path(path_) + "' non leggibile: " + what);
  }

  [[noreturn]] void FailAt(std::size_t record, std::size_t field, const std::string& what) const {
    Fail("record " + std::to_string(record + 1) + ", campo '" + header_.fields[field].name + "': " + what);
  }

  // Follows the chain of data blocks from the first one and compares it with the header. Every
  // block must lie in the file and be met once, so a broken chain ends in an error instead of a
  // loop; what merely disagrees with the header is noted in integrity_ and read as it is.
  void WalkBlocks() {
    const std::uint64_t blockSize = static_cast<std::uint64_t>(header_.blockSize);
    const std::uint64_t recordSize = static_cast<std::uint64_t>(header_.recordSize);
    const std::uint64_t base = static_cast<std::uint64_t>(header_.headerSize);
    const std::uint64_t fileBlocks = static_cast<std::uint64_t>(header_.fileBlocks);
    auto& problems = integrity_.problems;
    integrity_.declaredRows = header_.declaredRecords;
    if (header_.firstBlock == 0 && (header_.declaredRecords > 0 || header_.usedBlocks > 0)) {
      problems.push_back("l'intestazione non indica il primo blocco di dati");
    }
    std::vector<bool> seen;
    BlockHeads heads(file_, blockSize);
    std::uint64_t number = static_cast<std::uint64_t>(header_.firstBlock);
    std::uint64_t chained = 0, lastChained = 0;
    while (number != 0) {
      const std::uint64_t start = base + (number - 1) * blockSize;
      if (!file_.Contains(start, kBlockHead)) {
        Fail("file troncato: il blocco di dati " + std::to_string(number) + " è oltre la fine del file");
      }
      if (seen.size() <= number) seen.resize(number + 1);
      if (seen[number]) Fail("la catena dei blocchi di dati torna sul blocco " + std::to_string(number));
      seen[number] = true;
      ++chained;
      lastChained = number;
      if (number > fileBlocks) {
        problems.push_back("il blocco di dati " + std::to_string(number) + " della catena è oltre i " +
                           std::to_string(fileBlocks) + " blocchi che l'intestazione dichiara");
      }
      const std::uint8_t* b = heads.At(start);
      const auto next = FieldCodec::GetLittleEndian(b + layout::kNextBlock, 2);
      const auto last = static_cast<std::int16_t>(FieldCodec::GetLittleEndian(b + layout::kLastRecord, 2));
      const std::uint64_t count = RecordsInBlock(number, last);
      if (count > 0) {
        if (!file_.Contains(start + kBlockHead, count * recordSize)) {
          Fail("file troncato: il blocco di dati " + std::to_string(number) + " è incompleto");
        }
        blocks_.push_back({recordCount_, static_cast<std::size_t>(count), start + kBlockHead});
        recordCount_ += static_cast<std::size_t>(count);
      }
      number = next;
    }
    integrity_.rowsRead = recordCount_;
    if (header_.firstBlock != 0) {
      if (static_cast<std::uint64_t>(header_.usedBlocks) != chained) {
        problems.push_back("l'intestazione dichiara " + std::to_string(header_.usedBlocks) +
                           " blocchi di dati in uso, la catena ne collega " + std::to_string(chained));
      }
      if (static_cast<std::uint64_t>(header_.lastBlock) != lastChained) {
        problems.push_back("l'intestazione indica come ultimo il blocco " + std::to_string(header_.lastBlock) +
                           ", la catena finisce al blocco " + std::to_string(lastChained));
      }
    }
    const std::uint64_t inFile = file_.size() > base ? (file_.size() - base) / blockSize : 0;
    if (fileBlocks > inFile) {
      problems.push_back("l'intestazione dichiara " + std::to_string(fileBlocks) + " blocchi nel file, il file ne contiene " +
                         std::to_string(inFile));
    }
  }

  // The records a block holds by its "last record" offset: a multiple of the record size that
  // leaves the record inside the block, or minus the record size for an empty block. Any other
  // value is damage: the block's rows cannot be told apart, so none is read.
  std::uint64_t RecordsInBlock(std::uint64_t number, std::int16_t last) {
    const std::int64_t recordSize = header_.recordSize;
    if (last == -recordSize) return 0;
    if (last < 0 || last % recordSize != 0 || last + recordSize > header_.blockSize - static_cast<std::int64_t>(kBlockHead)) {
      integrity_.problems.push_back("il blocco di dati " + std::to_string(number) +
                                    " dichiara una posizione dell'ultimo record non valida (" + std::to_string(last) +
                                    "): le sue righe non sono state lette");
      return 0;
    }
    return static_cast<std::uint64_t>(last / recordSize + 1);
  }

  // Copies the field's bytes (sizes_[field] of them) out of the record's block, read from the
  // file unless the cache holds it.
  void ReadField(std::size_t record, std::size_t field, std::uint8_t* out) const {
    if (record >= recordCount_) {
      Fail("il record " + std::to_string(record + 1) + " non esiste (la tabella ha " + std::to_string(recordCount_) +
           " record)");
    }
    if (field >= header_.fields.size()) {
      Fail("il campo " + std::to_string(field + 1) + " non esiste (la tabella ha " +
           std::to_string(header_.fields.size()) + " campi)");
    }
    const std::size_t recordSize = static_cast<std::size_t>(header_.recordSize);
    std::lock_guard lock(cacheMutex_);
    // A row's fields are read one after the other: its block is most often the last one found.
    std::size_t index = lastBlock_;
    if (index >= blocks_.size() || record < blocks_[index].firstRecord ||
        (index + 1 < blocks_.size() && record >= blocks_[index + 1].firstRecord)) {
      const auto found = std::upper_bound(blocks_.begin(), blocks_.end(), record,
                                          [](std::size_t r, const Block& b) { return r < b.firstRecord; }) - 1;
      index = static_cast<std::size_t>(found - blocks_.begin());
      lastBlock_ = index;
    }
    const auto it = blocks_.begin() + static_cast<std::ptrdiff_t>(index);
    CachedBlock& slot = cache_[index % cache_.size()];
    if (slot.block != index) Load(index);
    std::memcpy(out, slot.records.data() + (record - it->firstRecord) * recordSize + static_cast<std::size_t>(offsets_[field]),
                static_cast<std::size_t>(sizes_[field]));
  }

  // Reads block `index` into its cache slot, with the blocks that follow it in the file (up to
  // half the cache) in the same read: a walk or an index build goes through the table in file
  // order, and one read per block would cost a table of tens of thousands of blocks as many reads.
  void Load(std::size_t index) const {
    const std::uint64_t blockSize = static_cast<std::uint64_t>(header_.blockSize);
    const std::size_t recordSize = static_cast<std::size_t>(header_.recordSize);
    const std::size_t most = std::max<std::size_t>(cache_.size() / 2, 1);
    std::size_t n = 1;
    while (n < most && index + n < blocks_.size() && blocks_[index + n].offset == blocks_[index + n - 1].offset + blockSize)
      ++n;
    const Block& first = blocks_[index];
    const Block& last = blocks_[index + n - 1];
    span_.resize(static_cast<std::size_t>(last.offset - first.offset) + last.count * recordSize);
    for (std::size_t j = 0; j < n; ++j) cache_[(index + j) % cache_.size()].block = static_cast<std::size_t>(-1);
    file_.ReadAt(first.offset, span_.data(), span_.size());
    for (std::size_t j = 0; j < n; ++j) {
      const Block& b = blocks_[index + j];
      CachedBlock& slot = cache_[(index + j) % cache_.size()];
      const auto from = span_.begin() + static_cast<std::ptrdiff_t>(b.offset - first.offset);
      slot.records.assign(from, from + static_cast<std::ptrdiff_t>(b.count * recordSize));
      slot.block = index + j;
    }
  }

  static std::uint32_t BlobLength(const FieldDef& f, const std::uint8_t* p) {
    return static_cast<std::uint32_t>(FieldCodec::GetLittleEndian(p + f.size - FieldCodec::kBlobTail + 4, 4));
  }

  Variant BlobValue(const FieldDef& f, const std::uint8_t* p) const {
    const std::size_t leading = static_cast<std::size_t>(f.size - FieldCodec::kBlobTail);
    const auto pointer = static_cast<std::uint32_t>(FieldCodec::GetLittleEndian(p + leading, 4));
    const std::uint32_t length = BlobLength(f, p);
    if (length == 0) return Variant();
    Bytes data;
    if (pointer == 0) {
      // Small enough to live in the record's leading bytes.
      if (length > leading) throw FieldCodec::BadValue("blob di " + std::to_string(length) + " byte senza puntatore al file .mb");
      data.assign(p, p + length);
    } else {
      data = blobs_->Read(pointer, length);
    }
    switch (f.type) {
      case FieldType::Memo:
      case FieldType::FmtMemo:
        return Variant(DecodeToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), codePage_));
      case FieldType::Graphic:
        if (data.size() < static_cast<std::size_t>(FieldCodec::kGraphicPrefix)) {
          throw FieldCodec::BadValue("immagine più corta della sua intestazione");
        }
        data.erase(data.begin(), data.begin() + FieldCodec::kGraphicPrefix);
        return Variant(std::move(data));
      default: return Variant(std::move(data));
    }
  }

  std::filesystem::path path_;
  FileReader file_;
  TableHeader header_;
  int codePage_ = 1252;
  std::vector<int> offsets_;
  std::vector<int> sizes_;
  std::vector<Block> blocks_;
  std::size_t recordCount_ = 0;
  TableIntegrity integrity_;
  std::unique_ptr<BlobFile> blobs_;
  mutable std::mutex cacheMutex_;
  mutable std::size_t lastBlock_ = static_cast<std::size_t>(-1);  // the block of the last field read
  mutable std::vector<CachedBlock> cache_;
  mutable std::vector<std::uint8_t> span_;  // the last read of consecutive blocks
};

}  // namespace

std::shared_ptr<const TableFile> TableFile::Open(const std::filesystem::path& dbFile, int fallbackCodePage) {
  return std::make_shared<ParadoxTable>(dbFile, fallbackCodePage);
}

}  // namespace molvera::paradox
