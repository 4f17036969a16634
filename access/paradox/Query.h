#pragma once
// TQuery: a local-SQL select (see LocalSql.h) over one table file in the folder DatabaseName.
// Its SQL lines are joined with a line break and read when it opens.
//
// Master and detail: with a DataSource whose DataSet is open, each parameter takes the value of
// the master's current-row column of the same name (without regard to case), and the query runs
// again whenever the master's current row changes. A parameter no master column supplies takes
// the value given with SetParam, or null; a null parameter matches no row.
//
// The table file is read once per binding and kept across runs and reopenings (it is read again
// when the statement names another file, or the file's size or time changes), and the columns
// that parameters compare are indexed on the first run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/paradox/LocalSql.h"
#include "access/paradox/QueryPlan.h"
#include "access/paradox/SourceDataSet.h"

namespace molvera::paradox {

class TDataSource;

class TQuery : public TSourceDataSet {
 public:
  TQuery() = default;
  ~TQuery() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string folder);  // closes the query

  // The statement's lines; changes take effect at the next Open.
  std::vector<std::string>& SQL() { return sql_; }
  const std::vector<std::string>& SQL() const { return sql_; }
  std::string SQLText() const;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);

  void SetParam(std::string_view name, Variant value);
  // The names of the statement's parameters (known once it has been opened).
  std::vector<std::string> ParamNames() const;

  // The code page for a table whose header declares none (1252 unless set).
  void SetFallbackCodePage(int codePage);

  // Closes the query and lets go of what it keeps across runs (the table file and the index of
  // its key), for a job that has done with it; the next Open reads them again.
  void Release();

  // The table file named by the statement, or the statement itself before it has been read.
  std::string TableDescription() const override;

 protected:
  void OpenTable(std::shared_ptr<const TableFile>& table, RowList& rows) override;

 private:
  friend class TDataSource;

  struct FileStamp {
    std::int64_t modifiedNs = 0;  // at the system's full resolution (see platform/File.h)
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };

  void MasterChanged();
  std::vector<Variant> ParameterValues() const;

  std::string databaseName_;
  std::vector<std::string> sql_;
  TDataSource* dataSource_ = nullptr;
  std::vector<std::pair<std::string, Variant>> params_;
  int fallbackCodePage_ = 1252;

  // Kept across runs and reopenings.
  std::string parsedText_;
  std::unique_ptr<SelectStatement> statement_;
  std::filesystem::path tablePath_;
  FileStamp tableStamp_;
  int tableCodePage_ = 0;
  std::shared_ptr<const TableFile> tableFile_;
  std::unique_ptr<QueryPlan> plan_;
};

}  // namespace molvera::paradox
