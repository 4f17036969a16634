#include "tools/SamplePictures.h"

#include "platform/Bitmap.h"
#include "platform/Jpeg.h"
#include "tools/SampleRandom.h"

namespace molvera::tools {
namespace {

void PutLe(Bytes& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint8_t Luminance(const std::uint8_t* p) {
  return static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

RgbImage DrawToothPicture(SampleRandom& random, int width, int height, bool radiograph) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // An ellipse for the crown over a narrower one for the root, both placed at random.
  const int cx = width / 2 + random.Between(-width / 8, width / 8);
  const int cy = height * 2 / 5 + random.Between(-height / 10, height / 10);
  const int rx = width / 5 + random.Below(width / 10 + 1) + 1;
  const int ry = height / 4 + random.Below(height / 10 + 1) + 1;
  const int noiseSeed = static_cast<int>(random.Next() & 0xFFFF);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const long dx = x - cx, dy = y - cy, rootDy = y - (cy + ry);
      const bool crown = dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry;
      const bool root = rootDy >= 0 && rootDy <= ry && dx * dx * 4 <= static_cast<long>(rx) * rx;
      const int noise = ((x * 31 + y * 17 + noiseSeed) * 2654435761u >> 27) & 15;
      std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      if (radiograph) {
        const int grey = (crown ? 220 : root ? 170 : 40 + y * 40 / height) + noise;
        p[0] = p[1] = p[2] = Clamp(grey);
      } else if (crown || root) {
        p[0] = Clamp(235 + noise / 2);
        p[1] = Clamp(228 + noise / 2);
        p[2] = Clamp(205 + noise);
      } else {
        p[0] = Clamp(190 + noise);  // gum
        p[1] = Clamp(90 + noise);
        p[2] = Clamp(100 + noise);
      }
    }
  }
  return image;
}

Bytes EncodeBmp24(const RgbImage& image, int pixelsPerMetre) {
  return EncodeBitmap(image, pixelsPerMetre, pixelsPerMetre);
}

// platform/ writes only the 24-bit bitmaps the import makes; a grey palette bitmap is what a
// source imaging program leaves, so its writer lives here.
Bytes EncodeBmp8(const RgbImage& image, int pixelsPerMetre) {
  constexpr std::size_t kPixelsAt = 14 + 40 + 256 * 4;  // file header, info header, palette
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 3) & ~std::size_t{3};
  const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(image.height);
  Bytes out(kPixelsAt + imageBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
  PutLe(out, 10, kPixelsAt, 4);
  PutLe(out, 14, 40, 4);
  PutLe(out, 18, static_cast<std::uint32_t>(image.width), 4);
  PutLe(out, 22, static_cast<std::uint32_t>(image.height), 4);
  PutLe(out, 26, 1, 2);
  PutLe(out, 28, 8, 2);
  PutLe(out, 34, static_cast<std::uint32_t>(imageBytes), 4);
  PutLe(out, 38, static_cast<std::uint32_t>(pixelsPerMetre), 4);
  PutLe(out, 42, static_cast<std::uint32_t>(pixelsPerMetre), 4);
  PutLe(out, 46, 256, 4);
  for (int i = 0; i < 256; ++i) out[54 + i * 4] = out[55 + i * 4] = out[56 + i * 4] = static_cast<std::uint8_t>(i);
  std::size_t at = kPixelsAt;
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    for (int x = 0; x < image.width; ++x) out[at + x] = Luminance(row + x * 3);
    at += rowBytes;
  }
  return out;
}

Bytes EncodeJpeg(const RgbImage& image, int quality, JfifMarker marker, int xDensity, int yDensity) {
  if (marker == JfifMarker::None) {
    // libjpeg writes its JFIF segment right after the start-of-image marker; some programs write none.
    Bytes out = molvera::EncodeJpeg(image, quality);
    const std::size_t segment = 2 + (static_cast<std::size_t>(out[4]) << 8 | out[5]);
    out.erase(out.begin() + 2, out.begin() + 2 + static_cast<std::ptrdiff_t>(segment));
    return out;
  }
  const JfifUnit unit = marker == JfifMarker::DotsPerCm ? JfifUnit::DotsPerCm : JfifUnit::DotsPerInch;
  return molvera::EncodeJpeg(image, quality,
                             JfifDensity{unit, static_cast<std::uint16_t>(xDensity), static_cast<std::uint16_t>(yDensity)});
}

}  // namespace molvera::tools
