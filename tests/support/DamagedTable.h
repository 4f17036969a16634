#pragma once
// Damages a Paradox table written by the tests the way old disks do: its header comes to declare
// more records than its blocks hold, so the table reads as far as its blocks go and says so; and
// the places of a table's parts in its bytes, for the tests that damage them further.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "access/paradox/TableLayout.h"
#include "platform/Variant.h"

namespace molvera::testkit {

inline void DeclareRecords(const std::filesystem::path& table, std::uint32_t records) {
  std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(paradox::layout::kRecordCount);  // 32 bits little-endian
  for (int i = 0; i < 4; ++i) file.put(static_cast<char>((records >> (8 * i)) & 0xFF));
}

inline std::size_t HeaderSize(const Bytes& db) {
  return db[paradox::layout::kHeaderSize] | db[paradox::layout::kHeaderSize + 1] << 8;
}
inline std::size_t BlockSize(const Bytes& db) { return db[paradox::layout::kBlockSizeKiB] * 1024u; }
inline std::size_t BlockStart(const Bytes& db, int block) { return HeaderSize(db) + (block - 1) * BlockSize(db); }
inline void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes that look like nothing in particular, different for every seed.
inline Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

}  // namespace molvera::testkit
