// The local-SQL parser on arbitrary text: a statement or SqlError, nothing else.
#include <string>

#include "access/paradox/LocalSql.h"
#include "access/paradox/SqlLexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera::paradox;
  try {
    ParseSelect(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const SqlError&) {
  }
  return 0;
}
