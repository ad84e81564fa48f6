// Day numbers, the event clock and the simulated-time text.
#include "model/control/clock.hpp"

#include <cmath>
#include <cstdio>

namespace kvl {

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

float tm_hhmmss(float hours) {
  const float h = std::trunc(hours);
  const float f = (hours - h) * 60.0f;
  const float m = std::trunc(f);
  return h + m / 100.0f + (f - m) * 60.0f / 10000.0f;
}

void tm_advance(std::int64_t& daynum, float& hours, float dt) {
  hours = hours + dt / 3600.0f;
  if (hours >= 24.0f) {
    const std::int64_t n = static_cast<std::int64_t>(hours / 24.0f);
    daynum = daynum + n;
    hours = hours - 24.0f * static_cast<float>(n);
  }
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
