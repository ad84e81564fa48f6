// Text helper of gridconv's entry point.
#include <gtest/gtest.h>

#include "rastertools/gridconv/gridconv.hpp"

using namespace kvl::gridconv;

TEST(GridconvStrings, UpperCaseOfTheLettersAToZ) {
  std::string s = "Tif-ä1z";
  str_upper(s);
  EXPECT_EQ(s, "TIF-ä1Z");  // letters a to z only; other bytes stay
}
