// Day numbers, the event clock, the simulated-time text, the status file
// and the console lines of events and steps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "model/control/clock.hpp"
#include "model/control/status.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

TEST(Clock, DayNumbersAgainstPublishedValuesAndTheCalendar) {
  EXPECT_EQ(tm_daynum(2000, 1, 1), 2451545);
  EXPECT_EQ(tm_daynum(1970, 1, 1), 2440588);
  EXPECT_EQ(tm_daynum(1858, 11, 17), 2400001);  // day of modified Julian day 0
  EXPECT_EQ(tm_yyyymmdd(2451545), 20000101);

  // Every 13th day from 1601 to 2399, against the standard library's civil
  // calendar (days since 1970-01-01, which is day 2440588).
  using namespace std::chrono;
  for (sys_days d = sys_days{year{1601} / 1 / 1}; d < sys_days{year{2400} / 1 / 1}; d += days{13}) {
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const std::int64_t jdn = d.time_since_epoch().count() + 2440588;
    ASSERT_EQ(tm_daynum(y, m, dd), jdn) << y << "-" << m << "-" << dd;
    ASSERT_EQ(tm_yyyymmdd(jdn), 10000LL * y + 100 * m + dd);
  }

  // Far years need 64 bits: 400 Gregorian years are 146097 days.
  EXPECT_EQ(tm_daynum(5000400, 3, 1) - tm_daynum(5000000, 3, 1), 146097);
  EXPECT_EQ(tm_yyyymmdd(tm_daynum(5000000, 3, 1)), 50000000301LL);
}

TEST(Clock, HoursAndTheEventClock) {
  EXPECT_EQ(tm_hours(10, 30, 0), 10.5f);
  EXPECT_FLOAT_EQ(tm_hours(0, 0, 90), 0.025f);

  struct Case {
    double start, elapsed;  // s after the start day's midnight, s since the start
    std::int64_t days;
    float after;
  };
  const Case cases[] = {
      {23.5 * 3600, 3600.0, 1, 0.5f},   // into the next day
      {23.5 * 3600, 90000.0, 2, 0.5f},  // 25 hours: two days on
      {10.0 * 3600, 60.0, 0, 10.0f + 60.0f / 3600.0f},
      {23.0 * 3600, 3600.0, 1, 0.0f},      // exactly midnight starts the next day
      {30.0 * 3600, 0.0, 1, 6.0f},         // a header time past a day is carried
      {-3600.0, 1800.0, 0, -0.5f},         // before the start day: not carried back
      {0.0, 86400.0 - 1e-4, 1, 0.0f},      // a hair before midnight is midnight in hours
  };
  for (const Case& c : cases) {
    std::int64_t day = 0;
    float h = -1.0f;
    tm_clock(2451545, c.start, c.elapsed, day, h);
    EXPECT_EQ(day, 2451545 + c.days) << c.start << " + " << c.elapsed;
    EXPECT_FLOAT_EQ(h, c.after) << c.start << " + " << c.elapsed;
  }
}

TEST(Clock, OneMinuteStepsKeepTheClockForDays) {
  // Two days of one-minute steps from midnight, as the time step sets the
  // clock: step s is s minutes on, exactly, at every row of the results.
  // A clock summed step by step in single precision showed the step at
  // 86,400 s as 23.999805 h and the next one as 0.016472 h.
  for (int step = 1; step <= 2 * 1440 + 1; ++step) {
    std::int64_t day = 0;
    float h = 0.0f;
    tm_clock(2451545, 0.0, static_cast<double>(step) * 60.0f, day, h);
    const int minute = step % 1440;
    ASSERT_EQ(day, 2451545 + step / 1440) << "step " << step;
    ASSERT_EQ(h, static_cast<float>(minute / 60.0)) << "step " << step;
  }
  std::int64_t day = 0;
  float h = 0.0f;
  tm_clock(2451545, 0.0, 1441 * 60.0, day, h);
  EXPECT_EQ(tm_yyyymmdd(day), 20000102);
  char text[16];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(h));  // as the dated columns print it
  EXPECT_STREQ(text, "0.016667");
}

