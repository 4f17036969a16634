#pragma once
// TField: one column of a source dataset, read at the dataset's current row. Values convert
// through Variant's As... readers, the way a Delphi-style field converts them; an empty dataset
// reads every field as null. A blob is read from its file only when its value is asked for.

#include <cstddef>
#include <cstdint>
#include <string>

#include "access/paradox/FieldDef.h"
#include "platform/Currency.h"
#include "platform/DataType.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"

namespace molvera::paradox {

class TSourceDataSet;

class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.name; }
  // Boolean, Float and Currency are told apart (a Paradox money column is Currency).
  molvera::DataType DataType() const { return dataType_; }
  const FieldDef& Def() const { return def_; }
  std::size_t Index() const { return index_; }  // position in the table's column order
  TSourceDataSet& DataSet() const { return dataSet_; }

  bool IsNull() const;
  Variant AsVariant() const;
  // A time column shows only its time of day, as a time field does.
  std::string AsString() const;
  std::int64_t AsInteger() const { return AsVariant().AsInteger(); }
  molvera::Currency AsCurrency() const { return AsVariant().AsCurrency(); }
  double AsFloat() const { return AsVariant().AsFloat(); }
  TDateTime AsDateTime() const { return AsVariant().AsDateTime(); }
  bool AsBoolean() const { return AsVariant().AsBoolean(); }
  // The bytes of a blob or picture column (its text for other columns).
  Bytes AsBytes() const { return AsVariant().AsBytes(); }

 private:
  friend class TSourceDataSet;
  TField(TSourceDataSet& dataSet, std::size_t index, FieldDef def)
      : dataSet_(dataSet), index_(index), def_(std::move(def)), dataType_(def_.dataType()) {}

  TSourceDataSet& dataSet_;
  std::size_t index_;
  FieldDef def_;
  molvera::DataType dataType_;
};

}  // namespace molvera::paradox
