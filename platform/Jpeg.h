#pragma once
// JPEG through libjpeg: recognising the data, encoding baseline colour pictures, decoding them,
// and the density fields of the JFIF header (the APP0 segment with the identifier "JFIF\0"
// that follows the start-of-image marker).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/RgbImage.h"
#include "platform/Variant.h"

namespace molvera {

class JpegError : public Error {
 public:
  using Error::Error;
};

// Density units of the JFIF header.
enum class JfifUnit : std::uint8_t { AspectRatio = 0, DotsPerInch = 1, DotsPerCm = 2 };

struct JfifDensity {
  JfifUnit unit = JfifUnit::AspectRatio;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

// What a full decode by libjpeg saw.
struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
  bool rgbComponents = false;          // three components stored as RGB, not YCbCr (Adobe or "RGB" ids)
  std::optional<JfifDensity> density;  // when libjpeg saw a JFIF header
  std::vector<Bytes> app1;             // the APP1 (Exif) segments' contents, in order
  // The data ended before the picture did (a file cut short): libjpeg decoded what there was and
  // filled the rest, warning of a premature end.
  bool truncated = false;
};

// The data starts with FF D8 FF.
bool IsJpegData(const Bytes& data);

// Baseline (not progressive) colour JPEG. With a density the JFIF header carries it.
Bytes EncodeJpeg(const RgbImage& image, int quality, std::optional<JfifDensity> density = std::nullopt);

// The whole picture as RGB (greyscale and CMYK pictures converted). Raises JpegError.
RgbImage DecodeJpeg(const Bytes& data);

// Decodes every scan, so broken data raises JpegError, and says what it saw (a picture cut short
// decodes, with `truncated` set).
JpegInfo InspectJpeg(const Bytes& data);

// The density of the JFIF header among the segments before the picture's frame; none without.
std::optional<JfifDensity> ReadJfifDensity(const Bytes& data);

// A density in dots per inch: dots per centimetre times 2.54, rounded; none for a bare aspect
// ratio or a zero density.
std::optional<JfifDensity> DensityInDotsPerInch(const JfifDensity& density);

// Writes the unit "dots per inch" and the two densities into the JFIF header. Data without one
// gets a complete JFIF segment right after the start-of-image marker; every other byte is kept.
// A picture whose three components are RGB gets none (a JFIF header would make decoders read
// them as YCbCr) and is left as it is. Raises JpegError when the data is not JPEG.
void WriteJfifDensity(Bytes& data, std::uint16_t x, std::uint16_t y);

}  // namespace molvera
