#pragma once
// Small pictures for a sample practice: a synthetic radiograph or intra-oral photo, written as a
// Windows bitmap (24-bit colour by platform/'s writer, or 8-bit with a grey palette) or as JPEG
// by platform/'s writer, with the density header a source imaging program would leave.

#include <cstdint>

#include "platform/RgbImage.h"
#include "platform/Variant.h"

namespace molvera::tools {

class SampleRandom;

enum class JfifMarker {
  DotsPerInch,  // unit 1
  DotsPerCm,    // unit 2
  None,         // no JFIF segment at all
};

// A radiograph (grey) or a photo (colour) of a tooth, different for every draw.
RgbImage DrawToothPicture(SampleRandom& random, int width, int height, bool radiograph);

// Bottom-up bitmap with a 40-byte info header; pixelsPerMetre goes into both resolution fields.
Bytes EncodeBmp24(const RgbImage& image, int pixelsPerMetre);
// 8 bits a pixel, 256 grey palette entries, the pixel's luminance as index.
Bytes EncodeBmp8(const RgbImage& image, int pixelsPerMetre);

// Baseline colour JPEG; the density is written as given with the chosen unit. Raises JpegError
// when libjpeg fails.
Bytes EncodeJpeg(const RgbImage& image, int quality, JfifMarker marker, int xDensity, int yDensity);

}  // namespace molvera::tools
