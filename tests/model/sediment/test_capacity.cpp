// Transport-capacity formulas 2 to 5 against textbook forms, the form-5
// table, continuity of the piecewise fits, and the guards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/sediment/capacity.hpp"
#include "model/sediment/vireza.hpp"
#include "sed_fixtures.hpp"

using namespace kvl;
using sedtest::classes;

namespace {

enum class Formula { hx, ackwhite, enghan, form5 };

// One node's main channel and bed.
struct Node {
  int n = 1;
  SedClassArray spgr = classes({2.65f});
  SedClassArray frac = classes({1.0f});
  SedClassArray diam = classes({0.0005f});
  float d50 = 0.0005f;
  float visc = 1e-6f;
  float bed_n = 0.02f;
  float area = 200.0f, width = 100.0f, q = 240.0f, slope = 0.0004f, r = 2.0f;
  float veget = 1.0f;
};

SedClassArray capacity(Formula f, const Node& nd) {
  const SedFlow flow{.area = nd.area, .width = nd.width, .q = nd.q, .slope = nd.slope,
                     .hradius = nd.r, .bed_manning = nd.bed_n};
  const SedBed bed{.nclass = nd.n, .diam = nd.diam, .spgr = nd.spgr, .frac = nd.frac, .d50 = nd.d50};
  const SedWater water{1.0f, nd.visc, 9.81f};
  switch (f) {
    case Formula::hx: return sed_hx(flow, bed, water, nd.veget);
    case Formula::ackwhite: return sed_ackwhite(flow, bed, water);
    case Formula::enghan: return sed_enghan(flow, bed, water);
    case Formula::form5: return sed_form5(flow, bed, water);
  }
  return {};
}

const char* name(Formula f) {
  switch (f) {
    case Formula::hx: return "hx";
    case Formula::ackwhite: return "ackwhite";
    case Formula::enghan: return "enghan";
    case Formula::form5: return "form5";
  }
  return "?";
}

constexpr Formula kAll[] = {Formula::hx, Formula::ackwhite, Formula::enghan, Formula::form5};

// Formulas 2, 4 and 5 worked in double for class j of a node of quartz
// grains, each class weighed against the mixture by its exposure
// p_e = sum_k f_k d_j / (d_j + d_k) through the ratio (1 - p_e) / p_e.
double hand_capacity(Formula f, const Node& nd, int j) {
  const double g = 9.81, nu = nd.visc, d = nd.diam[j], delta = 1.65 * g;
  const double W = nd.width, h = nd.area / nd.width, U = nd.q / nd.area, S = nd.slope;
  const double hc = h / (1.0 + 0.055 * h / (W * W));  // side walls of a narrow channel
  double pe = 0.0;
  for (int k = 1; k <= nd.n; ++k) pe += nd.frac[k] * d / (d + nd.diam[k]);
  const double hiding = (1.0 - pe) / pe;
  const double grain_scale = std::sqrt(delta * d * d * d);

  if (f == Formula::enghan) {
    const double inv_f = 0.5 * U * U / (g * h * S);
    const double theta = hc * g * S * std::pow(1.0 / hiding, 0.45) / (delta * d);
    return 0.1 * std::pow(theta, 2.5) * inv_f * grain_scale * W;
  }

  // HX bed load (form 5 takes it without the vegetation factor).
  const double veget = f == Formula::hx ? nd.veget : 1.0;
  const double ustar = std::sqrt(hc * g * S);
  const double ustar_g =
      ustar * std::pow(std::pow(nd.d50, 0.166667) * veget / (20.0 * nd.bed_n), 0.75);
  const double tau_c = 0.03 * delta * d * std::pow(hiding, 0.6);
  const double phib = 0.0053 * std::pow(std::max(ustar_g * ustar_g / tau_c - 1.0, 0.0), 2.2);
  const double a = 13.95 * nu / d;
  double w = std::sqrt(a * a + 1.09 * delta * d) - a;
  w = std::max(w, 0.000832 * std::pow(w, 0.1));
  if (f == Formula::hx) {
    const double R = nd.r;
    const double phis = 0.0000262 * std::pow(std::max(g * R * S / tau_c - 1.0, 0.0) * U / w, 1.74);
    return (phib + phis) * grain_scale * W;
  }
  const double x = std::log10(U * U * U / (g * h * w));
  const double sv = std::pow(10.0, form5_log_conc(static_cast<float>(x))) / 2650.0;
  return (sv * U * h + phib * grain_scale) * W;
}

}  // namespace

