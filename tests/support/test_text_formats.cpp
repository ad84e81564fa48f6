// Fixed-length text, Fortran-style fields and free-format reading.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"

using namespace kvl;

namespace {

// Every item from one line, as the readers fill them: ok, short_line or
// bad_value.
FreeStatus ff_read_line(std::string_view line, std::initializer_list<FreeItem> items) {
  // Splits the line into tokens at blanks, tabs and commas; TokensAndNumbers shows that two commas
  // in a row yield no empty token.
  const auto toks = ff_tokens(line);
  std::size_t next = 0, filled = 0;
  // ff_fill starts at token `next` and fills the items in order. More tokens than items are
  // ignored, fewer give short_line, and an unparsable token gives bad_value. Both counters are
  // local, so each call reads its line from the first token.
  return ff_fill(toks, &next, items.begin(), items.size(), &filled);
}

}  // namespace

// fixed_text stops at the first NUL, then pads with blanks or cuts to the width. An all-blank
// string trims to empty.
TEST(FixedText, CutAtNulPaddedAndTruncated) {
  EXPECT_EQ(fixed_text(std::string("ab\0cd", 5), 5), "ab   ");
  EXPECT_EQ(fixed_text("abcdef", 4), "abcd");
  EXPECT_EQ(fixed_text("", 3), "   ");
  EXPECT_EQ(trim_trailing("ab c   "), "ab c");
  EXPECT_EQ(trim_trailing("    "), "");
  std::string s = "aBz\xe9";
  ascii_upper(s);
  EXPECT_EQ(s, "ABZ\xe9");  // bytes outside ASCII are left alone
}

// One produced text and the text it must equal.
struct FieldCase {
  std::string got, want;
};

