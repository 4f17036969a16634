#include "access/paradox/Query.h"

#include <system_error>

#include "access/paradox/DataSource.h"
#include "access/paradox/Names.h"
#include "access/paradox/TableLocation.h"
#include "platform/File.h"

namespace molvera::paradox {

TQuery::~TQuery() {
  if (dataSource_) dataSource_->RemoveDetail(this);
}

void TQuery::SetDatabaseName(std::string folder) {
  Close();
  databaseName_ = std::move(folder);
}

std::string TQuery::SQLText() const {
  std::string text;
  for (std::size_t i = 0; i < sql_.size(); ++i) {
    if (i > 0) text += '\n';
    text += sql_[i];
  }
  return text;
}

void TQuery::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveDetail(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddDetail(this);
  MasterChanged();
}

void TQuery::SetParam(std::string_view name, Variant value) {
  for (auto& [n, v] : params_) {
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  }
  params_.emplace_back(std::string(name), std::move(value));
}

std::vector<std::string> TQuery::ParamNames() const {
  return statement_ ? statement_->parameters : std::vector<std::string>{};
}

void TQuery::SetFallbackCodePage(int codePage) {
  Close();
  fallbackCodePage_ = codePage;
}

std::string TQuery::TableDescription() const {
  return statement_ ? statement_->tableName : OneLine(SQLText());
}

void TQuery::Release() {
  Close();
  plan_.reset();
  tableFile_.reset();
  tablePath_.clear();
  tableStamp_ = {};
}

void TQuery::OpenTable(std::shared_ptr<const TableFile>& table, RowList& rows) {
  const std::string text = SQLText();
  if (!statement_ || text != parsedText_) {
    auto statement = std::make_unique<SelectStatement>(ParseSelect(text));
    statement_ = std::move(statement);
    parsedText_ = text;
    plan_.reset();
  }

  const std::filesystem::path path = LocateTableFile(databaseName_, statement_->tableName);
  std::error_code ec;
  const FileState state = FileStateOf(path, ec);
  const FileStamp stamp{state.modifiedNs, state.size};
  if (!tableFile_ || path != tablePath_ || !(stamp == tableStamp_) || fallbackCodePage_ != tableCodePage_) {
    plan_.reset();
    tableFile_.reset();
    tableFile_ = TableFile::Open(path, fallbackCodePage_);
    tablePath_ = path;
    tableStamp_ = stamp;
    tableCodePage_ = fallbackCodePage_;
  }
  if (!plan_) plan_ = std::make_unique<QueryPlan>(*statement_, tableFile_, statement_->tableName);

  table = tableFile_;
  rows = plan_->Run(ParameterValues());
}

std::vector<Variant> TQuery::ParameterValues() const {
  const TSourceDataSet* master = dataSource_ ? dataSource_->DataSet() : nullptr;
  const bool masterHasRow = master && master != this && master->Active() && !master->IsEmpty();
  std::vector<Variant> values;
  for (const std::string& name : statement_->parameters) {
    if (masterHasRow) {
      if (const TField* field = master->FindField(name)) {
        values.push_back(field->AsVariant());
        continue;
      }
    }
    Variant value;
    for (const auto& [n, v] : params_)
      if (SameName(n, name)) value = v;
    values.push_back(std::move(value));
  }
  return values;
}

void TQuery::MasterChanged() {
  if (!Active() || !plan_) return;
  ResetRows(plan_->Run(ParameterValues()));
}

}  // namespace molvera::paradox