TEST(Clock, TimeText) {
  struct Case {
    float t;
    const char* text;
  };
  const Case cases[] = {
      {3725.0f, "01h02m5.00s   "},   {30.0f, "00h00m30.00s  "},  {0.5f, "00h00m0.50s   "},
      {35.25f, "00h00m35.25s  "},   {1200.0f, "00h20m0.00s   "}, {360000.0f, "100h00m0.00s  "},
      // Rounded to hundredths before splitting: never 60.00 seconds.
      {3660.0f, "01h01m0.00s   "},   {59.999f, "00h01m0.00s   "}, {7199.996f, "02h00m0.00s   "},
      // Longer than 14 characters: cut.
      {3.6e8f, "100000h00m0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(tm_text(c.t), c.text) << c.t;
}

TEST(Status, FileLinesAndName) {
  EXPECT_EQ(status_file_name("my run"), "my.sta");
  EXPECT_EQ(status_file_name("basin"), "basin.sta");

  struct Case {
    int event, nevent, step, nstep, percent;
  };
  const Case cases[] = {
      {2, 3, 20, 1100, 66},   // by events: the share done when this event ends
      {1, 1, 40, 1100, 3},    // one event: by steps, in integers
      {1, 2, 20, 30, 50},
      {1, 1, 1100, 1100, 100},
      {3, 3, 1, 60, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(status_percent(c.event, c.nevent, c.step, c.nstep), c.percent) << c.event << "/" << c.step;

  TempDir d;
  auto r = kvltest::run_function(
      [] { status_write("my run", 66, status_step_text(2, 3, 20, 1100)); }, d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(kvltest::read_file(d.file("my.sta")),
            " 66\nStorm:       2 of       3; Time step      20 of    1100\n");
  kvltest::run_function([] { status_write("my", 100, "Simulation completed successfully"); }, d.path);
  EXPECT_EQ(kvltest::read_file(d.file("my.sta")), "100\nSimulation completed successfully\n");
}

TEST(Status, ReplacedWholeNeverTruncatedInPlace) {
  // A reader that opened the file before an update still reads the old
  // lines through it (the update is a new file renamed over the old one,
  // not the old one emptied and rewritten), and no temporary file is left.
  TempDir d;
  auto r = kvltest::run_function(
      [] {
        status_write("my", 0, "Initializing Simulation Run");
        std::FILE* old = std::fopen("my.sta", "r");
        struct stat before {};
        ::fstat(fileno(old), &before);
        status_write("my", 3, status_step_text(1, 1, 40, 1100));
        char text[128] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, old);
        struct stat after {};
        ::stat("my.sta", &after);
        std::printf("old=[%.*s] same=%d tmp=%d\n", static_cast<int>(n), text,
                    before.st_ino == after.st_ino, ::access("my.sta.tmp", F_OK) == 0);
      },
      d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "old=[  0\nInitializing Simulation Run\n] same=0 tmp=0\n");
  EXPECT_EQ(kvltest::read_file(d.file("my.sta")),
            "  3\nStorm:       1 of       1; Time step      40 of    1100\n");
}

TEST(Status, UpdatesAtMostOnceASecondAndAlwaysWhenAsked) {
  // Times in seconds on the monotonic clock; each row is one update asked
  // for, in order, and whether it is written.
  struct Ask {
    double now;
    bool always, written;
  };
  const Ask asks[] = {
      {100.0, false, true},   // the first update
      {100.5, false, false},  // within the second
      {100.999, false, false},
      {101.0, false, true},   // a second after the last one written
      {101.2, true, true},    // an event's last step, the run's end
      {101.3, true, true},
      {102.2, false, false},  // counted from the forced write
      {102.3, false, true},
      {500.0, false, true},
  };
  StatusPace pace;
  for (const Ask& a : asks) EXPECT_EQ(status_due(pace, a.now, a.always), a.written) << a.now;
}

TEST(Status, EventAndProgressLines) {
  auto padded = [](std::string s) {
    s.resize(79, ' ');
    return s;
  };
  EXPECT_EQ(event_line(1, 3, 5, 6, 2003, 7200.0f),
            padded(" Storm Event 1 of 3,  [05/JUN/2003]    Storm Duration: 2.00 hours;"));
  // The adjustment period: no header date, D the adjustment length.
  EXPECT_EQ(event_line(1, 1, 0, 0, 0, 66000.0f),
            padded(" Storm Event 1 of 1,  [00/000/   0]    Storm Duration: 18.33 hours;"));
  EXPECT_EQ(event_line(12, 140, 31, 12, 1999, 900.0f),
            padded(" Storm Event 12 of 140,  [31/DEC/1999]    Storm Duration: 0.25 hours;"));
  EXPECT_EQ(month_text(0), "000");
  EXPECT_EQ(month_text(1), "JAN");
  EXPECT_EQ(month_text(13), "???");
  EXPECT_EQ(month_text(-1), "???");

  EXPECT_EQ(progress_line(20, 1100, tm_text(1200.0f)),
            "  Time step = 20;     Simulation Time = 00h20m0.00s     (  1%)");
  EXPECT_EQ(progress_line(1100, 1100, tm_text(66000.0f)),
            "  Time step = 1100;   Simulation Time = 18h20m0.00s     (100%)");
  EXPECT_EQ(progress_line(7, 7, tm_text(31.5f)),
            "  Time step = 7;      Simulation Time = 00h00m31.50s    (100%)");
}

TEST(Status, SuccessMarker) {
  TempDir d;
  kvltest::run_function([] { write_ok_marker(); }, d.path);
  EXPECT_EQ(kvltest::read_file(d.file("kvl_ok.txt")),
            "The presence of this file indicates that the computation that finished at the same "
            "time this file was created had a normal termination\n");
}

TEST(Status, WarningOfAStormShorterThanOneTimeStep) {
  struct Case {
    float duration, dt;
    bool rounded_up;
    std::string warning;
  };
  const Case cases[] = {
      {10800.0f, 99999.0f, false,
       "WARNING: The time step of 99999 s is longer than the storm of event 2 (10800 s): its "
       "hydrographs pass in one step."},
      {60.0f, 60.0f, false, ""},  // one step of storm: no longer than the step
      {59.5f, 60.0f, false,
       "WARNING: The time step of 60 s is longer than the storm of event 2 (59.5 s): its "
       "hydrographs pass in one step."},
      // Triangles end on whole steps beyond their base time: a storm of one
      // step is one whose base times fall short of the step.
      {60.0f, 60.0f, true,
       "WARNING: The time step of 60 s is longer than the storm of event 2: its hydrographs pass "
       "in one step."},
      {120.0f, 60.0f, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storm_step_warning(2, c.duration, c.dt, c.rounded_up), c.warning) << c.duration;
}
