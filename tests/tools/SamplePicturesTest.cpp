/*
 * Checks the sample picture encoders, the seeded generator and the CodiceFiscale builder by
 * reading their output back. Bitmap headers are parsed field by field with a little-endian reader.
 * JPEG output is searched for its JFIF segment and then opened with libjpeg. The generator is
 * compared against a second generator with the same seed, and against a fixed engine output. Each
 * test builds its own SampleRandom, so no state is shared between tests.
 */
#include "tools/SamplePictures.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

#include "tools/SampleData.h"
#include "tools/SampleRandom.h"

namespace molvera::tools {
namespace {

// Reads size bytes from offset at as a little-endian unsigned value, starting at the highest byte
// so earlier bytes end up shifted higher; bytes 36 00 00 00 give 54. A size above 4 would lose the
// high bytes.
std::uint32_t Le(const Bytes& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

TEST(SamplePictures, BitmapsHaveTheHeadersAReaderExpects) {
  SampleRandom random(3);
  const RgbImage image = DrawToothPicture(random, 13, 7, false);  // odd width: padded rows
  struct Case { Bytes bytes; int bits; std::uint32_t offset; std::size_t rowBytes; };
  // A 24-bit row needs 13 * 3 = 39 bytes, padded to a multiple of four: 40. An 8-bit row needs 13,
  // padded to 16. The 8-bit pixel offset adds a 256-entry palette of 4-byte entries (1024) after
  // the 54-byte header.
  const Case cases[] = {{EncodeBmp24(image, 3780), 24, 54, 40}, {EncodeBmp8(image, 3780), 8, 54 + 1024, 16}};
  for (const Case& c : cases) {
    const Bytes& b = c.bytes;
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le(b, 2, 4), b.size());
    EXPECT_EQ(Le(b, 10, 4), c.offset);
    EXPECT_EQ(Le(b, 18, 4), 13u);
    EXPECT_EQ(Le(b, 22, 4), 7u);
    EXPECT_EQ(Le(b, 28, 2), static_cast<std::uint32_t>(c.bits));
    EXPECT_EQ(Le(b, 38, 2), 3780u);  // read back as 96 dots per inch
    // The file must be exactly the header plus 7 padded rows, with no trailing bytes.
    EXPECT_EQ(b.size(), c.offset + c.rowBytes * 7);
  }
  // The bottom row comes first, blue before red.
  const Bytes& b24 = cases[0].bytes;
  // Row 6 is the last of the 7 rows in the top-down RGB buffer, whose rows are 13 pixels of 3
  // bytes. It is the row a bottom-up bitmap stores first.
  const std::uint8_t* bottomLeft = &image.rgb[6 * 13 * 3];
  EXPECT_EQ(b24[54], bottomLeft[2]);
  EXPECT_EQ(b24[56], bottomLeft[0]);
  // A grey palette: entry i is (i, i, i).
  EXPECT_EQ(cases[1].bytes[54 + 200 * 4], 200);
  EXPECT_EQ(cases[1].bytes[54 + 200 * 4 + 2], 200);
}

// Returns the offset of the five-byte identifier, including its zero byte, found within the first
// 50 bytes, or -1. Callers read fields relative to this offset.
int FindJfif(const Bytes& b) {
  const std::string id("JFIF\0", 5);
  for (std::size_t i = 0; i + 5 <= std::min<std::size_t>(b.size(), 50); ++i) {
    if (std::string(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i) + 5) == id) return static_cast<int>(i);
  }
  return -1;
}

TEST(SamplePictures, JpegsCarryTheChosenDensity) {
  SampleRandom random(5);
  const RgbImage image = DrawToothPicture(random, 40, 30, true);
  struct Case { JfifMarker marker; int density; int unit; };
  for (const Case& c : {Case{JfifMarker::DotsPerInch, 300, 1}, Case{JfifMarker::DotsPerCm, 38, 2},
                        Case{JfifMarker::None, 0, 0}}) {
    // Quality 85, with the same density on both axes; None must write no JFIF segment at all.
    const Bytes b = EncodeJpeg(image, 85, c.marker, c.density, c.density);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    const int at = FindJfif(b);
    if (c.marker == JfifMarker::None) {
      EXPECT_EQ(at, -1);
    } else {
      ASSERT_GE(at, 0);
      // In the JFIF segment the two version bytes follow the identifier, so the unit byte sits at
      // +7 and the two big-endian densities at +8 and +10; 300 is stored as 01 2C.
      EXPECT_EQ(b[static_cast<std::size_t>(at) + 7], c.unit);
      EXPECT_EQ(b[static_cast<std::size_t>(at) + 8] << 8 | b[static_cast<std::size_t>(at) + 9], c.density);
      EXPECT_EQ(b[static_cast<std::size_t>(at) + 10] << 8 | b[static_cast<std::size_t>(at) + 11], c.density);
    }
    // libjpeg reads it back as a colour picture of the same size.
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // Decodes straight from the encoded buffer. Reading only the header is enough for size,
    // component count and the progressive flag.
    jpeg_mem_src(&info, b.data(), static_cast<unsigned long>(b.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, 40u);
    EXPECT_EQ(info.image_height, 30u);
    EXPECT_EQ(info.num_components, 3);
    EXPECT_FALSE(info.progressive_mode);
    jpeg_destroy_decompress(&info);
  }
}

TEST(SampleData, CodiceFiscaleFollowsTheRules) {
  EXPECT_EQ(CodiceFiscale("Rossi", "Mario", 1980, 1, 1, false, "H501"), "RSSMRA80A01H501U");
  const std::string female = CodiceFiscale("D'Amico", "Niccolò", 1975, 12, 5, true, "F205");
  EXPECT_EQ(female.substr(0, 15), "DMCNCL75T45F205");  // apostrophe dropped, ò counts as O, day + 40
  EXPECT_EQ(female.size(), 16u);
}

// Two generators with the same seed are stepped in lockstep for 1000 draws, which also checks that
// Between includes both ends.
TEST(SampleRandom, SameSeedSameSequenceWithinBounds) {
  SampleRandom a(99), b(99);
  for (int i = 0; i < 1000; ++i) {
    const int v = a.Between(-3, 5);
    EXPECT_EQ(v, b.Between(-3, 5));
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 5);
  }
  // std::mt19937's 10000th output for the default seed is fixed by the standard.
  SampleRandom standard(5489u);
  std::uint32_t last = 0;
  // Next must hand out the raw engine output unchanged for this value to match.
  for (int i = 0; i < 10000; ++i) last = standard.Next();
  EXPECT_EQ(last, 4123659995u);
}

}  // namespace
}  // namespace molvera::tools
