#pragma once
// Read access to one Paradox table file (.db, versions 3.0 to 7.0) and its blob file (.mb).
//
// The records are taken in the order of the data-block chain. Values come as Variants:
//   Alpha, Memo, FmtMemo  -> text decoded from the table's code page to UTF-8
//   Short, Long, AutoInc  -> Integer          Number, Currency -> Real
//   BCD                   -> Currency when it has 4 decimals or fewer, else Real
//   Logical               -> Boolean          Date, Time, Timestamp -> DateTime
//   Binary, OLE, Bytes    -> Bytes            Graphic -> the bytes of the picture it holds
//   an empty (null) field -> Null
// The file is read, never mapped: the blocks a caller reads go through a small cache of recent
// blocks, and blobs are read from the .mb file when their value is asked for, never all at once.
// A file that shrinks, changes or disappears while the table is open gives a ParadoxError.
//
// Opening compares the header with the chain of data blocks (see TableIntegrity.h). A table that
// disagrees is read as far as its blocks go and says so through integrity(); bytes the chain
// needs outside the file, or a chain that comes back on itself, are errors.
// A password-protected (encrypted) table is refused with an error that says how to unprotect it:
// how its blocks are scrambled is not publicly documented. Every malformed input raises ParadoxError
// naming the file; nothing reads outside the file's bytes.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "access/paradox/FieldDef.h"
#include "access/paradox/TableIntegrity.h"
#include "platform/Variant.h"

namespace molvera::paradox {

class TableFile {
 public:
  // Opens the table; the code page given is used when the header declares none.
  static std::shared_ptr<const TableFile> Open(const std::filesystem::path& dbFile, int fallbackCodePage = 1252);
  virtual ~TableFile() = default;

  virtual const std::filesystem::path& path() const = 0;
  virtual int version() const = 0;   // 30, 35, 40, 50 or 70
  virtual int codePage() const = 0;  // the declared one, or the fallback
  virtual bool encrypted() const = 0;
  virtual const std::vector<FieldDef>& fields() const = 0;
  // The records the chain of data blocks holds (for a damaged table, not what the header says).
  virtual std::size_t recordCount() const = 0;
  virtual const TableIntegrity& integrity() const = 0;

  // Raises ParadoxError when the record or the field is out of range, or the data is damaged.
  virtual Variant Value(std::size_t record, std::size_t field) const = 0;
  virtual bool IsNull(std::size_t record, std::size_t field) const = 0;
};

}  // namespace molvera::paradox
