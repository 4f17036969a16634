#include "access/paradox/BlobWriter.h"

#include <cstring>
#include <string>

#include "access/paradox/FieldCodec.h"
#include "access/paradox/FieldDef.h"
#include "access/paradox/TableLayout.h"
#include "platform/FileSystem.h"

namespace molvera::paradox {
namespace {

using namespace layout::blob;
constexpr std::size_t kSubDataStart = 0x150;  // first 16-byte unit after the index
constexpr std::size_t kSubThreshold = 2048;   // larger blobs get a block of their own

void Put(std::uint8_t* p, std::uint64_t v, int bytes) { FieldCodec::PutLittleEndian(p, v, bytes); }

}  // namespace

BlobWriter::BlobWriter(std::filesystem::path mbFile) : path_(std::move(mbFile)) {
  std::error_code error;
  file_ = File(path_, File::Mode::CreateOrEmpty, error);
  if (error) Fail(error.message());
  std::vector<std::uint8_t> head(kChunk, 0);
  Put(&head[1], 1, 2);            // the header takes one chunk
  Put(&head[3], 1, 8);            // modification count
  Put(&head[0x0B], kChunk, 2);    // block size
  Put(&head[0x0D], kChunk, 2);    // sub-allocated block size
  head[0x10] = 0x10;              // sub-allocation unit
  Put(&head[0x11], kIndexEntries, 2);
  Put(&head[0x13], kSubThreshold, 2);
  WriteAt(0, head.data(), head.size());
  end_ = kChunk;
}

BlobWriter::~BlobWriter() = default;

void BlobWriter::Fail(const std::string& what) const {
  throw ParadoxError("Impossibile scrivere il file dei blob '" + fs::Utf8Path(path_) + "': " + what);
}

void BlobWriter::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  std::error_code error;
  if (!file_.WriteAt(offset, data, size, error)) Fail(error.message());
}

std::uint64_t BlobWriter::Allocate(std::uint64_t chunks) {
  // Records keep the offset in 32 bits.
  if (end_ + chunks * kChunk > 0xFFFFFF00ull) Fail("il file supererebbe i 4 GB che il formato consente");
  const std::uint64_t at = end_;
  end_ += chunks * kChunk;
  return at;
}

void BlobWriter::FlushSubBlock() {
  if (subOffset_ == 0) return;
  WriteAt(subOffset_, sub_.data(), sub_.size());
  subOffset_ = 0;
}

std::uint32_t BlobWriter::Write(const std::uint8_t* data, std::size_t size) {
  if (!file_.IsOpen()) Fail("file già chiuso");
  if (size <= kSubThreshold) {
    const std::size_t room = (size + 15) / 16 * 16;
    if (subOffset_ == 0 || subSlots_ == kIndexEntries || subUsed_ + room > kChunk) {
      FlushSubBlock();
      subOffset_ = Allocate(1);
      sub_.assign(kChunk, 0);
      sub_[0] = 3;
      Put(&sub_[1], 1, 2);
      subSlots_ = 0;
      subUsed_ = kSubDataStart;
    }
    std::uint8_t* e = &sub_[kIndexStart + subSlots_ * kIndexEntry];
    e[0] = static_cast<std::uint8_t>(subUsed_ / 16);
    e[1] = static_cast<std::uint8_t>(room / 16);
    Put(e + 2, 1, 2);  // modification number
    e[4] = static_cast<std::uint8_t>(size % 16);
    if (size) std::memcpy(&sub_[subUsed_], data, size);
    subUsed_ += room;
    return static_cast<std::uint32_t>(subOffset_ | static_cast<std::uint64_t>(subSlots_++));
  }
  const std::uint64_t chunks = (kBlockHead + size + kChunk - 1) / kChunk;
  if (chunks > 0xFFFF) Fail("blob di " + std::to_string(size) + " byte troppo grande per il formato");
  const std::uint64_t at = Allocate(chunks);
  std::uint8_t head[kBlockHead] = {2};
  Put(head + 1, chunks, 2);
  Put(head + 3, size, 4);
  Put(head + 7, 1, 2);
  WriteAt(at, head, kBlockHead);
  WriteAt(at + kBlockHead, data, size);
  // Pad the last chunk so the file ends on a chunk boundary.
  const std::uint64_t used = kBlockHead + size;
  if (used < chunks * kChunk) {
    std::vector<std::uint8_t> pad(static_cast<std::size_t>(chunks * kChunk - used), 0);
    WriteAt(at + used, pad.data(), pad.size());
  }
  return static_cast<std::uint32_t>(at | 0xFF);
}

void BlobWriter::Close() {
  if (!file_.IsOpen()) return;
  FlushSubBlock();
  file_.Close();
}

}  // namespace molvera::paradox
