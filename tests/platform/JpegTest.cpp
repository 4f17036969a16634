/*
 * Tests the JPEG helpers against libjpeg itself: encoding an RGB image, reading its header with
 * InspectJpeg, decoding with DecodeJpeg, reading and writing the JFIF density, and converting
 * densities to dots per inch. Gradient gives a smooth picture that survives lossy encoding.
 * WithoutJfif and ExifJpeg rebuild libjpeg's output so that an Exif APP1 segment follows SOI and
 * no JFIF one exists. RgbJpeg calls libjpeg directly to get RGB components, which no JfifDensity
 * call may mark as JFIF.
 */
#include "platform/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

#include <cstdlib>
#include <string>

namespace molvera {
namespace {

// Red rises with x, green with y and blue stays at 128, three bytes per pixel row by row, so rgb
// holds width*height*3 bytes; at x=20 of 40 the red is 20*255/40 = 127.
RgbImage Gradient(int width, int height) {
  RgbImage im;
  im.width = width;
  im.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      im.rgb.insert(im.rgb.end(), {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height), 128});
  return im;
}

// An Exif APP1 segment as a camera writes it, placed right after SOI in place of any JFIF one.
Bytes ExifPayload() {
  Bytes p = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  // Forty filler bytes i*7, cut to 8 bits, so the payload is 16 + 40 = 56 bytes; the tests only
  // compare it byte for byte.
  for (int i = 0; i < 40; ++i) p.push_back(static_cast<std::uint8_t>(i * 7));
  return p;
}

// Keeps SOI (bytes 0-1) and drops bytes 2 to 19, the APP0 marker, its two length bytes and 14
// bytes of content; the check on byte 3 makes sure that segment really sits there before it is
// cut.
Bytes WithoutJfif(const Bytes& jpeg) {
  // libjpeg's own output: SOI, then the 18-byte JFIF segment.
  EXPECT_EQ(jpeg[3], 0xE0);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), jpeg.begin() + 20, jpeg.end());
  return out;
}

Bytes ExifJpeg() {
  const Bytes plain = WithoutJfif(EncodeJpeg(Gradient(40, 30), 85));
  const Bytes payload = ExifPayload();
  Bytes out(plain.begin(), plain.begin() + 2);
  // A segment length counts its own two length bytes but not the marker: 56 + 2 = 58, so the high
  // byte is 58 >> 8 = 0 and the low byte is 58.
  out.insert(out.end(), {0xFF, 0xE1, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2)});
  out.insert(out.end(), payload.begin(), payload.end());
  // The rest of the plain picture after its own SOI follows, so the Exif segment is the first one
  // after SOI.
  out.insert(out.end(), plain.begin() + 2, plain.end());
  return out;
}

TEST(Jpeg, EncodesBaselineColourThatLibjpegReadsBack) {
  const RgbImage image = Gradient(33, 17);
  // Different x and y densities show whether the two are swapped anywhere between writing and
  // reading.
  const Bytes jpeg = EncodeJpeg(image, 90, JfifDensity{JfifUnit::DotsPerInch, 300, 150});
  EXPECT_TRUE(IsJpegData(jpeg));
  const JpegInfo info = InspectJpeg(jpeg);
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 17);
  EXPECT_EQ(info.components, 3);
  EXPECT_FALSE(info.progressive);
  ASSERT_TRUE(info.density);
  EXPECT_EQ(info.density->unit, JfifUnit::DotsPerInch);
  EXPECT_EQ(info.density->x, 300);
  EXPECT_EQ(info.density->y, 150);

  const RgbImage back = DecodeJpeg(jpeg);
  ASSERT_EQ(back.rgb.size(), image.rgb.size());
  int worst = 0;
  // The bytes are promoted to int before subtracting, so the difference can be negative and
  // std::abs measures it.
  for (std::size_t i = 0; i < image.rgb.size(); ++i) worst = std::max(worst, std::abs(back.rgb[i] - image.rgb[i]));
  EXPECT_LT(worst, 40);  // quality 90 keeps a smooth gradient close
}

