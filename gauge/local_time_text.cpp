// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_time_text.h"

#include <ctime>

namespace movra::gauge {
namespace {

// n digits of a value below 10^n, zero-padded.
void PutDigits(std::string& out, long long value, int n) {
  const std::size_t at = out.size();
  out.append(static_cast<std::size_t>(n), '0');
  for (int i = n - 1; i >= 0; --i, value /= 10)
    out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
}

bool LocalFields(std::time_t t, std::tm* local) {
#ifdef _WIN32
  return localtime_s(local, &t) == 0;
#else
  return localtime_r(&t, local) != nullptr;
#endif
}

}  // namespace

std::string LocalTimeText(WallTime when) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(when);
  const auto seconds = floor<std::chrono::seconds>(ms);
  const long long milli = (ms - seconds).count();
  const long long utcSeconds = seconds.time_since_epoch().count();

  std::tm local{};
  long long year, month, day, clockSeconds;  // clockSeconds: of the day
  long long offsetMinutes = 0;
  const bool hasLocal = LocalFields(static_cast<std::time_t>(utcSeconds), &local);
  if (hasLocal) {
    year = local.tm_year + 1900LL;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    clockSeconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    // The offset is local time read as UTC minus the moment itself: from the
    // fields alone, with neither tm_gmtoff nor a second platform call.
    const sys_days localDay{std::chrono::year(static_cast<int>(year)) / static_cast<int>(month) /
                            static_cast<int>(day)};
    offsetMinutes = (localDay.time_since_epoch().count() * 86400LL + clockSeconds - utcSeconds) / 60;
  } else {
    const auto utcDay = floor<days>(seconds);
    const year_month_day date{utcDay};
    year = static_cast<int>(date.year());
    month = static_cast<unsigned>(date.month());
    day = static_cast<unsigned>(date.day());
    clockSeconds = (seconds - utcDay).count();
  }

  std::string text;
  text.reserve(29);
  // A system_clock time (64-bit nanoseconds) lies between 1677 and 2262.
  PutDigits(text, year, 4);
  text += '-';
  PutDigits(text, month, 2);
  text += '-';
  PutDigits(text, day, 2);
  text += 'T';
  PutDigits(text, clockSeconds / 3600, 2);
  text += ':';
  PutDigits(text, clockSeconds / 60 % 60, 2);
  text += ':';
  PutDigits(text, clockSeconds % 60, 2);
  text += '.';
  PutDigits(text, milli, 3);
  if (!hasLocal) return text + 'Z';
  text += offsetMinutes < 0 ? '-' : '+';
  if (offsetMinutes < 0) offsetMinutes = -offsetMinutes;
  PutDigits(text, offsetMinutes / 60 % 100, 2);
  text += ':';
  PutDigits(text, offsetMinutes % 60, 2);
  return text;
}

}  // namespace movra::gauge
