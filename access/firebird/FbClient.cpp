/*
 * Moves the layer's values to and from Firebird's flat message buffers. Columns described from
 * metadata carry offsets into a message. ReadValue decodes a fetched message column by column, and
 * BuildInput with PutInput writes an input message through one encoder per SQL type. Execute ties
 * these together for statements that return at most one row, while CloseCursor and Prepared::Free
 * end client objects even when their close fails. The master interface and dispatcher are kept in
 * function statics, error helpers turn a failed status into IBError with the server's text and
 * codes, and two relaxed atomic counters tally statements and round trips.
 */
#include "access/firebird/FbClient.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "access/firebird/ClientLibrary.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib::fb {
namespace {

// Character set ids as the metadata reports them: octets marks raw binary text, and the other two
// set the bytes per character that SizeOf divides by.
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUnicodeFss = 3;
constexpr unsigned kCharSetUtf8 = 4;
// Blob data moves in segments of this size (a segment holds at most 64 KiB - 1).
constexpr unsigned kSegment = 32768;

// Ten to the n by repeated multiplication; n of zero or less gives 1, and Pow10(2) is 100.
std::int64_t Pow10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Integer division rounding halves away from zero, as the server rounds scaled numbers.
std::int64_t DivRound(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor, r = value % divisor;
  // Division truncates toward zero, so q moves one step away from zero when the remainder's
  // magnitude is at least half the divisor: for -150 by 100, q is -1 and r is -50, 2*50 >= 100, so
  // q becomes -2.
  if (2 * (r < 0 ? -r : r) >= divisor) q += value < 0 ? -1 : 1;
  return q;
}

// Reads a value at any, possibly unaligned, position of a message by copying its bytes instead of
// casting a pointer.
template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The counterpart of Load: writes a value at any position of a message by byte copy.
template <typename T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Turns a stored scaled integer into a Variant: scale 0 stays an integer, scales -1 to -4 become
// Currency in four-decimal units, finer scales become a long double, and positive scales multiply.
// For 1234 at scale -2, units are 1234 * 100 = 123400, that is 12.34.
Variant Scaled(std::int64_t value, int scale) {
  if (scale == 0) return Variant(value);
  if (scale < 0 && scale >= -4) return Variant(Currency::FromUnits(value * Pow10(4 + scale)));
  if (scale < 0) return Variant(static_cast<long double>(value) / static_cast<long double>(Pow10(-scale)));
  return Variant(static_cast<long double>(value) * static_cast<long double>(Pow10(scale)));
}

// The value as the integer a column of this scale stores (12.34 at scale -2 is 1234).
std::int64_t ToScaled(const Variant& v, int scale) {
  // A scale of zero or more takes the integer value as it stands.
  if (scale >= 0) return v.AsInteger();
  const int digits = -scale;
  // A real is multiplied up and rounded to the nearest integer by llroundl, halves away from zero.
  if (v.kind() == Variant::Kind::Real) {
    return static_cast<std::int64_t>(std::llroundl(v.AsReal() * static_cast<long double>(Pow10(digits))));
  }
  // Other kinds go through Currency's four-decimal units, divided with DivRound for fewer digits
  // and multiplied for more: 12.345 is 123450 units, and at scale -2 DivRound(123450, 100) gives
  // 1235.
  const std::int64_t units = v.AsCurrency().units();
  return digits <= 4 ? DivRound(units, Pow10(4 - digits)) : units * Pow10(digits - 4);
}

// Builds a TDateTime from Firebird date and time parts through the client's decoders. Without a
// date the day is set to 30 December 1899; without a time the time fields stay as DateParts starts
// them.
TDateTime FromIsc(ISC_DATE date, ISC_TIME time, bool hasDate, bool hasTime) {
  DateParts p;
  if (hasDate) {
    unsigned y = 0, m = 0, d = 0;
    Util()->decodeDate(date, &y, &m, &d);
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m);
    p.day = static_cast<int>(d);
  } else {
    p.year = 1899;
    p.month = 12;
    p.day = 30;
  }
  if (hasTime) {
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    Util()->decodeTime(time, &h, &mi, &s, &frac);
    p.hour = static_cast<int>(h);
    p.minute = static_cast<int>(mi);
    p.second = static_cast<int>(s);
    // Firebird time fractions count ten-thousandths of a second, so dividing by 10 gives
    // milliseconds and drops the last digit: 12345 becomes 1234.
    p.millisecond = static_cast<int>(frac / 10);
  }
  return EncodeDateTime(p);
}

