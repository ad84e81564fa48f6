// VIREZA transport module: water properties, the three class formulas
// against published values and textbook forms, and the module's guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/sediment/vireza.hpp"
#include "sed_fixtures.hpp"

using namespace kvl;
using sedtest::classes;

TEST(Denvis, AgainstPublishedWaterTables) {
  struct Row {
    float temp;
    double dens;  // kg/m3
    double visc;  // m2/s
  };
  // Density and kinematic viscosity of pure water at 1 atm.
  const Row rows[] = {{0.0f, 999.84, 1.787e-6},
                      {10.0f, 999.70, 1.307e-6},
                      {20.0f, 998.21, 1.004e-6},
                      {30.0f, 995.65, 0.801e-6}};
  for (const Row& r : rows) {
    const WaterProps w = DENVIS(r.temp);
    EXPECT_NEAR(w.dens, r.dens, 0.1) << r.temp;
    EXPECT_NEAR(w.visc, r.visc, 0.01 * r.visc) << r.temp;
    EXPECT_FLOAT_EQ(w.spgr, w.dens / 1000.0f);
  }
}

TEST(Yangs, PublishedSandExample) {
  // Yang's sand formula worked example: D50 0.32 mm, fall velocity
  // 0.043 m/s, depth 2.31 m on a wide channel, velocity 0.922 m/s, slope
  // 0.00022, water at 15 degrees C: about 89 ppm by weight.
  const float visc = DENVIS(15.0f).visc;
  const float ustar = std::sqrt(9.81f * 2.31f * 0.00022f);
  const float c = YANGS(0.00032f, 0.00032f, 0.043f, 0.043f, ustar, 0.922f, 0.00022f, visc);
  EXPECT_NEAR(c, 89.0, 0.02 * 89.0);
}

TEST(Laursn, AgainstLaursenMaddenClosedForm) {
  // u*/w = 10 is a node of the Laursen function: log10 f = 3. Grain
  // Reynolds number 8: theta_c = 0.08 Re*^-0.4. Laursen's grain shear
  // U^2 / 58 (d/h)^(1/3) per unit density; C = 1e4 (d/h)^(7/6)
  // (tau'/tau_c - 1) f in ppm.
  const double d = 0.0002, h = 0.5, u = 1.0, ustar = 0.04, nu = 1e-6, g = 9.81;
  const double re = d * ustar / nu;
  const double tau_c = 0.08 * std::pow(re, -0.4) * g * 1.65 * d;
  const double tau_g = u * u / 58.0 * std::cbrt(d / h);
  const double expect = 1e4 * std::pow(d / h, 7.0 / 6.0) * (tau_g / tau_c - 1.0) * 1000.0;
  EXPECT_NEAR(LAURSN(0.0002f, 0.0002f, 0.004f, 2.65f, 1.0f, 0.04f, 1.0f, 0.5f, 1e-6f, 9.81f),
              expect, 1e-4 * expect);

  // Grain shear below the critical shear: nothing moves.
  EXPECT_EQ(LAURSN(0.0002f, 0.0002f, 0.004f, 2.65f, 1.0f, 0.04f, 0.2f, 0.5f, 1e-6f, 9.81f), 0.0f);
}

