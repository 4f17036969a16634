#pragma once
// How each field type lies in a record: big-endian numbers with the sign bit flipped, dates
// as days since 1 Jan 0001, times in milliseconds, BCD in 17 bytes; an all-zero field is null.
// Blob fields are not decoded here: only their in-record layout is described.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "access/paradox/FieldDef.h"
#include "platform/Variant.h"

namespace molvera::paradox {

class FieldCodec {
 public:
  // A field's bytes that do not form a value of its type; the caller adds file and place.
  class BadValue : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static constexpr int kBcdBytes = 17;
  static constexpr int kBlobTail = 10;     // offset/index, length, modification number
  static constexpr int kGraphicPrefix = 8; // bytes the .mb keeps before a picture

  static bool IsBlob(FieldType type);
  static bool IsKnownType(std::uint8_t type);
  // Bytes the field takes in a record, or 0 when the size is impossible for the type.
  static int StoredSize(FieldType type, int size);
  static bool IsAllZero(const std::uint8_t* p, std::size_t n);

  // A non-blob field's value; raises BadValue for bytes no writer produces.
  static Variant Decode(const FieldDef& field, const std::uint8_t* p, int codePage);
  // Writes a non-blob field's bytes (StoredSize of them); raises ConversionError for a value
  // the field cannot hold.
  static void Encode(const FieldDef& field, const Variant& value, int codePage, std::uint8_t* out);

  // Conversions shared with the blob prefix and tests.
  static TDateTime DateFromDays(std::int32_t days);
  static TDateTime TimestampFromMs(double ms);
  static double MsFromTimestamp(TDateTime value);

  static void PutBigEndian(std::uint8_t* p, std::uint64_t v, int bytes);
  static std::uint64_t GetBigEndian(const std::uint8_t* p, int bytes);
  static void PutLittleEndian(std::uint8_t* p, std::uint64_t v, int bytes);
  static std::uint64_t GetLittleEndian(const std::uint8_t* p, int bytes);
};

}  // namespace molvera::paradox
