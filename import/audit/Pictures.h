#pragma once
// The pictures the import moves, tested by what they must be: a bitmap arrives as a JPEG of the
// same size that decodes whole; a JPEG arrives with the same bytes, its JFIF header aside (the
// import writes the resolution there); a picture kept as it is has the same bytes; a copied file
// exists where the stored path says, with the same bytes as the source's file.

#include <functional>
#include <string>

#include "import/audit/Expected.h"
#include "platform/Variant.h"

namespace molvera::audit {

enum class PictureFormat { None, Bitmap, Jpeg, Png, Gif, Metafile, Icon };

// Recognised by the data's first bytes; a bitmap may come with the 8-byte header that graphic
// columns put before it.
PictureFormat FormatOf(const Bytes& data);

// The bytes of a file named by a host or Windows path; raises Error when it cannot be read.
Bytes ReadPictureFile(const std::string& path);

// Whether `found` holds the picture `expected` names: the column's bytes, or for a copied file
// the stored path, which `resolve` turns into the file's path. When it does not, `why` says what
// differs.
bool PictureHolds(const Expected& expected, const Variant& found,
                  const std::function<std::string(const std::string& stored)>& resolve, std::string& why);

}  // namespace molvera::audit
