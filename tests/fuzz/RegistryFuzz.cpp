// The Wine registry file reader on arbitrary bytes. The input's first line is the key path, its
// second the value name, the rest the registry file: a look-up gives a value or none, never more.
#include <string>

#include "FuzzFiles.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto keyEnd = input.find('\n');
  const auto valueEnd = keyEnd == std::string::npos ? std::string::npos : input.find('\n', keyEnd + 1);
  if (valueEnd == std::string::npos) return 0;
  const std::string key = input.substr(0, keyEnd);
  const std::string value = input.substr(keyEnd + 1, valueEnd - keyEnd - 1);
  const auto file = fuzz::ScratchFolder() / "system.reg";
  fuzz::WriteScratch(file, data + valueEnd + 1, size - valueEnd - 1);
  registry::ReadRegFileString(file, key, value);
  registry::ReadRegFileString(file, "Software\\Ortens Software\\QDesk\\Settings", "Path");
  return 0;
}
