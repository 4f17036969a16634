// Feeds arbitrary bytes to the Paradox reader as a .db and its .mb and reads every value: the
// only acceptable outcome besides values is ParadoxError.
#include <filesystem>

#include "FuzzFiles.h"
#include "ParadoxInput.h"
#include "access/paradox/TableFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera::paradox;
  std::vector<std::uint8_t> db, mb;
  fuzz::Unpack(data, size, db, mb);
  const auto dbFile = molvera::fuzz::ScratchFolder() / "t.db";
  const auto mbFile = molvera::fuzz::ScratchFolder() / "t.mb";
  molvera::fuzz::WriteScratch(dbFile, db.data(), db.size());
  if (mb.empty()) {
    std::filesystem::remove(mbFile);
  } else {
    molvera::fuzz::WriteScratch(mbFile, mb.data(), mb.size());
  }
  try {
    const auto table = TableFile::Open(dbFile);
    const TableIntegrity& fact = table->integrity();
    if (fact.rowsRead != table->recordCount() || fact.damaged() == fact.Warning("t").empty()) std::abort();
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
