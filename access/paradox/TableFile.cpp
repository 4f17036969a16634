#include "access/paradox/TableFile.h"

#include <algorithm>
#include <string>

#include "access/paradox/BlobFile.h"
#include "access/paradox/FieldCodec.h"
#include "access/paradox/FileView.h"
#include "access/paradox/TableHeader.h"
#include "platform/CodePage.h"

namespace molvera::paradox {
namespace {

constexpr std::size_t kBlockHead = 6;  // next block, previous block, offset of the last record

struct Block {
  std::size_t firstRecord;  // number of the block's first record in the table
  std::size_t count;
  std::uint64_t offset;     // of the block's first record in the file
};

class ParadoxTable final : public TableFile {
 public:
  ParadoxTable(const std::filesystem::path& file, int fallbackCodePage) : path_(file), view_(file) {
    header_ = TableHeader::Parse(view_.data(), view_.size(), path_, fallbackCodePage);
    codePage_ = header_.codePage ? header_.codePage : fallbackCodePage;
    if (header_.encryption != 0) {
      throw ParadoxError("La tabella Paradox '" + path_.string() +
                         "' è protetta da password (cifrata) e non può essere letta: togliere la password con "
                         "Paradox o Database Desktop e ripetere l'operazione");
    }
    int offset = 0;
    bool hasBlobs = false;
    for (const auto& f : header_.fields) {
      offsets_.push_back(offset);
      offset += FieldCodec::StoredSize(f.type, f.size);
      hasBlobs = hasBlobs || FieldCodec::IsBlob(f.type);
    }
    if (hasBlobs) blobs_ = std::make_unique<BlobFile>(path_);
    WalkBlocks();
  }

  const std::filesystem::path& path() const override { return path_; }
  int version() const override { return header_.version; }
  int codePage() const override { return codePage_; }
  bool encrypted() const override { return header_.encryption != 0; }
  const std::vector<FieldDef>& fields() const override { return header_.fields; }
  std::size_t recordCount() const override { return recordCount_; }

  Variant Value(std::size_t record, std::size_t field) const override {
    const std::uint8_t* p = Locate(record, field);
    const FieldDef& f = header_.fields[field];
    try {
      if (FieldCodec::IsBlob(f.type)) return BlobValue(f, p, record);
      return FieldCodec::Decode(f, p, codePage_);
    } catch (const FieldCodec::BadValue& e) {
      FailAt(record, field, e.what());
    }
  }

  bool IsNull(std::size_t record, std::size_t field) const override {
    const std::uint8_t* p = Locate(record, field);
    const FieldDef& f = header_.fields[field];
    if (FieldCodec::IsBlob(f.type)) return BlobLength(f, p) == 0;
    if (f.type == FieldType::BCD) {
      return (p[0] & 0x80) == 0 && FieldCodec::IsAllZero(p + 1, FieldCodec::kBcdBytes - 1);
    }
    return FieldCodec::IsAllZero(p, static_cast<std::size_t>(FieldCodec::StoredSize(f.type, f.size)));
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ParadoxError("Tabella Paradox '" + path_.string() + "' non leggibile: " + what);
  }

  [[noreturn]] void FailAt(std::size_t record, std::size_t field, const std::string& what) const {
    Fail("record " + std::to_string(record + 1) + ", campo '" + header_.fields[field].name + "': " + what);
  }

  // Follows the chain of data blocks from the first one; every block must lie in the file and
  // be met once, so a damaged chain ends in an error instead of a loop.
  void WalkBlocks() {
    const std::uint64_t blockSize = static_cast<std::uint64_t>(header_.blockSize);
    const std::uint64_t recordSize = static_cast<std::uint64_t>(header_.recordSize);
    const std::uint64_t base = static_cast<std::uint64_t>(header_.headerSize);
    std::vector<bool> seen;
    std::uint64_t number = static_cast<std::uint64_t>(header_.firstBlock);
    while (number != 0) {
      const std::uint64_t start = base + (number - 1) * blockSize;
      if (!view_.Contains(start, kBlockHead)) {
        Fail("file troncato: il blocco di dati " + std::to_string(number) + " è oltre la fine del file");
      }
      if (seen.size() <= number) seen.resize(number + 1);
      if (seen[number]) Fail("la catena dei blocchi di dati torna sul blocco " + std::to_string(number));
      seen[number] = true;
      const std::uint8_t* b = view_.data() + start;
      const auto next = FieldCodec::GetLittleEndian(b, 2);
      const auto last = static_cast<std::int16_t>(FieldCodec::GetLittleEndian(b + 4, 2));
      std::uint64_t count = 0;
      if (last >= 0) {
        if (static_cast<std::uint64_t>(last) % recordSize != 0 ||
            static_cast<std::uint64_t>(last) + recordSize > blockSize - kBlockHead) {
          Fail("il blocco di dati " + std::to_string(number) + " dichiara una lunghezza non valida (" +
               std::to_string(last) + ")");
        }
        count = static_cast<std::uint64_t>(last) / recordSize + 1;
      }
      if (count > 0) {
        if (!view_.Contains(start + kBlockHead, count * recordSize)) {
          Fail("file troncato: il blocco di dati " + std::to_string(number) + " è incompleto");
        }
        blocks_.push_back({recordCount_, static_cast<std::size_t>(count), start + kBlockHead});
        recordCount_ += static_cast<std::size_t>(count);
      }
      number = next;
    }
  }

  const std::uint8_t* Locate(std::size_t record, std::size_t field) const {
    if (record >= recordCount_) {
      Fail("il record " + std::to_string(record + 1) + " non esiste (la tabella ha " + std::to_string(recordCount_) +
           " record)");
    }
    if (field >= header_.fields.size()) {
      Fail("il campo " + std::to_string(field + 1) + " non esiste (la tabella ha " +
           std::to_string(header_.fields.size()) + " campi)");
    }
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), record,
                                     [](std::size_t r, const Block& b) { return r < b.firstRecord; }) - 1;
    const std::uint64_t at = it->offset + (record - it->firstRecord) * static_cast<std::uint64_t>(header_.recordSize) +
                             static_cast<std::uint64_t>(offsets_[field]);
    return view_.data() + at;
  }

  static std::uint32_t BlobLength(const FieldDef& f, const std::uint8_t* p) {
    return static_cast<std::uint32_t>(FieldCodec::GetLittleEndian(p + f.size - FieldCodec::kBlobTail + 4, 4));
  }

  Variant BlobValue(const FieldDef& f, const std::uint8_t* p, std::size_t record) const {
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
      (void)record;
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
  FileView view_;
  TableHeader header_;
  int codePage_ = 1252;
  std::vector<int> offsets_;
  std::vector<Block> blocks_;
  std::size_t recordCount_ = 0;
  std::unique_ptr<BlobFile> blobs_;
};

}  // namespace

std::shared_ptr<const TableFile> TableFile::Open(const std::filesystem::path& dbFile, int fallbackCodePage) {
  return std::make_shared<ParadoxTable>(dbFile, fallbackCodePage);
}

}  // namespace molvera::paradox
