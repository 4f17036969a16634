#pragma once
// Text is UTF-8 throughout the program; these are its rules. A character is a lead byte with
// the continuation bytes (10xxxxxx) after it. Case is ignored by one of three named rules:
//   ASCII    only 'A'-'Z' and 'a'-'z': names the program and its SQL spell, settings keys;
//   Latin-1  ASCII and the accented letters U+00C0-U+00DE / U+00E0-U+00FE (not the
//            multiplication and division signs): names from an archive or a file system, as
//            the Windows file system and the Paradox engine compare them;
//   Windows  the Italian Windows locale's upper case of every letter WIN1252 holds: Latin-1,
//            and ÿ š œ ž besides.

#include <cstdint>
#include <string>
#include <string_view>

namespace molvera {

// UTF-8 ---------------------------------------------------------------------------------------

// The length in bytes of the well-formed sequence at `at`, its code point in `cp`; 0 for a
// malformed one (a stray or missing continuation byte, an overlong form, a surrogate, or
// beyond U+10FFFF).
std::size_t ReadUtf8(std::string_view text, std::size_t at, char32_t& cp);
bool IsValidUtf8(std::string_view text);
// A surrogate code point, which UTF-8 cannot hold, is written as '?'.
void AppendUtf8(std::string& out, char32_t cp);

// Code points; a malformed byte b becomes U+DC00 + b, which no character decodes to, so it
// stays apart from every letter.
std::u32string DecodeUtf8(std::string_view text);
// Written back; each surrogate (a malformed byte of DecodeUtf8) as '?'.
std::string EncodeUtf8(std::u32string_view text);

// Characters counted as the bytes that are not continuation bytes.
std::size_t Utf8Length(std::string_view text);
// The first `count` characters (the whole text when it has fewer).
std::string Utf8Prefix(std::string_view text, std::size_t count);

// Blanks --------------------------------------------------------------------------------------

// Without the blanks and control characters (everything up to ' ') at both ends.
std::string Trim(std::string_view text);
std::u32string Trim(std::u32string_view text);
// Without blanks and tabs at both ends, as a number or a logical value is read from text.
std::string TrimBlanksAndTabs(std::string_view text);
// Every ' ' as '_'; nothing else changes.
std::string BlanksToUnderscores(std::string text);

// Case ----------------------------------------------------------------------------------------

bool IsAsciiLetter(char c);
char AsciiUpper(char c);
char AsciiLower(char c);
std::string AsciiUpper(std::string text);
std::string AsciiLower(std::string text);
// Equal without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

char32_t Latin1Upper(char32_t c);
char32_t Latin1Lower(char32_t c);
// The Latin-1 rule on each character of UTF-8 text; malformed bytes stay as they are.
std::string Latin1Upper(std::string_view text);
std::string Latin1Lower(std::string_view text);

char32_t WindowsUpper(char32_t c);

// Fingerprints --------------------------------------------------------------------------------

// A 64-bit fingerprint of bytes (FNV-1a): the same on every system and in every run. `from`
// continues an earlier fingerprint, so a text read in pieces gets the fingerprint of the whole.
inline constexpr std::uint64_t kFingerprintStart = 14695981039346656037ull;
std::uint64_t Fingerprint(std::string_view bytes, std::uint64_t from = kFingerprintStart);

}  // namespace molvera
