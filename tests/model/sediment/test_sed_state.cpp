// Settling velocity, D50/D90 of a mixture and bed porosity.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "model/sediment/sed_state.hpp"
#include "sed_fixtures.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using sedtest::classes;
using sedtest::limits;

namespace {

float velocity(float d, float temp, float spgr = 2.65f, float visc = 1e-6f, float sw = 1.0f) {
  return setvel(d, temp, spgr, visc, sw);
}

// Log-log interpolation between two table rows, in double, for the oracle.
double loglog(double c, double d0, double d1, double v0, double v1) {
  const double x = (std::log10(c) - std::log10(d0)) / (std::log10(d1) - std::log10(d0));
  return std::log10(v0) + x * (std::log10(v1) - std::log10(v0));
}

}  // namespace

TEST(Setvel, TableNodesInterpolationAndStokes) {
  // 0.2 mm quartz at 10 degrees C is a table node: 2.2 cm/s.
  EXPECT_NEAR(velocity(0.0002f, 10.0f), 0.022f, 1e-6f);

  // 0.3 mm at 15 degrees C: halfway between the 10 and 20 degree columns in
  // log velocity, each interpolated in log diameter between 0.2 and 0.4 mm.
  const double v10 = loglog(0.3, 0.2, 0.4, 2.2, 5.3);
  const double v20 = loglog(0.3, 0.2, 0.4, 2.5, 5.8);
  EXPECT_NEAR(velocity(0.0003f, 15.0f), std::pow(10.0, 0.5 * v10 + 0.5 * v20) / 100.0, 2e-6);

  // At 0.04 mm and below, Stokes' law: g (s - 1) d^2 / (18 nu) with the
  // constant folded for s = 2.65 (mm and cm/s).
  const double c = 0.04;
  EXPECT_NEAR(velocity(0.00004f, 10.0f, 2.65f, 1.2e-6f), 8.9828e-5 * c * c / 1.2e-6 / 100.0,
              1e-8);
  // Stokes' constant is that of quartz: within 1 % of the textbook law.
  EXPECT_NEAR(velocity(0.00004f, 10.0f), 9.81 * 1.65 * 4e-5 * 4e-5 / (18 * 1e-6), 1.5e-5);

  // Beyond 10 mm the 7 mm - 10 mm pair is extended.
  EXPECT_NEAR(velocity(0.02f, 10.0f), std::pow(10.0, loglog(20.0, 7.0, 10.0, 39.5, 44.0)) / 100,
              2e-5);

  // A lighter grain scales with the square root of its excess density.
  EXPECT_NEAR(velocity(0.0002f, 10.0f, 2.0f), 0.022 * std::sqrt(1.0 / 1.65), 1e-6);
}

TEST(Setvel, TemperatureOutsideTableTakesNearestColumn) {
  EXPECT_FLOAT_EQ(velocity(0.0002f, -5.0f), velocity(0.0002f, 0.0f));
  EXPECT_NEAR(velocity(0.0002f, 0.0f), 0.018f, 1e-6f);
  EXPECT_NEAR(velocity(0.0002f, 40.0f), 0.032f, 1e-6f);
  EXPECT_FLOAT_EQ(velocity(0.0002f, 55.0f), velocity(0.0002f, 40.0f));
}

// The table is read in log10 of diameter and velocity, with the logarithms
// the running libm gives: for 3.0 and 0.57, among others, they differ in
// the last bit from correctly rounded ones, and so would these velocities.
TEST(Setvel, TableLogarithmsAreTheLibrarysOwn) {
  auto lg = [](float x) {
    volatile float v = x;
    return std::log10(static_cast<float>(v));
  };
  struct Case {
    float d, temp;  // m, degrees C (between the 30 and 40 degree columns)
    float d0, d1;   // table rows around d, mm
    float v00, v01, v10, v11;  // row d0 at the two columns, then row d1, cm/s
  };
  const Case cases[] = {
      {0.0029f, 32.0f, 2.0f, 3.0f, 21.1f, 21.5f, 26.2f, 26.5f},
      {0.000041f, 35.0f, 0.04f, 0.06f, 0.23f, 0.29f, 0.49f, 0.57f},
  };
  for (const Case& c : cases) {
    const float tt = c.temp / 10.0f + 1.0f;
    const float t = tt - static_cast<float>(static_cast<int>(tt));
    const float x = (lg(c.d * 1000.0f) - lg(c.d0)) / (lg(c.d1) - lg(c.d0));
    const float v0 = lg(c.v00) + x * (lg(c.v10) - lg(c.v00));
    const float v1 = lg(c.v01) + x * (lg(c.v11) - lg(c.v01));
    const float a = std::pow(10.0f, (1.0f - t) * v0 + t * v1);
    EXPECT_EQ(velocity(c.d, c.temp), std::sqrt((2.65f - 1.0f) / 1.65f) * a / 100.0f) << c.d;
  }
}

TEST(SetvelDeathTest, GrainNotHeavierThanWaterStopsTheRun) {
  kvltest::TempDir dir;
  const std::string msg =
      "korvel: \\[setvel\\]: Specific gravity of sediment is equal or less than one";
  for (float spgr : {1.0f, 0.9f}) {
    EXPECT_EXIT(
        {
          if (chdir(dir.path.c_str()) != 0) _exit(99);
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the console line, for the matcher
          setvel(0.0002f, 10.0f, spgr, 1e-6f, 1.0f);
        },
        testing::ExitedWithCode(1), msg);
  }
  EXPECT_NE(kvltest::read_file(dir.file("kvl_err.txt"))
                .find("Specific gravity of sediment is equal or less than one"),
            std::string::npos);
}

