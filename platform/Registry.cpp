#include "platform/Registry.h"

#include <fstream>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Text.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#endif

namespace molvera::registry {
namespace {


#ifdef _WIN32

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

std::optional<std::string> ReadFromView(Root root, const std::string& keyPath, const std::string& valueName, REGSAM view) {
  std::string key = keyPath;
  while (!key.empty() && key.front() == '\\') key.erase(key.begin());
  HKEY handle = nullptr;
  const HKEY base = root == Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  if (RegOpenKeyExW(base, Widen(key).c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring name = Widen(valueName);
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  std::optional<std::string> result;
  if (RegGetValueW(handle, nullptr, name.c_str(), flags, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(handle, nullptr, name.c_str(), flags, nullptr, buffer.data(), &size) == ERROR_SUCCESS) {
      buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
      result = Narrow(buffer);
    }
  }
  RegCloseKey(handle);
  return result;
}

#else

std::vector<std::string> KeyComponents(const std::string& keyPath) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : keyPath) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// UTF-16 code units to UTF-8; a surrogate without its partner becomes U+FFFD.
class Utf16Sink {
 public:
  explicit Utf16Sink(std::string& out) : out_(out) {}
  void Unit(char16_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      Flush();
      high_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high_) {
        AppendUtf8(out_, 0x10000 + ((static_cast<char32_t>(high_ - 0xD800) << 10) | (u - 0xDC00)));
        high_ = 0;
      } else {
        AppendUtf8(out_, 0xFFFD);
      }
    } else {
      Flush();
      AppendUtf8(out_, u);
    }
  }
  void Byte(char c) {
    Flush();
    out_ += c;
  }
  void Flush() {
    if (high_) AppendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  char16_t high_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads Wine's escaped text from `pos` (just after the opening quote) up to the unescaped
// `close`; `pos` ends after it. Escapes are Wine's: C letters, \xHHHH (UTF-16 unit, 1 to 4 hex
// digits), octal up to 3 digits, and '\' before any other character for the character itself.
bool ParseEscaped(const std::string& line, std::size_t& pos, char close, std::string& out) {
  Utf16Sink sink(out);
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == close) {
      sink.Flush();
      return true;
    }
    if (c != '\\' || pos >= line.size()) {
      sink.Byte(c);
      continue;
    }
    const char e = line[pos++];
    switch (e) {
      case 'a': sink.Unit(u'\a'); break;
      case 'b': sink.Unit(u'\b'); break;
      case 'e': sink.Unit(0x1B); break;
      case 'f': sink.Unit(u'\f'); break;
      case 'n': sink.Unit(u'\n'); break;
      case 'r': sink.Unit(u'\r'); break;
      case 't': sink.Unit(u'\t'); break;
      case 'v': sink.Unit(u'\v'); break;
      case 'x': {
        unsigned value = 0;
        int digits = 0;
        for (int d; digits < 4 && pos < line.size() && (d = HexDigit(line[pos])) >= 0; ++digits, ++pos) value = value * 16 + d;
        if (digits == 0) sink.Byte('x');
        else sink.Unit(static_cast<char16_t>(value));
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = e - '0';
          for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits, ++pos)
            value = value * 8 + (line[pos] - '0');
          sink.Unit(static_cast<char16_t>(value));
        } else {
          sink.Byte(e);
        }
    }
  }
  return false;
}

// "hex(1):" and "hex(2):" hold a string as UTF-16LE bytes, possibly over continued lines.
std::optional<std::string> DecodeHexString(const std::string& hex) {
  std::vector<unsigned char> bytes;
  int high = -1;
  for (char c : hex) {
    const int d = HexDigit(c);
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<unsigned char>(high * 16 + d));
      high = -1;
    }
  }
  std::string out;
  Utf16Sink sink(out);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    sink.Unit(unit);
  }
  sink.Flush();
  return out;
}

bool SameKey(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!fs::SameFileName(a[i], b[i])) return false;
  return true;
}

// The value's text when the line `line` (of the wanted key's section) names it.
std::optional<std::string> ValueOfLine(std::istream& in, std::string line, const std::string& valueName, bool& named) {
  named = false;
  std::size_t pos = 0;
  std::string name;
  if (line.rfind("@=", 0) == 0) {
    pos = 1;
  } else if (!line.empty() && line[0] == '"') {
    pos = 1;
    if (!ParseEscaped(line, pos, '"', name)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (pos >= line.size() || line[pos] != '=' || !fs::SameFileName(name, valueName)) return std::nullopt;
  named = true;
  const std::string data = line.substr(pos + 1);
  std::string text;
  std::size_t start = 0;
  if (data.rfind("\"", 0) == 0) start = 1;
  else if (data.rfind("str(2):\"", 0) == 0) start = 8;
  if (start > 0) {
    if (!ParseEscaped(data, start, '"', text)) return std::nullopt;
    return text;
  }
  if (data.rfind("hex(1):", 0) == 0 || data.rfind("hex(2):", 0) == 0) {
    std::string hex = data.substr(7);
    while (!hex.empty() && hex.back() == '\\' && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      hex.pop_back();
      hex += line;
    }
    return DecodeHexString(hex);
  }
  return std::nullopt;  // dword, binary, multi-string: not a string value
}

#endif

}  // namespace

#ifndef _WIN32
std::optional<std::string> ReadRegFileString(const std::filesystem::path& regFile, const std::string& keyPath,
                                             const std::string& valueName) {
  std::ifstream in(regFile, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::string> wanted = KeyComponents(keyPath);
  bool inKey = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::size_t pos = 1;
      std::string key;
      inKey = ParseEscaped(line, pos, ']', key) && SameKey(KeyComponents(key), wanted);
      continue;
    }
    if (!inKey) continue;
    bool named = false;
    auto value = ValueOfLine(in, line, valueName, named);
    if (named) return value;
  }
  return std::nullopt;
}
#endif

std::optional<std::string> ReadRegistryString(Root root, const std::string& keyPath, const std::string& valueName) {
#ifdef _WIN32
  // The 32-bit view first, where the source programs (32-bit) write; then the 64-bit one.
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    if (auto value = ReadFromView(root, keyPath, valueName, view)) return value;
  return std::nullopt;
#else
  const std::filesystem::path file = fs::WinePrefix() / (root == Root::CurrentUser ? "user.reg" : "system.reg");
  if (root == Root::LocalMachine) {
    // 32-bit programs in a 64-bit prefix keep their machine settings under Wow6432Node.
    const std::vector<std::string> parts = KeyComponents(keyPath);
    if (!parts.empty() && fs::SameFileName(parts[0], "Software")) {
      std::string redirected = "Software\\Wow6432Node";
      for (std::size_t i = 1; i < parts.size(); ++i) redirected += "\\" + parts[i];
      if (auto value = ReadRegFileString(file, redirected, valueName)) return value;
    }
  }
  return ReadRegFileString(file, keyPath, valueName);
#endif
}

}  // namespace molvera::registry
