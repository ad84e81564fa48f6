// Fixed-length text, Fortran-style fields and free-format reading.
#include <gtest/gtest.h>

#include <string>

#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"

using namespace kvl;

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

struct FieldCase {
  std::string got, want;
};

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
      {fmt_a("ab", 4), "  ab"},
      {fmt_a("abcdef", 4), "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FreeFormat, TokensAndNumbers) {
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
  for (const char* bad : {"inf", "nan", "1e", "abc", "1.2.3", "0x10", "-", "."})
    EXPECT_FALSE(ff_parse_real(bad, d)) << bad;
}

TEST(FreeFormat, ReadLineFillsItemsAndReportsShortOrBad) {
  int n = 0;
  float q = 0;
  double t = 0;
  EXPECT_EQ(ff_read_line("3, 2.5 7.25 extra", {item(n), item(q), item(t)}), FreeStatus::ok);
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(q, 2.5f);
  EXPECT_DOUBLE_EQ(t, 7.25);
  EXPECT_EQ(ff_read_line("3", {item(n), item(q)}), FreeStatus::short_line);
  EXPECT_EQ(ff_read_line("3 x", {item(n), item(q)}), FreeStatus::bad_value);
}