TEST(SedD50D90, HandMixture) {
  const auto dlim = limits({0.0001f, 0.0002f, 0.0005f, 0.001f});
  float d50, d90;
  sed_d50d90(3, dlim, classes({0.2f, 0.5f, 0.3f}), d50, d90);
  // 0.2 * 2.5^0.6 mm and 0.5 * 2^(2/3) mm.
  EXPECT_NEAR(d50, 0.2e-3 * std::pow(2.5, 0.6), 2e-9);
  EXPECT_NEAR(d90, 0.5e-3 * std::pow(2.0, 2.0 / 3.0), 2e-9);
  EXPECT_NEAR(d50, 0.3466e-3, 1e-7);
  EXPECT_NEAR(d90, 0.7937e-3, 1e-7);
}

TEST(SedD50D90, EdgesOfTheCumulativeCurve) {
  const auto dlim = limits({0.0001f, 0.0002f, 0.0005f, 0.001f});
  float d50, d90;
  // The curve reaches exactly 0.5 at the top of class 1 and stays there
  // through the empty class 2: the 50 % point lies where it passes 0.5,
  // at the bottom of class 3.
  sed_d50d90(3, dlim, classes({0.5f, 0.0f, 0.5f}), d50, d90);
  EXPECT_NEAR(d50, 0.0005f, 1e-9f);
  // A curve that never passes 0.5 gives the top of the last class.
  sed_d50d90(3, dlim, classes({0.2f, 0.2f, 0.05f}), d50, d90);
  EXPECT_FLOAT_EQ(d50, 0.001f);
  EXPECT_FLOAT_EQ(d90, 0.001f);
}

TEST(SedD50D90, ClayClassFromZeroIsLinearInDiameter) {
  const auto dlim = limits({0.0f, 0.000002f, 0.00006f, 0.002f});
  float d50, d90;
  sed_d50d90(3, dlim, classes({0.6f, 0.2f, 0.2f}), d50, d90);
  EXPECT_TRUE(std::isfinite(d50));
  EXPECT_NEAR(d50, 0.5 / 0.6 * 0.000002, 1e-11);
  EXPECT_NEAR(d90, std::sqrt(0.00006 * 0.002), 1e-8);
}

// The logarithms of the limits taken once give the same D50 and D90 as
// those taken at every call, a clay class from 0 included.
TEST(SedD50D90, LogarithmsOfTheLimitsTakenOnce) {
  const SedClassLimits sets[] = {limits({0.0001f, 0.0002f, 0.0005f, 0.001f}),
                                 limits({0.0f, 0.000002f, 0.00006f, 0.002f}),
                                 limits({0.00025f, 0.001f, 0.004f, 0.016f})};
  const SedClassArray mixtures[] = {classes({0.2f, 0.5f, 0.3f}), classes({0.6f, 0.2f, 0.2f}),
                                    classes({0.0f, 0.3f, 0.7f}), classes({0.2f, 0.2f, 0.05f})};
  for (const SedClassLimits& dlim : sets) {
    const SedClassLimits lg = sed_log_limits(3, dlim);
    for (const SedClassArray& f : mixtures) {
      float d50, d90, e50, e90;
      sed_d50d90(3, dlim, f, d50, d90);
      sed_d50d90(3, dlim, lg, f, e50, e90);
      EXPECT_EQ(e50, d50) << dlim[1] << " " << f[1];
      EXPECT_EQ(e90, d90) << dlim[1] << " " << f[1];
    }
  }
}

TEST(SedPorosity, Methods) {
  const auto diam = classes({0.0005f, 0.002f});
  const auto frac = classes({0.5f, 0.5f});
  float p = 0.0f;

  p = sed_porosity(2, frac, 0.33f, 0.001f, diam, 1, p);
  EXPECT_FLOAT_EQ(p, 0.33f);

  p = sed_porosity(2, frac, 0.33f, 0.001f, diam, 2, p);
  EXPECT_NEAR(p, 0.245 + 0.0864 / std::pow(0.1, 0.21), 1e-6);
  EXPECT_NEAR(p, 0.3851, 1e-4);

  // Dry density ratios: below 1 mm 0.525 (D / (D + 0.0016))^3, above it
  // 0.7 - 0.175 exp(-0.095 (D - 1)); porosity 1 - 1 / sum(f / ratio).
  const double r1 = 0.525 * std::pow(0.5 / 0.5016, 3);
  const double r2 = 0.7 - 0.175 * std::exp(-0.095 * 1.0);
  p = sed_porosity(2, frac, 0.33f, 0.001f, diam, 3, p);
  EXPECT_NEAR(p, 1.0 - 1.0 / (0.5 / r1 + 0.5 / r2), 1e-6);
  // 1 mm exactly is not below 1 mm: 0.7 - 0.175 exp(0) = 0.525.
  p = sed_porosity(1, classes({1.0f}), 0.33f, 0.001f, classes({0.001f}), 3, p);
  EXPECT_NEAR(p, 1.0 - 0.525, 1e-6);

  // An unknown method, or method 3 on a node without bed material, leaves
  // the porosity as it was.
  p = 0.41f;
  p = sed_porosity(2, frac, 0.33f, 0.001f, diam, 7, p);
  EXPECT_FLOAT_EQ(p, 0.41f);
  p = sed_porosity(2, classes({0.0f, 0.0f}), 0.33f, 0.001f, diam, 3, p);
  EXPECT_FLOAT_EQ(p, 0.41f);
}
