#include "access/paradox/SourceDataSet.h"

#include <optional>

#include <algorithm>
#include <atomic>

#include "access/paradox/DataSource.h"
#include "access/paradox/Names.h"
#include "access/paradox/ValueCompare.h"

namespace molvera::paradox {

TSourceDataSet::~TSourceDataSet() {
  for (TDataSource* source : sources_) source->dataSet_ = nullptr;
}

void TSourceDataSet::SetActive(bool active) {
  if (active)
    Open();
  else
    Close();
}

void TSourceDataSet::Open() {
  if (Active()) return;
  std::shared_ptr<const TableFile> table;
  RowList rows;
  OpenTable(table, rows);
  table_ = std::move(table);
  rows_ = std::move(rows);
  BuildFields();
  pos_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  CurrentRowChanged();
}

void TSourceDataSet::Close() {
  if (!Active()) return;
  table_.reset();
  rows_.clear();
  fields_.clear();
  fieldsByName_.clear();
  pos_ = 0;
  eof_ = bof_ = true;
  CurrentRowChanged();
}

void TSourceDataSet::BuildFields() {
  static std::atomic<std::uint64_t> versions{0};
  fieldsVersion_ = ++versions;
  fields_.clear();
  fieldsByName_.clear();
  const auto& defs = table_->fields();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    fields_.push_back(std::unique_ptr<TField>(new TField(*this, i, defs[i])));
    fieldsByName_.emplace(FoldName(defs[i].name), i);  // the first of two equal names wins
  }
}

void TSourceDataSet::RequireActive() const {
  if (!Active()) throw Error("Operazione non possibile: la tabella \"" + TableDescription() + "\" non è aperta");
}

void TSourceDataSet::ResetRows(RowList rows) {
  RequireActive();
  rows_ = std::move(rows);
  pos_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  CurrentRowChanged();
}

void TSourceDataSet::First() {
  RequireActive();
  pos_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
  CurrentRowChanged();
}

void TSourceDataSet::Next() {
  RequireActive();
  if (rows_.empty() || pos_ + 1 >= rows_.size()) {
    eof_ = true;
    return;
  }
  ++pos_;
  bof_ = false;
  CurrentRowChanged();
}

void TSourceDataSet::Prior() {
  RequireActive();
  if (rows_.empty() || pos_ == 0) {
    bof_ = true;
    return;
  }
  --pos_;
  eof_ = false;
  CurrentRowChanged();
}

void TSourceDataSet::Last() {
  RequireActive();
  pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  eof_ = true;
  bof_ = rows_.empty();
  CurrentRowChanged();
}

std::size_t TSourceDataSet::RecordCount() const {
  RequireActive();
  return rows_.size();
}

const TableIntegrity& TSourceDataSet::Integrity() const {
  RequireActive();
  return table_->integrity();
}

std::string TSourceDataSet::DamageWarning() const { return Integrity().Warning(TableDescription()); }

std::size_t TSourceDataSet::CurrentRecord() const {
  RequireActive();
  if (rows_.empty()) throw Error("La tabella \"" + TableDescription() + "\" non ha righe");
  return rows_[pos_];
}

bool TSourceDataSet::MoveToRecord(std::size_t record) {
  RequireActive();
  const std::optional<std::size_t> position = rows_.PositionOf(record);
  if (!position) return false;
  pos_ = *position;
  bof_ = eof_ = false;
  CurrentRowChanged();
  return true;
}

bool TSourceDataSet::Locate(std::string_view fieldName, const Variant& value) {
  const TField& field = FieldByName(fieldName);
  if (!value.IsNull() && !IsComparable(field.DataType()))
    throw Error("Il campo \"" + field.FieldName() + "\" della tabella \"" + TableDescription() +
                "\" non si può cercare per valore");
  Variant wanted;
  try {
    wanted = CoerceToColumn(field.DataType(), value);
  } catch (const ConversionError&) {
    return false;  // a value the column cannot hold is in no row
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool isNull = table_->IsNull(rows_[i], field.Index());
    const bool found = wanted.IsNull() ? isNull : (!isNull && CompareCoerced(table_->Value(rows_[i], field.Index()), wanted) == 0);
    if (found) {
      pos_ = i;
      bof_ = eof_ = false;
      CurrentRowChanged();
      return true;
    }
  }
  return false;
}

std::size_t TSourceDataSet::FieldCount() const {
  RequireActive();
  return fields_.size();
}

TField& TSourceDataSet::Fields(std::size_t index) const {
  RequireActive();
  if (index >= fields_.size())
    throw Error("La tabella \"" + TableDescription() + "\" non ha il campo numero " + std::to_string(index + 1) +
                " (ne ha " + std::to_string(fields_.size()) + ")");
  return *fields_[index];
}

TField* TSourceDataSet::FindField(std::string_view name) const {
  RequireActive();
  const auto it = fieldsByName_.find(FoldName(name));
  return it == fieldsByName_.end() ? nullptr : fields_[it->second].get();
}

TField& TSourceDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name)) return *field;
  throw Error("Campo \"" + std::string(name) + "\" non trovato nella tabella \"" + TableDescription() + "\"");
}

Variant TSourceDataSet::CurrentValue(std::size_t field) const {
  RequireActive();
  if (rows_.empty()) return Variant();
  return table_->Value(rows_[pos_], field);
}

bool TSourceDataSet::CurrentIsNull(std::size_t field) const {
  RequireActive();
  return rows_.empty() || table_->IsNull(rows_[pos_], field);
}

void TSourceDataSet::CurrentRowChanged() {
  if (notifying_) return;  // a master-detail loop must not recurse
  notifying_ = true;
  try {
    const std::vector<TDataSource*> sources = sources_;
    for (TDataSource* source : sources) source->DataSetChanged();
  } catch (...) {
    notifying_ = false;
    throw;
  }
  notifying_ = false;
}

}  // namespace molvera::paradox
