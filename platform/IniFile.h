#pragma once
// A read-only settings file in the Windows private-profile form. Sections and keys are found
// without regard to case, values are trimmed, the first of two equal keys wins, and every read
// takes a default for a missing file, section or key. The file is read once, when constructed;
// a file that is not UTF-8 is read as code page 1252.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace molvera {

class IniFile {
 public:
  // A missing or unreadable file gives an empty settings file, not an error.
  explicit IniFile(const std::filesystem::path& file);

  bool SectionExists(const std::string& section) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // A value that is not a whole number gives the default.
  long ReadInteger(const std::string& section, const std::string& key, long def) const;
  // The keys of a section in file order (each once).
  std::vector<std::string> ReadSection(const std::string& section) const;
  // The lines of a section in file order, each as its key and the value a read of that key gives
  // (so a key written twice gives both lines the first value, without surrounding quotes), as the
  // Windows reader hands a section over key by key.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
  std::vector<std::string> ReadSections() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Section* Find(const std::string& section) const;

  std::vector<Section> sections_;
};

}  // namespace molvera
