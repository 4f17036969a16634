#pragma once
// Damages a Paradox table written by the tests the way old disks do: its header comes to declare
// more records than its blocks hold, so the table reads as far as its blocks go and says so.

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace molvera::testing {

inline void DeclareRecords(const std::filesystem::path& table, std::uint32_t records) {
  std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(0x06);  // the header's record count, 32 bits little-endian
  for (int i = 0; i < 4; ++i) file.put(static_cast<char>((records >> (8 * i)) & 0xFF));
}

}  // namespace molvera::testing