TEST(Mpmfrm, AgainstMeyerPeterMuellerTextbook) {
  // 5 mm gravel, 1 m deep wide channel, slope 0.001, 2 m/s: the grain n
  // of D90 exceeds the flow's n, so the form ratio is 1 and the law is
  // q_b = 8 (theta - 0.047)^1.5 sqrt((s - 1) g d^3), by volume per width.
  const double d = 0.005, s = 2.65, g = 9.81, h = 1.0, S = 0.001, U = 2.0;
  const double theta = h * S / ((s - 1.0) * d);
  const double qb_vol = 8.0 * std::pow(theta - 0.047, 1.5) * std::sqrt((s - 1.0) * g * d * d * d);
  const double unit_q = U * h;
  const double expect_ppm = qb_vol * s * 1000.0 * 1e6 / (unit_q * 1000.0);
  const float ustar = std::sqrt(9.81f * 1.0f * 0.001f);
  const float c =
      MPMFRM(2.65f, 1.0f, 1000.0f, 0.005f, ustar, 2.0f, 1.0f, 0.001f, 0.05f, 2.0f, 9.81f);
  EXPECT_NEAR(c, expect_ppm, 1e-3 * expect_ppm);

  // The form ratio r = n' / n is held to 0.6 .. 1. At theta = 0.2, a
  // slow rough flow (r about 0.29) moves grains only through the lower
  // bound: r^1.5 unbounded would fall short of 0.047 / theta.
  const double S2 = 0.00165, theta2 = h * S2 / ((s - 1.0) * d);
  const double n_grain = std::pow(0.05, 1.0 / 6.0) / 26.0;
  const float ustar2 = std::sqrt(9.81f * 1.0f * 0.00165f);
  for (float vel : {0.5f, 1.4f, 2.5f}) {
    const double r = std::clamp(n_grain / (std::sqrt(S2) / vel), 0.6, 1.0);
    const double x = std::pow(r, 1.5) - 0.047 / theta2;
    const double qb = 8.0 * std::pow(theta2 * x, 1.5) * std::sqrt((s - 1.0) * g * d * d * d);
    const double expect = qb * s * 1e6 / vel;
    EXPECT_NEAR(MPMFRM(2.65f, 1.0f, 1000.0f, 0.005f, ustar2, vel, 1.0f, 0.00165f, 0.05f, vel, 9.81f),
                expect, 1e-3 * expect)
        << vel;
  }
}

TEST(Interp, LaursenFunctionTable) {
  float f = INTERP(1.0f);  // a node
  EXPECT_NEAR(f, std::pow(10.0, 1.16879), 1e-4);
  f = INTERP(2.0f);  // between nodes 8 and 10, at node 10 (log10 2 = 0.30103)
  EXPECT_NEAR(f, std::pow(10.0, 1.50515), 1e-3);
  // 1e4 and beyond keep the last value.
  for (float r : {1e4f, 3e4f, 1e7f}) {
    f = INTERP(r);
    EXPECT_NEAR(f, std::pow(10.0, 4.89763), 1.0) << r;
  }
  // A ratio of 0 counts as 0.0011; below the first node the first segment
  // is extended.
  const double slope = (0.43136 - 0.23242) / (-2.52288 + 3.5);
  f = INTERP(0.0f);
  EXPECT_NEAR(std::log10(f), 0.23242 + (std::log10(0.0011) + 3.5) * slope, 1e-5);
  f = INTERP(1e-4f);
  EXPECT_NEAR(std::log10(f), 0.23242 + (-4.0 + 3.5) * slope, 1e-5);
}

TEST(Sedprt, FormulaByDiameterAtTheLimits) {
  // Exactly 0.25 mm is Laursen-Madden's, exactly 2 mm Yang's.
  const auto d = classes({0.00025f, 0.002f, 0.0021f});
  const auto w = classes({0.03f, 0.2f, 0.21f});
  const auto spgr = classes({2.65f, 2.65f, 2.65f});
  const float ustar = 0.1f, vel = 1.5f, h = 1.0f, S = 0.001f, nu = 1e-6f, g = 9.81f;
  const SedBed bed{.nclass = 3, .diam = d, .spgr = spgr, .d90 = 0.003f};
  const SedFlow flow{.slope = S, .hradius = h, .hdepth = h};
  const SedClassArray conc =
      SEDPRT(bed, flow, d, w, w, SedWater{1.0f, nu, g}, 1000.0f, ustar, vel, vel * h);
  const float c1 = LAURSN(d[1], d[1], w[1], 2.65f, 1.0f, ustar, vel, h, nu, g);
  const float c2 = YANGS(d[2], d[2], w[2], w[2], ustar, vel, S, nu);
  const float c3 = MPMFRM(2.65f, 1.0f, 1000.0f, d[3], ustar, vel, h, S, 0.003f, vel * h, g);
  EXPECT_GT(c1, 0.0f);
  EXPECT_GT(c2, 0.0f);
  EXPECT_EQ(conc[1], c1);
  EXPECT_EQ(conc[2], c2);
  EXPECT_EQ(conc[3], c3);
}

