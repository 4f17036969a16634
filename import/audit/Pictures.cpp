/*
 * Tells a picture's format by its leading bytes and tests a stored picture against what the source
 * picture must have become. PictureHolds first fails an unreadable source or a missing picture,
 * then applies the expectation's rule. For JPEG conversion it compares a JPEG source's data, or a
 * converted picture's size and wholeness. Unchanged pictures are compared byte for byte, and
 * copied files are resolved from the stored path and read back. Each failing test returns false
 * with a message in `why` for the report.
 */
#include "import/audit/Pictures.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Jpeg.h"
#include "platform/PictureDecoder.h"

namespace molvera::audit {
namespace {

// The length is checked first, so a short buffer is no match rather than a read past its end.
bool Starts(const Bytes& d, std::size_t at, const char* text, std::size_t n) {
  return d.size() >= at + n && std::memcmp(d.data() + at, text, n) == 0;
}

// The 8 bytes graphic columns may put before a bitmap.
bool GraphicHeader(const Bytes& d) {
  // Checks the fixed leading bytes, then the bitmap's BM signature at offset 8; the data must be
  // longer than 10 bytes.
  return d.size() > 10 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 1 && d[8] == 'B' && d[9] == 'M';
}

std::uint32_t Little(const Bytes& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Little-endian: bytes are taken from the last down, so the byte at `at` ends up lowest.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d.at(at + static_cast<std::size_t>(i));
  return v;
}

// Width and height of a bitmap, from its info header (the 12-byte core header or a larger one).
std::pair<int, int> BitmapSize(const Bytes& data) {
  // The info header follows the 14-byte file header, and its first four bytes give its size. A
  // size of 12 means the core header with 16-bit width and height; any other size means 32-bit
  // ones. A negative height marks a top-down bitmap, so its magnitude is taken. Fewer than 26
  // bytes from the start give 0x0.
  const std::size_t at = GraphicHeader(data) ? 8 : 0;
  if (data.size() < at + 26) return {0, 0};
  if (Little(data, at + 14, 4) == 12) return {static_cast<int>(Little(data, at + 18, 2)), static_cast<int>(Little(data, at + 20, 2))};
  const auto height = static_cast<std::int32_t>(Little(data, at + 22, 4));
  return {static_cast<int>(static_cast<std::int32_t>(Little(data, at + 18, 4))), height < 0 ? -height : height};
}

// The JPEG without its JFIF header segment, which the import rewrites with the resolution.
Bytes WithoutJfif(const Bytes& d) {
  // Bytes 2-3 must be an APP0 marker naming JFIF, and bytes 4-5 give its length big-endian,
  // counting themselves. Example: a length of 16 ends the segment at 20, so bytes 0-1 are kept and
  // the rest from 20. Anything else, or a length running past the end, leaves the data whole.
  if (d.size() < 11 || d[2] != 0xFF || d[3] != 0xE0 || !Starts(d, 6, "JFIF\0", 5)) return d;
  const std::size_t end = 4 + ((static_cast<std::size_t>(d[4]) << 8) | d[5]);
  if (end > d.size()) return d;
  Bytes out(d.begin(), d.begin() + 2);
  out.insert(out.end(), d.begin() + static_cast<long>(end), d.end());
  return out;
}

// A JPEG that decodes whole and has the size given.
bool JpegOfSize(const Bytes& found, std::pair<int, int> size, std::string& why) {
  // Checked first, so data that is not a JPEG gets its own message before any decoding is tried.
  if (!IsJpegData(found)) {
    why = "l'archivio non contiene un JPEG";
    return false;
  }
  try {
    const JpegInfo info = InspectJpeg(found);
    if (info.truncated) {
      why = "il JPEG dell'archivio è troncato";
      return false;
    }
    if (info.width != size.first || info.height != size.second) {
      why = "il JPEG dell'archivio è di " + std::to_string(info.width) + "x" + std::to_string(info.height) +
            " punti, l'immagine della sorgente di " + std::to_string(size.first) + "x" + std::to_string(size.second);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    why = std::string("il JPEG dell'archivio non si decodifica: ") + e.what();
    return false;
  }
}

bool AsJpeg(const Bytes& source, const Bytes& found, std::string& why) {
  switch (FormatOf(source)) {
    case PictureFormat::Jpeg:
      // The data must match once both JFIF segments are dropped, so a rewritten resolution makes
      // no difference.
      if (WithoutJfif(found) == WithoutJfif(source)) return true;
      why = "il JPEG dell'archivio non ha gli stessi dati di quello della sorgente";
      return false;
    // A converted picture's bytes are not compared: only that it is a whole JPEG of the source's
    // width and height.
    case PictureFormat::Bitmap: return JpegOfSize(found, BitmapSize(source), why);
    case PictureFormat::Png:
    case PictureFormat::Gif:
      try {
        const RgbImage image = DecodeOtherPicture(source);
        return JpegOfSize(found, {image.width, image.height}, why);
      } catch (const std::exception& e) {
        why = std::string("l'immagine della sorgente non si decodifica: ") + e.what();
        return false;
      }
    // Metafiles, icons and unknown data cannot be tested as JPEGs and always fail.
    default:
      why = "l'immagine della sorgente non è in un formato che si possa convertire in JPEG";
      return false;
  }
}

}  // namespace

PictureFormat FormatOf(const Bytes& d) {
  // Formats are tried in this order and the first match wins: a bitmap, with or without the
  // graphic header, comes before the other signatures.
  if (IsBitmapData(d) || GraphicHeader(d)) return PictureFormat::Bitmap;
  if (IsJpegData(d)) return PictureFormat::Jpeg;
  if (Starts(d, 0, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
  if (Starts(d, 0, "GIF87a", 6) || Starts(d, 0, "GIF89a", 6)) return PictureFormat::Gif;
  if (Starts(d, 0, "\xD7\xCD\xC6\x9A", 4) || Starts(d, 40, " EMF", 4) ||
      (d.size() >= 4 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0))
    return PictureFormat::Metafile;
  if (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) return PictureFormat::Icon;
  return PictureFormat::None;
}

Bytes ReadPictureFile(const std::string& path) {
  // Reads the whole file as bytes; a file that cannot be opened, or a failed read, throws Error,
  // which the copied-file rule reports.
  std::ifstream in(fs::ToHostPath(path), std::ios::binary);
  if (!in) throw Error("il file non c'è o non si può leggere");
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("il file non si può leggere");
  return data;
}

bool PictureHolds(const Expected& e, const Variant& found, const std::function<std::string(const std::string&)>& resolve,
                  std::string& why) {
  // An unreadable source fails whatever the archive holds, with the reading's own message.
  if (!e.unreadable.empty()) {
    why = e.unreadable;
    return false;
  }
  if (found.IsNull()) {
    why = "l'archivio non ha l'immagine";
    return false;
  }
  switch (e.pictureRule) {
    case Expected::PictureRule::AsJpeg: return AsJpeg(e.pictureBytes, found.AsBytes(), why);
    case Expected::PictureRule::Unchanged:
      if (found.AsBytes() == e.pictureBytes) return true;
      why = "l'immagine dell'archivio non ha gli stessi byte di quella della sorgente";
      return false;
    case Expected::PictureRule::CopiedFile: {
      // The archive stores a path, and `resolve` turns it into a file to read; any throw from
      // resolving or reading becomes the reason.
      const std::string stored = found.AsString();
      std::string file;
      try {
        file = resolve(stored);
        if (ReadPictureFile(file) == e.pictureBytes) return true;
        why = "il file " + file + " non ha gli stessi byte di " + e.pictureFile;
      } catch (const std::exception& ex) {
        why = "il file indicato dall'archivio (" + stored + ") non si legge: " + ex.what();
      }
      return false;
    }
  }
  // Reached only for a rule value other than the three named.
  return false;
}

}  // namespace molvera::audit
