#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/FormatSettings.h"

namespace molvera {
namespace {

TEST(DateTime, EncodesDaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30).value, 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1).value, 2);
  EXPECT_EQ(EncodeDate(1970, 1, 1).value, 25569);
  EXPECT_EQ(EncodeDate(2000, 2, 29).value, 36585);
  EXPECT_EQ(EncodeDate(1899, 12, 29).value, -1);
  EXPECT_THROW(EncodeDate(2001, 2, 29), ConversionError);
  EXPECT_THROW(EncodeDate(2001, 13, 1), ConversionError);
}

TEST(DateTime, DecodeInvertsEncode) {
  const DateParts p{2024, 7, 15, 13, 45, 30, 250};
  const DateParts back = DecodeDateTime(EncodeDateTime(p));
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 7);
  EXPECT_EQ(back.day, 15);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 30);
  EXPECT_EQ(back.millisecond, 250);
}

TEST(DateTime, TextFollowsTheTimeSeparator) {
  FormatSettings fs;
  const TDateTime t = EncodeDateTime({2003, 5, 9, 8, 5, 0, 0});
  EXPECT_EQ(DateTimeToStr(t, fs), "09/05/2003 08:05:00");
  fs.timeSeparator = '.';
  EXPECT_EQ(DateTimeToStr(t, fs), "09/05/2003 08.05.00");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2003, 5, 9), fs), "09/05/2003");
  EXPECT_EQ(StrToDateTime("09/05/2003 08.05", fs), EncodeDateTime({2003, 5, 9, 8, 5, 0, 0}));
  EXPECT_EQ(StrToDateTime("2003-05-09", fs), EncodeDate(2003, 5, 9));
  EXPECT_EQ(StrToDateTime("1/2/03", fs), EncodeDate(2003, 2, 1));
  for (const char* bad : {"", "31/02/2003", "x", "10/10", "25.61"}) EXPECT_THROW(StrToDateTime(bad, fs), ConversionError) << bad;
}

}  // namespace
}  // namespace molvera
