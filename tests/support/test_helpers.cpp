// The shared helpers of the readers: setting values as numbers, TAG$value
// lines, piecewise-linear tables, the check that no output is an input and
// the print-flush-exit of a fatal stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/fatal_exit.hpp"
#include "support/number_value.hpp"
#include "support/output_guard.hpp"
#include "support/piecewise_linear.hpp"
#include "support/tagged_line.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;

// A setting's value is one number and nothing more: the slips a user makes
// at the keyboard ("1O", "0,4", "24abc") are refused, not read by their
// leading digits.
TEST(NumberValue, WholeNumbersAndNothingMore) {
  using V = NumberValue;
  struct Case {
    const char* text;
    Exponent exp;
    V st;
    std::int32_t v;
  };
  // Leading and trailing blanks, tabs, CR and LF are ignored. A real that is a whole number, such
  // as -9999.0 or 1e3, counts as whole.
  const Case cases[] = {
      {"42", Exponent::e, V::ok, 42},
      {" \t+17 \r\n", Exponent::e, V::ok, 17},
      {"-9999.0", Exponent::e, V::ok, -9999},  // a whole number written as a real
      {"1e3", Exponent::e, V::ok, 1000},
      {"2d2", Exponent::e_or_d, V::ok, 200},
      {"2147483647", Exponent::e, V::ok, 2147483647},
      {"-2147483648", Exponent::e, V::ok, std::numeric_limits<std::int32_t>::min()},
      {"3.7", Exponent::e, V::not_whole, 7},
      {"24.5", Exponent::e, V::not_whole, 7},
      {"1x", Exponent::e, V::not_number, 7},
      {"1O", Exponent::e, V::not_number, 7},
      {"0x", Exponent::e, V::not_number, 7},
      {"30,5", Exponent::e, V::not_number, 7},
      {"2 3", Exponent::e, V::not_number, 7},
      {"2d2", Exponent::e, V::not_number, 7},  // d is no exponent letter in C's reading
      {"+-5", Exponent::e, V::not_number, 7},
      {"0x10", Exponent::e, V::not_number, 7},
      {"2147483648", Exponent::e, V::out_of_range, 7},
      {"   ", Exponent::e, V::empty, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 7 marks v as untouched: every case that is not ok expects v to keep it.
    std::int32_t v = 7;
    EXPECT_EQ(value_int(c.text, v, c.exp), c.st);
    EXPECT_EQ(v, c.v);
  }
}

TEST(NumberValue, RealsWithTheExponentLettersOfTheirFormat) {
  using V = NumberValue;
  struct Case {
    const char* text;
    Exponent exp;
    V st;
    float v;
  };
  // Reals too small for single precision become 0 and are ok, while ones too large are
  // out_of_range. nan and inf are refused here, unlike in dbf_number.
  const Case cases[] = {
      {" 1.5e3 ", Exponent::e, V::ok, 1500.0f},
      {"-.25", Exponent::e, V::ok, -0.25f},
      {"+5.", Exponent::e, V::ok, 5.0f},
      {"2D-1", Exponent::e_or_d, V::ok, 0.2f},
      {"3.4028234e38", Exponent::e, V::ok, 3.4028234e38f},
      {"1e-50", Exponent::e, V::ok, 0.0f},  // below single precision: 0
      {"10.0abc", Exponent::e, V::not_number, -1.0f},
      {"0,4", Exponent::e, V::not_number, -1.0f},
      {"30 m", Exponent::e, V::not_number, -1.0f},
      {"2e", Exponent::e, V::not_number, -1.0f},
      {"2e1m", Exponent::e, V::not_number, -1.0f},
      {"nan", Exponent::e, V::not_number, -1.0f},
      {"inf", Exponent::e, V::not_number, -1.0f},
      {".", Exponent::e, V::not_number, -1.0f},
      {"1e39", Exponent::e, V::out_of_range, -1.0f},
      {"-1d400", Exponent::e_or_d, V::out_of_range, -1.0f},
      {"", Exponent::e, V::empty, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float v = -1.0f;
    EXPECT_EQ(value_real(c.text, v, c.exp), c.st);
    EXPECT_EQ(v, c.v);
  }
}

TEST(NumberValue, FaultNamesTheValueAsWritten) {
  // The value is shown trimmed of blanks, and an empty one as "(empty)". The last argument picks
  // the integer wording for out_of_range.
  EXPECT_EQ(number_fault(" 30,5 ", NumberValue::not_number, false), "30,5 is not a number");
  EXPECT_EQ(number_fault("", NumberValue::empty, true), "(empty) is not a number");
  EXPECT_EQ(number_fault("3.7", NumberValue::not_whole, true), "3.7 is not a whole number");
  EXPECT_EQ(number_fault("1e39", NumberValue::out_of_range, false), "1e39 is beyond single precision");
  EXPECT_EQ(number_fault("9e9", NumberValue::out_of_range, true), "9e9 is beyond the 32-bit integers");
}

// An output is an input by name, by another name of the same file, or
// through a link; a family of result files by a name that begins as theirs
// or by a link in their folder.
TEST(OutputGuard, OutputsThatAreInputsAreFound) {
  kvltest::TempDir d;
  kvltest::write_file(d.file("in.txt"), "data\n");
  // hard.txt is a second name for in.txt, while soft.txt and res_ts-4.txt are symbolic links to
  // it.
  ASSERT_EQ(link(d.file("in.txt").c_str(), d.file("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("in.txt", d.file("soft.txt").c_str()), 0);
  ASSERT_EQ(symlink("in.txt", d.file("res_ts-4.txt").c_str()), 0);
  // none.dbf and res_sz-1.txt do not exist, so only their names can be matched against.
  const std::vector<RunFile> inputs = {{"table", d.file("none.dbf")},
                                       {"chart file", d.file("res_sz-1.txt")},  // made when missing
                                       {"input file", d.file("in.txt")}};
  struct Case {
    const char* what;
    RunFile out;
    std::string clash;  // %d: the folder
  };
  const Case cases[] = {
      {"same name", {"output file", d.file("in.txt")}, "The output file %d/in.txt is the input file %d/in.txt"},
      {"another path", {"output file", d.path + "/./in.txt"},
       "The output file %d/./in.txt is the input file %d/in.txt"},
      {"a hard link", {"output file", d.file("hard.txt")}, "The output file %d/hard.txt is the input file %d/in.txt"},
      {"a symbolic link", {"output file", d.file("soft.txt")},
       "The output file %d/soft.txt is the input file %d/in.txt"},
      {"an input that does not exist yet, by name", {"log", d.file("none.dbf")},
       "The log %d/none.dbf is the table %d/none.dbf"},
      {"a family by the name of an input", {"result file", d.file("in"), true},
       "The result file %d/in.txt is the input file %d/in.txt"},
      {"a family by the name of an input that does not exist yet", {"result file", d.file("res_sz-"), true},
       "The result file %d/res_sz-1.txt is the chart file %d/res_sz-1.txt"},
      {"a family by a link in its folder", {"result file", d.file("res_ts-"), true},
       "The result file %d/res_ts-4.txt is the input file %d/in.txt"},
      {"an output of its own", {"output file", d.file("out.txt")}, ""},
      {"a family of its own", {"result file", d.file("res_cs-"), true}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.clash;
    // Every %d is replaced by the folder path. The suffix is added only when a clash is expected,
    // and an empty result means no clash.
    for (std::size_t p; (p = expected.find("%d")) != std::string::npos;) expected.replace(p, 2, d.path);
    if (!expected.empty()) expected += ": it would be overwritten";
    EXPECT_EQ(output_over_input({c.out}, inputs), expected);
  }
  // Both names resolve to the one file, one through a link and one as another name for it.
  EXPECT_TRUE(same_file(d.file("soft.txt"), d.file("hard.txt")));
  EXPECT_FALSE(same_file(d.file("in.txt"), d.file("out.txt")));
}

TEST(TaggedLine, SplitsAtTheFirstDollarAndRefusesShortTags) {
  TaggedLine t;
  // The split is at the first '$'. The tag keeps its trailing blank, and the value keeps later '$'
  // signs and the newline.
  ASSERT_TRUE(split_tagged("KVL_X $a$b \n", t, 3));
  EXPECT_EQ(t.tag, "KVL_X ");
  EXPECT_EQ(t.value, "a$b \n");
  // The third argument is the shortest tag allowed: "AB" is refused, while "ABC" with an empty
  // value passes.
  EXPECT_FALSE(split_tagged("AB$value", t, 3));
  EXPECT_TRUE(split_tagged("ABC$", t, 3));
  EXPECT_EQ(t.value, "");
  EXPECT_FALSE(split_tagged("no dollar", t));
  // Without a length, an empty tag is accepted.
  ASSERT_TRUE(split_tagged("$v", t));
  EXPECT_EQ(t.tag, "");
}

TEST(PiecewiseLinear, SegmentsKnotsAndEndExtension) {
  const float xs[] = {0.0f, 1.0f, 2.0f, 4.0f};
  const float ys[] = {0.0f, 10.0f, 40.0f, 0.0f};
  struct Case {
    float x;
    // starts_segment puts a knot at the start of the segment to its right, while ends_segment puts
    // it at the end of the one to its left. Both give the same y because the line is continuous.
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
  // Halfway between knots 1 and 3, the lookup gives 5 + 0.5 x 1 = 5.5.
  EXPECT_EQ(pl_lookup(two, zs, 2.0f, PlKnot::starts_segment), 5.5f);
}

TEST(FatalExit, PrintsFlushesAndExitsWithTheStatus) {
  kvltest::TempDir d;
  auto r = kvltest::run_function([] { fatal_exit(stdout, "report\n", 1); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "report\n");
  EXPECT_EQ(r.err, "");
  r = kvltest::run_function([] { fatal_exitf(stderr, -1, "%s: %d\n", "reader", 2); }, d.path);
  // An exit status of -1 is seen as 255, since only its low 8 bits reach the waiting parent.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "reader: 2\n");
  EXPECT_EQ(r.out, "");
}

TEST(FatalExit, ReportThatCannotReachItsStreamGoesToTheConsoleToo) {
  // Standard error on a full disk: /dev/full refuses every write.
  kvltest::TempDir d;
  auto r = kvltest::run_function(
      [] {
        // 9 sets this setup failure apart from the status 1 expected of fatal_exitf.
        if (!std::freopen("/dev/full", "w", stderr)) std::exit(9);
        fatal_exitf(stderr, 1, "db_ic_out: Unable to write dbf file: %s\n", "ic.dbf");
      },
      d.path);
  EXPECT_EQ(r.status, 1);
  // The report fails to reach stderr, so it also appears on standard output.
  EXPECT_EQ(r.out, "db_ic_out: Unable to write dbf file: ic.dbf\n");
}
