#include "platform/DataType.h"

namespace molvera {

std::string_view DataTypeName(DataType type) {
  switch (type) {
    case DataType::Unknown: return "Unknown";
    case DataType::String: return "String";
    case DataType::Smallint: return "Smallint";
    case DataType::Integer: return "Integer";
    case DataType::Largeint: return "Largeint";
    case DataType::AutoInc: return "AutoInc";
    case DataType::Boolean: return "Boolean";
    case DataType::Float: return "Float";
    case DataType::Currency: return "Currency";
    case DataType::BCD: return "BCD";
    case DataType::Date: return "Date";
    case DataType::Time: return "Time";
    case DataType::DateTime: return "DateTime";
    case DataType::Memo: return "Memo";
    case DataType::FmtMemo: return "FmtMemo";
    case DataType::Blob: return "Blob";
    case DataType::Graphic: return "Graphic";
    case DataType::Bytes: return "Bytes";
  }
  return "Unknown";
}

}  // namespace molvera