namespace {

struct Node {
  int n = 1;
  SedClassArray spgr = classes({2.65f});
  SedClassArray frac = classes({1.0f});
  SedClassArray diam = classes({0.005f});
  float d90 = 0.05f;
  float h = 1.0f, area = 100.0f, width = 100.0f, q = 200.0f, slope = 0.001f, r = 1.0f;
  float crit = 0.0f;
};

struct Result {
  SedClassArray cap{}, transport{};
  float total = -1.0f;
  float dens = 1000.0f, visc = 1e-6f;
};

Result run(const Node& nd, float temp = 10.0f) {
  Result res;
  const SedFlow flow{.area = nd.area, .width = nd.width, .q = nd.q, .slope = nd.slope,
                     .hradius = nd.r, .hdepth = nd.h};
  const SedBed bed{.nclass = nd.n, .diam = nd.diam, .spgr = nd.spgr, .frac = nd.frac, .d90 = nd.d90};
  const VirezaResult v = VIREZA(flow, bed, res.dens, res.visc, temp, nd.crit, 9.81f);
  res.cap = v.cap;
  res.transport = v.transport;
  res.total = v.transport_total;
  return res;
}

}  // namespace

TEST(Vireza, ReplacesWaterPropertiesAndReturnsMassRates) {
  Node nd;
  Result res = run(nd);
  // The water at 10 degrees C replaces the defaults.
  EXPECT_NEAR(res.dens, 999.70f, 0.01f);
  EXPECT_NEAR(res.visc, 1.308e-6f, 0.001e-6f);

  // One 5 mm class: Meyer-Peter-Mueller, returned as kg/s over the width,
  // within the small shift of the lighter water.
  const double d = 0.005, g = 9.81, theta = 0.001 / (1.65 * d);
  const double qb_mass = 2650.0 * 8.0 * std::pow(theta - 0.047, 1.5) * std::sqrt(1.65 * g * d * d * d);
  EXPECT_NEAR(res.cap[1], qb_mass * 100.0, 0.01 * qb_mass * 100.0);
  EXPECT_FLOAT_EQ(res.transport[1], res.cap[1]);
  EXPECT_FLOAT_EQ(res.total, res.cap[1]);

  // The fraction weights the transport, not the potential capacity.
  nd.frac = classes({0.25f});
  Result part = run(nd);
  EXPECT_FLOAT_EQ(part.cap[1], res.cap[1]);
  EXPECT_FLOAT_EQ(part.transport[1], 0.25f * res.cap[1]);
}

TEST(Vireza, GuardsGiveZeroWithoutNaN) {
  struct Case {
    const char* what;
    void (*set)(Node&);
    bool water_replaced;
  };
  const Case cases[] = {
      {"flat", [](Node& n) { n.slope = 0.0f; }, false},
      {"adverse slope", [](Node& n) { n.slope = -0.001f; }, false},
      {"no discharge", [](Node& n) { n.q = 0.0f; }, true},
      {"discharge below 0.001", [](Node& n) { n.q = 0.0009f; }, true},
      {"dry section", [](Node& n) { n.area = n.width = n.h = n.r = 0.0f; }, true},
      {"no bed material", [](Node& n) { n.frac = classes({0.0f}); }, true},
  };
  for (const Case& c : cases) {
    Node nd;
    c.set(nd);
    Result res = run(nd);
    EXPECT_TRUE(sedtest::all_zero(res.cap)) << c.what;
    EXPECT_TRUE(sedtest::all_zero(res.transport)) << c.what;
    EXPECT_EQ(res.total, 0.0f) << c.what;
    EXPECT_EQ(res.dens != 1000.0f, c.water_replaced) << c.what;
  }
  // 0.001 m3/s itself is computed.
  Node nd;
  nd.q = 0.001f;
  nd.area = 0.0005f;
  nd.width = 0.001f;
  nd.h = nd.r = 0.5f;
  EXPECT_GT(run(nd).cap[1], 0.0f);
}

TEST(Vireza, MixtureStaysFinite) {
  // A sand-gravel mixture through all three formulas, with hiding.
  Node nd;
  nd.n = 4;
  nd.spgr = classes({2.65f, 2.65f, 2.65f, 2.65f});
  nd.diam = classes({0.0001f, 0.0005f, 0.002f, 0.01f});
  nd.frac = classes({0.1f, 0.4f, 0.3f, 0.2f});
  nd.crit = 0.8f;
  Result res = run(nd);
  EXPECT_TRUE(sedtest::all_finite(res.cap));
  for (int k = 1; k <= 3; ++k) EXPECT_GT(res.cap[k], 0.0f) << k;
  EXPECT_GE(res.cap[4], 0.0f);
}

