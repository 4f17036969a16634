#pragma once
// Windows bitmaps (.bmp) read and written without any toolkit. Reading takes 1, 4, 8, 16, 24 and
// 32 bits a pixel, uncompressed, RLE8, RLE4 and bit-field masks, bottom-up and top-down rows, and
// the core (OS/2), info, V4 and V5 headers. A header that does not describe a bitmap that fits
// in its data raises BitmapError; nothing is ever read outside the data.

#include <cstdint>

#include "platform/Error.h"
#include "platform/RgbImage.h"
#include "platform/Variant.h"

namespace molvera {

class BitmapError : public Error {
 public:
  using Error::Error;
};

struct Bitmap {
  RgbImage image;
  std::int32_t xPixelsPerMetre = 0;  // 0 when the header gives none (core header)
  std::int32_t yPixelsPerMetre = 0;
  int bitsPerPixel = 0;
};

// The data starts with "BM" (the file header of a bitmap).
bool IsBitmapData(const Bytes& data);

// Raises BitmapError naming what is wrong.
Bitmap DecodeBitmap(const Bytes& data);

// A 24-bit bottom-up bitmap file with a 40-byte info header carrying the resolution.
Bytes EncodeBitmap(const RgbImage& image, std::int32_t xPixelsPerMetre, std::int32_t yPixelsPerMetre);

// Pixels per metre to dots per inch, rounded to the nearest (ties to even); 0 for no resolution.
int PixelsPerMetreToDpi(std::int64_t pixelsPerMetre);

}  // namespace molvera