TEST(SedEnghan, EngelundHansenTextbookOnAWideChannel) {
  // q_s = 0.05 U^2 sqrt(d / (g (s - 1))) theta^1.5 per width, theta =
  // h S / ((s - 1) d); one class has an exposure of 0.5, a hiding ratio of 1.
  Node nd;
  nd.diam = classes({0.0003f});
  nd.width = 1000.0f;
  nd.area = 2000.0f;
  nd.q = 2000.0f;
  nd.slope = 0.0003f;
  const double g = 9.81, d = 0.0003, U = 1.0, W = 1000.0;
  const double h = 2.0 / (1.0 + 0.055 * 2.0 / (W * W));  // side-wall correction, ~h
  const double theta = h * 0.0003 / (1.65 * d);
  const double expect = 0.05 * U * U * std::sqrt(d / (g * 1.65)) * std::pow(theta, 1.5) * W;
  EXPECT_NEAR(capacity(Formula::enghan, nd)[1], expect, 2e-4 * expect);
}

TEST(SedAckwhite, OneClassAgainstIndependentComputation) {
  // Ackers-White (1990 coefficients) through the sediment flux X by weight:
  // G_gr = X h (u*/U)^n / (s d), then the volume rate X q / s.
  struct Row {
    double d, U, S;
  };
  // Besides one row per range, a row on each side of each break and
  // within a tenth of it, where the coefficients of the other range would
  // be off by some per cent.
  const Row rows[] = {{0.0005, 1.2, 0.0004},     // transitional sand, D_gr ~ 12.7
                      {0.003, 2.5, 0.002},       // coarse, D_gr > 60
                      {0.00003, 0.8, 0.0002},    // fine silt, D_gr < 1
                      {0.0000375, 0.8, 0.0002},  // D_gr ~ 0.95
                      {0.0000415, 0.8, 0.0002},  // D_gr ~ 1.05
                      {0.00217, 2.5, 0.002},     // D_gr ~ 55
                      {0.00257, 2.5, 0.002}};    // D_gr ~ 65
  for (const Row& r : rows) {
    const double g = 9.81, s = 2.65, nu = 1e-6, h = 2.0, W = 100.0;
    const double ustar = std::sqrt(g * h * r.S);
    const double dgr = std::max(r.d * std::cbrt(g * (s - 1) / (nu * nu)), 0.25);
    double n, A, m, C;
    if (dgr > 60) {
      n = 0, A = 0.17, m = 1.78, C = 0.025;
    } else {
      const double l = std::log10(dgr);
      n = dgr > 1 ? 1 - 0.56 * l : 1.0;
      A = 0.23 / std::sqrt(dgr) + 0.14;
      m = 6.83 / dgr + 1.67;
      C = std::pow(10.0, 2.79 * l - 0.98 * l * l - 3.46);
    }
    const double fgr = std::pow(ustar, n) / std::sqrt(g * r.d * (s - 1)) *
                       std::pow(r.U / (std::sqrt(32.0) * std::log10(10 * h / r.d)), 1 - n);
    const double ggr = C * std::pow(std::max(fgr / A - 1, 0.0), m);
    const double x = ggr * s * r.d / (h * std::pow(ustar / r.U, n));
    const double expect = x * r.U * h / s * W;

    Node nd;
    nd.diam = classes({static_cast<float>(r.d)});
    nd.d50 = nd.diam[1];
    nd.area = 200.0f;
    nd.width = 100.0f;
    nd.q = static_cast<float>(r.U) * 200.0f;
    nd.slope = static_cast<float>(r.S);
    ASSERT_GT(expect, 0.0) << r.d;
    EXPECT_NEAR(capacity(Formula::ackwhite, nd)[1], expect, 5e-3 * expect) << r.d;
  }
}

