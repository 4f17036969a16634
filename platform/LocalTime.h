#pragma once
// The calendar fields of a moment in the local time zone, safe to call from any thread
// (localtime_r on POSIX, localtime_s on Windows).

#include <ctime>

namespace molvera {

std::tm LocalTime(std::time_t when);

}  // namespace molvera
