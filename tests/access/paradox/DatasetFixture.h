#pragma once
// Source tables for the dataset and local-SQL tests, written with TableWriter into a fresh
// folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "access/paradox/FieldDef.h"
#include "access/paradox/SourceDataSet.h"
#include "access/paradox/TableWriter.h"
#include "platform/Variant.h"

namespace molvera::paradox::testing {

using Rows = std::vector<std::vector<Variant>>;

inline void WriteTable(const std::filesystem::path& file, std::vector<FieldDef> fields, const Rows& rows) {
  std::filesystem::create_directories(file.parent_path());
  TableWriter writer(file, std::move(fields));
  for (const auto& row : rows) writer.Append(row);
  writer.Close();
}

class DatasetFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("molvera-ds-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Folder(const std::string& sub = "") const { return (sub.empty() ? folder_ : folder_ / sub).string(); }

  std::filesystem::path folder_;
};

// The values of one column over every row, walking the dataset from its first row.
inline std::vector<std::string> Column(TSourceDataSet& ds, const std::string& name) {
  std::vector<std::string> values;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(name).AsString());
  return values;
}

}  // namespace molvera::paradox::testing
