#pragma once
// The local SQL that source queries run: one select of all columns of one table,
//
//   select * from 'FILE' [[as] alias] [where COND {and COND}] [order by COL [asc|desc] {, ...}] [;]
//
// where COND compares a column with a constant or a named parameter by = <> < > <= >=, a
// column is written as name, "name", alias.name, alias."name" or alias.'name', a constant is a
// number or a 'text', and a parameter is :name or :"name". Keywords and names are taken without
// regard to case; a bare "double-quoted" word is a column, never a text.
//
// The table's file name goes between single quotes without escaping, so it may itself contain
// a quote ('dell'orto.db'): the name ends at the first quote that is followed by a blank and
// then by the end, ";", "where", "order", "as", or an alias and one of those. A name holding
// such a sequence itself ("x' where.db") cannot be written. A "double-quoted" name works too.
// Anything else raises SqlError quoting the statement.

#include <cstddef>
#include <string>
#include <vector>

#include "access/paradox/ValueCompare.h"
#include "platform/Variant.h"

namespace molvera::paradox {

struct ColumnRef {
  std::string qualifier;  // the alias, or empty
  std::string name;
};

struct SqlCondition {
  ColumnRef column;
  CompareOp op = CompareOp::Equal;
  bool isParameter = false;
  Variant constant;       // when not a parameter
  std::string parameter;  // when a parameter
};

struct SqlOrderItem {
  ColumnRef column;
  bool descending = false;
};

struct SelectStatement {
  std::string tableName;
  std::string alias;
  std::vector<SqlCondition> where;     // all of them must hold
  std::vector<SqlOrderItem> orderBy;
  std::vector<std::string> parameters;  // in order of first use, each once (compared without case)
};

SelectStatement ParseSelect(const std::string& text);

// The statement on one line, for messages.
std::string OneLine(const std::string& text);

}  // namespace molvera::paradox
