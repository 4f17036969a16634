#pragma once
// A parsed select bound to its open table file: the columns resolved to positions, constants
// converted to their columns' types, and an index over the columns that are compared for equality
// (with a parameter or a constant), built on the first run. A run then costs a lookup plus the rows
// it returns, not a scan, so a detail query that follows its master stays cheap.
//
// The index holds runs of records that share their key, found by the key's hash: a table kept in
// its key's order (as a detail table follows its master's) has one run per key, so the index takes
// a few bytes per key, not per record, whatever the table's size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/paradox/LocalSql.h"
#include "access/paradox/TableFile.h"

namespace molvera::paradox {

class QueryPlan {
 public:
  // Raises Error naming the column and the table for a column the table lacks, a blob column
  // in a condition or an ordering, or a constant its column cannot be compared with.
  QueryPlan(const SelectStatement& statement, std::shared_ptr<const TableFile> table, const std::string& tableName);

  // The records that satisfy every condition, given one value per parameter in the order of
  // statement.parameters, sorted by the ordering (stable: ties keep the file's order; nulls
  // first; texts without regard to case), else in the file's order. A parameter that is null,
  // or that cannot be converted to its column's type, matches no row.
  std::vector<std::size_t> Run(const std::vector<Variant>& parameters);

 private:
  struct Condition {
    std::size_t field = 0;
    DataType type = DataType::Unknown;
    CompareOp op = CompareOp::Equal;
    bool isParameter = false;
    std::size_t parameter = 0;  // its position among the statement's parameters
    Variant coerced;            // the constant, converted to the column's type
  };
  struct Order {
    std::size_t field = 0;
    bool descending = false;
  };

  void BuildIndex();
  // The key of the record's indexed columns; false when one of them is null (it equals nothing).
  bool RecordKey(std::size_t record, std::string& key) const;
  bool Holds(const Condition& condition, std::size_t record, const std::vector<Variant>& parameters) const;
  void Sort(std::vector<std::size_t>& records) const;

  std::shared_ptr<const TableFile> table_;
  std::vector<Condition> indexed_;  // column = :parameter or column = constant
  std::vector<Condition> others_;
  std::vector<Order> order_;
  bool indexBuilt_ = false;
  struct KeyRun {
    std::uint64_t hash;
    std::uint32_t first, count;
  };
  std::vector<KeyRun> runs_;  // by hash, then in the file's order
};

}  // namespace molvera::paradox
