#pragma once
// Where things lie in a Paradox table file (.db) and its blob file (.mb), in bytes from the
// start of their part; numbers are little-endian. Shared by the readers, the writers and the
// tests that damage tables.

#include <cstddef>
#include <cstdint>

namespace molvera::paradox::layout {

// The header's fixed part.
inline constexpr std::size_t kRecordSize = 0x00;         // 2 bytes
inline constexpr std::size_t kHeaderSize = 0x02;         // 2
inline constexpr std::size_t kFileType = 0x04;           // 1: 0 keyed table, 2 unkeyed table
inline constexpr std::size_t kBlockSizeKiB = 0x05;       // 1: bytes per data block / 1024
inline constexpr std::size_t kRecordCount = 0x06;        // 4
inline constexpr std::size_t kUsedBlocks = 0x0A;         // 2
inline constexpr std::size_t kFileBlocks = 0x0C;         // 2
inline constexpr std::size_t kFirstBlock = 0x0E;         // 2
inline constexpr std::size_t kLastBlock = 0x10;          // 2
inline constexpr std::size_t kFieldCount = 0x21;         // 2
inline constexpr std::size_t kEncryption3 = 0x25;        // 4, up to Paradox 3.5
inline constexpr std::size_t kVersionId = 0x39;          // 1
inline constexpr std::size_t kMaxBlocks = 0x3A;          // 2
inline constexpr std::size_t kFixedBytes = 0x3E;         // 2: 0x1F, 0x0F in every table
inline constexpr std::size_t kAutoIncrement = 0x49;      // 4
// The extension of Paradox 4 and later.
inline constexpr std::size_t kExtensionVersion1 = 0x58;  // 2: 0x0100 | the version id
inline constexpr std::size_t kExtensionVersion2 = 0x5A;  // 2: the same
inline constexpr std::size_t kEncryption4 = 0x5C;        // 4
inline constexpr std::size_t kHighFieldId = 0x64;        // 2: the field count + 1
inline constexpr std::size_t kCodePage = 0x6A;           // 2
// The fixed part's length: the field descriptors (type, size) follow it.
inline constexpr std::size_t kFixedPart3 = 0x58;         // up to Paradox 3.5
inline constexpr std::size_t kFixedPart4 = 0x78;         // Paradox 4 and later

// The head of a data block, before its records.
inline constexpr std::size_t kNextBlock = 0;      // 2: the next block's number; 0 ends the chain
inline constexpr std::size_t kPreviousBlock = 2;  // 2
inline constexpr std::size_t kLastRecord = 4;     // 2, signed: the last record's offset; minus the record size when empty
inline constexpr std::size_t kBlockHead = 6;

// The blob file: chunks of 4 KiB, the first its header; a blob block starts on a chunk.
namespace blob {
inline constexpr std::uint64_t kChunk = 4096;
inline constexpr std::size_t kBlockHead = 9;      // type, chunks, length, modification number
inline constexpr std::size_t kIndexStart = 12;    // the sub-allocation index of a type-3 block
inline constexpr std::size_t kIndexEntries = 64;
inline constexpr std::size_t kIndexEntry = 5;     // start / 16, room / 16, modification number, length % 16
}  // namespace blob

}  // namespace molvera::paradox::layout
