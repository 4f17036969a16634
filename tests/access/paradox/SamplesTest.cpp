// Tables written by other programs (see the samples folder's README), read value for value.
#include <gtest/gtest.h>

#include <filesystem>

#include "access/paradox/TableFile.h"
#include "platform/DateTime.h"

namespace molvera::paradox {
namespace {

std::filesystem::path Sample(const char* name) {
  return std::filesystem::path(MOLVERA_SAMPLES_DIR) / name;
}

bool HaveSamples() { return std::filesystem::exists(Sample("TypSammlung.DB")); }

Variant Real(long double v) { return Variant(v); }
Variant Int(std::int64_t v) { return Variant(v); }

TEST(ParadoxSamples, TypSammlungHoldsEveryTypeAsWritten) {
  if (!HaveSamples()) GTEST_SKIP() << "samples folder missing";
  const auto t = TableFile::Open(Sample("TypSammlung.DB"));
  EXPECT_EQ(t->version(), 70);
  EXPECT_EQ(t->codePage(), 1252);
  ASSERT_EQ(t->recordCount(), 5u);
  const std::vector<std::pair<std::string, FieldType>> fields = {
      {"Alpha", FieldType::Alpha},        {"Numerisch", FieldType::Number},   {"Währung", FieldType::Currency},
      {"Integer kurz", FieldType::Short}, {"Integer lang", FieldType::Long},  {"BCD", FieldType::BCD},
      {"Datum", FieldType::Date},         {"Zeit", FieldType::Time},         {"Datum/Zeit", FieldType::Timestamp},
      {"Memo", FieldType::Memo},          {"Logisch", FieldType::Logical},   {"Zähler", FieldType::AutoInc},
      {"Binär", FieldType::Binary},       {"Bytes", FieldType::Bytes}};
  ASSERT_EQ(t->fields().size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(t->fields()[i].name, fields[i].first);
    EXPECT_EQ(t->fields()[i].type, fields[i].second);
  }
  EXPECT_EQ(t->fields()[0].size, 30);
  EXPECT_EQ(t->fields()[9].size, 11);
  EXPECT_EQ(t->fields()[13].size, 255);

  // The BCD field has 6 decimals, so it reads as a real; the dates are days since 1 Jan 0001.
  const Variant null;
  const Variant memo = "Dies ist eine Memo im 'Fünften Datensat'";
  const std::vector<std::vector<Variant>> expected = {
      {"AAA Irgendein Text", Real(40), Real(40), Int(40), Int(40), Real(40), EncodeDate(1970, 1, 1),
       EncodeTime(0, 0, 0), EncodeDateTime({1970, 1, 1, 11, 0, 0, 0}), null, null, Int(1), null, null},
      {"Erste Zeile", Real(23), null, null, null, null, null, null, null, null, false, Int(3), null, null},
      {"Fünfter Datensatz", Real(1.34), Real(13.002), null, null, Real(13.123457L), TDateTime(-366.0 - 693594),
       EncodeTime(1, 10, 12), TDateTime(-366.0 - 693594 - 1.0 / 24), memo, null, Int(5), null, null},
      {"Null-Werte", Real(0), Real(0), Int(0), Int(0), Real(0), null, null, null, null, null, Int(4), null, null},
      {"Zweite Zeile", Real(-40), Real(-40), Int(-40), Int(-40), Real(-40), EncodeDate(1999, 9, 9),
       EncodeTime(11, 11, 11), EncodeDateTime({2003, 6, 10, 11, 11, 11, 0}), null, true, Int(2), null, null},
  };
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (std::size_t f = 0; f < expected[r].size(); ++f) {
      SCOPED_TRACE(t->fields()[f].name + " record " + std::to_string(r + 1));
      const Variant v = t->Value(r, f);
      if (expected[r][f].kind() == Variant::Kind::Real && v.kind() == Variant::Kind::Real) {
        EXPECT_NEAR(static_cast<double>(v.AsReal()), static_cast<double>(expected[r][f].AsReal()), 1e-9);
      } else if (expected[r][f].kind() == Variant::Kind::DateTime && v.kind() == Variant::Kind::DateTime) {
        EXPECT_NEAR(v.AsDateTime().value, expected[r][f].AsDateTime().value, 1e-8);
      } else {
        EXPECT_EQ(v, expected[r][f]);
      }
      EXPECT_EQ(t->IsNull(r, f), expected[r][f].IsNull());
    }
  }
}

TEST(ParadoxSamples, BiolifeHasItsNotesAndBitmaps) {
  if (!HaveSamples()) GTEST_SKIP() << "samples folder missing";
  const auto t = TableFile::Open(Sample("biolife.db"));
  EXPECT_EQ(t->version(), 40);
  EXPECT_EQ(t->codePage(), 437);
  ASSERT_EQ(t->recordCount(), 28u);
  ASSERT_EQ(t->fields().size(), 8u);
  EXPECT_EQ(t->fields()[0].name, "Species No");
  EXPECT_EQ(t->fields()[4].name, "Length (cm)");
  EXPECT_EQ(t->fields()[6].type, FieldType::Memo);
  EXPECT_EQ(t->fields()[7].type, FieldType::Graphic);

  EXPECT_EQ(t->Value(0, 0), Real(90020));
  EXPECT_EQ(t->Value(0, 1), Variant("Triggerfish"));
  EXPECT_EQ(t->Value(0, 2), Variant("Clown Triggerfish"));
  EXPECT_EQ(t->Value(0, 3), Variant("Ballistoides conspicillum"));
  EXPECT_EQ(t->Value(0, 4), Real(50));
  EXPECT_NEAR(t->Value(0, 5).AsFloat(), 19.685039, 1e-6);
  const std::string notes = t->Value(0, 6).str();
  EXPECT_EQ(notes.size(), 701u);
  EXPECT_EQ(notes.rfind("Also known as the big spotted triggerfish", 0), 0u);
  const Bytes first = t->Value(0, 7).bytes();
  ASSERT_EQ(first.size(), 38878u);
  auto le32 = [](const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
  EXPECT_EQ(le32(first, 18), 250);
  EXPECT_EQ(le32(first, 22), 150);

  const std::size_t last = t->recordCount() - 1;
  EXPECT_EQ(t->Value(last, 0), Real(90310));
  EXPECT_EQ(t->Value(last, 1), Variant("Smelt"));
  EXPECT_EQ(t->Value(last, 2), Variant("Surf Smelt"));
  EXPECT_EQ(t->Value(last, 3), Variant("Hypomesus pretiosus"));
  EXPECT_EQ(t->Value(last, 4), Real(25));

  for (std::size_t r = 0; r < t->recordCount(); ++r) {
    SCOPED_TRACE(r);
    const Bytes picture = t->Value(r, 7).bytes();
    ASSERT_GT(picture.size(), 54u);
    EXPECT_EQ(picture[0], 'B');
    EXPECT_EQ(picture[1], 'M');
    EXPECT_EQ(static_cast<std::size_t>(le32(picture, 2)), picture.size());  // the bitmap's own file size
    EXPECT_EQ(picture[28], 8);                                                // bits per pixel
    const std::string text = t->Value(r, 6).str();
    EXPECT_GT(text.size(), 100u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || (c >= ' ' && c < 127); }));
  }
}

}  // namespace
}  // namespace molvera::paradox
