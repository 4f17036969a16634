#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/BmpBuilder.h"

namespace molvera {
namespace {

using testkit::BitmapLayout;
using testkit::BmpBuilder;
using testkit::Paletted;

using Pixel = std::array<std::uint8_t, 3>;
Pixel At(const RgbImage& im, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * im.width + x) * 3;
  return {im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]};
}

constexpr Pixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(Bitmap, DecodesEveryDepthAndCompression) {
  const std::vector<BitmapLayout> layouts = testkit::BitmapLayouts();
  for (const BitmapLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string name = layout.name;
    const Bitmap bmp = DecodeBitmap(layout.make().Build());
    ASSERT_EQ(bmp.image.width, 3);
    ASSERT_EQ(bmp.image.height, 2);
    if (name == "1 bit") {
      EXPECT_EQ(At(bmp.image, 0, 0), kRed);
      EXPECT_EQ(At(bmp.image, 1, 0), kWhite);
      EXPECT_EQ(At(bmp.image, 0, 1), kWhite);
      EXPECT_EQ(At(bmp.image, 1, 1), kRed);
      continue;
    }
    EXPECT_EQ(At(bmp.image, 0, 0), kRed);
    EXPECT_EQ(At(bmp.image, 1, 0), kGreen);
    EXPECT_EQ(At(bmp.image, 2, 0), kBlue);
    EXPECT_EQ(At(bmp.image, 0, 1), kWhite);
    EXPECT_EQ(At(bmp.image, 1, 1), kBlack);
    EXPECT_EQ(At(bmp.image, 2, 1), kRed);
    if (name != "core header 8 bit") {
      EXPECT_EQ(bmp.xPixelsPerMetre, 2835);
    }
  }
}

TEST(Bitmap, HostileHeadersGiveAClearError) {
  const auto base = [] {
    BmpBuilder b;
    b.pixels.assign(24, 0);
    return b;
  };
  struct Case {
    const char* name;
    std::function<Bytes()> make;
  };
  const std::vector<Case> cases = {
      {"no signature", [&] { Bytes d = base().Build(); d[0] = 'X'; return d; }},
      {"two bytes", [] { return Bytes{'B', 'M'}; }},
      {"header cut", [&] { Bytes d = base().Build(); d.resize(30); return d; }},
      {"unknown header size", [&] { auto b = base(); b.headerSize = 41; return b.Build(); }},
      {"zero width", [&] { auto b = base(); b.width = 0; return b.Build(); }},
      {"negative width", [&] { auto b = base(); b.width = -3; return b.Build(); }},
      {"huge size", [&] { auto b = base(); b.width = 1 << 20; b.height = 1 << 20; return b.Build(); }},
      {"pixels cut", [&] { Bytes d = base().Build(); d.resize(d.size() - 5); return d; }},
      {"height beyond data", [&] { auto b = base(); b.height = 2000; return b.Build(); }},
      {"pixel offset past the end", [&] { auto b = base(); b.pixelsAtShift = 1000; return b.Build(); }},
      {"pixel offset inside the header", [&] { auto b = base(); b.pixelsAtShift = -20; return b.Build(); }},
      {"odd depth", [&] { auto b = base(); b.bits = 7; return b.Build(); }},
      {"RLE8 with 24 bits", [&] { auto b = base(); b.compression = 1; return b.Build(); }},
      {"bit-fields with 8 bits", [] { auto b = Paletted(8, 3, Bytes(8, 0)); b.masks = {1, 2, 4}; return b.Build(); }},
      {"JPEG inside", [&] { auto b = base(); b.compression = 4; return b.Build(); }},
      {"8 bit without palette", [] { auto b = Paletted(8, 0, Bytes(8, 0)); b.palette.clear(); return b.Build(); }},
      {"top-down RLE", [] { return Paletted(8, 1, {0, 1}, true).Build(); }},
      {"bit-field masks cut", [] {
         BmpBuilder b;
         b.bits = 32;
         b.compression = 3;
         Bytes d = b.Build();  // no masks and no pixels after the header
         return d;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeBitmap(c.make());
      ADD_FAILURE() << "no error";
    } catch (const BitmapError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Immagine bitmap non valida: ", 0), 0u) << e.what();
    }
  }
}

TEST(Bitmap, RunLengthDataThatLiesStaysInsideThePicture) {
  // Runs past the row's end, moves past the picture and a literal run longer than the data.
  const Bytes hostile[] = {
      {200, 2, 0, 2, 250, 250, 5, 3},
      {0, 200, 1, 2},
      {10, 1, 0, 0, 10, 2, 0, 0, 10, 3, 0, 0, 10, 4},
  };
  for (const Bytes& pixels : hostile) {
    const Bitmap bmp = DecodeBitmap(Paletted(8, 1, pixels).Build());
    EXPECT_EQ(bmp.image.rgb.size(), 3u * 2 * 3);
  }
}

// A few bytes of run-length data may claim a picture of any size: a fuzz finding claimed one of
// 64 Mpixel in 136 bytes. Beyond a camera's largest pictures the claim is refused before the
// pixels are made; below it, the picture decodes.
TEST(Bitmap, ATinyRunLengthFileCannotClaimAHugePicture) {
  BmpBuilder huge;
  huge.bits = 8;
  huge.compression = 1;  // RLE8
  huge.palette = {0x000000, 0xFFFFFF};
  huge.pixels = {0, 1};  // end of the picture at once
  huge.width = 8192;
  huge.height = 8192;
  try {
    DecodeBitmap(huge.Build());
    ADD_FAILURE() << "a 64 Mpixel claim was decoded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("troppo grande"), std::string::npos) << e.what();
  }
  huge.width = 4000;
  huge.height = 3000;
  const Bitmap camera = DecodeBitmap(huge.Build());
  EXPECT_EQ(camera.image.rgb.size(), 3u * 4000 * 3000);
}

TEST(Bitmap, WritesWhatItReads) {
  RgbImage image;
  image.width = 5;
  image.height = 3;
  for (int i = 0; i < 15; ++i) image.rgb.insert(image.rgb.end(), {std::uint8_t(i * 10), std::uint8_t(i), std::uint8_t(255 - i)});
  const Bytes file = EncodeBitmap(image, 3780, 11811);
  EXPECT_EQ(file.size(), 54u + 16 * 3);
  const Bitmap back = DecodeBitmap(file);
  EXPECT_EQ(back.image.rgb, image.rgb);
  EXPECT_EQ(back.xPixelsPerMetre, 3780);
  EXPECT_EQ(back.yPixelsPerMetre, 11811);
  EXPECT_EQ(back.bitsPerPixel, 24);
}

TEST(Bitmap, PixelsPerMetreBecomeDotsPerInch) {
  const std::pair<std::int64_t, int> cases[] = {{2835, 72}, {3780, 96}, {11811, 300}, {0, 0}, {-5, 0},
                                                {39370, 1000}, {100000000, 65535}};
  for (auto [ppm, dpi] : cases) EXPECT_EQ(PixelsPerMetreToDpi(ppm), dpi) << ppm;
}

}  // namespace
}  // namespace molvera
