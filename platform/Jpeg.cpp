#include "platform/Jpeg.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

namespace molvera {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Larger pictures are refused rather than allocated.
constexpr std::uint64_t kMaxPixels = 64ULL * 1024 * 1024;

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// setjmp of the routine at work. Everything that routine fills lives in a Work object owned by
// its caller, so the jump skips no C++ destructor and leaves nothing half-built in a register.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool endedEarly;  // warned that the data ended before the picture
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (a corrupt byte libjpeg works around) are not printed; the end of the data before
// the end of the picture is noted.
void OnMessage(j_common_ptr) {}

void OnEmit(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  if (err->base.msg_code == JWRN_JPEG_EOF) err->endedEarly = true;
  ++err->base.num_warnings;
}

void InstallErrorManager(ErrorManager& err, jpeg_error_mgr*& slot) {
  slot = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.output_message = OnMessage;
  err.base.emit_message = OnEmit;
  err.message[0] = '\0';
  err.endedEarly = false;
}

struct DecodeWork {
  RgbImage image;
  JpegInfo info;
  std::vector<std::uint8_t> row;
  std::string failure;
};

bool RunDecode(const Bytes& data, bool keepPixels, DecodeWork& work) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InstallErrorManager(err, cinfo.err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    work.failure = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);

  work.info.width = static_cast<int>(cinfo.image_width);
  work.info.height = static_cast<int>(cinfo.image_height);
  work.info.components = cinfo.num_components;
  work.info.progressive = cinfo.progressive_mode;
  work.info.rgbComponents = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_RGB;
  if (cinfo.saw_JFIF_marker) {
    work.info.density =
        JfifDensity{static_cast<JfifUnit>(cinfo.density_unit), cinfo.X_density, cinfo.Y_density};
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) work.info.app1.emplace_back(m->data, m->data + m->data_length);
  }
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    work.failure = "immagine troppo grande";
    return false;
  }

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool adobe = cinfo.saw_Adobe_marker;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::size_t width = cinfo.output_width;
  const int channels = cinfo.output_components;
  work.row.resize(width * channels);
  if (keepPixels) {
    work.image.width = static_cast<int>(width);
    work.image.height = static_cast<int>(cinfo.output_height);
    work.image.rgb.resize(width * cinfo.output_height * 3);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::size_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {work.row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (!keepPixels) continue;
    std::uint8_t* out = work.image.rgb.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = work.row.data() + x * channels;
      if (channels == 4) {
        // Adobe writes CMYK inverted; others store it plainly.
        for (int c = 0; c < 3; ++c) {
          const unsigned v = adobe ? p[c] * p[3] / 255u : (255u - p[c]) * (255u - p[3]) / 255u;
          out[3 * x + c] = static_cast<std::uint8_t>(v);
        }
      } else {
        std::memcpy(out + 3 * x, p, 3);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  work.info.truncated = err.endedEarly;
  return true;
}

struct EncodeWork {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::string failure;
};

bool RunEncode(const RgbImage& image, int quality, const std::optional<JfifDensity>& density, EncodeWork& work) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InstallErrorManager(err, cinfo.err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    work.failure = err.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &work.buffer, &work.size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (density) {
    cinfo.density_unit = static_cast<UINT8>(density->unit);
    cinfo.X_density = density->x;
    cinfo.Y_density = density->y;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg reads the rows without changing them.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(image.rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) *
                                                                     image.width * 3)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

std::uint16_t Be16(const Bytes& d, std::size_t at) { return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]); }

void PutBe16(Bytes& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v >> 8);
  d[at + 1] = static_cast<std::uint8_t>(v);
}

// Where the identifier "JFIF\0" of a complete APP0 segment lies, looking through the segments
// that come before the frame; kNone when there is none.
std::size_t FindJfifIdentifier(const Bytes& d) {
  if (!IsJpegData(d)) return kNone;
  std::size_t at = 2;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return kNone;
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool headerSegment = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDB ||
                               marker == 0xC4 || marker == 0xDD || marker == 0xCC;
    if (!headerSegment) return kNone;
    const std::size_t length = Be16(d, at + 2);
    if (length < 2 || length > d.size() - at - 2) return kNone;
    if (marker == 0xE0 && length >= 16 && std::memcmp(d.data() + at + 4, "JFIF", 5) == 0) return at + 4;
    at += 2 + length;
  }
  return kNone;
}

}  // namespace

bool IsJpegData(const Bytes& data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Bytes EncodeJpeg(const RgbImage& image, int quality, std::optional<JfifDensity> density) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
    throw JpegError("Immagine vuota o incoerente: impossibile comprimerla in JPEG");
  EncodeWork work;
  const bool ok = RunEncode(image, quality, density, work);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(work.buffer, &std::free);
  if (!ok) throw JpegError("Compressione JPEG non riuscita: " + work.failure);
  return Bytes(work.buffer, work.buffer + work.size);
}

RgbImage DecodeJpeg(const Bytes& data) {
  if (!IsJpegData(data)) throw JpegError("I dati non sono un'immagine JPEG");
  auto work = std::make_unique<DecodeWork>();
  if (!RunDecode(data, true, *work)) throw JpegError("Immagine JPEG illeggibile: " + work->failure);
  return std::move(work->image);
}

JpegInfo InspectJpeg(const Bytes& data) {
  if (!IsJpegData(data)) throw JpegError("I dati non sono un'immagine JPEG");
  auto work = std::make_unique<DecodeWork>();
  if (!RunDecode(data, false, *work)) throw JpegError("Immagine JPEG illeggibile: " + work->failure);
  return std::move(work->info);
}

std::optional<JfifDensity> ReadJfifDensity(const Bytes& data) {
  const std::size_t id = FindJfifIdentifier(data);
  if (id == kNone) return std::nullopt;
  return JfifDensity{static_cast<JfifUnit>(data[id + 7]), Be16(data, id + 8), Be16(data, id + 10)};
}

std::optional<JfifDensity> DensityInDotsPerInch(const JfifDensity& density) {
  if (density.x == 0 || density.y == 0) return std::nullopt;
  switch (density.unit) {
    case JfifUnit::DotsPerInch: return density;
    case JfifUnit::DotsPerCm: {
      auto inch = [](std::uint16_t perCm) {
        const long v = std::lround(perCm * 2.54);
        return static_cast<std::uint16_t>(v > 65535 ? 65535 : v);
      };
      return JfifDensity{JfifUnit::DotsPerInch, inch(density.x), inch(density.y)};
    }
    default: return std::nullopt;
  }
}

void WriteJfifDensity(Bytes& data, std::uint16_t x, std::uint16_t y) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
    throw JpegError("I dati non sono un'immagine JPEG: impossibile scriverne la risoluzione");
  std::size_t id = FindJfifIdentifier(data);
  if (id == kNone) {
    try {
      if (InspectJpeg(data).rgbComponents) return;
    } catch (const JpegError&) {
      // Unreadable data keeps its old treatment: the segment goes in all the same.
    }
    // A whole JFIF 1.01 segment: marker, length 16, identifier, version, unit, densities and
    // no thumbnail, placed where a JFIF header belongs.
    static const std::uint8_t kSegment[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                              0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    data.insert(data.begin() + 2, std::begin(kSegment), std::end(kSegment));
    id = 6;
  }
  data[id + 7] = static_cast<std::uint8_t>(JfifUnit::DotsPerInch);
  PutBe16(data, id + 8, x);
  PutBe16(data, id + 10, y);
}

}  // namespace molvera
