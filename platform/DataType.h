#pragma once
// The data type of a column, shared by the source and the target engines.

#include <string_view>

namespace molvera {

enum class DataType {
  Unknown,
  String,     // text of fixed or variable length
  Smallint,
  Integer,
  Largeint,
  AutoInc,
  Boolean,
  Float,
  Currency,   // money: a float column flagged as currency, or a numeric scaled by 4 or less
  BCD,
  Date,
  Time,
  DateTime,
  Memo,       // text blob
  FmtMemo,
  Blob,       // binary blob, OLE
  Graphic,    // picture blob
  Bytes,
};

std::string_view DataTypeName(DataType type);

}  // namespace molvera
