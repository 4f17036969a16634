#include "platform/Text.h"

#include <gtest/gtest.h>

namespace molvera {
namespace {

TEST(TextTest, Utf8IsReadCharacterByCharacterAndMalformedBytesStayApart) {
  const struct {
    const char* name;
    std::string text;
    bool valid;
    std::u32string decoded;  // a malformed byte b as U+DC00 + b
    std::string written;     // the decoded text written back: each malformed byte a '?'
  } cases[] = {
      {"ascii", "Ab 1", true, U"Ab 1", "Ab 1"},
      {"two to four bytes", "à€😀", true, U"à€😀", "à€😀"},
      {"empty", "", true, U"", ""},
      {"stray continuation", "a\x80" "b", false, U"a\xDC80" "b", "a?b"},
      {"missing continuation", "\xC3" "a", false, U"\xDCC3" "a", "?a"},
      {"cut at the end", "a\xE2\x82", false, U"a\xDCE2\xDC82", "a??"},
      {"overlong", "\xC0\xAF", false, U"\xDCC0\xDCAF", "??"},
      {"overlong of three", "\xE0\x80\xAF", false, U"\xDCE0\xDC80\xDCAF", "???"},
      {"surrogate", "\xED\xA0\x80", false, U"\xDCED\xDCA0\xDC80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, U"\xDCF4\xDC90\xDC80\xDC80", "????"},
      {"Latin-1 byte", "citt\xE0", false, U"citt\xDCE0", "citt?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(DecodeUtf8(c.text), c.decoded);
    EXPECT_EQ(EncodeUtf8(c.decoded), c.written);
  }
  char32_t cp = 0;
  EXPECT_EQ(ReadUtf8("x€", 1, cp), 3u);
  EXPECT_EQ(cp, U'€');
  EXPECT_EQ(ReadUtf8("x\xE2\x82", 1, cp), 0u);
  std::string out = "a";
  AppendUtf8(out, U'è');
  AppendUtf8(out, 0xD800);  // a surrogate has no UTF-8 form
  EXPECT_EQ(out, "aè?");
}

TEST(TextTest, LengthAndPrefixCountCharactersNotBytes) {
  const struct {
    std::string text;
    std::size_t length;
    std::size_t count;
    std::string prefix;
  } cases[] = {
      {"Rossi", 5, 3, "Ros"},  {"Èrba", 4, 3, "Èrb"}, {"Dì", 2, 3, "Dì"},  {"€uro", 4, 1, "€"},
      {"", 0, 2, ""},          {"ab", 2, 0, ""},      {"😀x", 2, 1, "😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8Length(c.text), c.length);
    EXPECT_EQ(Utf8Prefix(c.text, c.count), c.prefix);
  }
}

TEST(TextTest, BlanksAreTrimmedOrReplacedByTheirRule) {
  const struct {
    std::string text;
    std::string trimmed;            // blanks and control characters
    std::string blanksAndTabsTrimmed;
    std::string underscored;
  } cases[] = {
      {"  a b \t", "a b", "a b", "__a_b_\t"},
      {"\r\nkey\x01", "key", "\r\nkey\x01", "\r\nkey\x01"},
      {"\t12 ", "12", "12", "\t12_"},
      {"   ", "", "", "___"},
      {"già  due", "già  due", "già  due", "già__due"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trim(c.text), c.trimmed);
    EXPECT_EQ(EncodeUtf8(Trim(DecodeUtf8(c.text))), c.trimmed);
    EXPECT_EQ(TrimBlanksAndTabs(c.text), c.blanksAndTabsTrimmed);
    EXPECT_EQ(BlanksToUnderscores(c.text), c.underscored);
  }
}

// One text through every rule: where the rules part is the point of having three.
TEST(TextTest, CaseRulesDifferOnlyWhereTheyAreNamedTo) {
  const struct {
    std::string text;
    std::string asciiUpper, asciiLower, latin1Upper, latin1Lower, windowsUpper;
  } cases[] = {
      {"Codice_cliente 1", "CODICE_CLIENTE 1", "codice_cliente 1", "CODICE_CLIENTE 1", "codice_cliente 1",
       "CODICE_CLIENTE 1"},
      {"città Àè", "CITTà Àè", "città Àè", "CITTÀ ÀÈ", "città àè", "CITTÀ ÀÈ"},
      {"×÷ þÞ", "×÷ þÞ", "×÷ þÞ", "×÷ ÞÞ", "×÷ þþ", "×÷ ÞÞ"},
      {"ÿšœž ŸŠ", "ÿšœž ŸŠ", "ÿšœž ŸŠ", "ÿšœž ŸŠ", "ÿšœž ŸŠ", "ŸŠŒŽ ŸŠ"},
      {"ß€", "ß€", "ß€", "ß€", "ß€", "ß€"},
      {"a\xC3" "b\x80", "A\xC3" "B\x80", "a\xC3" "b\x80", "A\xC3" "B\x80", "a\xC3" "b\x80", "A?B?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AsciiUpper(c.text), c.asciiUpper);
    EXPECT_EQ(AsciiLower(c.text), c.asciiLower);
    EXPECT_EQ(Latin1Upper(c.text), c.latin1Upper);
    EXPECT_EQ(Latin1Lower(c.text), c.latin1Lower);
    std::u32string upper = DecodeUtf8(c.text);
    for (char32_t& cp : upper) cp = WindowsUpper(cp);
    EXPECT_EQ(EncodeUtf8(upper), c.windowsUpper);
  }
}

TEST(TextTest, SameTextIgnoresAsciiCaseOnly) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Database", "DATABASE", true}, {"file", "File", true},  {"", "", true},
      {"città", "CITTà", true},       {"città", "CITTÀ", false}, {"abc", "abcd", false}, {"a_b", "A-B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace molvera
