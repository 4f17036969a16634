#include "access/paradox/Field.h"

#include "access/paradox/SourceDataSet.h"
#include "platform/FormatSettings.h"

namespace molvera::paradox {

bool TField::IsNull() const { return dataSet_.CurrentIsNull(index_); }

Variant TField::AsVariant() const { return dataSet_.CurrentValue(index_); }

std::string TField::AsString() const {
  const Variant value = AsVariant();
  if (dataType_ == molvera::DataType::Time && value.kind() == Variant::Kind::DateTime)
    return TimeToStr(value.AsDateTime(), ProcessFormatSettings());
  return value.AsString();
}

}  // namespace molvera::paradox