// Reads a whole blob by id within the context's transaction, counting the open and each segment
// request as round trips. After a successful close the blob is disowned; a throw before that lets
// Owned release it.
Bytes ReadBlob(Context& ctx, ISC_QUAD id) {
  Status st;
  CountRoundTrip();
  Owned<IBlob> blob(ctx.db.Attachment()->openBlob(&st, ctx.tra, &id, 0, nullptr));
  Bytes data;
  unsigned char buffer[kSegment];
  for (;;) {
    unsigned got = 0;
    CountRoundTrip();
    const int result = blob->getSegment(&st, sizeof buffer, buffer, &got);
    // RESULT_SEGMENT means only part of a segment fit the buffer and the rest comes on the next
    // call, so both results append; anything else, such as no more data, ends the loop.
    if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT) break;
    data.insert(data.end(), buffer, buffer + got);
  }
  blob->close(&st);
  blob.Disown();
  return data;
}

// Creates a blob in the transaction, writes the data in kSegment pieces and returns the id the
// message carries. An empty string writes no segment and still yields an id. Only creation and
// close are counted as round trips.
ISC_QUAD WriteBlob(Context& ctx, const std::string& data) {
  Status st;
  ISC_QUAD id{};
  CountRoundTrip();
  Owned<IBlob> blob(ctx.db.Attachment()->createBlob(&st, ctx.tra, &id, 0, nullptr));
  // The segments travel with the close, or whenever the client's buffer fills.
  for (std::size_t at = 0; at < data.size(); at += kSegment) {
    // The last piece is the remainder: 70000 bytes go as 32768, 32768 and 4464.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(kSegment, data.size() - at));
    blob->putSegment(&st, n, data.data() + at);
  }
  CountRoundTrip();
  blob->close(&st);
  blob.Disown();
  return id;
}

// One parameter of an input message being written: its column, its value and where it goes.
struct Input {
  Context& ctx;
  const Column& column;
  const Variant& value;
  // Start of this parameter's data, already offset by the column's offset within the message.
  unsigned char* at;
  // Names parameter index on demand, so a label is built only when an error needs it.
  const std::function<std::string(std::size_t)>& describe;
  std::size_t index;

  std::string Name() const { return describe(index); }
};

// Writes a value that is not null into the message; a value the type cannot take raises
// ConversionError (the caller names the parameter) or IBError.
using Encoder = void (*)(const Input&);

// Copies bytes into a string as they are, so binary data keeps embedded zeros.
std::string ByteString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes of a text parameter: raw for an octets column, WIN1252 otherwise.
std::string TextBytes(const Input& in) {
  const Column& c = in.column;
  // An octets column takes the value's bytes untouched; any other goes through the connection's
  // Encode. The limit then compares the encoded byte count with the column's length.
  std::string bytes = c.charSet == kCharSetOctets ? ByteString(in.value.AsBytes()) : in.ctx.db.Encode(in.value.AsString());
  if (bytes.size() > c.length) {
    throw IBError("Il valore " + in.value.Describe() + " è troppo lungo per " + in.Name() + " (al massimo " +
                  std::to_string(c.length) + " caratteri)");
  }
  return bytes;
}

void EncodeChar(const Input& in) {
  const std::string bytes = TextBytes(in);
  // CHAR is fixed width: the whole column is space-filled before the bytes are copied, so "ab" in
  // CHAR(4) is stored as "ab" followed by two spaces.
  std::memset(in.at, ' ', in.column.length);
  std::memcpy(in.at, bytes.data(), bytes.size());
}

void EncodeVarchar(const Input& in) {
  const std::string bytes = TextBytes(in);
  // VARCHAR is a two-byte count followed by the bytes; TextBytes has already held the size to the
  // column's length.
  Store<unsigned short>(in.at, static_cast<unsigned short>(bytes.size()));
  std::memcpy(in.at + 2, bytes.data(), bytes.size());
}

// The value scaled for the column, or ConversionError when it falls outside the type's range.
template <typename Int>
Int ScaledInRange(const Input& in, const char* typeName) {
  // ToScaled works in 64 bits, so this test catches what a narrower column cannot hold: 40000 for
  // a SMALLINT at scale 0 exceeds 32767 and throws.
  const std::int64_t n = ToScaled(in.value, in.column.scale);
  if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
    throw ConversionError(std::string("fuori dall'intervallo di ") + typeName);
  }
  return static_cast<Int>(n);
}

