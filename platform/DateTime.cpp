#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/LocalTime.h"

namespace molvera {
namespace {

constexpr long long kMsPerDay = 86400000LL;

// Days from 0000-03-01 based civil calendar (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

const long long kEpoch = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

[[noreturn]] void BadDateText(const std::string& text) {
  throw ConversionError("Impossibile convertire '" + text + "' in una data e ora");
}

// Splits on any of the given separators; empty pieces are kept so that "1//2" fails.
std::vector<std::string> SplitOn(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string::npos) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool ToNumber(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

double ParseTime(const std::string& text, const std::string& whole, const FormatSettings& fs) {
  std::string seps = ":.";
  seps += fs.timeSeparator;
  auto parts = SplitOn(text, seps);
  if (parts.size() < 2 || parts.size() > 4) BadDateText(whole);
  int v[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!ToNumber(parts[i], v[i])) BadDateText(whole);
  if (v[0] > 23 || v[1] > 59 || v[2] > 59 || v[3] > 999) BadDateText(whole);
  return EncodeTime(v[0], v[1], v[2], v[3]).value;
}

double ParseDate(const std::string& text, const std::string& whole, const FormatSettings& fs) {
  std::string seps = "/-";
  seps += fs.dateSeparator;
  auto parts = SplitOn(text, seps);
  if (parts.size() != 3) BadDateText(whole);
  int a, b, c;
  if (!ToNumber(parts[0], a) || !ToNumber(parts[1], b) || !ToNumber(parts[2], c)) BadDateText(whole);
  int year, month, day;
  if (parts[0].size() == 4) {  // yyyy-mm-dd
    year = a; month = b; day = c;
  } else {                      // dd/mm/yyyy, the Italian order
    day = a; month = b; year = c;
    if (parts[2].size() <= 2) year += year < 50 ? 2000 : 1900;
  }
  if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999 || day > DaysInMonth(year, month))
    BadDateText(whole);
  return EncodeDate(year, month, day).value;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    throw ConversionError("Data non valida: " + std::to_string(day) + "/" + std::to_string(month) + "/" +
                          std::to_string(year));
  }
  return TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - kEpoch));
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    throw ConversionError("Ora non valida: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                          std::to_string(second));
  }
  const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return TDateTime(static_cast<double>(ms) / kMsPerDay);
}

TDateTime EncodeDateTime(const DateParts& p) {
  const double date = EncodeDate(p.year, p.month, p.day).value;
  const double time = EncodeTime(p.hour, p.minute, p.second, p.millisecond).value;
  // Before 1899-12-30 the time still counts forwards from the day's start.
  return TDateTime(date >= 0 ? date + time : date - time);
}

DateParts DecodeDateTime(TDateTime value) {
  DateParts p;
  double days = std::trunc(value.value);
  long long ms = std::llround(std::fabs(value.value - days) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached the next day
    ms -= kMsPerDay;
    days += value.value < 0 ? -1 : 1;
  }
  CivilFromDays(static_cast<long long>(days) + kEpoch, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

std::string DateToStr(TDateTime value, const FormatSettings& fs) {
  const DateParts p = DecodeDateTime(value);
  char year[8];
  std::snprintf(year, sizeof year, "%04d", p.year);
  return TwoDigits(p.day) + fs.dateSeparator + TwoDigits(p.month) + fs.dateSeparator + year;
}

std::string TimeToStr(TDateTime value, const FormatSettings& fs) {
  const DateParts p = DecodeDateTime(value);
  return TwoDigits(p.hour) + fs.timeSeparator + TwoDigits(p.minute) + fs.timeSeparator + TwoDigits(p.second);
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& fs) {
  const DateParts p = DecodeDateTime(value);
  std::string text = DateToStr(value, fs);
  if (p.hour || p.minute || p.second || p.millisecond) text += " " + TimeToStr(value, fs);
  return text;
}

TDateTime StrToDateTime(const std::string& text, const FormatSettings& fs) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == 'T') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.empty() || words.size() > 2) BadDateText(text);
  if (words.size() == 2) {
    const double date = ParseDate(words[0], text, fs);
    const double time = ParseTime(words[1], text, fs);
    return TDateTime(date >= 0 ? date + time : date - time);
  }
  const std::string& only = words[0];
  const bool looksLikeDate = only.find('/') != std::string::npos || only.find('-') != std::string::npos ||
                             only.find(fs.dateSeparator) != std::string::npos;
  return TDateTime(looksLikeDate ? ParseDate(only, text, fs) : ParseTime(only, text, fs));
}

std::string LocalTimeNow(const char* pattern) {
  const std::tm local = LocalTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char text[64];
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

std::string DurationText(double seconds) {
  char text[32];
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    for (char* c = text; *c; ++c)
      if (*c == '.') *c = ',';
    return text;
  }
  const long long whole = static_cast<long long>(seconds + 0.5);
  if (whole < 60) std::snprintf(text, sizeof text, "%lld s", whole);
  else if (whole < 3600) std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  else std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
  return text;
}

}  // namespace molvera
