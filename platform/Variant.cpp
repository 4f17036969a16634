#include "platform/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/Text.h"

namespace molvera {
namespace {

[[noreturn]] void CannotConvert(const Variant& v, const char* wanted) {
  throw ConversionError("Impossibile convertire " + v.Describe() + " in " + wanted);
}

std::int64_t RoundToInteger(long double value, const Variant& original) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e18L) CannotConvert(original, "un intero");
  // Ties to even, as the FPU does. rint rounds as nearbyint does (in the current mode) without
  // saving and restoring the floating-point environment around it, which costs more than the
  // rounding itself.
  return static_cast<std::int64_t>(std::rint(value));
}

}  // namespace

const char* KindName(Variant::Kind kind) {
  switch (kind) {
    case Variant::Kind::Null: return "nullo";
    case Variant::Kind::Boolean: return "logico";
    case Variant::Kind::Integer: return "intero";
    case Variant::Kind::Real: return "numero reale";
    case Variant::Kind::Currency: return "valuta";
    case Variant::Kind::DateTime: return "data e ora";
    case Variant::Kind::String: return "testo";
    case Variant::Kind::Bytes: return "dati binari";
  }
  return "?";
}

std::int64_t StrToInt(const std::string& text) {
  const std::string t = TrimBlanksAndTabs(text);
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (t.empty() || *end != '\0' || errno == ERANGE)
    throw ConversionError("Impossibile convertire '" + text + "' in un intero");
  return v;
}

long double StrToReal(const std::string& text) {
  std::string t = TrimBlanksAndTabs(text);
  const char dec = ProcessFormatSettings().decimalSeparator;
  // Either the process decimal separator or '.', never both.
  if (t.find(dec) != std::string::npos && dec != '.') {
    if (t.find('.') != std::string::npos) throw ConversionError("Impossibile convertire '" + text + "' in un numero");
    for (char& c : t)
      if (c == dec) c = '.';
  }
  errno = 0;
  char* end = nullptr;
  const long double v = std::strtold(t.c_str(), &end);
  const bool plain = t.find_first_not_of("0123456789+-.eE") == std::string::npos;
  if (t.empty() || !plain || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    throw ConversionError("Impossibile convertire '" + text + "' in un numero");
  return v;
}

std::string RealToStr(long double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15Lg", value);
  std::string text = buf;
  const char dec = ProcessFormatSettings().decimalSeparator;
  for (char& c : text)
    if (c == '.') c = dec;
  return text;
}

std::string Variant::Describe() const {
  switch (kind()) {
    case Kind::Null: return "un valore nullo";
    case Kind::Bytes: return "un dato binario di " + std::to_string(bytes().size()) + " byte";
    default: return "'" + AsString() + "'";
  }
}

std::string Variant::AsString() const {
  switch (kind()) {
    case Kind::Null: return "";
    case Kind::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(value_));
    case Kind::Real: return RealToStr(std::get<long double>(value_));
    case Kind::Currency: return std::get<molvera::Currency>(value_).ToString(ProcessFormatSettings().decimalSeparator);
    case Kind::DateTime: return DateTimeToStr(std::get<TDateTime>(value_), ProcessFormatSettings());
    case Kind::String: return str();
    case Kind::Bytes: return std::string(bytes().begin(), bytes().end());
  }
  return "";
}

std::int64_t Variant::AsInteger() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return std::get<bool>(value_) ? 1 : 0;
    case Kind::Integer: return std::get<std::int64_t>(value_);
    case Kind::Real: return RoundToInteger(std::get<long double>(value_), *this);
    case Kind::Currency: return RoundToInteger(std::get<molvera::Currency>(value_).ToReal(), *this);
    case Kind::String:
      try {
        return StrToInt(str());
      } catch (const ConversionError&) {
        CannotConvert(*this, "un intero");
      }
    default: CannotConvert(*this, "un intero");
  }
}

long double Variant::AsReal() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return std::get<bool>(value_) ? 1 : 0;
    case Kind::Integer: return static_cast<long double>(std::get<std::int64_t>(value_));
    case Kind::Real: return std::get<long double>(value_);
    case Kind::Currency: return std::get<molvera::Currency>(value_).ToReal();
    case Kind::DateTime: return std::get<TDateTime>(value_).value;
    case Kind::String:
      try {
        return StrToReal(str());
      } catch (const ConversionError&) {
        CannotConvert(*this, "un numero");
      }
    default: CannotConvert(*this, "un numero");
  }
}

Currency Variant::AsCurrency() const {
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return molvera::Currency::FromInteger(std::get<bool>(value_) ? 1 : 0);
    case Kind::Integer: return molvera::Currency::FromInteger(std::get<std::int64_t>(value_));
    case Kind::Currency: return std::get<molvera::Currency>(value_);
    case Kind::Real: return molvera::Currency::FromReal(std::get<long double>(value_));
    case Kind::DateTime: return molvera::Currency::FromReal(std::get<TDateTime>(value_).value);
    case Kind::String:
      try {
        return molvera::Currency::Parse(str());
      } catch (const ConversionError&) {
        CannotConvert(*this, "un importo in valuta");
      }
    default: CannotConvert(*this, "un importo in valuta");
  }
}

TDateTime Variant::AsDateTime() const {
  switch (kind()) {
    case Kind::Null: return TDateTime(0);
    case Kind::Integer: return TDateTime(static_cast<double>(std::get<std::int64_t>(value_)));
    case Kind::Real: return TDateTime(static_cast<double>(std::get<long double>(value_)));
    case Kind::Currency: return TDateTime(std::get<molvera::Currency>(value_).ToDouble());
    case Kind::DateTime: return std::get<TDateTime>(value_);
    case Kind::String:
      try {
        return StrToDateTime(str(), ProcessFormatSettings());
      } catch (const ConversionError&) {
        CannotConvert(*this, "una data e ora");
      }
    default: CannotConvert(*this, "una data e ora");
  }
}

bool Variant::AsBoolean() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return std::get<bool>(value_);
    case Kind::Integer: return std::get<std::int64_t>(value_) != 0;
    case Kind::Real: return std::get<long double>(value_) != 0;
    case Kind::Currency: return std::get<molvera::Currency>(value_).units() != 0;
    case Kind::String: {
      const std::string t = AsciiLower(TrimBlanksAndTabs(str()));
      if (t == "true" || t == "t" || t == "yes" || t == "y" || t == "1" || t == "vero" || t == "si" || t == "sì")
        return true;
      if (t.empty() || t == "false" || t == "f" || t == "no" || t == "n" || t == "0" || t == "falso") return false;
      CannotConvert(*this, "un valore logico");
    }
    default: CannotConvert(*this, "un valore logico");
  }
}

Bytes Variant::AsBytes() const {
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Bytes: return bytes();
    default: {
      const std::string text = AsString();
      return Bytes(text.begin(), text.end());
    }
  }
}

}  // namespace molvera
