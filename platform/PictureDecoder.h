#pragma once
// Pictures other than bitmaps and JPEGs (PNG and GIF), decoded to RGB pixels so that they can be
// stored as JPEG. The first frame of an animation is taken.

#include "platform/Variant.h"
#include "platform/RgbImage.h"

namespace molvera {

// Raises Error naming what is wrong when the data is no PNG or GIF these decoders read, one
// whose parts reach past its end, or one larger than kMaxDecodedPixels.
RgbImage DecodeOtherPicture(const Bytes& data);

// A bound on what one picture may take once decoded (about 150 MB of pixels).
inline constexpr long long kMaxDecodedPixels = 32LL * 1024 * 1024;

}  // namespace molvera
