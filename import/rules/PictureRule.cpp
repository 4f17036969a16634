/*
 * Works out from a picture's leading bytes what kind it is, and turns the data into what a target
 * blob receives. CopyPictureAsJpeg reads the source bytes and hands them to PictureForColumn. That
 * function classifies them through RecognisePicture, re-encodes a bitmap as a quality-90 JPEG that
 * carries the bitmap's resolution, passes any other recognised kind through unchanged, and throws
 * for data it does not recognise. CopyPictureAsJpeg catches what is thrown, clears the target and
 * returns the reason as text. A truncated JPEG's note travels back through the `damage` pointer.
 */
#include "import/rules/PictureRule.h"

#include <cstring>
#include <exception>

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Jpeg.h"

namespace molvera {
namespace {

bool StartsWith(const Bytes& d, std::size_t at, const char* text, std::size_t n) {
  return d.size() >= at + n && std::memcmp(d.data() + at, text, n) == 0;
}

// Graphic columns may hold a count of 1, the type 0x0100 and a size before the bitmap itself.
bool HasGraphicHeader(const Bytes& d) {
  // The size test keeps the reads of d[8] and d[9] in range; the bitmap's own signature sits at
  // offset 8.
  return d.size() > 10 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 1 && d[8] == 'B' && d[9] == 'M';
}

}  // namespace

PictureKind RecognisePicture(const Bytes& d) {
  // Bitmaps are tested first, so data behind the graphic header is still re-encoded as a bitmap.
  if (IsBitmapData(d) || HasGraphicHeader(d)) return PictureKind::Bitmap;
  if (IsJpegData(d)) return PictureKind::Jpeg;
  if (StartsWith(d, 0, "\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
  if (StartsWith(d, 0, "GIF87a", 6) || StartsWith(d, 0, "GIF89a", 6)) return PictureKind::Gif;
  // Placeable metafile, enhanced metafile, plain metafile in memory or on disk.
  if (StartsWith(d, 0, "\xD7\xCD\xC6\x9A", 4)) return PictureKind::Metafile;
  if (StartsWith(d, 0, "\x01\x00\x00\x00", 4) && StartsWith(d, 40, " EMF", 4)) return PictureKind::Metafile;
  if (d.size() >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0 &&
      (d[5] == 1 || d[5] == 3) && d[4] == 0)
    return PictureKind::Metafile;
  if (StartsWith(d, 0, "\x00\x00\x01\x00", 4) && d.size() >= 22) return PictureKind::Icon;
  return PictureKind::None;
}

std::string TruncatedJpegText(const Bytes& data) {
  if (!InspectJpeg(data).truncated) return std::string();
  return "immagine JPEG troncata (" + std::to_string(data.size()) +
         " byte): importata la parte leggibile";
}

Bytes PictureForColumn(const Bytes& data, std::string* damage) {
  // Cleared first, so a note from an earlier picture never outlives this call.
  if (damage) damage->clear();
  switch (RecognisePicture(data)) {
    case PictureKind::Bitmap: {
      // The 8 bytes before the signature are dropped so the decoder starts at the bitmap itself.
      const Bitmap bmp = DecodeBitmap(HasGraphicHeader(data) ? Bytes(data.begin() + 8, data.end()) : data);
      const int x = PixelsPerMetreToDpi(bmp.xPixelsPerMetre), y = PixelsPerMetreToDpi(bmp.yPixelsPerMetre);
      std::optional<JfifDensity> density;
      // A density goes into the JFIF header only when both axes give a positive resolution.
      if (x > 0 && y > 0)
        density = JfifDensity{JfifUnit::DotsPerInch, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
      return EncodeJpeg(bmp.image, 90, density);
    }
    case PictureKind::Jpeg: {
      // A JPEG that libjpeg cannot decode is no picture; one cut short is the best there is.
      const std::string truncated = TruncatedJpegText(data);
      if (damage) *damage = truncated;
      // The original bytes are kept, not re-encoded, even when truncated.
      return data;
    }
    case PictureKind::None: throw Error("Formato dell'immagine non riconosciuto");
    // PNG, GIF, metafile and icon data reach the blob as they are.
    default: return data;
  }
}

std::string CopyPictureAsJpeg(ib::TIBField& target, const paradox::TField& source, std::string* damage) {
  if (damage) damage->clear();
  try {
    if (source.IsNull()) return std::string();
    target.LoadFromBytes(PictureForColumn(source.AsBytes(), damage));
    return std::string();
  } catch (const std::exception& e) {
    std::string reason = e.what();
    // If clearing also fails, its message is added after "; " so both reasons reach the report.
    try {
      target.Clear();
    } catch (const std::exception& again) {
      reason += "; " + std::string(again.what());
    }
    return reason.empty() ? std::string("immagine illeggibile") : reason;
  }
}

}  // namespace molvera