void EncodeSmallint(const Input& in) { Store<std::int16_t>(in.at, ScaledInRange<std::int16_t>(in, "SMALLINT")); }
void EncodeInteger(const Input& in) { Store<std::int32_t>(in.at, ScaledInRange<std::int32_t>(in, "INTEGER")); }
// BIGINT takes the 64-bit scaled value as it is, with no range test.
void EncodeBigint(const Input& in) { Store<std::int64_t>(in.at, ToScaled(in.value, in.column.scale)); }
// FLOAT narrows the double from AsFloat to single precision.
void EncodeFloat(const Input& in) { Store<float>(in.at, static_cast<float>(in.value.AsFloat())); }
void EncodeDouble(const Input& in) { Store<double>(in.at, in.value.AsFloat()); }

// Converts the value's date-time to Firebird date and time words; milliseconds times 10 give the
// ten-thousandths the client expects.
ISC_TIMESTAMP ToIsc(const Variant& v) {
  const DateParts d = DecodeDateTime(v.AsDateTime());
  return ISC_TIMESTAMP{Util()->encodeDate(d.year, d.month, d.day),
                       Util()->encodeTime(d.hour, d.minute, d.second, d.millisecond * 10)};
}

void EncodeTimestamp(const Input& in) { Store<ISC_TIMESTAMP>(in.at, ToIsc(in.value)); }
// DATE and TIME parameters keep only their half of the timestamp.
void EncodeTypeDate(const Input& in) { Store<ISC_DATE>(in.at, ToIsc(in.value).timestamp_date); }
void EncodeTypeTime(const Input& in) { Store<ISC_TIME>(in.at, ToIsc(in.value).timestamp_time); }
void EncodeBoolean(const Input& in) { Store<FB_BOOLEAN>(in.at, in.value.AsBoolean() ? 1 : 0); }

// A blob is written first and the message carries its id: text (sub-type 1) as WIN1252, else bytes.
void EncodeBlob(const Input& in) {
  // Sub-type 1 is text and goes through the connection's Encode; any other sub-type is written as
  // raw bytes.
  const std::string data =
      in.column.subType == 1 ? in.ctx.db.Encode(in.value.AsString()) : ByteString(in.value.AsBytes());
  Store<ISC_QUAD>(in.at, WriteBlob(in.ctx, data));
}

// A parameter whose type the server left open (a bare "? is null") takes no data.
void EncodeNothing(const Input&) {}

// Picks the encoder for a column's SQL type, whose null bit Describe has already masked off; an
// unlisted type gives nullptr, which PutInput reports.
Encoder EncoderFor(unsigned type) {
  switch (type) {
    case SQL_TEXT: return EncodeChar;
    case SQL_VARYING: return EncodeVarchar;
    case SQL_SHORT: return EncodeSmallint;
    case SQL_LONG: return EncodeInteger;
    case SQL_INT64: return EncodeBigint;
    case SQL_FLOAT: return EncodeFloat;
    case SQL_DOUBLE:
    // SQL_D_FLOAT shares the double encoder.
    case SQL_D_FLOAT: return EncodeDouble;
    case SQL_TIMESTAMP: return EncodeTimestamp;
    case SQL_TYPE_DATE: return EncodeTypeDate;
    case SQL_TYPE_TIME: return EncodeTypeTime;
    case SQL_BOOLEAN: return EncodeBoolean;
    case SQL_BLOB: return EncodeBlob;
    case SQL_NULL: return EncodeNothing;
    default: return nullptr;
  }
}

}  // namespace

IMaster* Master() {
  // Loaded on first use and kept for the process; a static's initialisation runs once even with
  // concurrent callers, and if it throws it is tried again on the next call.
  static IMaster* master = LoadMasterInterface();
  return master;
}

// Fetched through Master on each call rather than kept.
IUtil* Util() { return Master()->getUtilInterface(); }

IProvider* Provider() {
  // The dispatcher is obtained once; Master loads the library first if needed.
  static IProvider* provider = Master()->getDispatcher();
  return provider;
}

