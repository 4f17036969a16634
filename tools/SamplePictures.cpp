#include "tools/SamplePictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "platform/Error.h"
#include "tools/SampleRandom.h"

namespace molvera::tools {
namespace {

void PutLe16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(Bytes& out, std::size_t at, std::uint32_t v) {
  PutLe16(out, at, v & 0xFFFF);
  PutLe16(out, at + 2, v >> 16);
}

// File header and info header; the pixel data begins right after the palette.
Bytes BmpHeaders(const RasterImage& image, int bitsPerPixel, int paletteEntries, std::size_t rowBytes,
                 int pixelsPerMetre) {
  const std::size_t dataOffset = 14 + 40 + 4 * static_cast<std::size_t>(paletteEntries);
  const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(image.height);
  Bytes out(dataOffset + imageBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe32(out, 2, static_cast<std::uint32_t>(out.size()));
  PutLe32(out, 10, static_cast<std::uint32_t>(dataOffset));
  PutLe32(out, 14, 40);
  PutLe32(out, 18, static_cast<std::uint32_t>(image.width));
  PutLe32(out, 22, static_cast<std::uint32_t>(image.height));
  PutLe16(out, 26, 1);
  PutLe16(out, 28, static_cast<std::uint32_t>(bitsPerPixel));
  PutLe32(out, 30, 0);  // no compression
  PutLe32(out, 34, static_cast<std::uint32_t>(imageBytes));
  PutLe32(out, 38, static_cast<std::uint32_t>(pixelsPerMetre));
  PutLe32(out, 42, static_cast<std::uint32_t>(pixelsPerMetre));
  PutLe32(out, 46, static_cast<std::uint32_t>(paletteEntries));
  PutLe32(out, 50, 0);
  return out;
}

std::uint8_t Luminance(const std::uint8_t* p) {
  return static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
}

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Kept free of objects with destructors: longjmp leaves it.
bool CompressJpeg(const RasterImage& image, int quality, JfifMarker marker, int xDensity, int yDensity,
                  unsigned char** buffer, unsigned long* size, char* message) {
  jpeg_compress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  if (setjmp(errors.jump)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.write_JFIF_header = marker != JfifMarker::None;
  info.density_unit = marker == JfifMarker::DotsPerCm ? 2 : 1;
  info.X_density = static_cast<UINT16>(xDensity);
  info.Y_density = static_cast<UINT16>(yDensity);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<std::size_t>(info.next_scanline) * image.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

RasterImage DrawToothPicture(SampleRandom& random, int width, int height, bool radiograph) {
  RasterImage image;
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

Bytes EncodeBmp24(const RasterImage& image, int pixelsPerMetre) {
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  Bytes out = BmpHeaders(image, 24, 0, rowBytes, pixelsPerMetre);
  std::size_t at = 54;
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    for (int x = 0; x < image.width; ++x) {
      out[at + x * 3] = row[x * 3 + 2];  // blue, green, red
      out[at + x * 3 + 1] = row[x * 3 + 1];
      out[at + x * 3 + 2] = row[x * 3];
    }
    at += rowBytes;
  }
  return out;
}

Bytes EncodeBmp8(const RasterImage& image, int pixelsPerMetre) {
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 3) & ~std::size_t{3};
  Bytes out = BmpHeaders(image, 8, 256, rowBytes, pixelsPerMetre);
  for (int i = 0; i < 256; ++i) {
    out[54 + i * 4] = out[55 + i * 4] = out[56 + i * 4] = static_cast<std::uint8_t>(i);
  }
  std::size_t at = 54 + 1024;
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    for (int x = 0; x < image.width; ++x) out[at + x] = Luminance(row + x * 3);
    at += rowBytes;
  }
  return out;
}

Bytes EncodeJpeg(const RasterImage& image, int quality, JfifMarker marker, int xDensity, int yDensity) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {0};
  const bool ok = CompressJpeg(image, quality, marker, xDensity, yDensity, &buffer, &size, message);
  Bytes out;
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw Error(std::string("Impossibile creare l'immagine JPEG di prova: ") + message);
  return out;
}

}  // namespace molvera::tools
