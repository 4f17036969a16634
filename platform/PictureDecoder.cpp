#include "platform/PictureDecoder.h"

#include <stb/stb_image.h>

#include <climits>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace molvera {

RgbImage DecodeOtherPicture(const Bytes& data) {
  if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Immagine vuota o troppo grande");
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  const int size = static_cast<int>(data.size());
  int width = 0, height = 0, channels = 0;
  // The size first: a hostile header must not make the decoder allocate gigabytes.
  if (!stbi_info_from_memory(bytes, size, &width, &height, &channels))
    throw Error(std::string("Formato dell'immagine non leggibile: ") + stbi_failure_reason());
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxDecodedPixels)
    throw Error("Immagine troppo grande: " + std::to_string(width) + " x " + std::to_string(height) + " pixel");
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes, size, &width, &height, &channels, 3),
                                                   stbi_image_free);
  if (!pixels) throw Error(std::string("Immagine non decodificabile: ") + stbi_failure_reason());
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 3);
  return image;
}

}  // namespace molvera
