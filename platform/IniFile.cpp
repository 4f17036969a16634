#include "platform/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace molvera {

IniFile::IniFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (!IsValidUtf8(text)) text = DecodeToUtf8(text, 1252);

  Section* current = nullptr;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const auto close = t.find(']');
      const std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = const_cast<Section*>(Find(name));
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    if (!current) continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
      current->entries.emplace_back(t, "");
    } else {
      current->entries.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
  }
}

const IniFile::Section* IniFile::Find(const std::string& section) const {
  for (const auto& s : sections_)
    if (SameText(s.name, section)) return &s;
  return nullptr;
}

bool IniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  if (const Section* s = Find(section)) {
    for (const auto& [k, v] : s->entries) {
      if (SameText(k, key)) {
        // A value between matching quotes loses them, as the Windows reader does.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          return v.substr(1, v.size() - 2);
        return v;
      }
    }
  }
  return def;
}

long IniFile::ReadInteger(const std::string& section, const std::string& key, long def) const {
  const std::string text = ReadString(section, key, "");
  if (text.empty()) return def;
  errno = 0;
  char* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const long value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno == ERANGE) return def;
  return value;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section)) {
    for (const auto& entry : s->entries) {
      bool seen = false;
      for (const auto& k : keys) seen = seen || SameText(k, entry.first);
      if (!seen) keys.push_back(entry.first);
    }
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> lines;
  if (const Section* s = Find(section)) {
    for (const auto& entry : s->entries) lines.emplace_back(entry.first, ReadString(section, entry.first, ""));
  }
  return lines;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

}  // namespace molvera
