#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include "platform/Error.h"

namespace molvera {
namespace {

TEST(CodePage, Win1252RoundTripOfAccents) {
  const std::string utf8 = "àèìòù €";  // àèìòù €
  const std::string bytes = EncodeFromUtf8(utf8, 1252);
  EXPECT_EQ(bytes, "\xE0\xE8\xEC\xF2\xF9 \x80");
  EXPECT_EQ(DecodeToUtf8(bytes, 1252), utf8);
}

TEST(CodePage, CharactersWithoutAFormAreReplacedAndListed) {
  std::vector<std::string> replaced;
  EXPECT_EQ(EncodeFromUtf8("a☺b", 1252, &replaced), "a?b");  // ☺
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0], "☺");
}

TEST(CodePage, DosAndCentralEuropeanPagesRoundTrip) {
  struct Case {
    int codePage;
    std::string utf8;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {437, "Çéñ─", "\x80\x82\xA4\xC4"},  // Çéñ─
      {850, "ÀÿØ", "\xB7\x98\x9D"},                  // ÀÿØ
      {852, "čřž", "\x9F\xFD\xA7"},                  // čřž
      {1250, "Łódź", "\xA3\xF3" "d\x9F"},              // Łódź
      {1252, "à€", "\xE0\x80"},                          // à€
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