TEST(Jpeg, BrokenDataRaises) {
  Bytes jpeg = EncodeJpeg(Gradient(16, 16), 90);
  // Empty data, SOI followed by a stray byte, a cut at 40 bytes that is too early to give a
  // picture (unlike the later cuts below), and data that is not a JPEG at all; InspectJpeg and
  // DecodeJpeg must both throw for each.
  const Bytes cases[] = {Bytes{}, Bytes{0xFF, 0xD8, 0xFF}, Bytes(jpeg.begin(), jpeg.begin() + 40), Bytes{'B', 'M', 0}};
  for (const Bytes& data : cases) {
    EXPECT_THROW(InspectJpeg(data), JpegError);
    EXPECT_THROW(DecodeJpeg(data), JpegError);
  }
  RgbImage empty;
  EXPECT_THROW(EncodeJpeg(empty, 90), JpegError);
}

TEST(Jpeg, APictureCutShortDecodesAndSaysSo) {
  const Bytes whole = EncodeJpeg(Gradient(128, 96), 90);
  EXPECT_FALSE(InspectJpeg(whole).truncated);
  for (int tenths : {5, 6, 9}) {
    SCOPED_TRACE(tenths);
    // Cuts at 50%, 60% and 90% of the bytes: the header is still read, and the decoded buffer
    // keeps its full size of 128*96*3 = 36864 bytes.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * tenths / 10));
    const JpegInfo info = InspectJpeg(cut);
    EXPECT_TRUE(info.truncated);
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(DecodeJpeg(cut).rgb.size(), 128u * 96 * 3);
  }
  // Without its end-of-image marker alone the picture is whole but the data still ended early.
  EXPECT_TRUE(InspectJpeg(Bytes(whole.begin(), whole.end() - 2)).truncated);
}

TEST(Jpeg, DensityIsReadAndWrittenInItsHeader) {
  Bytes jpeg = EncodeJpeg(Gradient(20, 10), 90, JfifDensity{JfifUnit::DotsPerCm, 28, 40});
  auto d = ReadJfifDensity(jpeg);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->unit, JfifUnit::DotsPerCm);
  EXPECT_EQ(d->x, 28);
  EXPECT_EQ(d->y, 40);

  const Bytes before = jpeg;
  WriteJfifDensity(jpeg, 96, 72);
  ASSERT_EQ(jpeg.size(), before.size());  // written in place
  for (std::size_t i = 0; i < jpeg.size(); ++i) {
    // In libjpeg's output, SOI (2), marker (2), length (2), "JFIF\0" (5) and version (2) take
    // bytes 0-12, so byte 13 is the unit, 14-15 the x density and 16-17 the y density.
    if (i < 13 || i > 17) {
      EXPECT_EQ(jpeg[i], before[i]) << i;  // only unit and densities change
    }
  }
  const JpegInfo info = InspectJpeg(jpeg);
  ASSERT_TRUE(info.density);
  // Writing sets the unit to dots per inch even though the picture was encoded in dots per
  // centimetre.
  EXPECT_EQ(info.density->unit, JfifUnit::DotsPerInch);
  EXPECT_EQ(info.density->x, 96);
  EXPECT_EQ(info.density->y, 72);
}

TEST(Jpeg, DotsPerCentimetreAreConvertedToDotsPerInch) {
  struct Case {
    JfifDensity in;
    bool has;
    std::uint16_t x, y;
  };
  // Dots per centimetre are multiplied by 2.54 and rounded: 28 gives 71.12 → 71, 38 gives 96.52 →
  // 97, 118 gives 299.72 → 300; an aspect ratio or zero densities give nothing.
  const Case cases[] = {
      {{JfifUnit::DotsPerCm, 28, 28}, true, 71, 71},
      {{JfifUnit::DotsPerCm, 38, 118}, true, 97, 300},
      {{JfifUnit::DotsPerInch, 300, 300}, true, 300, 300},
      {{JfifUnit::AspectRatio, 1, 1}, false, 0, 0},
      {{JfifUnit::DotsPerInch, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto dpi = DensityInDotsPerInch(c.in);
    ASSERT_EQ(dpi.has_value(), c.has);
    if (!c.has) continue;
    EXPECT_EQ(dpi->unit, JfifUnit::DotsPerInch);
    EXPECT_EQ(dpi->x, c.x);
    EXPECT_EQ(dpi->y, c.y);
  }
}

// A JPEG whose three components are RGB, as libjpeg writes it when asked: an Adobe segment
// with transform 0 and no JFIF header.
Bytes RgbJpeg(const RgbImage& image) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // in_color_space must be set before jpeg_set_defaults, and jpeg_set_colorspace then overrides
  // the default YCbCr so that libjpeg stores the RGB components unconverted.
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_RGB);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The row starts next_scanline*width*3 bytes in; const_cast is needed because libjpeg takes a
    // non-const row pointer.
    JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<std::size_t>(cinfo.next_scanline) * image.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  // jpeg_mem_dest allocated the buffer with malloc, so it is freed with std::free once its bytes
  // are copied.
  std::free(buffer);
  return out;
}

