#pragma once
// TDateTime: days since 1899-12-30 as a double, the time of day as the fraction.

#include <string>

namespace molvera {

struct FormatSettings;

struct TDateTime {
  double value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double v) : value(v) {}
  friend constexpr bool operator==(TDateTime, TDateTime) = default;
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.value <=> b.value; }
};

struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Raises ConversionError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(const DateParts& parts);
DateParts DecodeDateTime(TDateTime value);
bool IsLeapYear(int year);

// Text forms with the process format settings (date "dd/mm/yyyy", time "hh.nn.ss" after start-up).
std::string DateToStr(TDateTime value, const FormatSettings& fs);
std::string TimeToStr(TDateTime value, const FormatSettings& fs);
// The date, then the time when it is not midnight.
std::string DateTimeToStr(TDateTime value, const FormatSettings& fs);
// Accepts a date, a time, or a date followed by a time; either separator form. Raises ConversionError.
TDateTime StrToDateTime(const std::string& text, const FormatSettings& fs);

// The local time now as strftime's `pattern` gives it, for names and headers of reports.
std::string LocalTimeNow(const char* pattern);

// A length of time as a person reads it: "8,5 s", "12 s", "2 min 05 s", "1 h 02 min".
std::string DurationText(double seconds);

}  // namespace molvera
