// Dune height by van Rijn's method against hand-computed values.
#include <gtest/gtest.h>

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
