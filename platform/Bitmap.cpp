#include "platform/Bitmap.h"

#include <array>
#include <bit>
#include <cmath>
#include <string>

namespace molvera {
namespace {

// Larger pictures are refused rather than allocated: a hostile header could ask for gigabytes.
// A camera's largest pictures stay well below this; a few bytes of RLE must not claim gigabytes.
constexpr std::int64_t kMaxPixels = 32LL * 1024 * 1024;

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

[[noreturn]] void Fail(const std::string& what) { throw BitmapError("Immagine bitmap non valida: " + what); }

// Bounds-checked little-endian reads of the data.
struct Reader {
  const Bytes& data;
  void Need(std::size_t at, std::size_t n) const {
    if (at > data.size() || n > data.size() - at) Fail("dati troncati");
  }
  std::uint8_t U8(std::size_t at) const {
    Need(at, 1);
    return data[at];
  }
  std::uint16_t U16(std::size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  }
  std::uint32_t U32(std::size_t at) const {
    Need(at, 4);
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (mask) {
      shift = std::countr_zero(mask);
      max = mask >> shift;
    }
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (!max) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(v * 255 / max);
  }
};

struct Header {
  std::uint32_t headerSize = 0;
  std::int64_t width = 0, height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::int32_t xPpm = 0, yPpm = 0;
  std::uint32_t colorsUsed = 0;
  std::array<std::uint32_t, 3> masks{};
  std::size_t paletteAt = 0;
  int paletteEntrySize = 4;
};

Header ReadHeader(const Reader& in) {
  Header h;
  h.headerSize = in.U32(14);
  if (h.headerSize == 12) {
    h.width = in.U16(18);
    h.height = static_cast<std::int16_t>(in.U16(20));
    if (in.U16(22) != 1) Fail("numero di piani diverso da 1");
    h.bits = in.U16(24);
    h.paletteEntrySize = 3;
  } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 || h.headerSize == 64 ||
             h.headerSize == 108 || h.headerSize == 124) {
    h.width = in.I32(18);
    h.height = in.I32(22);
    if (in.U16(26) != 1) Fail("numero di piani diverso da 1");
    h.bits = in.U16(28);
    h.compression = in.U32(30);
    h.xPpm = in.I32(38);
    h.yPpm = in.I32(42);
    h.colorsUsed = in.U32(46);
    // OS/2 2.x numbers its compressions otherwise; only its plain forms agree with Windows.
    if (h.headerSize == 64 && h.compression > kRle4) Fail("compressione OS/2 non supportata");
  } else {
    Fail("intestazione di " + std::to_string(h.headerSize) + " byte sconosciuta");
  }
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  if (h.width <= 0 || h.height <= 0) Fail("dimensioni nulle o negative");
  if (h.width * h.height > kMaxPixels) Fail("immagine troppo grande");

  std::size_t after = 14 + static_cast<std::size_t>(h.headerSize);
  switch (h.compression) {
    case kRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        Fail(std::to_string(h.bits) + " bit per pixel non previsti");
      if (h.bits == 16) h.masks = {0x7C00, 0x03E0, 0x001F};
      if (h.bits == 32) h.masks = {0xFF0000, 0x00FF00, 0x0000FF};
      break;
    case kRle8:
      if (h.bits != 8) Fail("compressione RLE8 con " + std::to_string(h.bits) + " bit per pixel");
      break;
    case kRle4:
      if (h.bits != 4) Fail("compressione RLE4 con " + std::to_string(h.bits) + " bit per pixel");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.bits != 16 && h.bits != 32) Fail("maschere di bit con " + std::to_string(h.bits) + " bit per pixel");
      if (h.headerSize >= 52) {
        h.masks = {in.U32(54), in.U32(58), in.U32(62)};
      } else {
        // The masks follow a 40-byte header (a fourth, alpha, with ALPHABITFIELDS).
        h.masks = {in.U32(after), in.U32(after + 4), in.U32(after + 8)};
        after += h.compression == kAlphaBitFields ? 16 : 12;
      }
      break;
    default:
      Fail("compressione " + std::to_string(h.compression) + " non supportata");
  }
  if ((h.compression == kRle8 || h.compression == kRle4) && h.topDown) Fail("bitmap compressa dall'alto in basso");
  h.paletteAt = after;
  return h;
}