TEST(Jpeg, DataWithoutJfifGetsAWholeSegmentAndKeepsItsExif) {
  Bytes jpeg = ExifJpeg();
  ASSERT_FALSE(ReadJfifDensity(jpeg));
  const Bytes before = jpeg;
  WriteJfifDensity(jpeg, 300, 300);

  // The whole 18-byte JFIF segment is inserted after SOI, so every original byte from index 2
  // moves 18 places, to index 20.
  EXPECT_EQ(jpeg.size(), before.size() + 18);
  EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), jpeg.begin() + 20));  // nothing overwritten
  const JpegInfo info = InspectJpeg(jpeg);  // still a picture libjpeg decodes whole
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 30);
  ASSERT_TRUE(info.density);
  EXPECT_EQ(info.density->unit, JfifUnit::DotsPerInch);
  EXPECT_EQ(info.density->x, 300);
  ASSERT_EQ(info.app1.size(), 1u);
  EXPECT_EQ(info.app1[0], ExifPayload());

  // A second write finds the new segment and changes it in place.
  WriteJfifDensity(jpeg, 72, 72);
  // The second write changes the new segment in place, so the size stays 18 bytes over the
  // original.
  EXPECT_EQ(jpeg.size(), before.size() + 18);
  EXPECT_EQ(ReadJfifDensity(jpeg)->x, 72);
}

// A JFIF header would make decoders take RGB components for YCbCr and change every colour.
TEST(Jpeg, AnRgbJpegGetsNoJfifHeader) {
  Bytes jpeg = RgbJpeg(Gradient(16, 8));
  ASSERT_TRUE(InspectJpeg(jpeg).rgbComponents);
  const Bytes before = jpeg;
  WriteJfifDensity(jpeg, 300, 300);
  // The data stays byte for byte the same, because InspectJpeg reported RGB components.
  EXPECT_EQ(jpeg, before);
  const RgbImage decoded = DecodeJpeg(jpeg);
  const RgbImage original = Gradient(16, 8);
  ASSERT_EQ(decoded.rgb.size(), original.rgb.size());
  for (std::size_t i = 0; i < decoded.rgb.size(); ++i)
    EXPECT_NEAR(decoded.rgb[i], original.rgb[i], 12) << i;
  // libjpeg's default YCbCr output is not reported as RGB, so the flag tells the two kinds apart.
  EXPECT_FALSE(InspectJpeg(EncodeJpeg(Gradient(16, 8), 90)).rgbComponents);
}

TEST(Jpeg, WritingADensityIntoSomethingElseRaises) {
  Bytes notJpeg = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_THROW(WriteJfifDensity(notJpeg, 96, 96), JpegError);
  EXPECT_FALSE(ReadJfifDensity(notJpeg));
  // An identifier that lies in a comment is not a JFIF header.
  Bytes fake = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x12, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 9, 0, 9, 0, 0, 0xFF, 0xD9};
  // The JFIF identifier lies inside an FF FE comment segment, so a reader that searched for the
  // text instead of an APP0 segment would wrongly find a density.
  EXPECT_FALSE(ReadJfifDensity(fake));
}

}  // namespace
}  // namespace molvera
