// Picture recognition and every decoder behind it, as the import meets a picture of unknown
// kind: the bitmap reader, libjpeg's full decode, and the decoders of other formats. The only
// acceptable outcomes are a picture or an Error.
#include "import/rules/PictureRule.h"
#include "platform/Error.h"
#include "platform/PictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera;
  const Bytes bytes(data, data + size);
  const PictureKind kind = RecognisePicture(bytes);
  try {
    std::string damage;
    const Bytes column = PictureForColumn(bytes, &damage);
    if (kind == PictureKind::None || column.empty()) std::abort();
  } catch (const Error&) {
  }
  // As the image import converts a picture file that is neither bitmap nor JPEG.
  if (kind != PictureKind::None && kind != PictureKind::Bitmap && kind != PictureKind::Jpeg) {
    try {
      const RgbImage image = DecodeOtherPicture(bytes);
      if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) std::abort();
    } catch (const Error&) {
    }
  }
  return 0;
}
