#pragma once
// A decoded picture: 8-bit red, green and blue for every pixel, rows from the top.

#include <cstdint>
#include <vector>

namespace molvera {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
};

}  // namespace molvera
