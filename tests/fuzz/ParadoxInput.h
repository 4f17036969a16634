#pragma once
// A Paradox fuzz input holds a table and its blob file: 4 bytes (little-endian) giving the length of
// the .db part, the .db bytes, then the .mb bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace molvera::paradox::fuzz {

inline std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& db, const std::vector<std::uint8_t>& mb) {
  std::vector<std::uint8_t> out(4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(db.size() >> (8 * i));
  out.insert(out.end(), db.begin(), db.end());
  out.insert(out.end(), mb.begin(), mb.end());
  return out;
}

inline void Unpack(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& db,
                   std::vector<std::uint8_t>& mb) {
  if (size < 4) {
    db.assign(data, data + size);
    mb.clear();
    return;
  }
  std::size_t dbSize = 0;
  for (int i = 0; i < 4; ++i) dbSize |= static_cast<std::size_t>(data[i]) << (8 * i);
  data += 4;
  size -= 4;
  if (dbSize > size) dbSize = size;
  db.assign(data, data + dbSize);
  mb.assign(data + dbSize, data + size);
}

}  // namespace molvera::paradox::fuzz
