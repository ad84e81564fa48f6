// Day numbers, the event clock and the simulated-time text.
#include "model/control/clock.hpp"

#include <cmath>
#include <cstdio>

namespace kvl {

namespace {
constexpr double kDaySeconds = 86400.0;
}  // namespace

std::int64_t tm_daynum(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t a = (month - 14) / 12;
  return day - 32075 + 1461 * (year + 4800 + a) / 4 + 367 * (month - 2 - 12 * a) / 12 -
         3 * ((year + 4900 + a) / 100) / 4;
}

std::int64_t tm_yyyymmdd(std::int64_t daynum) {
  std::int64_t l = daynum + 68569;
  const std::int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  std::int64_t j = 80 * l / 2447;
  const std::int64_t k = l - 2447 * j / 80;
  l = j / 11;
  j = j + 2 - 12 * l;
  i = 100 * (n - 49) + i + l;
  return 10000 * i + 100 * j + k;
}

float tm_hours(int hour, int minute, int second) {
  return static_cast<float>(hour) + static_cast<float>(minute) / 60.0f +
         static_cast<float>(second) / 3600.0f;
}

void tm_clock(std::int64_t day0, double start, double elapsed, std::int64_t& daynum, float& hours) {
  double sec = start + elapsed;
  std::int64_t days = 0;
  if (sec >= kDaySeconds) {
    const double rest = std::fmod(sec, kDaySeconds);  // exact
    days = static_cast<std::int64_t>((sec - rest) / kDaySeconds);
    sec = rest;
  }
  float h = static_cast<float>(sec / 3600.0);
  // A time a hair before midnight rounds to 24 h in single precision: it
  // is midnight, the start of the next day.
  if (h >= 24.0f) {
    ++days;
    h = 0.0f;
  }
  daynum = day0 + days;
  hours = h;
}

std::string tm_text(float t) {
  // Whole hundredths first: splitting the unrounded time would let the
  // seconds round up to 60.00 (3660 s as 01h00m60.00s).
  const long long c = std::llround(static_cast<double>(t) * 100.0);
  const long long h = c / 360000, m = c / 6000 % 60, s = c % 6000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lldh%02lldm%lld.%02llds", h, m, s / 100, s % 100);
  std::string text(buf);
  text.resize(14, ' ');
  return text;
}

}  // namespace kvl
