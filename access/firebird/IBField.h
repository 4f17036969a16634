#pragma once
// One column of a target dataset's current row. Reads convert through Variant as a Delphi-style
// field does; writes store a value that the dataset converts to the column's type when it posts
// (a value the column cannot take raises IBError naming the column).

#include <cstdint>
#include <string>

#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera::ib {

class TIBDataSet;

class TIBField {
 public:
  TIBField(TIBDataSet& owner, std::string name, DataType type, int size, int scale, bool required)
      : owner_(owner), name_(std::move(name)), type_(type), size_(size), scale_(scale), required_(required) {}

  const std::string& FieldName() const { return name_; }
  DataType dataType() const { return type_; }
  int Size() const { return size_; }    // characters for text columns
  int Scale() const { return scale_; }  // decimals of a numeric column
  bool Required() const { return required_; }

  bool IsNull() const { return value_.IsNull(); }
  const Variant& AsVariant() const { return value_; }
  std::string AsString() const { return value_.AsString(); }
  std::int64_t AsInteger() const { return value_.AsInteger(); }
  Currency AsCurrency() const { return value_.AsCurrency(); }
  double AsFloat() const { return value_.AsFloat(); }
  TDateTime AsDateTime() const { return value_.AsDateTime(); }
  bool AsBoolean() const { return value_.AsBoolean(); }
  Bytes AsBytes() const { return value_.AsBytes(); }

  // Writing needs the dataset in Edit or Insert state (raises IBError otherwise). The value is
  // converted to the column's type at once, so a text that is not a number fails here.
  void SetValue(const Variant& value);
  void SetAsString(const std::string& v) { SetValue(Variant(v)); }
  void SetAsInteger(std::int64_t v) { SetValue(Variant(v)); }
  void SetAsCurrency(Currency v) { SetValue(Variant(v)); }
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  void SetAsDateTime(TDateTime v) { SetValue(Variant(v)); }
  void LoadFromBytes(const Bytes& data) { SetValue(Variant(data)); }
  void Clear() { SetValue(Variant()); }

  // Used by the dataset when it reads rows; no state check.
  void Assign(Variant value) { value_ = std::move(value); }

 private:
  TIBDataSet& owner_;
  std::string name_;
  DataType type_;
  int size_;
  int scale_;
  bool required_;
  Variant value_;
};

}  // namespace molvera::ib
