#include "platform/PictureDecoder.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace molvera {
namespace {

bool StartsWith(const Bytes& data, const char* signature, std::size_t n) {
  return data.size() >= n && std::memcmp(data.data(), signature, n) == 0;
}

std::uint64_t Be32(const Bytes& d, std::size_t at) {
  return std::uint64_t{d[at]} << 24 | std::uint64_t{d[at + 1]} << 16 | std::uint64_t{d[at + 2]} << 8 | d[at + 3];
}

// The decoder allocates a PNG chunk's declared length before it reads the chunk, so a few bytes
// declaring a gigabyte would cost a gigabyte: every chunk up to the end marker must lie in the data.
void RequireWholePngChunks(const Bytes& data) {
  std::size_t at = 8;
  while (at + 12 <= data.size()) {
    const std::uint64_t length = Be32(data, at);
    if (length > data.size() - at - 12) {
      throw Error("Immagine PNG danneggiata: un blocco dichiara " + std::to_string(length) +
                  " byte, oltre la fine dei dati");
    }
    const bool end = std::memcmp(data.data() + at + 4, "IEND", 4) == 0;
    at += 12 + static_cast<std::size_t>(length);
    if (end) return;
  }
}

}  // namespace

RgbImage DecodeOtherPicture(const Bytes& data) {
  if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Immagine vuota o troppo grande");
  // Only the formats the import recognises reach the decoder: it would try others (TGA has no
  // signature) on any bytes.
  const bool png = StartsWith(data, "\x89PNG\r\n\x1a\n", 8);
  const bool gif = StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6);
  if (!png && !gif) throw Error("Formato dell'immagine non convertibile (si convertono PNG e GIF)");
  if (png) RequireWholePngChunks(data);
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
