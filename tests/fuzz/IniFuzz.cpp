// The settings-file reader on arbitrary bytes: every section, key and value it finds reads back.
#include "FuzzFiles.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera;
  const auto file = fuzz::ScratchFolder() / "config.ini";
  fuzz::WriteScratch(file, data, size);
  const IniFile ini(file);
  for (const std::string& section : ini.ReadSections()) {
    if (!ini.SectionExists(section)) std::abort();
    for (const std::string& key : ini.ReadSection(section)) {
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
    }
    ini.ReadSectionValues(section);
  }
  return 0;
}
