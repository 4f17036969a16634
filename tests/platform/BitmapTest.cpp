#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace molvera {
namespace {

// A small bitmap file written field by field, so each test states only what it changes.
struct BmpBuilder {
  int width = 3, height = 2;
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 40;
  std::int32_t ppm = 2835;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> masks;    // written after a 40-byte header, or inside a V4/V5 one
  Bytes pixels;
  bool topDown = false;
  std::int64_t pixelsAtShift = 0;

  static void Le(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Bytes Build() const {
    Bytes info;
    if (headerSize == 12) {
      Le(info, 12, 4);
      Le(info, width, 2);
      Le(info, topDown ? -height : height, 2);
      Le(info, 1, 2);
      Le(info, bits, 2);
    } else {
      Le(info, headerSize, 4);
      Le(info, width, 4);
      Le(info, static_cast<std::uint32_t>(topDown ? -height : height), 4);
      Le(info, 1, 2);
      Le(info, bits, 2);
      Le(info, compression, 4);
      Le(info, static_cast<std::uint32_t>(pixels.size()), 4);
      Le(info, static_cast<std::uint32_t>(ppm), 4);
      Le(info, static_cast<std::uint32_t>(ppm), 4);
      Le(info, static_cast<std::uint32_t>(palette.size()), 4);
      Le(info, 0, 4);
      if (headerSize > 40)
        for (std::uint32_t m : masks) Le(info, m, 4);
      info.resize(headerSize, 0);
      if (headerSize == 40)
        for (std::uint32_t m : masks) Le(info, m, 4);
    }
    for (std::uint32_t c : palette) Le(info, c, headerSize == 12 ? 3 : 4);
    Bytes out = {'B', 'M'};
    const std::size_t pixelsAt = 14 + info.size();
    Le(out, static_cast<std::uint32_t>(pixelsAt + pixels.size()), 4);
    Le(out, 0, 4);
    Le(out, static_cast<std::uint32_t>(pixelsAt + pixelsAtShift), 4);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

using Pixel = std::array<std::uint8_t, 3>;
Pixel At(const RgbImage& im, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * im.width + x) * 3;
  return {im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]};
}

constexpr Pixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Every layout holds the same 3 x 2 picture: top row red, green, blue; bottom row white, black, red.
struct Layout {
  const char* name;
  std::function<BmpBuilder()> make;
};

BmpBuilder Paletted(int bits, std::uint32_t compression, Bytes pixels, bool topDown = false) {
  BmpBuilder b;
  b.bits = bits;
  b.compression = compression;
  b.palette = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  if (bits == 1) b.palette = {0xFF0000, 0x00FF00};
  b.pixels = std::move(pixels);
  b.topDown = topDown;
  return b;
}

TEST(Bitmap, DecodesEveryDepthAndCompression) {
  const std::vector<Layout> layouts = {
      {"24 bit", [] {
         BmpBuilder b;
         b.pixels = {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0,  // bottom row, BGR, padded to 12
                     0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
         return b;
       }},
      {"24 bit top-down", [] {
         BmpBuilder b;
         b.topDown = true;
         b.pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0};
         return b;
       }},
      {"32 bit", [] {
         BmpBuilder b;
         b.bits = 32;
         b.pixels = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
         return b;
       }},
      {"32 bit bit-fields, V5 header", [] {
         BmpBuilder b;
         b.bits = 32;
         b.compression = 3;
         b.headerSize = 124;
         b.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // RGBX
         b.pixels = {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
         return b;
       }},
      {"16 bit 5-5-5", [] {
         BmpBuilder b;
         b.bits = 16;
         // white 7FFF, black 0, red 7C00, pad; red, green 03E0, blue 001F, pad
         b.pixels = {0xFF, 0x7F, 0, 0, 0x00, 0x7C, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0};
         return b;
       }},
      {"16 bit 5-6-5 bit-fields", [] {
         BmpBuilder b;
         b.bits = 16;
         b.compression = 3;
         b.masks = {0xF800, 0x07E0, 0x001F};
         b.pixels = {0xFF, 0xFF, 0, 0, 0x00, 0xF8, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
         return b;
       }},
      {"8 bit", [] { return Paletted(8, 0, {0, 1, 2, 0, 2, 3, 4, 0}); }},
      {"8 bit RLE", [] { return Paletted(8, 1, {1, 0, 1, 1, 1, 2, 0, 0, 0, 3, 2, 3, 4, 0, 0, 1}); }},
      {"4 bit", [] { return Paletted(4, 0, {0x01, 0x20, 0, 0, 0x23, 0x40, 0, 0}); }},
      {"4 bit RLE", [] { return Paletted(4, 2, {2, 0x01, 1, 0x22, 0, 0, 0, 3, 0x23, 0x40, 0, 1}); }},
      {"1 bit", [] {
         BmpBuilder b = Paletted(1, 0, {});
         b.palette = {0xFFFFFF, 0xFF0000};
         b.pixels = {0b01000000, 0, 0, 0, 0b10000000, 0, 0, 0};  // bottom: white red white; top: red white white
         return b;
       }},
      {"core header 8 bit", [] {
         BmpBuilder b = Paletted(8, 0, {0, 1, 2, 0, 2, 3, 4, 0});
         b.headerSize = 12;
         return b;
       }},
  };
  for (const Layout& layout : layouts) {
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
