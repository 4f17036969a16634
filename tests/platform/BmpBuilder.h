#pragma once
// Small bitmap files written field by field, so each test states only what it changes; the same
// layouts seed the bitmap fuzz target.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Variant.h"

namespace molvera::testkit {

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

inline BmpBuilder Paletted(int bits, std::uint32_t compression, Bytes pixels, bool topDown = false) {
  BmpBuilder b;
  b.bits = bits;
  b.compression = compression;
  b.palette = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  if (bits == 1) b.palette = {0xFF0000, 0x00FF00};
  b.pixels = std::move(pixels);
  b.topDown = topDown;
  return b;
}

// Every layout holds the same 3 x 2 picture: top row red, green, blue; bottom row white, black, red
// (the 1-bit one: bottom white, red, white; top red, white, white).
struct BitmapLayout {
  const char* name;
  std::function<BmpBuilder()> make;
};

inline std::vector<BitmapLayout> BitmapLayouts() {
  return {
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
}

}  // namespace molvera::testkit
