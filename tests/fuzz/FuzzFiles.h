#pragma once
// Fuzz targets whose input is read from a file: a scratch folder of the process (in memory where
// the system offers one) and a writer that aborts when the file cannot be written.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace molvera::fuzz {

// MOLVERA_FUZZ_SCRATCH when set (the fuzz script gives each run one and removes it afterwards).
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path dir = [] {
    if (const char* given = std::getenv("MOLVERA_FUZZ_SCRATCH")) {
      std::filesystem::create_directories(given);
      return std::filesystem::path(given);
    }
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    auto d = base / ("molvera-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline void WriteScratch(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace molvera::fuzz
