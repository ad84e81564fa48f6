// The shared helpers of the readers: leading numbers, TAG$value lines,
// piecewise-linear tables and the print-flush-exit of a fatal stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/fatal_exit.hpp"
#include "support/lead_number.hpp"
#include "support/piecewise_linear.hpp"
#include "support/tagged_line.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;

TEST(LeadNumber, IntegersAsStrtolReadsThem) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* text;
    bool ok;
    std::int32_t v;
  };
  const Case cases[] = {
      {"42", true, 42},          {" \t\v+17 apples", true, 17}, {"-9999.0", true, -9999},
      {"99999999999", true, kMax}, {"-99999999999", true, kMin}, {"", false, 7},
      {"x12", false, 7},         {"-", false, 7},              {"+-5", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t v = 7;
    EXPECT_EQ(lead_int(c.text, v), c.ok);
    EXPECT_EQ(v, c.v);
  }
}

TEST(LeadNumber, RealsWithTheExponentLettersOfTheirFormat) {
  struct Case {
    const char* text;
    LeadExponent exp;
    bool ok;
    float v;
  };
  const Case cases[] = {
      {" 1.5e3x", LeadExponent::e, true, 1500.0f},
      {"-.25", LeadExponent::e, true, -0.25f},
      {"+5.", LeadExponent::e, true, 5.0f},
      {"2e", LeadExponent::e, true, 2.0f},        // a letter without digits ends the number
      {"2d2", LeadExponent::e, true, 2.0f},       // d is no exponent in C's reading
      {"2d2", LeadExponent::e_or_d, true, 200.0f},
      {"2D-1", LeadExponent::e_or_d, true, 0.2f},
      {"1e39", LeadExponent::e, false, -1.0f},    // beyond single precision
      {"nan", LeadExponent::e, false, -1.0f},
      {"inf", LeadExponent::e, false, -1.0f},
      {".", LeadExponent::e, false, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float v = -1.0f;
    EXPECT_EQ(lead_real(c.text, v, c.exp), c.ok);
    EXPECT_EQ(v, c.v);
  }
}

// The text of a leading real too large for single precision, for the
// message that refuses it; nothing for every other text.
TEST(LeadNumber, RealBeyondSinglePrecisionIsNamed) {
  struct Case {
    const char* text;
    LeadExponent exp;
    const char* named;
  };
  const std::string zeros(400, '0');
  const std::string tiny = "0." + zeros + "1", huge = "1" + zeros + ".5", huge_m = huge + " m";
  const Case cases[] = {
      {" 1e39 m", LeadExponent::e, "1e39"},
      {"-3.5E+38", LeadExponent::e, "-3.5E+38"},
      {"+4e38,", LeadExponent::e, "+4e38"},
      {"1d39", LeadExponent::e_or_d, "1d39"},
      {"1e400", LeadExponent::e, "1e400"},  // beyond double as well
      {huge_m.c_str(), LeadExponent::e, huge.c_str()},
      {"1d39", LeadExponent::e, ""},        // 1, with d no exponent letter
      {"3.4028234e38", LeadExponent::e, ""},
      {"1e-50", LeadExponent::e, ""},       // too small: not named
      {"-1e-400", LeadExponent::e, ""},
      {tiny.c_str(), LeadExponent::e, ""},
      {"abc", LeadExponent::e, ""},
      {"", LeadExponent::e, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 20));
    EXPECT_EQ(lead_real_overflow(c.text, c.exp), c.named);
    float v = 0.0f;
    if (*c.named) {
      EXPECT_FALSE(lead_real(c.text, v, c.exp));
    }
  }
}

TEST(TaggedLine, SplitsAtTheFirstDollarAndRefusesShortTags) {
  TaggedLine t;
  ASSERT_TRUE(split_tagged("KVL_X $a$b \n", t, 3));
  EXPECT_EQ(t.tag, "KVL_X ");
  EXPECT_EQ(t.value, "a$b \n");
  EXPECT_FALSE(split_tagged("AB$value", t, 3));
  EXPECT_TRUE(split_tagged("ABC$", t, 3));
  EXPECT_EQ(t.value, "");
  EXPECT_FALSE(split_tagged("no dollar", t));
  ASSERT_TRUE(split_tagged("$v", t));
  EXPECT_EQ(t.tag, "");
}

TEST(PiecewiseLinear, SegmentsKnotsAndEndExtension) {
  const float xs[] = {0.0f, 1.0f, 2.0f, 4.0f};
  const float ys[] = {0.0f, 10.0f, 40.0f, 0.0f};
  struct Case {
    float x;
    std::size_t starts, ends;  // right end of the segment under each rule
    float y;
  };
  const Case cases[] = {
      {-1.0f, 1, 1, -10.0f},  // below the table: first segment extended
      {0.0f, 1, 1, 0.0f},
      {0.5f, 1, 1, 5.0f},
      {1.0f, 2, 1, 10.0f},    // on a point: the rules pick different segments
      {2.0f, 3, 2, 40.0f},
      {3.0f, 3, 3, 20.0f},
      {4.0f, 3, 3, 0.0f},
      {6.0f, 3, 3, -40.0f},   // above the table: last segment extended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(pl_segment(xs, c.x, PlKnot::starts_segment), c.starts);
    EXPECT_EQ(pl_segment(xs, c.x, PlKnot::ends_segment), c.ends);
    EXPECT_FLOAT_EQ(pl_lookup(xs, ys, c.x, PlKnot::starts_segment), c.y);
    EXPECT_FLOAT_EQ(pl_lookup(xs, ys, c.x, PlKnot::ends_segment), c.y);
  }
  const float two[] = {1.0f, 3.0f};
  const float zs[] = {5.0f, 6.0f};
  EXPECT_EQ(pl_lookup(two, zs, 2.0f, PlKnot::starts_segment), 5.5f);
}

TEST(FatalExit, PrintsFlushesAndExitsWithTheStatus) {
  kvltest::TempDir d;
  auto r = kvltest::run_function([] { fatal_exit(stdout, "report\n", 1); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "report\n");
  EXPECT_EQ(r.err, "");
  r = kvltest::run_function([] { fatal_exitf(stderr, -1, "%s: %d\n", "reader", 2); }, d.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "reader: 2\n");
  EXPECT_EQ(r.out, "");
}

TEST(FatalExit, ReportThatCannotReachItsStreamGoesToTheConsoleToo) {
  // Standard error on a full disk: /dev/full refuses every write.
  kvltest::TempDir d;
  auto r = kvltest::run_function(
      [] {
        if (!std::freopen("/dev/full", "w", stderr)) std::exit(9);
        fatal_exitf(stderr, 1, "db_ic_out: Unable to write dbf file: %s\n", "ic.dbf");
      },
      d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "db_ic_out: Unable to write dbf file: ic.dbf\n");
}
