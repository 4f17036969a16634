#include "access/paradox/DataSource.h"

#include <algorithm>

#include "access/paradox/Query.h"
#include "access/paradox/SourceDataSet.h"

namespace molvera::paradox {

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  for (TQuery* detail : details_) detail->dataSource_ = nullptr;
}

void TDataSource::SetDataSet(TSourceDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) std::erase(dataSet_->sources_, this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->sources_.push_back(this);
  DataSetChanged();
}

void TDataSource::DataSetChanged() {
  const std::vector<TQuery*> details = details_;
  for (TQuery* detail : details) detail->MasterChanged();
}

void TDataSource::AddDetail(TQuery* detail) {
  if (std::find(details_.begin(), details_.end(), detail) == details_.end()) details_.push_back(detail);
}

void TDataSource::RemoveDetail(TQuery* detail) { std::erase(details_, detail); }

}  // namespace molvera::paradox
