// Feeds arbitrary bytes to the Paradox reader as a .db and its .mb and reads every value: the
// only acceptable outcome besides values is ParadoxError.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzInput.h"
#include "access/paradox/TableFile.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("molvera-paradox-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera::paradox;
  std::vector<std::uint8_t> db, mb;
  fuzz::Unpack(data, size, db, mb);
  const auto dbFile = Folder() / "t.db";
  const auto mbFile = Folder() / "t.mb";
  Write(dbFile, db);
  if (mb.empty()) {
    std::filesystem::remove(mbFile);
  } else {
    Write(mbFile, mb);
  }
  try {
    const auto table = TableFile::Open(dbFile);
    for (std::size_t r = 0; r < table->recordCount(); ++r) {
      for (std::size_t f = 0; f < table->fields().size(); ++f) {
        const bool isNull = table->IsNull(r, f);
        try {
          const molvera::Variant v = table->Value(r, f);
          if (v.IsNull() != isNull) std::abort();  // the two must agree
        } catch (const ParadoxError&) {
        }
      }
    }
  } catch (const ParadoxError&) {
  }
  return 0;
}
