#pragma once
// A Paradox field descriptor: its name, type byte and size as the table header stores them.

#include <cstdint>
#include <string>

#include "platform/DataType.h"
#include "platform/Error.h"

namespace molvera::paradox {

enum class FieldType : std::uint8_t {
  Alpha = 0x01,
  Date = 0x02,
  Short = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Number = 0x06,
  Logical = 0x09,
  Memo = 0x0C,
  Binary = 0x0D,
  FmtMemo = 0x0E,
  OLE = 0x0F,
  Graphic = 0x10,
  Time = 0x14,
  Timestamp = 0x15,
  AutoInc = 0x16,
  BCD = 0x17,
  Bytes = 0x18,
};

struct FieldDef {
  std::string name;  // UTF-8
  FieldType type = FieldType::Alpha;
  int size = 0;      // bytes in the record (BCD: the number of decimals, as the header stores it)

  DataType dataType() const;
};

// A damaged, truncated or unsupported file; the text names the file and what is wrong.
class ParadoxError : public Error {
 public:
  using Error::Error;
};

}  // namespace molvera::paradox
