#pragma once
// Rows of the source archive as the reconciliation reads them again: each value taken out of the
// Paradox row once, so a patient's rows can be gone through as often as the rules need. A value
// that cannot be read keeps the reader's words instead: it can never equal what the archive holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/paradox/SourceDataSet.h"
#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera {

struct SourceValue {
  std::string column;  // the source's own name
  DataType type = DataType::Unknown;
  Variant value;
  std::string unreadable;  // why the value could not be read ("" when it could)
};

struct SourceRow {
  std::size_t record = 0;  // its place in the table
  std::vector<SourceValue> values;

  // The column of that name, without regard to case; null when the row has none.
  const SourceValue* Find(std::string_view column) const;
  // Null, missing and unreadable values read as 0, "" and null.
  std::int64_t Integer(std::string_view column) const;
  std::string Text(std::string_view column) const;
  Variant Value(std::string_view column) const;
};

// The current row of `table`.
SourceRow ReadSourceRow(paradox::TSourceDataSet& table);

}  // namespace molvera
