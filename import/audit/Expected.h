#pragma once
// What one column of an archive row must hold, and the test of what it holds. A value is compared
// as the column stores it: a text whole (a cut text differs), a number at the column's scale, a
// date to the millisecond. Some columns cannot be known to the value: a date the import took
// from the day it ran, a badge code that ends in a number drawn from the clock, a picture (see
// Pictures.h), each tested by what it must be.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/DataType.h"
#include "platform/Variant.h"

namespace molvera::audit {

// A column of an archive table as its select describes it.
struct TargetColumn {
  std::string name;  // as the server gives it
  DataType type = DataType::Unknown;
  int size = 0;   // characters of a text column
  int scale = 0;  // decimals of a numeric column
};

class TargetColumns {
 public:
  TargetColumns() = default;
  explicit TargetColumns(std::vector<TargetColumn> columns);
  // The position of the column of that name, without regard to case; npos when there is none.
  std::size_t Find(std::string_view name) const;
  // The column a source column reaches (its name with spaces as underscores), found once per name.
  std::size_t FindSource(std::string_view sourceName) const;
  // The same for the source column at `position` of its row: the rows of one table name their
  // columns in the same order, so the name met there last time is tried first, without hashing.
  std::size_t FindSource(std::string_view sourceName, std::size_t position) const;
  const TargetColumn& operator[](std::size_t i) const { return columns_[i]; }
  std::size_t size() const { return columns_.size(); }

 private:
  // Looked up by a name's view, without making a string of it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  using Names = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

  std::vector<TargetColumn> columns_;
  Names byName_;  // upper-case name -> position
  // Names as the rules spell them, found once: every row asks for the same few.
  mutable Names asked_;
  mutable Names bySource_;
  mutable std::vector<std::pair<std::string, std::size_t>> byPosition_;
};

struct Expected {
  enum class Kind {
    Value,    // exactly `value` as the column stores it (null: empty)
    AnyDay,   // a date with no time of day (the import's day)
    Badge,    // `value`'s letters, then digits, at most 14 characters, in upper case
    Picture,  // see `picture`
  };
  Kind kind = Kind::Value;
  Variant value;
  std::string unreadable;  // the source value could not be read: nothing can equal it
  // The value the row holds once its picture is stored (an embedded picture's EXTFILE): when the
  // picture is not there, the picture's difference says it all.
  bool followsPicture = false;

  // Where a picture comes from and how it must have arrived.
  enum class PictureRule {
    AsJpeg,      // a JPEG of the same picture (bitmaps and other pictures converted, a JPEG as it is)
    Unchanged,   // the same bytes (a picture column's JPEG, PNG, GIF...)
    CopiedFile,  // the stored path names a copy of the file, byte for byte
  };
  PictureRule pictureRule = PictureRule::AsJpeg;
  Bytes pictureBytes;      // the source's picture (read when the rule needs it)
  std::string pictureFile; // the source's file, for a picture read from one
};

// A row's expectations, by the position of the archive's column (none: the rules leave it).
using ExpectedRow = std::vector<std::optional<Expected>>;

// `value` as a column of this kind stores it: a whole number, a number at the column's scale
// (halves away from zero), a date without its time, a text whole. A value the column cannot hold
// stays as it is, so that it equals nothing the column holds.
Variant StoredAs(const Variant& value, const TargetColumn& column);

// Whether `found` is what `expected` says (pictures excepted: see Pictures.h). Texts compare
// without trailing blanks, an empty text as empty.
bool Holds(const Expected& expected, const Variant& found, const TargetColumn& column);

// A key that two values share exactly when Holds would find them equal (plain values only), for
// pairing rows by their contents.
std::string ValueKey(const Variant& value, const TargetColumn& column);
void AppendValueKey(std::string& key, const Variant& value, const TargetColumn& column);

// A value as a person reads it in a report: "vuoto", a text in quotes, a number with a decimal
// comma, a date "dd/mm/yyyy" (with its time when it has one), "N byte" for binary data.
std::string Shown(const Variant& value);
std::string Shown(const Expected& expected);
// The same as the column keeps it: a number at the column's scale.
std::string Shown(const Variant& value, const TargetColumn& column);
std::string Shown(const Expected& expected, const TargetColumn& column);

}  // namespace molvera::audit