std::vector<Rgb> ReadPalette(const Reader& in, const Header& h, std::size_t pixelsAt) {
  std::vector<Rgb> palette;
  if (h.bits > 8) return palette;
  std::size_t count = h.colorsUsed ? h.colorsUsed : std::size_t{1} << h.bits;
  if (count > 256) count = 256;
  // Some writers count more colours than they store: keep what lies before the pixels.
  const std::size_t room = pixelsAt > h.paletteAt ? (pixelsAt - h.paletteAt) / h.paletteEntrySize : 0;
  if (count > room) count = room;
  in.Need(h.paletteAt, count * h.paletteEntrySize);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = h.paletteAt + i * h.paletteEntrySize;
    palette.push_back(Rgb{in.data[at + 2], in.data[at + 1], in.data[at]});
  }
  if (palette.empty()) Fail("tavolozza dei colori assente");
  return palette;
}

class Canvas {
 public:
  Canvas(const Header& h, const std::vector<Rgb>& palette) : h_(h), palette_(palette) {
    image_.width = static_cast<int>(h.width);
    image_.height = static_cast<int>(h.height);
    image_.rgb.assign(static_cast<std::size_t>(h.width * h.height) * 3, 0);
    if (!palette.empty()) {
      for (std::size_t i = 0; i < image_.rgb.size(); i += 3) Put(i, palette[0]);
    }
  }
  // y counts rows as stored: from the bottom unless the bitmap is top-down.
  void Set(std::int64_t x, std::int64_t y, const Rgb& c) {
    if (x < 0 || x >= h_.width || y < 0 || y >= h_.height) return;
    const std::int64_t row = h_.topDown ? y : h_.height - 1 - y;
    Put(static_cast<std::size_t>((row * h_.width + x) * 3), c);
  }
  void SetIndex(std::int64_t x, std::int64_t y, std::uint32_t index) {
    // An index past the palette shows black, as Windows draws it.
    Set(x, y, index < palette_.size() ? palette_[index] : Rgb{});
  }
  RgbImage Take() { return std::move(image_); }

 private:
  void Put(std::size_t at, const Rgb& c) {
    image_.rgb[at] = c.r;
    image_.rgb[at + 1] = c.g;
    image_.rgb[at + 2] = c.b;
  }
  const Header& h_;
  const std::vector<Rgb>& palette_;
  RgbImage image_;
};

