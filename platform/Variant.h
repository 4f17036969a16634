#pragma once
// One value type for both engines: null, boolean, integer, real, currency, date-time, text
// (UTF-8) or bytes. The As... readers convert the way a Delphi-style field does and raise
// ConversionError, naming the value and the wanted type, where that is impossible.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Currency.h"
#include "platform/DateTime.h"

namespace molvera {

using Bytes = std::vector<std::uint8_t>;

class Variant {
 public:
  enum class Kind { Null, Boolean, Integer, Real, Currency, DateTime, String, Bytes };

  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(double v) : value_(static_cast<long double>(v)) {}
  Variant(long double v) : value_(v) {}
  Variant(molvera::Currency v) : value_(v) {}
  Variant(TDateTime v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(molvera::Bytes v) : value_(std::move(v)) {}

  static Variant Null() { return Variant(); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }

  // Null reads as "", 0, false, 0.0, zero currency, date 0 and no bytes, as a field's do.
  std::string AsString() const;
  std::int64_t AsInteger() const;
  long double AsReal() const;
  double AsFloat() const { return static_cast<double>(AsReal()); }
  molvera::Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  molvera::Bytes AsBytes() const;

  // Direct access when the kind is known.
  const std::string& str() const { return std::get<std::string>(value_); }
  const molvera::Bytes& bytes() const { return std::get<molvera::Bytes>(value_); }

  // Same kind and same value (nulls are equal).
  friend bool operator==(const Variant&, const Variant&) = default;

  // A short text for messages: the value in quotes, or "null".
  std::string Describe() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, long double, molvera::Currency, TDateTime,
               std::string, molvera::Bytes>
      value_;
};

const char* KindName(Variant::Kind kind);

// Text to number as a field does: surrounding blanks ignored, '.' or the decimal separator.
std::int64_t StrToInt(const std::string& text);
long double StrToReal(const std::string& text);
// Shortest text of a real with the process decimal separator (up to 15 significant digits).
std::string RealToStr(long double value);

}  // namespace molvera
