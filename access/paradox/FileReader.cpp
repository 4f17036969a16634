#include "access/paradox/FileReader.h"

#include "access/paradox/FieldDef.h"

namespace molvera::paradox {

FileReader::FileReader(const std::filesystem::path& file, std::string described) : described_(std::move(described)) {
  std::error_code error;
  file_ = File(file, File::Mode::Read, error);
  if (error) throw ParadoxError("Impossibile aprire " + described_ + ": " + error.message());
  const FileState state = file_.State(error);
  if (error || !state.regular) {
    file_.Close();
    throw ParadoxError("Impossibile leggere " + described_ + ": non è un file leggibile");
  }
  size_ = state.size;
  modifiedNs_ = state.modifiedNs;
}

FileReader::~FileReader() = default;

void FileReader::Fail(const std::string& what) const {
  throw ParadoxError("Impossibile leggere " + described_ + ": " + what);
}

void FileReader::RequireUnchanged() const {
  std::error_code error;
  const FileState state = file_.State(error);
  if (error) Fail(error.message());
  if (state.deleted) Fail("il file è stato eliminato mentre era aperto");
  if (state.size < size_) {
    Fail("il file è stato accorciato mentre era aperto (da " + std::to_string(size_) + " a " +
         std::to_string(state.size) + " byte); forse un altro programma lo sta modificando");
  }
  if (state.size != size_ || state.modifiedNs != modifiedNs_) {
    Fail("il file è stato modificato mentre era aperto; forse un altro programma lo sta usando");
  }
}

void FileReader::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) {
    Fail("lettura oltre la fine del file (" + std::to_string(n) + " byte all'offset " + std::to_string(offset) + ")");
  }
  RequireUnchanged();
  std::error_code error;
  const std::size_t got = file_.ReadAt(offset, out, n, error);
  if (error) Fail(error.message());
  // The size was checked a moment ago: a short read means the file shrank since.
  if (got < n) Fail("il file è stato accorciato mentre era aperto; forse un altro programma lo sta modificando");
}

}  // namespace molvera::paradox