TEST(SedHx, OneClassHandComputation) {
  // With one class the hiding ratio is 1; bed load from the grain shear
  // velocity, suspended load from the excess of g R S over tau_c.
  Node nd;
  nd.veget = 0.8f;
  const double g = 9.81, d = 0.0005, delta = 1.65 * g, nu = 1e-6, W = 100.0;
  const double h = 2.0, U = 1.2, S = 0.0004, R = 2.0, nb = 0.02;
  const double hc = h / (1 + 0.055 * h / (W * W));
  const double ustar = std::sqrt(hc * g * S);
  const double ustar_g = ustar * std::pow(std::pow(d, 0.166667) * 0.8 / (20 * nb), 0.75);
  const double tau_c = 0.03 * delta * d;
  const double phib = 0.0053 * std::pow(std::max(ustar_g * ustar_g / tau_c - 1, 0.0), 2.2);
  const double a = 13.95 * nu / d;
  double w = std::sqrt(a * a + 1.09 * delta * d) - a;
  w = std::max(w, 0.000832 * std::pow(w, 0.1));
  const double phis = 0.0000262 * std::pow(std::max(g * R * S / tau_c - 1, 0.0) * U / w, 1.74);
  const double expect = (phib + phis) * std::sqrt(delta * d * d * d) * W;
  EXPECT_GT(phib, 0.0);
  EXPECT_NEAR(capacity(Formula::hx, nd)[1], expect, 1e-3 * expect);
}

TEST(CapacityFormulas, AgainstHandComputation) {
  struct Case {
    const char* what;
    Node node;
  };
  std::vector<Case> cases;

  // Fine sand among coarse sand: the fine class is hidden (ratio about 3),
  // the coarse one exposed (about 0.6); both move as bed load and in
  // suspension, so the hiding term of every part shows.
  Node mix;
  mix.n = 2;
  mix.spgr = classes({2.65f, 2.65f});
  mix.diam = classes({0.0003f, 0.002f});
  mix.frac = classes({0.3f, 0.7f});
  mix.d50 = 0.0012f;
  cases.push_back({"two-class mixture", mix});

  // 10 micrometre silt settles at some 6e-5 m/s, below the floor
  // 0.000832 w^0.1 (about 3e-4 m/s) that then stands in for it.
  Node silt;
  silt.diam = classes({0.00001f});
  cases.push_back({"silt under the fall-velocity floor", silt});

  // A channel 1 m wide and 2 m deep: the side-wall correction takes the
  // depth to 1.8 m in the shear, while the friction factor of
  // Engelund-Hansen and the stream power of form 5 keep the depth itself.
  Node narrow;
  narrow.diam = classes({0.0002f});
  narrow.d50 = 0.0002f;
  narrow.width = 1.0f;
  narrow.area = 2.0f;
  narrow.q = 2.4f;
  narrow.r = 0.4f;
  cases.push_back({"narrow channel", narrow});

  for (const Case& c : cases) {
    for (Formula f : {Formula::hx, Formula::enghan, Formula::form5}) {
      const SedClassArray cap = capacity(f, c.node);
      for (int j = 1; j <= c.node.n; ++j) {
        const double expect = hand_capacity(f, c.node, j);
        ASSERT_GT(expect, 0.0) << c.what << ", " << name(f);
        EXPECT_NEAR(cap[j], expect, 1e-3 * expect) << c.what << ", " << name(f) << ", class " << j;
      }
    }
  }
  // The silt case is only worth its name while the floor is what counts.
  const double a = 13.95 * 1e-6 / 0.00001;
  const double w = std::sqrt(a * a + 1.09 * 1.65 * 9.81 * 0.00001) - a;
  ASSERT_LT(w, 0.5 * 0.000832 * std::pow(w, 0.1));
}