namespace {

// Water at 10 degrees C by the fitted polynomials, in double.
constexpr double kT = 10.0;
const double kDens10 = 999.908 + 0.0488998 * kT - 0.0072492 * kT * kT + 0.00003077 * kT * kT * kT;
const double kVisc10 = (1.79112 - 0.060776 * kT + 0.0014458 * kT * kT -
                        0.0000211935 * kT * kT * kT + 1.3427e-7 * kT * kT * kT * kT) *
                       1e-6;
const double kSw10 = kDens10 / 1000.0;

}  // namespace

TEST(Vireza, FallVelocitiesUseTheWaterAtItsTemperature) {
  // A 0.03 mm silt settles by Stokes' law, so its fall velocity scales with
  // 1 / nu: computed with the default 1e-6 instead of the water at 10
  // degrees C it would be 31 % faster, and the Laursen-Madden function of
  // u*/w would be off by some 12 %.
  Node nd;
  nd.diam = classes({0.00003f});
  const double d = 0.00003, h = 1.0, U = 2.0, S = 0.001, g = 9.81;
  nd.q = 200.0f;
  const double c_mm = d * 1000.0;
  const double w = std::sqrt((2.65 - kSw10) / 1.65) * 8.9828e-5 * c_mm * c_mm / kVisc10 / 100.0;
  const double ustar = std::sqrt(g * h * S);
  // u*/w lies between points 19 and 20 of the Laursen function.
  const double x = std::log10(ustar / w);
  ASSERT_GT(x, 2.0);
  ASSERT_LT(x, 2.30103);
  const double f = std::pow(10.0, 4.42325 + (x - 2.0) * (4.5563 - 4.42325) / 0.30103);
  const double re = d * ustar / kVisc10;
  ASSERT_GT(re, 0.01);
  ASSERT_LT(re, 10.0);
  const double tau_c = 0.08 * std::pow(re, -0.4) * g * (2.65 - kSw10) * d;
  const double tau_g = U * U / 58.0 * std::cbrt(d / h);
  const double conc = 1e4 * std::pow(d / h, 7.0 / 6.0) * (tau_g / tau_c - 1.0) * f;
  const double expect = kDens10 / 1e6 * 200.0 * conc;  // kg/s
  ASSERT_GT(conc, 5.0);
  EXPECT_NEAR(run(nd).cap[1], expect, 1e-4 * expect);
}

TEST(Vireza, CriticalDiametersAroundTheGeometricMean) {
  // Three gravel classes, all Meyer-Peter-Mueller, on a smooth fast flow
  // (grain n above the flow's n, so the form ratio is 1). Then
  // q_b = 8 rho s u* d_c theta X^1.5 with theta = u*^2 / ((s - s_w) g d_c)
  // and X = 1 - 0.047 / theta, and the potential capacity is q_b W. The
  // fractions sum to 0.5: the mean in phi units is over their sum.
  Node nd;
  nd.n = 3;
  nd.spgr = classes({2.65f, 2.65f, 2.65f});
  nd.diam = classes({0.004f, 0.008f, 0.016f});
  nd.frac = classes({0.1f, 0.25f, 0.15f});
  nd.d90 = 0.02f;
  nd.slope = 0.0018f;
  nd.q = 300.0f;  // 3 m/s, 1 m deep, 100 m wide
  const double g = 9.81, S = 0.0018, R = 1.0, U = 3.0, W = 100.0;
  const double diam[3] = {0.004, 0.008, 0.016}, frac[3] = {0.1, 0.25, 0.15};
  ASSERT_GT(std::pow(0.02, 1.0 / 6.0) / 26.0, std::pow(R, 2.0 / 3.0) * std::sqrt(S) / U);

  double phi_sum = 0.0, frac_sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    phi_sum += -3.3219 * std::log10(1000.0 * diam[k]) * frac[k];
    frac_sum += frac[k];
  }
  const double dg = std::pow(0.5, phi_sum / frac_sum) * 0.001;  // about 8.6 mm
  const double ustar = std::sqrt(g * R * S);

  for (float e : {0.0f, 0.6f, 1.0f}) {
    nd.crit = e;
    const Result res = run(nd);
    for (int k = 1; k <= 3; ++k) {
      const double dc = diam[k - 1] * std::pow(dg / diam[k - 1], static_cast<double>(e));
      const double theta = ustar * ustar / ((2.65 - kSw10) * g * dc);
      const double x = 1.0 - 0.047 / theta;
      ASSERT_GT(x, 0.0);
      const double expect = 8.0 * kDens10 * 2.65 * ustar * dc * theta * std::pow(x, 1.5) * W;
      EXPECT_NEAR(res.cap[k], expect, 1e-4 * expect) << "e " << e << ", class " << k;
    }
    // With the exponent 1 every class moves as the geometric mean diameter.
    if (e == 1.0f) {
      EXPECT_NEAR(res.cap[1], res.cap[3], 1e-5 * res.cap[3]);
      EXPECT_NEAR(res.cap[2], res.cap[3], 1e-5 * res.cap[3]);
    }
  }
}

