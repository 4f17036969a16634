#include "access/paradox/ValueCompare.h"

#include <charconv>
#include <cmath>

#include <cstdio>

#include "access/paradox/Names.h"
#include "platform/Error.h"

namespace molvera::paradox {
namespace {

enum class CompareClass { Number, Boolean, Moment, Text, None };

CompareClass ClassOf(DataType type) {
  switch (type) {
    case DataType::Smallint:
    case DataType::Integer:
    case DataType::Largeint:
    case DataType::AutoInc:
    case DataType::Float:
    case DataType::Currency:
    case DataType::BCD: return CompareClass::Number;
    case DataType::Boolean: return CompareClass::Boolean;
    case DataType::Date:
    case DataType::Time:
    case DataType::DateTime: return CompareClass::Moment;
    case DataType::String:
    case DataType::Memo:
    case DataType::FmtMemo: return CompareClass::Text;
    default: return CompareClass::None;
  }
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsNumeric(Variant::Kind k) {
  return k == Variant::Kind::Integer || k == Variant::Kind::Real || k == Variant::Kind::Currency ||
         k == Variant::Kind::Boolean;
}

}  // namespace

std::optional<CompareOp> CompareOpFromSymbol(std::string_view s) {
  if (s == "=") return CompareOp::Equal;
  if (s == "<>" || s == "!=") return CompareOp::NotEqual;
  if (s == "<") return CompareOp::Less;
  if (s == ">") return CompareOp::Greater;
  if (s == "<=") return CompareOp::LessEqual;
  if (s == ">=") return CompareOp::GreaterEqual;
  return std::nullopt;
}

CompareOp Mirrored(CompareOp op) {
  switch (op) {
    case CompareOp::Less: return CompareOp::Greater;
    case CompareOp::Greater: return CompareOp::Less;
    case CompareOp::LessEqual: return CompareOp::GreaterEqual;
    case CompareOp::GreaterEqual: return CompareOp::LessEqual;
    default: return op;
  }
}

bool Holds(CompareOp op, int c) {
  switch (op) {
    case CompareOp::Equal: return c == 0;
    case CompareOp::NotEqual: return c != 0;
    case CompareOp::Less: return c < 0;
    case CompareOp::Greater: return c > 0;
    case CompareOp::LessEqual: return c <= 0;
    case CompareOp::GreaterEqual: return c >= 0;
  }
  return false;
}

bool IsComparable(DataType type) { return ClassOf(type) != CompareClass::None; }

Variant CoerceToColumn(DataType type, const Variant& value) {
  if (value.IsNull()) return value;
  switch (ClassOf(type)) {
    case CompareClass::Number: return Variant(value.AsReal());
    case CompareClass::Boolean: return Variant(value.AsBoolean());
    case CompareClass::Moment: return Variant(value.AsDateTime());
    case CompareClass::Text: return Variant(value.AsString());
    case CompareClass::None: break;
  }
  throw ConversionError("Un campo di tipo " + std::string(DataTypeName(type)) + " non si può confrontare");
}

std::optional<int> CompareCoerced(const Variant& columnValue, const Variant& coerced) {
  if (columnValue.IsNull() || coerced.IsNull()) return std::nullopt;
  switch (coerced.kind()) {
    case Variant::Kind::Real: return Order(columnValue.AsReal(), coerced.AsReal());
    case Variant::Kind::Boolean: return Order(columnValue.AsBoolean(), coerced.AsBoolean());
    case Variant::Kind::DateTime: return Order(columnValue.AsDateTime().value, coerced.AsDateTime().value);
    case Variant::Kind::String: {
      const int c = columnValue.AsString().compare(coerced.str());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return Order(columnValue.AsString(), coerced.AsString());
  }
}

std::optional<std::string> IndexKey(DataType type, const Variant& value) {
  if (value.IsNull() || !IsComparable(type)) return std::nullopt;
  Variant v;
  try {
    v = CoerceToColumn(type, value);
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  char buf[64];
  switch (v.kind()) {
    case Variant::Kind::Real: {
      long double x = v.AsReal();
      if (x == 0) x = 0;  // -0 and 0 are one key
      // Whole numbers (codes, folder numbers: nearly every key) are written without the printf
      // machinery; the others keep their exact printed text, which no whole number below 9e18
      // shares.
      if (x == std::trunc(x) && std::fabs(x) < 9.0e18L) {
        buf[0] = 'n';
        const auto written = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long long>(x));
        return std::string(buf, written.ptr);
      }
      std::snprintf(buf, sizeof buf, "n%.21Lg", x);
      return std::string(buf);
    }
    case Variant::Kind::Boolean: return std::string(v.AsBoolean() ? "b1" : "b0");
    case Variant::Kind::DateTime: {
      double x = v.AsDateTime().value;
      if (x == 0) x = 0;
      std::snprintf(buf, sizeof buf, "d%.17g", x);
      return std::string(buf);
    }
    default: return "s" + v.AsString();
  }
}

int CompareForOrder(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Order(!a.IsNull(), !b.IsNull());
  const auto ka = a.kind(), kb = b.kind();
  if (IsNumeric(ka) && IsNumeric(kb)) return Order(a.AsReal(), b.AsReal());
  if (ka != kb) return Order(static_cast<int>(ka), static_cast<int>(kb));
  switch (ka) {
    case Variant::Kind::DateTime: return Order(a.AsDateTime().value, b.AsDateTime().value);
    case Variant::Kind::String: return Order(FoldName(a.str()), FoldName(b.str()));
    case Variant::Kind::Bytes: return Order(a.bytes(), b.bytes());
    default: return 0;
  }
}

}  // namespace molvera::paradox
