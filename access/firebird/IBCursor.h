#pragma once
// A select read once, from its first row to its last, keeping only the row in hand: for reading a
// whole table back whatever its size. The columns are known once it is open; blobs are read with
// their row. It runs in the transaction given, started when it is not active.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera::ib {

class TIBDatabase;
class TIBTransaction;

class TIBCursor {
 public:
  struct Column {
    std::string name;  // as the server gives it
    DataType type;
    int size;   // characters of a text column
    int scale;  // decimals of a numeric column
  };

  // Opens the select; raises IBError naming its table.
  TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& select);
  // The same with values for its parameters ("?"), in their order: a select run again with other
  // values is prepared once (the connection keeps each text it prepared).
  TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& select,
            const std::vector<Variant>& parameters);
  ~TIBCursor();
  TIBCursor(const TIBCursor&) = delete;
  TIBCursor& operator=(const TIBCursor&) = delete;

  const std::vector<Column>& Columns() const { return columns_; }
  // The column's position, found without regard to case; npos when the select has none.
  std::size_t Find(const std::string& name) const;

  // Moves to the next row (the first at the first call); false once every row is read.
  bool Next();
  // The current row's values in column order.
  const std::vector<Variant>& Row() const { return row_; }
  // The same, handed over: the row is empty until the next Next().
  std::vector<Variant> TakeRow() { return std::move(row_); }
  const Variant& Value(std::size_t column) const { return row_.at(column); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Column> columns_;
  std::vector<Variant> row_;
};

}  // namespace molvera::ib