TEST(Vireza, ConcentrationsBelowFivePpmCountAsZero) {
  // Each formula just past the threshold of motion, worked in double: a
  // raw concentration of about 3 ppm is dropped, one of about 7 ppm kept.
  struct Case {
    const char* what;
    double raw;  // ppm
    float got;
  };
  std::vector<Case> cases;
  const double g = 9.81, nu = 1e-6;

  // Laursen-Madden, u*/w = 10 (log10 f = 3), grain shear by the velocity.
  for (float vel : {0.2983f, 0.2989f}) {
    const double d = 0.0002, h = 0.5, ustar = 0.04;
    const double tau_c = 0.08 * std::pow(d * ustar / nu, -0.4) * g * 1.65 * d;
    const double tau_g = double{vel} * vel / 58.0 * std::cbrt(d / h);
    const double raw = 1e4 * std::pow(d / h, 7.0 / 6.0) * (tau_g / tau_c - 1.0) * 1000.0;
    const float c =
        LAURSN(0.0002f, 0.0002f, 0.004f, 2.65f, 1.0f, 0.04f, vel, 0.5f, 1e-6f, 9.81f);
    cases.push_back({"Laursen-Madden", raw, c});
  }
  // Yang, critical velocity at a critical-diameter Reynolds number of 50.
  for (float vel : {0.2225f, 0.2255f}) {
    const double d = 0.001, w = 0.1, ustar = 0.05, S = 0.002;
    const double v_cr = (2.5 / (std::log10(ustar * d / nu) - 0.06) + 0.66) * w;
    const double la = std::log10(w * d / nu), lb = std::log10(ustar / w);
    const double i = 5.435 - 0.286 * la - 0.457 * lb, j = 1.799 - 0.409 * la - 0.314 * lb;
    const double raw = std::pow(10.0, i + j * std::log10((vel - v_cr) * S / w));
    const float c =
        YANGS(0.001f, 0.001f, 0.1f, 0.1f, 0.05f, vel, 0.002f, 1e-6f);
    cases.push_back({"Yang", raw, c});
  }
  // Meyer-Peter-Mueller, 5 mm gravel, Shields number just above 0.047.
  for (float slope : {0.000415f, 0.00044f}) {
    const double d = 0.005, s = 2.65;
    const double theta = double{slope} / ((s - 1.0) * d);
    const double qb = 8.0 * std::pow(theta - 0.047, 1.5) * std::sqrt((s - 1.0) * g * d * d * d);
    const double raw = qb * s * 1e6 / 2.0;
    const float c =
        MPMFRM(2.65f, 1.0f, 1000.0f, 0.005f, std::sqrt(9.81f * slope), 2.0f, 1.0f, slope, 0.05f, 2.0f,
           9.81f);
    cases.push_back({"Meyer-Peter-Mueller", raw, c});
  }

  for (const Case& c : cases) {
    ASSERT_GT(c.raw, 2.0) << c.what;
    ASSERT_LT(c.raw, 8.0) << c.what;
    if (c.raw < 5.0) {
      EXPECT_EQ(c.got, 0.0f) << c.what << ", " << c.raw << " ppm";
    } else {
      EXPECT_NEAR(c.got, c.raw, 1e-3 * c.raw) << c.what;
    }
  }
  int kept = 0;
  for (const Case& c : cases) kept += c.raw >= 5.0;
  EXPECT_EQ(kept, 3);
}
