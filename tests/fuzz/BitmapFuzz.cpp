// The bitmap decoder on arbitrary bytes: a picture whose pixels fill it, or BitmapError.
#include <cstdlib>

#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const molvera::Bytes bytes(data, data + size);
  try {
    const molvera::Bitmap bmp = molvera::DecodeBitmap(bytes);
    const auto& im = bmp.image;
    if (im.width <= 0 || im.height <= 0 || im.rgb.size() != static_cast<std::size_t>(im.width) * im.height * 3)
      std::abort();
  } catch (const molvera::BitmapError&) {
  }
  return 0;
}
