// Dune height by van Rijn's method against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "model/flow/bed_rough.hpp"

using kvl::bed_rough;

TEST(BedRough, DuneHeightAndItsLimits) {
  // Quartz sand, D50 0.5 mm, D90 1 mm, in a main channel of 10 m2 and 1 m
  // depth: D* is about 12.64, the critical Shields parameter about 0.0310.
  struct Case {
    const char* what;
    float A, Q, h;
    double want;
  };
  const Case cases[] = {
      {"transport stage about 8.31", 10.0f, 10.0f, 1.0f, 0.18393},
      {"transport stage about 1.33", 10.0f, 5.0f, 1.0f, 0.12861},
      {"below the threshold of motion", 10.0f, 1.0f, 1.0f, 0.0},
      {"upper regime, transport stage about 36", 10.0f, 20.0f, 1.0f, 0.0},
      {"dry main channel", 0.0f, 0.0f, 1.0f, 0.0},
      {"grain Chezy coefficient 0 (4h = D90 + 1e-5)", 10.0f, 10.0f, 0.0002525f, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float d = bed_rough(2.65f, 0.0005f, 0.001f, 1e-6f, 9.81f, c.A, c.Q, c.h);
    EXPECT_NEAR(d, c.want, 1e-4 * c.want);
  }
}

TEST(BedRough, ShieldsRangesAndThePeakOfTheDuneHeight) {
  // With s = 2, g = 1 and nu = 1 the grain-size factor is 1, so D* = D50
  // exactly and a boundary value can be hit on the dot. Depth h = 10 D50,
  // D90 = 2 D50, A = 1. The discharge is chosen for a target transport
  // stage T under the critical Shields parameter the case names; the dune
  // height then follows the closed form at that T, while any other Shields
  // value shifts T and the height with it.
  struct Case {
    const char* what;
    float Ds;
    double theta_c;  // 0.24/D*, 0.14 D*^-0.64, 0.04 D*^-0.1, 0.013 D*^0.29 or 0.055
    double T;
  };
  const float above4 = std::nextafter(4.0f, 5.0f);
  const float above10 = std::nextafter(10.0f, 11.0f);
  const float above20 = std::nextafter(20.0f, 21.0f);
  const float above150 = std::nextafter(150.0f, 151.0f);
  const Case cases[] = {
      {"D* = 4 belongs to the lowest range", 4.0f, 0.06, 1.0},
      {"just above 4", above4, 0.0576514, 1.0},
      {"D* = 10 belongs to the second range", 10.0f, 0.0320721, 1.0},
      {"just above 10", above10, 0.0317731, 1.0},
      {"D* = 20 belongs to the third range", 20.0f, 0.0296454, 1.0},
      {"just above 20", above20, 0.0309915, 1.0},
      {"D* = 150 belongs to the fourth range", 150.0f, 0.0555917, 1.0},
      {"just above 150", above150, 0.055, 1.0},
      {"rising towards the peak", 12.0f, 0.04 * std::pow(12.0, -0.1), 4.0},
      {"near the peak", 12.0f, 0.04 * std::pow(12.0, -0.1), 4.8},
      {"past the peak", 12.0f, 0.04 * std::pow(12.0, -0.1), 5.6},
  };
  float peak[3] = {};
  int n_peak = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double D50 = c.Ds, D90 = 2.0 * D50, h = 10.0 * D50;
    const double C = 18.0 * std::log10(4.0 * h / (D90 + 1e-5));
    const double V = std::sqrt((c.T + 1.0) * D50 * c.theta_c) * C;
    const double want =
        0.015 * 7.3 * h * std::pow(0.1, 0.3) * (1.0 - std::exp(-0.5 * c.T)) * (25.0 - c.T);
    const float d = bed_rough(2.0f, c.Ds, static_cast<float>(D90), 1.0f, 1.0f, 1.0f,
                              static_cast<float>(V), static_cast<float>(h));
    EXPECT_NEAR(d, want, 1e-4 * want);
    if (c.Ds == 12.0f) peak[n_peak++] = d;
  }
  ASSERT_EQ(n_peak, 3);
  EXPECT_GT(peak[1], peak[0]);
  EXPECT_GT(peak[1], peak[2]);
}
