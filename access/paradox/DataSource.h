#pragma once
// TDataSource: the link from a master dataset to the detail queries that name it as their
// DataSource. Every change of the master's current row (open, close, First, Next, Locate, a new
// filter, a detail re-run of its own) re-runs the open details, which take their parameters from
// the master's new row.

#include <vector>

namespace molvera::paradox {

class TQuery;
class TSourceDataSet;

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TSourceDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TSourceDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TSourceDataSet* dataSet);

 private:
  friend class TSourceDataSet;
  friend class TQuery;

  void DataSetChanged();
  void AddDetail(TQuery* detail);
  void RemoveDetail(TQuery* detail);

  TSourceDataSet* dataSet_ = nullptr;
  std::vector<TQuery*> details_;
};

}  // namespace molvera::paradox
