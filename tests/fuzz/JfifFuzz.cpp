// The JFIF density reader and writer on arbitrary bytes: whatever the writer accepts, the reader
// then finds the density it wrote.
#include <cstdlib>

#include "platform/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera;
  const Bytes bytes(data, data + size);
  if (const auto density = ReadJfifDensity(bytes)) DensityInDotsPerInch(*density);
  Bytes copy = bytes;
  try {
    WriteJfifDensity(copy, 300, 72);
    const auto back = ReadJfifDensity(copy);
    const bool leftAsItWas = copy == bytes;  // RGB components take no JFIF header
    if (!leftAsItWas && (!back || back->unit != JfifUnit::DotsPerInch || back->x != 300 || back->y != 72)) std::abort();
  } catch (const JpegError&) {
  }
  return 0;
}