void ReadUncompressed(const Reader& in, const Header& h, std::size_t pixelsAt, Canvas& canvas) {
  const std::uint64_t stride = ((static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32) * 4;
  in.Need(pixelsAt, static_cast<std::size_t>(stride * h.height));
  const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
  for (std::int64_t y = 0; y < h.height; ++y) {
    const std::uint8_t* row = in.data.data() + pixelsAt + y * stride;
    for (std::int64_t x = 0; x < h.width; ++x) {
      switch (h.bits) {
        case 1: canvas.SetIndex(x, y, (row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: canvas.SetIndex(x, y, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F); break;
        case 8: canvas.SetIndex(x, y, row[x]); break;
        case 16: {
          const std::uint32_t p = row[2 * x] | row[2 * x + 1] << 8;
          canvas.Set(x, y, Rgb{red.Of(p), green.Of(p), blue.Of(p)});
          break;
        }
        case 24: canvas.Set(x, y, Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}); break;
        case 32: {
          const std::uint8_t* q = row + 4 * x;
          const std::uint32_t p = q[0] | q[1] << 8 | q[2] << 16 | static_cast<std::uint32_t>(q[3]) << 24;
          canvas.Set(x, y, Rgb{red.Of(p), green.Of(p), blue.Of(p)});
          break;
        }
      }
    }
  }
}

// Run-length data: a count and a value, or 0 and an escape (0 end of line, 1 end of bitmap,
// 2 a move, 3 or more a literal run padded to 16 bits). Data that ends early ends the picture.
void ReadRunLength(const Reader& in, const Header& h, std::size_t pixelsAt, Canvas& canvas) {
  const bool four = h.compression == kRle4;
  const std::size_t end = in.data.size();
  std::size_t at = pixelsAt;
  std::int64_t x = 0, y = 0;
  auto put = [&](std::uint32_t index) {
    canvas.SetIndex(x, y, index);
    ++x;
  };
  while (at + 1 < end && y < h.height) {
    const std::uint8_t count = in.data[at], value = in.data[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 1 >= end) break;
      x += in.data[at];
      y += in.data[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (bytes > end - at) break;
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = in.data[at + (four ? i / 2 : i)];
        put(four ? (i % 2 ? b & 0x0F : b >> 4) : b);
      }
      at += (bytes + 1) & ~std::size_t{1};
    }
  }
}

void PutLe16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(Bytes& out, std::size_t at, std::uint32_t v) {
  PutLe16(out, at, v & 0xFFFF);
  PutLe16(out, at + 2, v >> 16);
}

}  // namespace

bool IsBitmapData(const Bytes& data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

Bitmap DecodeBitmap(const Bytes& data) {
  if (!IsBitmapData(data)) Fail("manca la firma BM");
  const Reader in{data};
  const Header h = ReadHeader(in);
  const std::uint32_t pixelsAt = in.U32(10);
  if (pixelsAt < h.paletteAt || pixelsAt >= data.size()) Fail("posizione dei pixel fuori dal file");
  const std::vector<Rgb> palette = ReadPalette(in, h, pixelsAt);
  Canvas canvas(h, palette);
  if (h.compression == kRle8 || h.compression == kRle4) {
    ReadRunLength(in, h, pixelsAt, canvas);
  } else {
    ReadUncompressed(in, h, pixelsAt, canvas);
  }
  Bitmap out;
  out.image = canvas.Take();
  out.xPixelsPerMetre = h.xPpm;
  out.yPixelsPerMetre = h.yPpm;
  out.bitsPerPixel = h.bits;
  return out;
}

Bytes EncodeBitmap(const RgbImage& image, std::int32_t xPixelsPerMetre, std::int32_t yPixelsPerMetre) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
    throw BitmapError("Immagine vuota o incoerente: impossibile scriverla come bitmap");
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  const std::size_t pixelBytes = stride * image.height;
  Bytes out(54 + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<std::uint32_t>(out.size()));
  PutLe32(out, 10, 54);
  PutLe32(out, 14, 40);
  PutLe32(out, 18, static_cast<std::uint32_t>(image.width));
  PutLe32(out, 22, static_cast<std::uint32_t>(image.height));
  PutLe16(out, 26, 1);
  PutLe16(out, 28, 24);
  PutLe32(out, 34, static_cast<std::uint32_t>(pixelBytes));
  PutLe32(out, 38, static_cast<std::uint32_t>(xPixelsPerMetre));
  PutLe32(out, 42, static_cast<std::uint32_t>(yPixelsPerMetre));
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.rgb.data() + static_cast<std::size_t>(image.height - 1 - y) * image.width * 3;
    std::uint8_t* dst = out.data() + 54 + y * stride;
    for (int x = 0; x < image.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

int PixelsPerMetreToDpi(std::int64_t pixelsPerMetre) {
  if (pixelsPerMetre <= 0) return 0;
  // std::nearbyint rounds halves to even under the default rounding mode.
  const double dpi = std::nearbyint(static_cast<double>(pixelsPerMetre) / 39.370079);
  return dpi > 65535 ? 65535 : static_cast<int>(dpi);
}

}  // namespace molvera
