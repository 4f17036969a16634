/*
 * Models how the target would store a value and compares expected values with what the target
 * holds. TargetColumns resolves column names without regard to case and caches every lookup,
 * including source names with spaces mapped to underscores and lookups by position. StoredAs
 * converts a value to its column's type, ValueKey turns it into a typed text key, and SameStored
 * compares two values under the column's rules, falling back to keys when a conversion fails.
 * Holds adds each Expected kind's rule on top, and the Shown overloads render values and
 * expectations as Italian text.
 */
#include "import/audit/Expected.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/Text.h"

namespace molvera::audit {
namespace {

bool IsText(DataType t) { return t == DataType::String || t == DataType::Memo || t == DataType::FmtMemo; }
bool IsWhole(DataType t) {
  return t == DataType::Smallint || t == DataType::Integer || t == DataType::Largeint || t == DataType::AutoInc;
}
// A Float column with a positive scale is treated as a fixed-point amount.
bool IsScaled(const TargetColumn& c) {
  return c.type == DataType::Currency || c.type == DataType::BCD || (c.type == DataType::Float && c.scale > 0);
}
bool IsDate(DataType t) { return t == DataType::Date || t == DataType::DateTime || t == DataType::Time; }

// Whole ten-thousandths at `scale` decimals, halves away from zero.
std::int64_t AtScale(Currency c, int scale) {
  // Scales of 0 or below, and of 4 or more, return the units unrounded.
  if (scale <= 0 || scale >= 4) return c.units();
  std::int64_t step = 1;
  for (int i = scale; i < 4; ++i) step *= 10;
  const std::int64_t u = c.units(), q = u / step, r = u % step;
  // At scale 2 the step is 100: 12350 gives q 123 and r 50, which rounds to 12400, while -12349
  // stays -12300.
  const std::int64_t whole = 2 * (r < 0 ? -r : r) >= step ? q + (u < 0 ? -1 : 1) : q;
  return whole * step;
}

// Only spaces are trimmed, not tabs.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A value's text without a copy when it is one already.
std::string_view TextView(const Variant& value, std::string& scratch) {
  // The view points into the value's own string or into scratch, so it lasts only as long as
  // whichever one it points into.
  if (value.kind() == Variant::Kind::String) return value.str();
  scratch = value.AsString();
  return scratch;
}

// A value that fails to convert counts as not blank.
bool IsBlankText(const Variant& value) {
  try {
    std::string scratch;
    return WithoutTrailingBlanks(TextView(value, scratch)).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Writes the kind letter followed by the number, for example 'i' and -42 as "i-42"; 24 characters
// hold any long long.
void AppendNumber(std::string& key, char kind, long long number) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  key += kind;
  key.append(text, end);
}

// Milliseconds since the day zero, the precision the archive keeps.
long long Milliseconds(TDateTime t) { return std::llround(t.value * 86400000.0); }

// Empty text passes, so a badge made only of the letters holds.
bool IsDigits(const std::string& text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

TargetColumns::TargetColumns(std::vector<TargetColumn> columns) : columns_(std::move(columns)) {
  // The first of two same-named columns is the one a lookup by name finds.
  for (std::size_t i = 0; i < columns_.size(); ++i) byName_.emplace(AsciiUpper(columns_[i].name), i);
}

// Caches the name exactly as asked, misses (npos) included, so a repeated lookup skips the
// upper-casing.
std::size_t TargetColumns::Find(std::string_view name) const {
  if (const auto asked = asked_.find(name); asked != asked_.end()) return asked->second;
  const auto it = byName_.find(AsciiUpper(std::string(name)));
  const std::size_t found = it == byName_.end() ? std::string::npos : it->second;
  asked_.emplace(std::string(name), found);
  return found;
}

// A source column "Numero Cartella" is looked up as "Numero_Cartella", without regard to case.
std::size_t TargetColumns::FindSource(std::string_view sourceName) const {
  if (const auto known = bySource_.find(sourceName); known != bySource_.end()) return known->second;
  std::string mapped(sourceName);
  for (char& c : mapped)
    if (c == ' ') c = '_';
  const std::size_t found = Find(mapped);
  bySource_.emplace(std::string(sourceName), found);
  return found;
}

std::size_t TargetColumns::FindSource(std::string_view sourceName, std::size_t position) const {
  // A position's entry answers only while the same source name sits there; a different name is
  // looked up and replaces it.
  if (position < byPosition_.size() && byPosition_[position].first == sourceName) return byPosition_[position].second;
  const std::size_t found = FindSource(sourceName);
  if (position >= byPosition_.size()) byPosition_.resize(position + 1);
  byPosition_[position] = {std::string(sourceName), found};
  return found;
}

// A null passes through. The checks run in order, so a Float column with a scale is rounded as an
// amount before the plain Float case. Unlisted types and failed conversions return the value
// unchanged.
Variant StoredAs(const Variant& value, const TargetColumn& column) {
  if (value.IsNull()) return value;
  try {
    if (IsText(column.type)) return Variant(value.AsString());
    if (IsWhole(column.type)) return Variant(value.AsInteger());
    if (IsScaled(column)) return Variant(Currency::FromUnits(AtScale(value.AsCurrency(), column.scale)));
    if (column.type == DataType::Float) return Variant(value.AsReal());
    // A Date column keeps only the day, dropping any time part.
    if (column.type == DataType::Date) return Variant(TDateTime(std::trunc(value.AsDateTime().value)));
    if (IsDate(column.type)) return Variant(value.AsDateTime());
    if (column.type == DataType::Blob || column.type == DataType::Graphic || column.type == DataType::Bytes)
      return Variant(value.AsBytes());
    if (column.type == DataType::Boolean) return Variant(value.AsBoolean());
  } catch (const std::exception&) {
    // The column cannot hold it: the import could not have written it.
  }
  return value;
}

// Each key starts with a kind letter, so values of different kinds cannot collide. A null appends
// nothing, and a failed conversion appends '?' and the value's description.
void AppendValueKey(std::string& key, const Variant& value, const TargetColumn& column) {
  if (value.IsNull()) return;
  try {
    if (IsText(column.type)) {
      std::string scratch;
      key += 's';
      key += WithoutTrailingBlanks(TextView(value, scratch));
      return;
    }
    if (IsWhole(column.type)) return AppendNumber(key, 'i', value.AsInteger());
    if (IsScaled(column)) return AppendNumber(key, 'c', AtScale(value.AsCurrency(), column.scale));
    if (column.type == DataType::Float) {
      char text[64];
      // Floats are written with nine significant digits, so values that differ only past that give
      // equal keys.
      std::snprintf(text, sizeof text, "f%.9Lg", value.AsReal());
      key += text;
      return;
    }
    if (IsDate(column.type)) return AppendNumber(key, 'd', Milliseconds(value.AsDateTime()));
    if (column.type == DataType::Boolean) {
      key += value.AsBoolean() ? "b1" : "b0";
      return;
    }
    // All remaining types are keyed by their raw bytes.
    const Bytes bytes = value.AsBytes();
    key += 'x';
    key.append(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    key += '?';
    key += value.Describe();
  }
}

std::string ValueKey(const Variant& value, const TargetColumn& column) {
  std::string key;
  AppendValueKey(key, value, column);
  return key;
}

bool SameStored(const Variant& expected, const Variant& found, const TargetColumn& column) {
  try {
    if (IsText(column.type)) {
      std::string a, b;
      return WithoutTrailingBlanks(TextView(expected, a)) == WithoutTrailingBlanks(TextView(found, b));
    }
    if (IsWhole(column.type)) return expected.AsInteger() == found.AsInteger();
    if (IsScaled(column))
      return AtScale(expected.AsCurrency(), column.scale) == AtScale(found.AsCurrency(), column.scale);
    // The expected value is cut to its day, but the found one is not, so a found date carrying a
    // time differs.
    if (column.type == DataType::Date)
      return Milliseconds(TDateTime(std::trunc(expected.AsDateTime().value))) == Milliseconds(found.AsDateTime());
    if (IsDate(column.type)) return Milliseconds(expected.AsDateTime()) == Milliseconds(found.AsDateTime());
    if (column.type == DataType::Boolean) return expected.AsBoolean() == found.AsBoolean();
  } catch (const std::exception&) {
    // A value the column cannot hold: compared as the keys tell it.
  }
  // Float, binary and unlisted types, and failed conversions, end here: the key of the expected
  // value as StoredAs would store it is compared with the found value's key.
  return ValueKey(StoredAs(expected, column), column) == ValueKey(found, column);
}

bool Holds(const Expected& e, const Variant& found, const TargetColumn& column) {
  // An expectation the source could not read never holds.
  if (!e.unreadable.empty()) return false;
  switch (e.kind) {
    case Expected::Kind::Value: {
      // An empty text is no text: the archive may keep either.
      const auto empty = [&](const Variant& v) { return v.IsNull() || (IsText(column.type) && IsBlankText(v)); };
      // If either side is empty, they hold only when both are: expected "  " and a null found hold
      // for a text column.
      if (empty(e.value) || empty(found)) return empty(e.value) && empty(found);
      return SameStored(e.value, found, column);
    }
    case Expected::Kind::AnyDay: {
      // Holds for any found date with no time part.
      if (found.IsNull()) return false;
      try {
        const double day = found.AsDateTime().value;
        return day == std::trunc(day);
      } catch (const std::exception&) {
        return false;
      }
    }
    case Expected::Kind::Badge: {
      if (found.IsNull()) return false;
      const std::string badge = found.AsString();
      const std::string letters = Utf8Prefix(e.value.AsString(), 14);
      // The badge must fit in 14 characters and begin with the letters cut to 14. With letters
      // "ABC", "ABC0042" holds and "ABC-42" does not.
      if (Utf8Length(badge) > 14 || badge.compare(0, letters.size(), letters) != 0) return false;
      return IsDigits(badge.substr(letters.size()));
    }
    case Expected::Kind::Picture:
      return false;  // Pictures.h tests them
  }
  return false;
}

// A null shows as "vuoto", texts over 80 characters are cut to 77 plus "...", dates show a time
// only when it is not zero, and other kinds turn dots into commas.
std::string Shown(const Variant& v) {
  if (v.IsNull()) return "vuoto";
  switch (v.kind()) {
    case Variant::Kind::String: {
      std::string text = v.str();
      if (Utf8Length(text) > 80) text = Utf8Prefix(text, 77) + "...";
      return "\"" + text + "\"";
    }
    case Variant::Kind::Bytes: return std::to_string(v.bytes().size()) + " byte";
    case Variant::Kind::Currency: return v.AsCurrency().ToString(',');
    case Variant::Kind::DateTime: {
      const DateParts p = DecodeDateTime(v.AsDateTime());
      char text[40];
      if (p.hour || p.minute || p.second || p.millisecond)
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                      p.second);
      else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", p.day, p.month, p.year);
      return text;
    }
    case Variant::Kind::Boolean: return v.AsBoolean() ? "vero" : "falso";
    default: {
      std::string text = v.AsString();
      for (char& c : text)
        if (c == '.') c = ',';
      return text;
    }
  }
}

std::string Shown(const Variant& value, const TargetColumn& column) {
  // A scaled column shows the value rounded to its scale; if conversion fails, the raw value is
  // shown.
  if (value.IsNull() || !IsScaled(column)) return Shown(value);
  try {
    return Shown(Variant(Currency::FromUnits(AtScale(value.AsCurrency(), column.scale))));
  } catch (const std::exception&) {
    return Shown(value);
  }
}

std::string Shown(const Expected& e, const TargetColumn& column) {
  if (e.kind == Expected::Kind::Value && e.unreadable.empty()) return Shown(e.value, column);
  return Shown(e);
}

std::string Shown(const Expected& e) {
  // An unreadable picture still gets the picture wording below.
  if (!e.unreadable.empty() && e.kind != Expected::Kind::Picture)
    return "non leggibile nella sorgente (" + e.unreadable + ")";
  switch (e.kind) {
    case Expected::Kind::Value: return Shown(e.value);
    case Expected::Kind::AnyDay: return "la data dell'importazione";
    case Expected::Kind::Badge: return "un codice che comincia con \"" + e.value.AsString() + "\" seguito da cifre";
    case Expected::Kind::Picture:
      switch (e.pictureRule) {
        case Expected::PictureRule::AsJpeg: return "l'immagine " + (e.pictureFile.empty() ? std::string("della sorgente") : e.pictureFile) + " come JPEG";
        case Expected::PictureRule::Unchanged: return "l'immagine della sorgente, invariata";
        case Expected::PictureRule::CopiedFile: return "una copia del file " + e.pictureFile;
      }
  }
  return "";
}

}  // namespace molvera::audit
