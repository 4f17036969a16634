#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Error.h"
#include "platform/FormatSettings.h"

namespace molvera {
namespace {

TEST(Variant, NullReadsAsEmptyValues) {
  const Variant v;
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.AsString(), "");
  EXPECT_EQ(v.AsInteger(), 0);
  EXPECT_EQ(v.AsCurrency(), Currency());
  EXPECT_FALSE(v.AsBoolean());
  EXPECT_TRUE(v.AsBytes().empty());
}

TEST(Variant, ConvertsLikeAField) {
  EXPECT_EQ(Variant("  42 ").AsInteger(), 42);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // ties to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(std::int64_t{7}).AsString(), "7");
  EXPECT_EQ(Variant(12.5).AsString(), "12,5");
  EXPECT_EQ(Variant("12,5").AsFloat(), 12.5);
  EXPECT_EQ(Variant("12.5").AsFloat(), 12.5);
  EXPECT_EQ(Variant(1936.27).AsCurrency().units(), 19362700);
  EXPECT_EQ(Variant("0,52").AsCurrency().units(), 5200);
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant(true).AsInteger(), 1);
  EXPECT_TRUE(Variant("T").AsBoolean());
  EXPECT_FALSE(Variant(std::int64_t{0}).AsBoolean());
  EXPECT_EQ(Variant(Currency::FromUnits(15000)).AsString(), "1,5");
}

TEST(Variant, DateTextFollowsTheProcessSettings) {
  FormatSettings& fs = ProcessFormatSettings();
  const char saved = fs.timeSeparator;
  fs.timeSeparator = '.';
  const Variant v(EncodeDateTime({1999, 9, 9, 10, 30, 0, 0}));
  EXPECT_EQ(v.AsString(), "09/09/1999 10.30.00");
  EXPECT_EQ(Variant("09/09/1999 10.30.00").AsDateTime(), v.AsDateTime());
  fs.timeSeparator = saved;
}

TEST(Variant, FailedConversionNamesValueAndType) {
  struct Case { Variant value; std::function<void(const Variant&)> read; const char* type; };
  const Case cases[] = {
      {Variant("abc"), [](const Variant& v) { v.AsInteger(); }, "intero"},
      {Variant("1,2,3"), [](const Variant& v) { v.AsFloat(); }, "numero"},
      {Variant("forse"), [](const Variant& v) { v.AsBoolean(); }, "logico"},
      {Variant("ieri"), [](const Variant& v) { v.AsDateTime(); }, "data"},
      {Variant("dieci euro"), [](const Variant& v) { v.AsCurrency(); }, "valuta"},
  };
  for (const auto& c : cases) {
    try {
      c.read(c.value);
      ADD_FAILURE() << "no error for " << c.value.AsString();
    } catch (const ConversionError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("'" + c.value.AsString() + "'"), std::string::npos) << text;
      EXPECT_NE(text.find(c.type), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace molvera
