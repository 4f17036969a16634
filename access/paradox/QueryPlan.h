#pragma once
// A parsed select bound to its open table file: the columns resolved to positions, constants
// converted to their columns' types, and a hash index over the columns that are compared for
// equality (with a parameter or a constant), built on the first run. A run then costs a lookup plus the rows it
// returns, not a scan, so a detail query that follows its master stays cheap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
  bool Holds(const Condition& condition, std::size_t record, const std::vector<Variant>& parameters) const;
  void Sort(std::vector<std::size_t>& records) const;

  std::shared_ptr<const TableFile> table_;
  std::vector<Condition> indexed_;  // column = :parameter or column = constant
  std::vector<Condition> others_;
  std::vector<Order> order_;
  bool indexBuilt_ = false;
  std::unordered_map<std::string, std::vector<std::uint32_t>> index_;
};

}  // namespace molvera::paradox
