#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include "platform/Error.h"

namespace molvera {
namespace {

TEST(CodePage, Win1252RoundTripOfAccents) {
  const std::string utf8 = "\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2\xC3\xB9 \xE2\x82\xAC";  // àèìòù €
  const std::string bytes = EncodeFromUtf8(utf8, 1252);
  EXPECT_EQ(bytes, "\xE0\xE8\xEC\xF2\xF9 \x80");
  EXPECT_EQ(DecodeToUtf8(bytes, 1252), utf8);
}

TEST(CodePage, CharactersWithoutAFormAreReplacedAndListed) {
  std::vector<std::string> replaced;
  EXPECT_EQ(EncodeFromUtf8("a\xE2\x98\xBA" "b", 1252, &replaced), "a?b");  // ☺
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0], "\xE2\x98\xBA");
}

TEST(CodePage, DosAndCentralEuropeanPagesRoundTrip) {
  struct Case {
    int codePage;
    std::string utf8;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {437, "\xC3\x87\xC3\xA9\xC3\xB1\xE2\x94\x80", "\x80\x82\xA4\xC4"},  // Çéñ─
      {850, "\xC3\x80\xC3\xBF\xC3\x98", "\xB7\x98\x9D"},                  // ÀÿØ
      {852, "\xC4\x8D\xC5\x99\xC5\xBE", "\x9F\xFD\xA7"},                  // čřž
      {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},              // Łódź
      {1252, "\xC3\xA0\xE2\x82\xAC", "\xE0\x80"},                          // à€
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_TRUE(IsSupportedCodePage(c.codePage));
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.codePage), c.utf8);
    EXPECT_EQ(EncodeFromUtf8(c.utf8, c.codePage), c.bytes);
  }
  EXPECT_FALSE(IsSupportedCodePage(65001));
  EXPECT_THROW(DecodeToUtf8("x", 65001), Error);
}

}  // namespace
}  // namespace molvera
