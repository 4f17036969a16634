#pragma once
// Comparing a column's values the way its type compares them, shared by filters, local SQL,
// Locate and the hash index of a query: the other value is converted to the column's kind
// (a number, a logical, a date-time or a text) through Variant's As... readers. Texts compare
// byte for byte (case matters) in conditions and without regard to case in orderings.

#include <optional>
#include <string>
#include <string_view>

#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera::paradox {

enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// "=", "<>", "!=", "<", ">", "<=", ">=", or nothing.
std::optional<CompareOp> CompareOpFromSymbol(std::string_view symbol);
// The operator with its operands swapped: a < b is b > a.
CompareOp Mirrored(CompareOp op);
bool Holds(CompareOp op, int comparison);

// Whether a column of the type can be compared at all (blobs and bytes cannot).
bool IsComparable(DataType type);

// The value in the kind the column compares as; Null stays Null. Raises ConversionError.
Variant CoerceToColumn(DataType type, const Variant& value);

// Compares a column value with a value already coerced to the column; nullopt when either is
// null (a condition on a null is never true).
std::optional<int> CompareCoerced(const Variant& columnValue, const Variant& coerced);

// The key under which a hash index files a value of a column of the type; equal keys exactly when
// CompareCoerced gives 0. Null has none; a value that does not convert has none.
std::optional<std::string> IndexKey(DataType type, const Variant& value);

// The order of two values of one column: nulls first, texts without regard to case.
int CompareForOrder(const Variant& a, const Variant& b);

}  // namespace molvera::paradox
