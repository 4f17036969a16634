#pragma once
// A picture written as PNG by stb_image_write, for tests and fuzz seeds that need one.

#include <stb/stb_image_write.h>

#include "platform/RgbImage.h"
#include "platform/Variant.h"

namespace molvera::testkit {

inline Bytes EncodePng(const RgbImage& image) {
  Bytes png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, image.width, image.height, 3, image.rgb.data(), image.width * 3);
  return png;
}

}  // namespace molvera::testkit
