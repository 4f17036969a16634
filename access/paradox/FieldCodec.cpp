#include "access/paradox/FieldCodec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace molvera::paradox {
namespace {

constexpr double kMsPerDay = 86400000.0;
// Days from 1 Jan 0001 (day 1) to 1899-12-30, the TDateTime epoch.
constexpr std::int64_t kDateDelta = 693594;

std::uint64_t EncodeDouble(double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  return (bits & (1ULL << 63)) ? ~bits : bits | (1ULL << 63);
}

double DecodeDouble(std::uint64_t bits) {
  bits = (bits & (1ULL << 63)) ? bits & ~(1ULL << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

// Signed integers: two's complement with the top bit flipped, so they sort as unsigned bytes.
std::int64_t DecodeInt(const std::uint8_t* p, int bytes) {
  const int bits = bytes * 8;
  std::uint64_t v = FieldCodec::GetBigEndian(p, bytes) ^ (1ULL << (bits - 1));
  if (v & (1ULL << (bits - 1))) v |= ~0ULL << bits;  // sign-extend
  return static_cast<std::int64_t>(v);
}

void EncodeInt(std::int64_t v, int bytes, std::uint8_t* out) {
  const int bits = bytes * 8;
  const std::int64_t limit = (1LL << (bits - 1)) - 1;
  // The lowest value would store as all zeros, which reads as null.
  if (v > limit || v < -limit) throw ConversionError("Il valore " + std::to_string(v) + " è fuori intervallo");
  const std::uint64_t mask = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  FieldCodec::PutBigEndian(out, (static_cast<std::uint64_t>(v) & mask) ^ (1ULL << (bits - 1)), bytes);
}

long double Pow10(int n) {
  long double r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

Variant DecodeBcd(const std::uint8_t* p, int decimals) {
  const bool negative = (p[0] & 0x80) == 0;
  if (negative && FieldCodec::IsAllZero(p + 1, FieldCodec::kBcdBytes - 1)) return Variant();  // null form
  unsigned __int128 n = 0;
  for (int i = 0; i < 32; ++i) {
    int nibble = (p[1 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    if (negative) nibble ^= 0x0F;
    if (nibble > 9) throw FieldCodec::BadValue("cifra BCD non valida");
    n = n * 10 + static_cast<unsigned>(nibble);
  }
  if (decimals <= 4) {
    unsigned __int128 units = n;
    for (int i = decimals; i < 4; ++i) units *= 10;
    if (units <= static_cast<unsigned __int128>(INT64_MAX)) {
      const auto u = static_cast<std::int64_t>(units);
      return Variant(Currency::FromUnits(negative ? -u : u));
    }
  }
  long double v = static_cast<long double>(n) / Pow10(decimals);
  return Variant(negative ? -v : v);
}

void EncodeBcd(const Variant& value, int decimals, std::uint8_t* out) {
  unsigned __int128 n = 0;
  bool negative = false;
  static const unsigned __int128 kLimit = [] {
    unsigned __int128 l = 1;
    for (int i = 0; i < 32; ++i) l *= 10;
    return l;
  }();
  if (value.kind() == Variant::Kind::Currency) {
    const std::int64_t units = value.AsCurrency().units();
    negative = units < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-(units + 1)) + 1 : units;
    if (decimals >= 4) {
      for (int i = 4; i < decimals; ++i) u *= 10;
      n = u;
    } else {
      unsigned __int128 div = 1;
      for (int i = decimals; i < 4; ++i) div *= 10;
      n = (u + div / 2) / div;
    }
  } else {
    const long double v = value.AsReal();
    if (!std::isfinite(v)) throw ConversionError("Valore BCD non finito");
    negative = v < 0;
    const long double scaled = std::round(std::fabs(v) * Pow10(decimals));
    if (scaled >= 1e32L) throw ConversionError("Valore BCD troppo grande: " + value.Describe());
    n = static_cast<unsigned __int128>(scaled);
  }
  if (n >= kLimit) throw ConversionError("Valore BCD troppo grande: " + value.Describe());
  if (n == 0) negative = false;
  std::memset(out, 0, FieldCodec::kBcdBytes);
  out[0] = static_cast<std::uint8_t>((negative ? 0x40 : 0xC0) | decimals);
  for (int i = 31; i >= 0; --i) {
    int digit = static_cast<int>(n % 10);
    n /= 10;
    if (negative) digit ^= 0x0F;
    out[1 + i / 2] |= static_cast<std::uint8_t>(i % 2 ? digit : digit << 4);
  }
}

std::int32_t TimeOfDayMs(TDateTime v) {
  const double frac = std::fabs(v.value - std::trunc(v.value));
  auto ms = static_cast<std::int64_t>(std::llround(frac * kMsPerDay));
  if (ms >= static_cast<std::int64_t>(kMsPerDay)) ms = static_cast<std::int64_t>(kMsPerDay) - 1;
  return static_cast<std::int32_t>(ms);
}

}  // namespace

bool FieldCodec::IsBlob(FieldType type) {
  switch (type) {
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::OLE:
    case FieldType::Graphic: return true;
    default: return false;
  }
}

bool FieldCodec::IsKnownType(std::uint8_t t) {
  switch (t) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09: case 0x0C:
    case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x18: return true;
    default: return false;
  }
}

int FieldCodec::StoredSize(FieldType type, int size) {
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Bytes: return size >= 1 && size <= 255 ? size : 0;
    case FieldType::Short: return size == 2 ? 2 : 0;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc: return size == 4 ? 4 : 0;
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Timestamp: return size == 8 ? 8 : 0;
    case FieldType::Logical: return size == 1 ? 1 : 0;
    case FieldType::BCD: return size >= 0 && size <= 32 ? kBcdBytes : 0;
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::OLE:
    case FieldType::Graphic: return size >= kBlobTail && size <= 255 ? size : 0;
  }
  return 0;
}

bool FieldCodec::IsAllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TDateTime FieldCodec::DateFromDays(std::int32_t days) {
  return TDateTime(static_cast<double>(days - kDateDelta));
}

TDateTime FieldCodec::TimestampFromMs(double ms) {
  const double days = std::floor(ms / kMsPerDay);
  const double frac = (ms - days * kMsPerDay) / kMsPerDay;
  const double date = days - static_cast<double>(kDateDelta);
  // Before 1899-12-30 the time still counts forwards from the day's start.
  return TDateTime(date >= 0 ? date + frac : date - frac);
}

double FieldCodec::MsFromTimestamp(TDateTime v) {
  double days = std::trunc(v.value);
  std::int64_t ms = std::llround(std::fabs(v.value - days) * kMsPerDay);
  if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
    ms -= static_cast<std::int64_t>(kMsPerDay);
    days += v.value < 0 ? -1 : 1;
  }
  return (days + static_cast<double>(kDateDelta)) * kMsPerDay + static_cast<double>(ms);
}

Variant FieldCodec::Decode(const FieldDef& field, const std::uint8_t* p, int codePage) {
  const int n = StoredSize(field.type, field.size);
  if (field.type == FieldType::BCD) {
    if (IsAllZero(p, kBcdBytes)) return Variant();
    return DecodeBcd(p, field.size);
  }
  if (IsAllZero(p, static_cast<std::size_t>(n))) return Variant();
  switch (field.type) {
    case FieldType::Alpha: {
      std::size_t len = 0;
      while (len < static_cast<std::size_t>(n) && p[len]) ++len;
      return Variant(DecodeToUtf8(std::string_view(reinterpret_cast<const char*>(p), len), codePage));
    }
    case FieldType::Short: return Variant(DecodeInt(p, 2));
    case FieldType::Long:
    case FieldType::AutoInc: return Variant(DecodeInt(p, 4));
    case FieldType::Currency:
    case FieldType::Number: return Variant(DecodeDouble(GetBigEndian(p, 8)));
    case FieldType::Logical: return Variant((p[0] & 0x7F) != 0);
    case FieldType::Date: return Variant(DateFromDays(static_cast<std::int32_t>(DecodeInt(p, 4))));
    case FieldType::Time: {
      const std::int64_t ms = DecodeInt(p, 4);
      if (ms < 0 || ms >= static_cast<std::int64_t>(kMsPerDay)) throw BadValue("ora fuori intervallo");
      return Variant(TDateTime(static_cast<double>(ms) / kMsPerDay));
    }
    case FieldType::Timestamp: {
      const double ms = DecodeDouble(GetBigEndian(p, 8));
      if (!std::isfinite(ms) || std::fabs(ms) > 1e18) throw BadValue("data e ora fuori intervallo");
      return Variant(TimestampFromMs(ms));
    }
    case FieldType::Bytes: return Variant(Bytes(p, p + n));
    default: throw BadValue("tipo di campo senza valore nel record");
  }
}

void FieldCodec::Encode(const FieldDef& field, const Variant& value, int codePage, std::uint8_t* out) {
  const int n = StoredSize(field.type, field.size);
  std::memset(out, 0, static_cast<std::size_t>(n));
  if (value.IsNull()) {
    if (field.type == FieldType::BCD) out[0] = static_cast<std::uint8_t>(field.size);
    return;
  }
  switch (field.type) {
    case FieldType::Alpha: {
      const std::string text = EncodeFromUtf8(value.AsString(), codePage);
      if (text.size() > static_cast<std::size_t>(n)) {
        throw ConversionError("Il testo " + value.Describe() + " supera i " + std::to_string(n) + " caratteri del campo");
      }
      std::memcpy(out, text.data(), text.size());
      return;
    }
    case FieldType::Short: return EncodeInt(value.AsInteger(), 2, out);
    case FieldType::Long:
    case FieldType::AutoInc: return EncodeInt(value.AsInteger(), 4, out);
    case FieldType::Currency:
    case FieldType::Number: return PutBigEndian(out, EncodeDouble(value.AsFloat()), 8);
    case FieldType::Logical: out[0] = value.AsBoolean() ? 0x81 : 0x80; return;
    case FieldType::Date: {
      const double days = std::trunc(value.AsDateTime().value) + static_cast<double>(kDateDelta);
      if (days < -2147483647.0 || days > 2147483647.0) throw ConversionError("Data fuori intervallo: " + value.Describe());
      return EncodeInt(static_cast<std::int64_t>(days), 4, out);
    }
    case FieldType::Time: return EncodeInt(TimeOfDayMs(value.AsDateTime()), 4, out);
    case FieldType::Timestamp: return PutBigEndian(out, EncodeDouble(MsFromTimestamp(value.AsDateTime())), 8);
    case FieldType::BCD: return EncodeBcd(value, field.size, out);
    case FieldType::Bytes: {
      const Bytes bytes = value.AsBytes();
      if (bytes.size() > static_cast<std::size_t>(n)) {
        throw ConversionError("Il valore di " + std::to_string(bytes.size()) + " byte supera i " + std::to_string(n) +
                              " byte del campo");
      }
      if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
      return;
    }
    default: throw ConversionError("Campo blob scritto come campo semplice");
  }
}

void FieldCodec::PutBigEndian(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

std::uint64_t FieldCodec::GetBigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

void FieldCodec::PutLittleEndian(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

std::uint64_t FieldCodec::GetLittleEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace molvera::paradox
