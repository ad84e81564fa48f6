// Calendar day numbers, the event clock and the text of a simulated time.
// Day numbers are Julian day numbers (1 January 2000 is 2451545), computed
// in 64-bit integers so that no header date can overflow them.
#pragma once

#include <cstdint>
#include <string>

namespace kvl {

// Day number of a calendar date (Fliegel and Van Flandern; integer
// divisions truncate toward zero).
std::int64_t tm_daynum(std::int64_t year, std::int64_t month, std::int64_t day);

// The date of a day number as the integer yyyymmdd.
std::int64_t tm_yyyymmdd(std::int64_t daynum);

// hour + minute / 60 + second / 3600.
float tm_hours(int hour, int minute, int second);

// The event clock (day number, decimal hours) `elapsed` seconds after the
// event's start, which is day `day0` at `start` seconds after its midnight
// (the header's time of day), carrying whole days out of the hours. The
// clock is derived from the start at every step, not advanced by dt in
// single precision, which would lose about 0.7 s a day at one-minute steps
// and show midnight as 23.999805 h. A time before the start day's midnight
// (a negative header time) is not carried back.
void tm_clock(std::int64_t day0, double start, double elapsed, std::int64_t& daynum, float& hours);

// The 14-character text of a simulated time t (s): hours (at least two
// digits), minutes (two digits) and seconds with two decimals, as in
// "01h02m5.00s", blank-filled; the time is first rounded to whole
// hundredths of a second, so that 3660 s reads 01h01m0.00s.
std::string tm_text(float t);

}  // namespace kvl