TEST(SedForm5, TableNodesAndEnds) {
  const float xs[] = {-1, 0, 1, 2, 3, 4};
  const float ys[] = {-3, -1.222f, 0.255f, 1.176f, 1.699f, 2.079f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(form5_log_conc(xs[i]), ys[i], 1e-6f) << xs[i];
  EXPECT_EQ(form5_log_conc(-1.0f), -3.0f);
  EXPECT_NEAR(form5_log_conc(0.5f), 0.5f * (-1.222f + 0.255f), 1e-6f);
  // Beyond the table the end segments are extended.
  EXPECT_NEAR(form5_log_conc(5.0f), 2.079f + (2.079f - 1.699f), 1e-5f);
  EXPECT_NEAR(form5_log_conc(-2.0f), -3.0f - (-1.222f + 3.0f), 1e-5f);
}

TEST(SedForm5, SuspendedLoadFromTheTable) {
  // Fine sand under a shear too small to move it as bed load: the capacity
  // is the table's concentration times U h W.
  Node nd;
  nd.diam = classes({0.0002f});
  nd.d50 = 0.0002f;
  nd.bed_n = 0.5f;  // grain shear far below critical
  const double g = 9.81, d = 0.0002, delta = 1.65 * g, nu = 1e-6;
  const double U = 1.2, h = 2.0, W = 100.0;
  const double a = 13.95 * nu / d;
  double w = std::sqrt(a * a + 1.09 * delta * d) - a;
  w = std::max(w, 0.000832 * std::pow(w, 0.1));
  const double x = std::log10(U * U * U / (g * h * w));
  const double sv = std::pow(10.0, form5_log_conc(static_cast<float>(x))) / 2650.0;
  const double expect = sv * U * h * W;
  EXPECT_NEAR(capacity(Formula::form5, nd)[1], expect, 1e-3 * expect);
}

TEST(PiecewiseFits, ContinuousAtTheirBreakPoints) {
  struct Row {
    std::string what;
    double at;                          // break point
    std::function<double(double)> fit;  // fitted quantity as a function of x
    double tol;                         // relative jump allowed
  };
  auto shields = [](double re) { return static_cast<double>(CRSHLD(static_cast<float>(re))); };
  // Yang's critical velocity enters the concentration through U - V_cr.
  auto yang = [](double re) {
    const float ustar = 0.05f, nu = 1e-6f;
    const float dc = static_cast<float>(re * nu / ustar);
    return static_cast<double>(YANGS(0.001f, dc, 0.1f, 0.1f, ustar, 1.5f, 0.002f, nu));
  };
  // Ackers-White reference size: two classes, Shields number of D50 set
  // through the slope (h = 1 m).
  auto aw_theta = [](double theta) {
    Node nd;
    nd.n = 2;
    nd.spgr = classes({2.65f, 2.65f});
    nd.diam = classes({0.0005f, 0.001f});
    nd.frac = classes({0.5f, 0.5f});
    nd.d50 = 0.0007f;
    nd.area = 100.0f;
    nd.width = 100.0f;
    nd.q = 150.0f;
    nd.slope = static_cast<float>(theta * 1.65 * 0.0007);
    SedClassArray cap = capacity(Formula::ackwhite, nd);
    return static_cast<double>(cap[1] + cap[2]);
  };
  // Hiding factor: one class, reference size D50 = d / r.
  auto aw_hiding = [](double r) {
    Node nd;
    nd.diam = classes({0.001f});
    nd.d50 = static_cast<float>(0.001 / r);
    nd.q = 1000.0f;  // well above motion: the excess power amplifies a step
    return static_cast<double>(capacity(Formula::ackwhite, nd)[1]);
  };
  // Coefficients by dimensionless grain size, set through the diameter.
  // The diameter comes from D_gr with the powers the formula is written
  // with (0.3333 and 0.66667, not exact thirds, which would put D_gr some
  // 5e-5 lower), so that the two probes lie on either side of the break.
  auto aw_dgr = [](double dgr) {
    Node nd;
    const float delta = (2.65f - 1.0f) * 9.81f;
    const double d = dgr * std::pow(nd.visc, 0.66667f) / std::pow(delta, 0.3333f);
    nd.diam = classes({static_cast<float>(d)});
    nd.d50 = nd.diam[1];
    nd.q = 500.0f;
    nd.slope = 0.003f;
    return static_cast<double>(capacity(Formula::ackwhite, nd)[1]);
  };
  const Row rows[] = {
      {"Shields, Re* 0.01", 0.01, shields, 0.012},
      {"Shields, Re* 10", 10, shields, 0.002},
      {"Shields, Re* 500", 500, shields, 0.012},
      {"Yang critical velocity, Re* 70", 70, yang, 0.005},
      {"Ackers-White reference, theta 0.096", 0.096, aw_theta, 0.005},
      {"Ackers-White reference, theta 0.045", 0.045, aw_theta, 0.005},
      {"Ackers-White reference, theta 0.039", 0.039, aw_theta, 0.001},
      {"Ackers-White hiding, r 3.7", 3.7, aw_hiding, 0.005},
      {"Ackers-White hiding, r 0.075", 0.075, aw_hiding, 0.035},  // a 1 % step, amplified
      // The rounded coefficients of the coarse range (C 0.025 against
      // 0.0253, n 0 against 0.004) step the capacity by some 3.6 % here.
      {"Ackers-White coefficients, D_gr 60", 60, aw_dgr, 0.04},
      {"Ackers-White coefficients, D_gr 1", 1, aw_dgr, 0.001},
  };
  for (const Row& r : rows) {
    const double below = r.fit(r.at * (1 - 1e-5));
    const double above = r.fit(r.at * (1 + 1e-5));
    ASSERT_GT(below, 0.0) << r.what;
    EXPECT_NEAR(above / below, 1.0, r.tol) << r.what << ": " << below << " / " << above;
  }
}

TEST(CapacityGuards, NothingMovesAndNothingIsNaN) {
  struct Case {
    const char* what;
    void (*set)(Node&);
  };
  const Case cases[] = {
      {"dry node", [](Node& n) { n.area = n.width = n.r = 0.0f; }},
      {"no area", [](Node& n) { n.area = 0.0f; }},
      {"no width", [](Node& n) { n.width = 0.0f; }},
      {"no discharge", [](Node& n) { n.q = 0.0f; }},
      {"discharge below 0.001", [](Node& n) { n.q = 0.0009f; }},
      {"flat", [](Node& n) { n.slope = 0.0f; }},
      {"adverse slope", [](Node& n) { n.slope = -0.001f; }},
  };
  for (Formula f : kAll) {
    for (const Case& c : cases) {
      Node nd;
      c.set(nd);
      EXPECT_TRUE(sedtest::all_zero(capacity(f, nd))) << name(f) << ": " << c.what;
    }
    // 0.001 m3/s itself is computed.
    Node nd;
    nd.q = 0.001f;
    nd.area = 0.001f;
    nd.width = 0.002f;
    nd.r = 0.5f;
    nd.slope = 0.01f;
    const SedClassArray cap = capacity(f, nd);
    EXPECT_TRUE(sedtest::all_finite(cap)) << name(f);
    EXPECT_GT(cap[1], 0.0f) << name(f);
  }
  // A bed whose fractions are all 0: HX, Engelund-Hansen and form 5 weigh
  // each class against the mixture and carry nothing; Ackers-White sees the
  // mixture only through D50 and gives what it gives over any fractions.
  for (Formula f : kAll) {
    Node mixed;
    mixed.n = 2;
    mixed.spgr = classes({2.65f, 2.65f});
    mixed.diam = classes({0.0005f, 0.002f});
    mixed.frac = classes({0.6f, 0.4f});
    mixed.d50 = 0.0008f;
    Node bare = mixed;
    bare.frac = classes({0.0f, 0.0f});
    const SedClassArray cap = capacity(f, bare);
    if (f == Formula::ackwhite) {
      const SedClassArray expect = capacity(f, mixed);
      EXPECT_GT(cap[1], 0.0f);
      EXPECT_EQ(cap[1], expect[1]);
      EXPECT_EQ(cap[2], expect[2]);
    } else {
      EXPECT_TRUE(sedtest::all_zero(cap)) << name(f);
    }
  }
  // Without bed roughness there is no grain shear to speak of.
  for (Formula f : {Formula::hx, Formula::form5}) {
    Node nd;
    nd.bed_n = 0.0f;
    EXPECT_TRUE(sedtest::all_zero(capacity(f, nd))) << name(f);
  }
}

TEST(CapacityGuards, DegenerateMixturesStayFinite) {
  for (Formula f : kAll) {
    // Fractions adding to more than 1 push the exposure past 1.
    Node over;
    over.frac = classes({2.5f});
    const SedClassArray a = capacity(f, over);
    EXPECT_TRUE(sedtest::all_finite(a)) << name(f);
    EXPECT_GE(a[1], 0.0f) << name(f);

    // A clay class of 0.1 micrometre: the difference of roots that gives
    // the fall velocity of HX and form 5 is exactly 0 in float, floor
    // included, so that class carries nothing; the sand beside it still
    // moves. (Ackers-White has no fall velocity, and its power law at the
    // D_gr floor exceeds the float range for grains this fine.)
    if (f == Formula::ackwhite) continue;
    Node clay;
    clay.n = 2;
    clay.spgr = classes({2.65f, 2.65f});
    clay.diam = classes({1e-7f, 0.0005f});
    clay.frac = classes({0.3f, 0.7f});
    const SedClassArray b = capacity(f, clay);
    EXPECT_TRUE(sedtest::all_finite(b)) << name(f);
    EXPECT_GE(b[1], 0.0f) << name(f);
    EXPECT_GT(b[2], 0.0f) << name(f);
    if (f == Formula::hx || f == Formula::form5) {
      EXPECT_EQ(b[1], 0.0f) << name(f);
    }
  }
}

TEST(SedCapacity, DispatchByFormulaCode) {
  // A sand-gravel node that every formula moves.
  const SedFlow flow{.area = 200.0f, .width = 100.0f, .q = 300.0f, .slope = 0.001f,
                     .hradius = 1.9f, .hdepth = 2.0f, .bed_manning = 0.025f};
  const SedBed bed{.nclass = 3,
                   .diam = classes({0.0002f, 0.001f, 0.006f}),
                   .spgr = classes({2.65f, 2.6f, 2.7f}),
                   .frac = classes({0.3f, 0.4f, 0.3f}),
                   .d50 = 0.0012f,
                   .d90 = 0.006f};

  RunSettings run;
  run.WATER_VISC = 1.2e-6f;
  run.GRAV = 9.8f;
  run.KVL_SED_HX_VEGET_CORR = 0.5f;
  run.KVL_SED_CRIT_STRESS_DIAM_FACT = 0.6f;
  const SedWater water{1.0f, run.WATER_VISC, run.GRAV};
  const SedClassArray direct[] = {sed_hx(flow, bed, water, 0.5f), sed_ackwhite(flow, bed, water),
                                  sed_enghan(flow, bed, water), sed_form5(flow, bed, water)};
  for (int code = 2; code <= 5; ++code) {
    SCOPED_TRACE(code);
    SedClassArray cap{};
    ASSERT_TRUE(sed_capacity(code, flow, bed, run, cap));
    EXPECT_GT(cap[2], 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(cap[k], direct[code - 2][k]) << k;
  }
  EXPECT_EQ(run.WATER_DENS, 1000.0f);  // only formula 1 replaces the water

  // Formula 1: VIREZA's kg/s over the grain density in the water it has set.
  RunSettings before = run;
  const VirezaResult v = VIREZA(flow, bed, before.WATER_DENS, before.WATER_VISC, run.WATER_TEMP,
                                0.6f, run.GRAV);
  SedClassArray cap{};
  ASSERT_TRUE(sed_capacity(1, flow, bed, run, cap));
  EXPECT_NEAR(run.WATER_DENS, 999.70f, 0.01f);
  EXPECT_EQ(run.WATER_VISC, before.WATER_VISC);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(v.cap[k], 0.0f);
    EXPECT_EQ(cap[k], v.cap[k] / (bed.spgr[k] * before.WATER_DENS));
  }

  // Any other code leaves the previous node's capacities.
  for (int code : {0, 6, -1}) {
    SedClassArray kept = classes({7.0f, 8.0f, 9.0f});
    EXPECT_FALSE(sed_capacity(code, flow, bed, run, kept)) << code;
    EXPECT_EQ(kept[1], 7.0f);
    EXPECT_EQ(kept[3], 9.0f);
  }
}
