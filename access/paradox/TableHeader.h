#pragma once
// The header of a Paradox table file: fixed part, field descriptors and names. Parsed by the
// reader, built by the writer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "access/paradox/FieldDef.h"

namespace molvera::paradox {

class TableHeader {
 public:
  int recordSize = 0;
  int headerSize = 0;
  int fileType = 2;        // 0 keyed table, 2 unkeyed table
  int blockSize = 4096;    // bytes per data block
  std::uint32_t declaredRecords = 0;
  int usedBlocks = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int lastBlock = 0;
  int version = 70;        // 30, 35, 40, 50 or 70
  int codePage = 0;        // as declared; 0 when the header has none
  std::uint32_t encryption = 0;
  std::uint32_t autoInc = 0;
  std::string tableName;   // in the table's code page
  std::vector<FieldDef> fields;

  // Raises ParadoxError naming `file` for a header that is truncated, damaged or not a table.
  // Names are decoded with the declared code page, or `fallbackCodePage` when none is declared.
  static TableHeader Parse(const std::uint8_t* data, std::size_t size, const std::filesystem::path& file,
                           int fallbackCodePage);

  // The header bytes (headerSize of them) for the writer; names are UTF-8 in `fields`.
  std::vector<std::uint8_t> Build() const;
  // The header size Build needs for these fields, rounded up as the writer stores it.
  static int SizeFor(int version, const std::vector<FieldDef>& fields, int codePage);

  static int VersionFromId(int id);  // 0 when unknown
  static int IdFromVersion(int version);
};

}  // namespace molvera::paradox
