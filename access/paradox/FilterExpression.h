#pragma once
// A TTable filter in the engine's syntax: comparisons of a [bracketed] column with a number or
// a 'quoted' text by = <> < > <= >=, joined by "and" and "or" ("and" binds first), with
// parentheses; for example "[Codice Cliente] > 0". A comparison with a null column is false.
// At most 256 levels of parentheses or of conditions joined one after another.

#include <cstddef>
#include <string>
#include <vector>

#include "access/paradox/TableFile.h"
#include "access/paradox/ValueCompare.h"
#include "platform/Variant.h"

namespace molvera::paradox {

class FilterExpression {
 public:
  // Raises SqlError, naming the filter, for anything outside the syntax.
  static FilterExpression Parse(const std::string& text);

  // Resolves the columns against the table (without regard to case) and converts the constants
  // to their columns' types; raises Error naming the filter for a missing or uncomparable column.
  void Bind(const TableFile& table, const std::string& tableName);

  // Needs Bind first.
  bool Matches(const TableFile& table, std::size_t record) const;

  const std::string& text() const { return text_; }

 private:
  struct Node {
    enum class Kind { Compare, And, Or } kind = Kind::Compare;
    std::string column;
    std::size_t field = 0;
    CompareOp op = CompareOp::Equal;
    Variant constant;
    Variant coerced;
    std::size_t left = 0, right = 0;  // operands of and / or
    std::size_t depth = 1;            // levels of the tree below and including this node
  };
  class Parser;

  bool Evaluate(std::size_t node, const TableFile& table, std::size_t record) const;

  std::string text_;
  std::vector<Node> nodes_;
  std::size_t root_ = 0;
};

}  // namespace molvera::paradox
