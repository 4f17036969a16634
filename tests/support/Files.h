#pragma once
// Whole files read and written by tests: as text, as bytes, or as the lines of a settings file.
// A file that cannot be read reads as empty, so an assertion on its contents names the fault.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace molvera::testkit {

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes ReadBytes(const std::filesystem::path& file) {
  const std::string text = ReadFile(file);
  return Bytes(text.begin(), text.end());
}

// Writes (or replaces) a file and the folders above it.
inline void WriteFile(const std::filesystem::path& file, const std::string& text) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
  WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

// Lines ended with CR LF, as Windows programs write their settings files.
inline void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(file, text);
}

}  // namespace molvera::testkit
