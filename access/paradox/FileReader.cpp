#include "access/paradox/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access/paradox/FieldDef.h"

namespace molvera::paradox {

FileReader::FileReader(const std::filesystem::path& file, std::string described) : described_(std::move(described)) {
  fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ParadoxError("Impossibile aprire " + described_ + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw ParadoxError("Impossibile leggere " + described_ + ": non \xC3\xA8 un file leggibile");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  modified_ = st.st_mtim;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void FileReader::Fail(const std::string& what) const {
  throw ParadoxError("Impossibile leggere " + described_ + ": " + what);
}

void FileReader::RequireUnchanged() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(std::strerror(errno));
  const auto now = static_cast<std::uint64_t>(st.st_size);
  if (st.st_nlink == 0) Fail("il file \xC3\xA8 stato eliminato mentre era aperto");
  if (now < size_) {
    Fail("il file \xC3\xA8 stato accorciato mentre era aperto (da " + std::to_string(size_) + " a " +
         std::to_string(now) + " byte); forse un altro programma lo sta modificando");
  }
  if (now != size_ || st.st_mtim.tv_sec != modified_.tv_sec || st.st_mtim.tv_nsec != modified_.tv_nsec) {
    Fail("il file \xC3\xA8 stato modificato mentre era aperto; forse un altro programma lo sta usando");
  }
}

void FileReader::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!Contains(offset, n)) {
    Fail("lettura oltre la fine del file (" + std::to_string(n) + " byte all'offset " + std::to_string(offset) + ")");
  }
  RequireUnchanged();
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(std::strerror(errno));
    // The size was checked a moment ago: a short read means the file shrank since.
    if (got == 0) Fail("il file \xC3\xA8 stato accorciato mentre era aperto; forse un altro programma lo sta modificando");
    out += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
}

}  // namespace molvera::paradox