std::string MessageOf(IStatus* status) {
  char buffer[4096];
  // formatStatus writes into a fixed 4096-byte buffer, and trailing newlines, carriage returns and
  // spaces are trimmed from the result.
  Util()->formatStatus(buffer, sizeof buffer, status);
  std::string text(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Text that is not valid UTF-8 is read as Windows-1252 and converted.
  return IsValidUtf8(text) ? text : DecodeToUtf8(text, 1252);
}

int GdsCodeOf(IStatus* status) {
  const intptr_t* errors = status->getErrors();
  // Only a status vector that starts with an isc_arg_gds cluster yields a code; a null vector or
  // any other first tag gives 0.
  return errors && errors[0] == isc_arg_gds ? static_cast<int>(errors[1]) : 0;
}

StatusCodes CodesOf(IStatus* status) {
  StatusCodes codes;
  const intptr_t* v = status->getErrors();
  // Clusters of a tag and its value; a string with its length (isc_arg_cstring) takes two values.
  for (std::size_t i = 0; v && v[i] != isc_arg_end;) {
    const intptr_t tag = v[i];
    // Each tag of interest appends its value to its own list in order, so a status with two gds
    // codes gives both, first to last.
    if (tag == isc_arg_gds) codes.gds.push_back(static_cast<int>(v[i + 1]));
    if (tag == isc_arg_unix) codes.posix.push_back(static_cast<int>(v[i + 1]));
    if (tag == isc_arg_win32) codes.win32.push_back(static_cast<int>(v[i + 1]));
    // A cstring cluster is tag, length and pointer, hence three slots; every other cluster takes
    // two.
    i += tag == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

// Turns a caught client exception into IBError with the caller's description, the server's text,
// all status codes and the optional file name.
void Raise(const FbException& e, const std::string& what, const std::string& file) {
  throw IBError::FromServer(what, MessageOf(e.getStatus()), CodesOf(e.getStatus()), file);
}

// Maps a connection string to the client's form. \\srv\data\a.fdb gives srv:data\a.fdb. With an @
// before the first colon, "a@b:c" gives "a:b:c", and other names with a colon pass as written. A
// bare file name goes under the program's database folder, and any other path becomes a host path.
std::string ClientDatabaseName(const std::string& name) {
  if (name.empty()) throw IBError("Nome del database mancante");
  // Named pipes and SPX do not exist here: both forms go to the server over TCP.
  if (name.rfind("\\\\", 0) == 0) {
    const std::string rest = name.substr(2);
    const std::size_t slash = rest.find('\\');
    // A name with no backslash after the server, or with an empty server name, is rejected.
    if (slash == std::string::npos || slash == 0) throw IBError("Stringa di connessione non valida: " + name);
    return rest.substr(0, slash) + ":" + rest.substr(slash + 1);
  }
  const std::size_t colon = name.find(':');
  // A colon at index 1 is a drive letter, as in C:\data, not a server prefix, so such names fall
  // through to the path cases.
  if (colon != std::string::npos && colon != 1) {
    const std::size_t at = name.find('@');
    if (at != std::string::npos && at < colon) return name.substr(0, at) + ":" + name.substr(at + 1);
    return name;
  }
  // A name with no separator is a file name, placed in the database folder beside the program.
  if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) {
    return molvera::fs::Utf8Path(ProgramFolder() / "database" / molvera::fs::PathFromUtf8(name));
  }
  return molvera::fs::Utf8Path(molvera::fs::ToHostPath(name));
}

// Reads each field's description into a Column in field order; null metadata gives no columns. The
// name is the alias when set and non-empty, else the field name, decoded from the connection's
// WIN1252. The offsets place the value and its null flag in the message that ReadValue and
// PutInput use.
std::vector<Column> Describe(IMessageMetadata* meta) {
  Status st;
  std::vector<Column> columns;
  if (!meta) return columns;
  const unsigned count = meta->getCount(&st);
  for (unsigned i = 0; i < count; ++i) {
    Column c;
    const char* alias = meta->getAlias(&st, i);
    const char* field = meta->getField(&st, i);
    c.name = Internal::Database::Decode(alias && *alias ? alias : (field ? field : ""));
    const char* relation = meta->getRelation(&st, i);
    c.relation = Internal::Database::Decode(relation ? relation : "");
    c.field = Internal::Database::Decode(field ? field : "");
    // The lowest bit of a Firebird type marks it nullable; masking it off leaves the base SQL_
    // code the switches test, so SQL_VARYING + 1 reads as SQL_VARYING.
    c.type = meta->getType(&st, i) & ~1u;
    c.subType = meta->getSubType(&st, i);
    c.length = meta->getLength(&st, i);
    c.scale = meta->getScale(&st, i);
    c.charSet = meta->getCharSet(&st, i);
    c.nullable = meta->isNullable(&st, i);
    c.offset = meta->getOffset(&st, i);
    c.nullOffset = meta->getNullOffset(&st, i);
    columns.push_back(std::move(c));
  }
  return columns;
}

DataType DataTypeOf(const Column& c) {
  switch (c.type) {
    case SQL_TEXT:
    // Octets text maps to Bytes, any other character set to String.
    case SQL_VARYING: return c.charSet == kCharSetOctets ? DataType::Bytes : DataType::String;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (c.scale == 0) return c.type == SQL_SHORT ? DataType::Smallint : c.type == SQL_LONG ? DataType::Integer : DataType::Largeint;
      // Scaled integers follow Scaled: up to four decimals fit Currency, and more become Float.
      return c.scale >= -4 ? DataType::Currency : DataType::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return DataType::Float;
    case SQL_TIMESTAMP: return DataType::DateTime;
    case SQL_TYPE_DATE: return DataType::Date;
    case SQL_TYPE_TIME: return DataType::Time;
    case SQL_BLOB: return c.subType == 1 ? DataType::Memo : DataType::Blob;
    case SQL_BOOLEAN: return DataType::Boolean;
    default: return DataType::Unknown;
  }
}

// Turns a text column's byte length into characters by its set's widest character: a column of 10
// UTF8 characters reports length 40, giving 10.
int SizeOf(const Column& c) {
  if (c.type != SQL_TEXT && c.type != SQL_VARYING) return 0;
  const unsigned perChar = c.charSet == kCharSetUtf8 ? 4 : c.charSet == kCharSetUnicodeFss ? 3 : 1;
  return static_cast<int>(c.length / perChar);
}

Variant ConvertForColumn(DataType type, int size, int decimals, const std::string& name, const Variant& value) {
  // Null passes through unconverted for every type.
  if (value.IsNull()) return value;
  try {
    switch (type) {
      case DataType::Smallint:
      case DataType::Integer:
      case DataType::Largeint:
      case DataType::AutoInc: {
        const std::int64_t v = value.AsInteger();
        // AutoInc is held to 32 bits along with Integer, while Largeint takes any 64-bit value.
        const bool fits = type == DataType::Smallint ? v >= -32768 && v <= 32767
                          : type == DataType::Largeint ? true
                                                       : v >= std::numeric_limits<std::int32_t>::min() &&
                                                             v <= std::numeric_limits<std::int32_t>::max();
        if (!fits) throw ConversionError("fuori dall'intervallo della colonna");
        return Variant(v);
      }
      case DataType::Currency:
      case DataType::BCD: {
        Currency c = value.AsCurrency();
        // Decimals 1 to 3 round the four-decimal units to that many places: units 12345 with
        // decimals 2 use step 100, DivRound gives 123 (45 is under half), stored as 12300, that is
        // 1.23. Zero, or four and more, leave the value as AsCurrency gives it.
        if (decimals > 0 && decimals < 4) {
          const std::int64_t step = Pow10(4 - decimals);
          c = Currency::FromUnits(DivRound(c.units(), step) * step);
        }
        return Variant(c);
      }
      case DataType::Float: return Variant(value.AsReal());
      // A date keeps the whole-day part, truncated toward zero.
      case DataType::Date: return Variant(TDateTime(std::trunc(value.AsDateTime().value)));
      case DataType::Time: {
        const double v = value.AsDateTime().value;
        // A time keeps the fraction of the day; fabs makes the fraction of a negative date-time
        // positive, and EncodeTime leaves the day out.
        const DateParts p = DecodeDateTime(TDateTime(std::fabs(v - std::trunc(v))));
        return Variant(EncodeTime(p.hour, p.minute, p.second, p.millisecond));
      }
      case DataType::DateTime: return Variant(EncodeDateTime(DecodeDateTime(value.AsDateTime())));
      case DataType::String: {
        std::string s = value.AsString();
        // A text longer than the column is cut, as a string field's buffer does.
        if (size > 0 && Utf8Length(s) > static_cast<std::size_t>(size)) s = Utf8Prefix(s, static_cast<std::size_t>(size));
        return Variant(std::move(s));
      }
      case DataType::Memo:
      case DataType::FmtMemo: return Variant(value.AsString());
      case DataType::Blob:
      case DataType::Graphic:
      case DataType::Bytes: return Variant(value.AsBytes());
      case DataType::Boolean: return Variant(value.AsBoolean());
      default: return value;
    }
  } catch (const ConversionError& e) {
    throw IBError("Il valore " + value.Describe() + " non è valido per la colonna " + name + ": " + e.what());
  }
}

Context ContextFor(TIBDatabase& db, TIBTransaction& tr) {
  // HandleFor starts the transaction on this database when it is not active, so the context
  // carries a handle for it.
  return Context{Internal::Of(db), Internal::Of(tr).HandleFor(db)};
}

// Releases the metadata first, then frees the statement through its own non-throwing status
// wrapper, since ~Prepared calls Free and a throw there would end the program. The pointers are
// cleared, so a second call does nothing.
void Prepared::Free() {
  if (outMeta) outMeta->release();
  if (inMeta) inMeta->release();
  outMeta = inMeta = nullptr;
  if (stmt) {
    // free() also releases; when it fails (connection gone) the reference is dropped anyway.
    CheckStatusWrapper st(Master()->getStatus());
    stmt->free(&st);
    if (st.getState() & IStatus::STATE_ERRORS) stmt->release();
    st.dispose();
    stmt = nullptr;
  }
}

Variant ReadValue(Context& ctx, const Column& c, const unsigned char* msg) {
  // Returns null when the column is nullable and its flag is set; a non-nullable column's flag is
  // not read. Otherwise the value is decoded from its offset by SQL type, and unlisted types read
  // as null.
  if (c.nullable && Load<short>(msg + c.nullOffset) != 0) return Variant();
  const unsigned char* p = msg + c.offset;
  switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string bytes;
      if (c.type == SQL_TEXT) {
        // CHAR fills its full length in the message; VARCHAR's two-byte count gives the bytes in
        // use.
        bytes.assign(reinterpret_cast<const char*>(p), c.length);
      } else {
        const unsigned short n = Load<unsigned short>(p);
        bytes.assign(reinterpret_cast<const char*>(p + 2), n);
      }
      if (c.charSet == kCharSetOctets) return Variant(Bytes(bytes.begin(), bytes.end()));
      // Only CHAR loses trailing spaces, the padding EncodeChar and the server add; octets keep
      // every byte.
      if (c.type == SQL_TEXT) {
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
      }
      return Variant(Internal::Database::Decode(bytes));
    }
    case SQL_SHORT: return Scaled(Load<std::int16_t>(p), c.scale);
    case SQL_LONG: return Scaled(Load<std::int32_t>(p), c.scale);
    case SQL_INT64: return Scaled(Load<std::int64_t>(p), c.scale);
    case SQL_FLOAT: return Variant(static_cast<double>(Load<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Variant(Load<double>(p));
    case SQL_TIMESTAMP: {
      const ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(p);
      return Variant(FromIsc(ts.timestamp_date, ts.timestamp_time, true, true));
    }
    // DATE and TIME are read with the other half absent, so FromIsc fills in the 1899 day or the
    // default time.
    case SQL_TYPE_DATE: return Variant(FromIsc(Load<ISC_DATE>(p), 0, true, false));
    case SQL_TYPE_TIME: return Variant(FromIsc(0, Load<ISC_TIME>(p), false, true));
    case SQL_BOOLEAN: return Variant(Load<FB_BOOLEAN>(p) != 0);
    case SQL_BLOB: {
      // A blob column carries only an id, so the whole blob is fetched here, costing a round trip
      // per segment.
      Bytes data = ReadBlob(ctx, Load<ISC_QUAD>(p));
      if (c.subType == 1) return Variant(Internal::Database::Decode(std::string(data.begin(), data.end())));
      return Variant(std::move(data));
    }
    default: return Variant();
  }
}

// Sizes the buffer from the input metadata and zero-fills it; a statement without inputs leaves it
// empty, which Execute then passes as a null message. Values missing at the end are sent as null.
void BuildInput(Context& ctx, const Prepared& p, const std::vector<Variant>& values,
                const std::function<std::string(std::size_t)>& describe, std::vector<unsigned char>& buffer) {
  if (p.inputs.empty()) {
    buffer.clear();
    return;
  }
  Status st;
  buffer.assign(p.inMeta->getMessageLength(&st), 0);
  static const Variant null;
  for (std::size_t i = 0; i < p.inputs.size(); ++i)
    PutInput(ctx, p.inputs[i], i < values.size() ? values[i] : null, buffer.data(), describe, i);
}

void PutInput(Context& ctx, const Column& c, const Variant& v, unsigned char* message,
              const std::function<std::string(std::size_t)>& describe, std::size_t index) {
  // The null indicator is written first: -1 marks null and stops here, 0 marks a value that the
  // encoder then writes.
  Store<short>(message + c.nullOffset, v.IsNull() ? -1 : 0);
  if (v.IsNull()) return;
  const Encoder encode = EncoderFor(c.type);
  // An unsupported type is reported before any data is written.
  if (!encode) throw IBError("Tipo di dato non gestito per " + describe(index));
  try {
    encode(Input{ctx, c, v, message + c.offset, describe, index});
  } catch (const ConversionError& e) {
    throw IBError("Il valore " + v.Describe() + " non è valido per " + describe(index) + ": " + e.what());
  }
}

namespace {
// Process-wide tallies; relaxed ordering is enough because they order no other memory.
std::atomic<std::uint64_t> statementsExecuted{0};
std::atomic<std::uint64_t> roundTrips{0};
}  // namespace

// A failed close leaves the cursor's reference held, so it is released instead; either way the
// pointer is cleared. The statement is marked not busy before the shared pointer is dropped, so
// the cache can hand it out again.
void CloseCursor(Firebird::IResultSet*& cursor, std::shared_ptr<Prepared>& prepared) {
  if (cursor) {
    Firebird::CheckStatusWrapper st(Master()->getStatus());
    cursor->close(&st);
    if (st.getState() & Firebird::IStatus::STATE_ERRORS) cursor->release();
    st.dispose();
    cursor = nullptr;
  }
  if (prepared) {
    prepared->busy = false;
    prepared.reset();
  }
}

void CountStatement() { statementsExecuted.fetch_add(1, std::memory_order_relaxed); }
void CountRoundTrip() { roundTrips.fetch_add(1, std::memory_order_relaxed); }

std::vector<Variant> Execute(Context& ctx, Prepared& p, const std::vector<Variant>& values,
                             const std::function<std::string(std::size_t)>& describe) {
  // Counts one statement, builds the input, then takes one of three paths: with no outputs it only
  // executes, a select opens a cursor and reads its first row, and anything else executes with an
  // output message.
  CountStatement();
  std::vector<unsigned char> in;
  BuildInput(ctx, p, values, describe, in);
  Status st;
  // A cursor's first rows come back with the answer to its opening; its close travels later.
  CountRoundTrip();
  std::vector<Variant> outputs;
  // With no inputs, both the metadata and the message are passed as null.
  IMessageMetadata* inMeta = p.inputs.empty() ? nullptr : p.inMeta;
  if (p.outputs.empty()) {
    p.stmt->execute(&st, ctx.tra, inMeta, in.empty() ? nullptr : in.data(), nullptr, nullptr);
    return outputs;
  }
  // The output buffer is sized from the output metadata for the one row that is read.
  std::vector<unsigned char> out(p.outMeta->getMessageLength(&st));
  if (p.type == isc_info_sql_stmt_select) {
    // A select gives its first row, or no values when it has none.
    Owned<IResultSet> rs(p.stmt->openCursor(&st, ctx.tra, inMeta, in.empty() ? nullptr : in.data(), p.outMeta, 0));
    // A fetch result other than RESULT_OK, such as no data, means no row and an empty vector.
    const bool any = rs->fetchNext(&st, out.data()) == IStatus::RESULT_OK;
    rs->close(&st);
    // After a successful close the cursor is disowned; a throw from the fetch or close lets Owned
    // release it.
    rs.Disown();
    if (!any) return outputs;
  } else {
    p.stmt->execute(&st, ctx.tra, inMeta, in.empty() ? nullptr : in.data(), p.outMeta, out.data());
  }
  // ReadValue may fetch blobs here, in the same transaction.
  for (const Column& c : p.outputs) outputs.push_back(ReadValue(ctx, c, out.data()));
  return outputs;
}

}  // namespace molvera::ib::fb

namespace molvera::ib {

// Totals since the process started; relaxed loads may lag increments made at the same moment on
// other threads.
std::uint64_t StatementsExecuted() { return fb::statementsExecuted.load(std::memory_order_relaxed); }
std::uint64_t RoundTrips() { return fb::roundTrips.load(std::memory_order_relaxed); }

}  // namespace molvera::ib
