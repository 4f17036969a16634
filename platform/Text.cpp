#include "platform/Text.h"

#include <type_traits>

namespace molvera {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsBlankOrControl(char32_t c) { return c <= U' '; }

template <typename Char>
std::basic_string<Char> TrimWhere(std::basic_string_view<Char> text, bool (*drop)(char32_t)) {
  std::size_t b = 0, e = text.size();
  while (b < e && drop(static_cast<std::make_unsigned_t<Char>>(text[b]))) ++b;
  while (e > b && drop(static_cast<std::make_unsigned_t<Char>>(text[e - 1]))) --e;
  return std::basic_string<Char>(text.substr(b, e - b));
}

// Calls `character` with each well-formed character of `text` and `stray` with each byte that
// starts no well-formed character.
template <typename Character, typename Stray>
void Walk(std::string_view text, Character character, Stray stray) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t len = ReadUtf8(text, i, cp);
    if (len == 0) {
      stray(static_cast<unsigned char>(text[i++]));
    } else {
      character(cp);
      i += len;
    }
  }
}

// Each well-formed character of `text` mapped by `map`; malformed bytes copied as they are.
std::string MapCharacters(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  Walk(text, [&](char32_t cp) { AppendUtf8(out, map(cp)); }, [&](unsigned char b) { out += static_cast<char>(b); });
  return out;
}

}  // namespace

std::size_t ReadUtf8(std::string_view text, std::size_t at, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t len;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07;
  else return 0;
  if (at + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (!IsContinuation(text[at + k])) return 0;
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || IsSurrogate(cp)) return 0;
  return len;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t len = ReadUtf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (IsSurrogate(cp)) {
    out += '?';
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  Walk(text, [&](char32_t cp) { out += cp; }, [&](unsigned char b) { out += 0xDC00 + b; });
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += !IsContinuation(c);
  return n;
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsContinuation(text[i]) && n++ == count) return std::string(text.substr(0, i));
  return std::string(text);
}

std::string Trim(std::string_view text) { return TrimWhere(text, IsBlankOrControl); }

std::u32string Trim(std::u32string_view text) { return TrimWhere(text, IsBlankOrControl); }

std::string TrimBlanksAndTabs(std::string_view text) {
  return TrimWhere(text, [](char32_t c) { return c == U' ' || c == U'\t'; });
}

std::string BlanksToUnderscores(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '_';
  return text;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

char32_t Latin1Upper(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}

char32_t Latin1Lower(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

std::string Latin1Upper(std::string_view text) {
  return MapCharacters(text, [](char32_t c) { return Latin1Upper(c); });
}

std::string Latin1Lower(std::string_view text) {
  return MapCharacters(text, [](char32_t c) { return Latin1Lower(c); });
}

char32_t WindowsUpper(char32_t c) {
  switch (c) {
    case 0xFF: return 0x178;   // ÿ Ÿ
    case 0x161: return 0x160;  // š Š
    case 0x153: return 0x152;  // œ Œ
    case 0x17E: return 0x17D;  // ž Ž
    default: return Latin1Upper(c);
  }
}

std::uint64_t Fingerprint(std::string_view bytes, std::uint64_t from) {
  for (const unsigned char c : bytes) from = (from ^ c) * 1099511628211ull;
  return from;
}

}  // namespace molvera
