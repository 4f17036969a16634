#include "platform/CodePage.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace molvera
