#pragma once
// Writes a Paradox table (.db and, when it has blob fields, .mb) that TableFile reads back
// value for value. Used by tests, the sample-practice generator and the demo; the import never
// writes a source table.
//
// Append takes one Variant per field, converted as a field would (a Null gives the type's null
// form; memo text is UTF-8 and encoded to the table's code page; graphic, binary and OLE values
// are Bytes). Blobs go to the .mb file as they are appended; records are written by Close.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "access/paradox/FieldDef.h"
#include "platform/Variant.h"

namespace molvera::paradox {

struct WriterOptions {
  int version = 70;                       // 70 by default; 40 and 50 written as well
  int codePage = 1252;                    // written into the header
  std::optional<std::uint32_t> password;  // refused: encrypted tables are not written
  // The data blocks a file may hold (the format numbers them in 16 bits). A table that needs
  // more has its blocks made twice as large, as often as its version allows (up to 32 KiB in
  // version 7.0), as Paradox gives a large table larger blocks. A test lowers it.
  std::size_t blockLimit = 0xFFFF;
};

class TableWriter {
 public:
  TableWriter(const std::filesystem::path& dbFile, std::vector<FieldDef> fields, WriterOptions options = {});
  ~TableWriter();  // closes when Close was not called; errors there are lost, so call Close
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  void Append(const std::vector<Variant>& values);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera::paradox
