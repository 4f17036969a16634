/*
 * Looks up a row's values by column name without regard to case, converts them with fallbacks to 0
 * or "" when a conversion throws, and copies the reader's current row into owned values, keeping
 * the reader's message for any value it could not read.
 */
#include "import/audit/SourceRows.h"

#include <exception>

#include "platform/Text.h"

namespace molvera {

// Linear search where the first match wins, so of two columns differing only in case the first is
// found.
const SourceValue* SourceRow::Find(std::string_view column) const {
  for (const SourceValue& v : values)
    if (SameText(v.column, column)) return &v;
  return nullptr;
}

Variant SourceRow::Value(std::string_view column) const {
  const SourceValue* v = Find(column);
  // An unreadable value reads as null, so Integer and Text fall back like a missing column.
  return v && v->unreadable.empty() ? v->value : Variant();
}

std::int64_t SourceRow::Integer(std::string_view column) const {
  try {
    // Any conversion that throws, including on the null of a missing or unreadable column, yields
    // 0.
    return Value(column).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string SourceRow::Text(std::string_view column) const {
  try {
    return Value(column).AsString();
  } catch (const std::exception&) {
    return {};
  }
}

SourceRow ReadSourceRow(paradox::TSourceDataSet& table) {
  SourceRow row;
  row.record = table.CurrentRecord();
  row.values.reserve(table.FieldCount());
  for (std::size_t i = 0; i < table.FieldCount(); ++i) {
    const paradox::TField& f = table.Fields(i);
    SourceValue v{f.FieldName(), f.DataType(), Variant(), ""};
    try {
      v.value = f.AsVariant();
    } catch (const std::exception& e) {
      v.unreadable = e.what();
      // An exception with an empty message still needs a text, since an empty `unreadable` means
      // the value was read.
      if (v.unreadable.empty()) v.unreadable = "valore non leggibile";
    }
    row.values.push_back(std::move(v));
  }
  return row;
}

}  // namespace molvera
