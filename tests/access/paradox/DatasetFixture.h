#pragma once
// Source tables for the dataset and local-SQL tests, written with TableWriter into a fresh
// folder per test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/paradox/SourceDataSet.h"
#include "tests/support/ParadoxTables.h"
#include "tests/support/TestFolder.h"

namespace molvera::testkit {

class DatasetFolder : public ::testing::Test {
 protected:
  std::string Folder(const std::string& sub = "") const { return (sub.empty() ? folder_.path() : folder_ / sub).string(); }

  TestFolder folder_;
};

// The values of one column over every row, walking the dataset from its first row.
inline std::vector<std::string> Column(paradox::TSourceDataSet& ds, const std::string& name) {
  std::vector<std::string> values;
  for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldByName(name).AsString());
  return values;
}

}  // namespace molvera::testkit
