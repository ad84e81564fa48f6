// Text helpers of gridconv's entry point.
#include <gtest/gtest.h>

#include "rastertools/gridconv/gridconv.hpp"

using namespace kvl::gridconv;

TEST(GridconvStrings, CaseAndIndex) {
  std::string s = "Tif-ä1z";
  str_upper(s);
  EXPECT_EQ(s, "TIF-ä1Z");  // letters a to z only; other bytes stay
  str_lower(s);
  EXPECT_EQ(s, "tif-ä1z");

  const std::tuple<const char*, const char*, int> table[] = {
      {"out.tif", ".", 3}, {"a.b.c", ".", 1}, {"abc", "c", 2}, {"abc", "abcd", -1},
      {"abc", "x", -1},    {"", "a", -1},     {"abc", "", -1}, {"", "", -1},
  };
  for (auto [text, pat, pos] : table) EXPECT_EQ(str_index(text, pat), pos) << text << " / " << pat;
}
