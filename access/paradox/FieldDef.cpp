#include "access/paradox/FieldDef.h"

namespace molvera::paradox {

DataType FieldDef::dataType() const {
  switch (type) {
    case FieldType::Alpha: return DataType::String;
    case FieldType::Date: return DataType::Date;
    case FieldType::Short: return DataType::Smallint;
    case FieldType::Long: return DataType::Integer;
    case FieldType::Currency: return DataType::Currency;
    case FieldType::Number: return DataType::Float;
    case FieldType::Logical: return DataType::Boolean;
    case FieldType::Memo: return DataType::Memo;
    case FieldType::Binary: return DataType::Blob;
    case FieldType::FmtMemo: return DataType::FmtMemo;
    case FieldType::OLE: return DataType::Blob;
    case FieldType::Graphic: return DataType::Graphic;
    case FieldType::Time: return DataType::Time;
    case FieldType::Timestamp: return DataType::DateTime;
    case FieldType::AutoInc: return DataType::AutoInc;
    case FieldType::BCD: return DataType::BCD;
    case FieldType::Bytes: return DataType::Bytes;
  }
  return DataType::Unknown;
}

}  // namespace molvera::paradox
