#include "access/paradox/BlobFile.h"

#include <system_error>

#include "access/paradox/FieldCodec.h"
#include "access/paradox/FieldDef.h"
#include "access/paradox/FileReader.h"
#include "access/paradox/TableLayout.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace molvera::paradox {

using namespace layout::blob;

BlobFile::BlobFile(std::filesystem::path tableFile) : table_(std::move(tableFile)) {}

BlobFile::~BlobFile() = default;

std::filesystem::path BlobFile::Locate(const std::filesystem::path& tableFile) {
  std::error_code ec;
  for (const char* ext : {".mb", ".MB", ".Mb", ".mB"}) {
    auto candidate = tableFile;
    candidate.replace_extension(ext);
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  const std::string wanted = AsciiLower(fs::Utf8Path(tableFile.stem()) + ".mb");
  const auto dir = tableFile.has_parent_path() ? tableFile.parent_path() : std::filesystem::path(".");
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (AsciiLower(fs::Utf8Path(it->path().filename())) == wanted) return it->path();
  }
  return {};
}

void BlobFile::Fail(const std::string& what) const {
  const std::string name = path_.empty() ? fs::Utf8Path(table_) : fs::Utf8Path(path_);
  throw ParadoxError("File dei blob '" + name + "' della tabella '" + fs::Utf8Path(table_) + "' non leggibile: " + what);
}

void BlobFile::OpenLocked() const {
  if (file_) return;
  path_ = Locate(table_);
  if (path_.empty()) {
    auto expected = table_;
    expected.replace_extension(".mb");
    throw ParadoxError("Manca il file dei blob '" + fs::Utf8Path(expected) + "' della tabella '" + fs::Utf8Path(table_) +
                       "': i campi memo e immagine non possono essere letti");
  }
  file_ = std::make_unique<FileReader>(path_, "il file dei blob '" + fs::Utf8Path(path_) + "' della tabella '" + fs::Utf8Path(table_) + "'");
}

Bytes BlobFile::Read(std::uint32_t offsetAndIndex, std::uint32_t length) const {
  std::lock_guard lock(mutex_);
  OpenLocked();
  const std::uint64_t size = file_->size();
  const std::uint64_t block = offsetAndIndex & 0xFFFFFF00u;
  const unsigned index = offsetAndIndex & 0xFFu;
  const std::string where = "blocco all'offset " + std::to_string(block);
  if (block < kChunk || block % kChunk != 0) Fail("puntatore a un blob non valido (" + where + ")");
  if (block + kChunk > size) Fail("puntatore a un blob oltre la fine del file (" + where + ")");

  std::uint8_t head[kIndexStart + kIndexEntries * kIndexEntry];
  file_->ReadAt(block, head, sizeof head);
  const std::uint64_t chunks = FieldCodec::GetLittleEndian(head + 1, 2);
  if (chunks == 0 || block + chunks * kChunk > size) Fail("blocco di blob troncato (" + where + ")");
  std::uint64_t dataStart = 0;
  if (index == 0xFF) {
    if (head[0] != 2) Fail("il " + where + " non contiene un blob intero (tipo " + std::to_string(head[0]) + ")");
    const std::uint64_t stored = FieldCodec::GetLittleEndian(head + 3, 4);
    if (stored != length || kBlockHead + stored > chunks * kChunk) {
      Fail("lunghezza del blob incoerente (" + where + ")");
    }
    dataStart = block + kBlockHead;
  } else {
    if (head[0] != 3) Fail("il " + where + " non è un blocco suddiviso (tipo " + std::to_string(head[0]) + ")");
    if (index >= kIndexEntries) Fail("indice di sotto-allocazione " + std::to_string(index) + " non valido (" + where + ")");
    const std::uint8_t* e = head + kIndexStart + index * kIndexEntry;
    const std::uint64_t start = std::uint64_t{e[0]} * 16;
    const std::uint64_t room = std::uint64_t{e[1]} * 16;
    if (start < sizeof head || room < length || start + length > chunks * kChunk) {
      Fail("voce " + std::to_string(index) + " della sotto-allocazione incoerente (" + where + ")");
    }
    dataStart = block + start;
  }
  Bytes out(length);
  if (length) file_->ReadAt(dataStart, out.data(), length);
  return out;
}

}  // namespace molvera::paradox
