#pragma once
// The picture rule of the column copy: a picture column of the source (the patient's "Foto")
// reaches its target blob as JPEG when it is a bitmap, unchanged when it is another picture the
// import recognises (JPEG, PNG, GIF, metafile, icon), and not at all when it cannot be read.

#include <string>

#include "access/firebird/IBField.h"
#include "access/paradox/Field.h"
#include "platform/Variant.h"

namespace molvera {

// What the picture data is, recognised from its first bytes. A bitmap may come with the 8-byte
// header that graphic columns put before it.
enum class PictureKind { None, Bitmap, Jpeg, Png, Gif, Metafile, Icon };
PictureKind RecognisePicture(const Bytes& data);

// The picture data as a picture column receives it: a bitmap compressed at quality 90, baseline, in colour, its
// resolution in the JFIF header; any other recognised picture returned as it is. Raises Error
// for data that is no picture or a bitmap that cannot be read. A JPEG cut short (libjpeg decodes
// it only by filling in its end) is kept, and `damage`, when given, says so; else it is cleared.
Bytes PictureForColumn(const Bytes& data, std::string* damage = nullptr);

// What to say of a JPEG that decodes only by filling in its missing end; "" for a whole one.
// Raises JpegError for data libjpeg cannot decode at all.
std::string TruncatedJpegText(const Bytes& data);

// Writes the source picture into the target blob. Null writes nothing. On failure the target is
// cleared and the reason returned; "" when it went well. `damage` as for PictureForColumn.
std::string CopyPictureAsJpeg(ib::TIBField& target, const paradox::TField& source, std::string* damage = nullptr);

}  // namespace molvera