// The fmt_ helpers right-justify in the field and fill every column with asterisks when the value
// cannot fit. fmt_e writes a 0.ddd mantissa, so 1234.6 becomes 0.1235E+04.
TEST(FortranFields, TableOfEditDescriptors) {
  const FieldCase cases[] = {
      {fmt_i(42, 5), "   42"},
      {fmt_i(-1234, 5), "-1234"},
      {fmt_i(123456, 5), "*****"},
      {fmt_i(-12345, 5), "*****"},
      {fmt_f(3.14159, 12, 4), "      3.1416"},
      {fmt_f(-0.5, 8, 3), "  -0.500"},
      {fmt_f(0.5, 4, 3), ".500"},      // leading zero dropped to fit
      {fmt_f(0.5, 5, 3), "0.500"},     // and kept where it fits
      {fmt_f(-0.5, 5, 3), "-.500"},
      {fmt_f(12345.6, 6, 2), "******"},
      {fmt_f(2.5e-5, 8, 4), "  0.0000"},
      {fmt_e(1234.6, 12, 4), "  0.1235E+04"},
      {fmt_e(-0.00123, 11, 3), " -0.123E-02"},
      {fmt_e(0.0, 10, 3), " 0.000E+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// fread_f takes a 1-based start column, a width and implied decimals. Digits without a point are
// scaled by 10^-3, so "1234" reads 1.234 and "5" reads 0.005; an exponent scales after that, so
// "15E1" reads 0.015 times 10 = 0.15.
TEST(FortranFields, ReadByColumnsAsFortranReads) {
  // Real fields F10.3 at columns 11-20 behind a 10-column lead.
  struct RealCase {
    const char* what;
    std::string field;  // columns 11 onwards
    bool ok;
    float v;
  };
  const std::string lead = "xxxxxxxxxx";
  const RealCase reals[] = {
      {"point written", "   12.5   ", true, 12.5f},
      {"three implied decimals", "      1234", true, 1.234f},
      {"implied decimals, short number", "         5", true, 0.005f},
      {"all blank", "          ", true, 0.0f},
      {"past the line's end", "", true, 0.0f},
      {"field cut by the line's end", "   7.", true, 7.0f},
      {"embedded blanks ignored", " 1 2 . 5  ", true, 12.5f},
      {"embedded blanks, implied decimals", "  1 234   ", true, 1.234f},
      {"sign and point", "  -0.25   ", true, -0.25f},
      {"plus sign", "     +1500", true, 1.5f},
      {"exponent E", "   1.5E2  ", true, 150.0f},
      {"exponent d lower case", "   2.5d-1 ", true, 0.25f},
      {"bare signed exponent", "    1.5+3 ", true, 1500.0f},
      {"implied decimals with exponent", "      15E1", true, 0.15f},
      {"only the columns of the field", "     1.0001234", true, 1.0f},
      {"letters", "   abc    ", false, 0.0f},
      {"two points", "   1.2.3  ", false, 0.0f},
      {"exponent without digits", "     1.0E ", false, 0.0f},
      {"lone sign", "         -", false, 0.0f},
      {"beyond float", "   1.0E99 ", false, 0.0f},
  };
  for (const auto& c : reals) {
    SCOPED_TRACE(c.what);
    // A sentinel that each refused field must leave untouched.
    float v = -99.0f;
    // Only columns 11 to 20 are read. "     1.0001234" is cut to "     1.000", which reads 1.0.
    EXPECT_EQ(fread_f(lead + c.field, 11, 10, 3, v), c.ok);
    EXPECT_FLOAT_EQ(v, c.ok ? c.v : -99.0f);
  }

  // Integer fields I10 at columns 1 to 10.
  struct IntCase {
    std::string line;
    bool ok;
    int v;
  };
  // Letters past column 10 are outside the field. "99999999999" is cut to ten digits, which is
  // still beyond a 32-bit int.
  const IntCase ints[] = {
      {"       221xxxx", true, 221},
      {"  -12     ", true, -12},
      {" 1 0 6 1  ", true, 1061},
      {"          ", true, 0},
      {"", true, 0},
      {"   12.0   ", false, 0},
      {"99999999999", false, 0},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.line);
    int v = -99;
    EXPECT_EQ(fread_i(c.line, 1, 10, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.v : -99);
  }

  // Returns the field's columns padded with blanks to the width, or all blanks when the line ends
  // before the field.
  EXPECT_EQ(fread_a("0123456789Water     x", 11, 10), "Water     ");
  EXPECT_EQ(fread_a("0123456789Sed", 11, 10), "Sed       ");
  EXPECT_EQ(fread_a("short", 11, 10), "          ");
}

TEST(FreeFormat, TokensAndNumbers) {
  // Tokens are 1, 2.5, -3e2 and 4d1. The d exponent reads like e, so 4d1 is 40.
  auto t = ff_tokens("  1, 2.5\t-3e2 ,, 4d1 ");
  ASSERT_EQ(t.size(), 4u);
  double d;
  ASSERT_TRUE(ff_parse_real(t[3], d));
  EXPECT_DOUBLE_EQ(d, 40.0);
  int i;
  EXPECT_TRUE(ff_parse_int("+17", i));
  EXPECT_EQ(i, 17);
  EXPECT_FALSE(ff_parse_int("3.5", i));
  EXPECT_FALSE(ff_parse_int("+-5", i));
  EXPECT_FALSE(ff_parse_int("+", i));
  EXPECT_FALSE(ff_parse_int("99999999999", i));
  EXPECT_TRUE(ff_parse_real(".5", d));
  EXPECT_TRUE(ff_parse_real("5.", d));
  // Infinity, NaN, hexadecimal forms and numbers without a digit are refused.
  for (const char* bad : {"inf", "nan", "1e", "abc", "1.2.3", "0x10", "-", "."})
    EXPECT_FALSE(ff_parse_real(bad, d)) << bad;
}

// The whole token must be an optionally signed decimal in the int range. Leading zeros pass, but a
// trailing blank or a second sign fails.
TEST(FreeFormat, IntegersWithinThirtyTwoBits) {
  struct Case {
    const char* tok;
    bool ok;
    int v;
  };
  const Case cases[] = {{"0", true, 0},
                        {"-0", true, 0},
                        {"007", true, 7},
                        {"2147483647", true, 2147483647},
                        {"-2147483648", true, -2147483647 - 1},
                        {"+2147483647", true, 2147483647},
                        {"2147483648", false, 0},
                        {"-2147483649", false, 0},
                        {"99999999999999999999999", false, 0},
                        {"", false, 0},
                        {"-", false, 0},
                        {"--1", false, 0},
                        {"1-", false, 0},
                        {"1 ", false, 0}};
  for (const Case& c : cases) {
    int v = 12345;
    EXPECT_EQ(ff_parse_int(c.tok, v), c.ok) << c.tok;
    EXPECT_EQ(v, c.ok ? c.v : 12345) << c.tok;  // left alone when refused
  }
}

TEST(FreeFormat, ReadLineFillsItemsAndReportsShortOrBad) {
  int n = 0;
  float q = 0;
  double t = 0;
  // Items receive tokens in order, and "extra" is left unread.
  EXPECT_EQ(ff_read_line("3, 2.5 7.25 extra", {item(n), item(q), item(t)}), FreeStatus::ok);
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(q, 2.5f);
  EXPECT_DOUBLE_EQ(t, 7.25);
  EXPECT_EQ(ff_read_line("3", {item(n), item(q)}), FreeStatus::short_line);
  // "x" cannot fill the float item, so the line is bad, not short.
  EXPECT_EQ(ff_read_line("3 x", {item(n), item(q)}), FreeStatus::bad_value);
}

// A number a 4-byte real cannot hold is refused for a real item (it would
// become infinity, while the texts inf and nan are refused), kept for a
// double; the refusal's note names it.
TEST(FreeFormat, NumbersBeyondSinglePrecision) {
  // 3.4028234e38 is just below the float maximum and passes. Underflow such as 1e-50 or 1e-400 is
  // not counted as overflow, and neither is a token that is no number at all.
  struct Case {
    const char* tok;
    bool overflows;
  };
  const Case cases[] = {{"1e39", true},     {"-3.5E+38", true}, {"1d400", true},
                        {"3.4028234e38", false}, {"1e38", false},  {"1e-50", false},
                        {"1e-400", false},  {"abc", false},     {"7", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tok);
    EXPECT_EQ(ff_real_overflows(c.tok), c.overflows);
    EXPECT_EQ(ff_overflow_note(c.tok),
              c.overflows ? ": " + std::string(c.tok) + " beyond single precision" : "");
  }
  float q = 5.0f;
  double t = 0.0;
  const auto toks = ff_tokens("2 1e39");
  std::size_t next = 0, filled = 0;
  // The same float fills both items: 2 is accepted and 1e39 refused, so q keeps 2.
  const FreeItem items[] = {item(q), item(q)};
  EXPECT_EQ(ff_fill(toks, &next, items, 2, &filled), FreeStatus::bad_value);
  // After the refusal, `next` still indexes the refused token rather than the one after it.
  EXPECT_EQ(next, 1u);  // on the refused token
  EXPECT_EQ(q, 2.0f);
  // A double item holds 1e39, so the same token is accepted here.
  EXPECT_EQ(ff_read_line("1e39", {item(t)}), FreeStatus::ok);
  EXPECT_EQ(t, 1e39);
}

// fmt_g prints the float 9.8f as "9.8", not with every digit of its widened double. Large
// magnitudes use the e+09 exponent form, as %g does.
TEST(FortranFields, ValuesInMessages) {
  EXPECT_EQ(fmt_g(0.5), "0.5");
  EXPECT_EQ(fmt_g(9.8f), "9.8");
  EXPECT_EQ(fmt_g(-2.75), "-2.75");
  EXPECT_EQ(fmt_g(9.7e9), "9.7e+09");
  EXPECT_EQ(fmt_g(std::nan("")), "nan");
  EXPECT_EQ(fmt_g(-HUGE_VAL), "-inf");
}
