// The network sediment step on channels with steady flow set by hand:
// equilibrium under every formula, conservation of every class through a
// reach, the class balance of the bed change, structures on the way, a
// junction, and the coefficients of the adaptation methods.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/sediment/capacity.hpp"
#include "model/sediment/sed_step.hpp"
#include "sed_fixtures.hpp"
#include "sed_network.hpp"

using namespace kvl;
using sedtest::LinkSpec;
using sedtest::NetSpec;

namespace {

const std::vector<float> kDiam = {0.0003f, 0.002f, 0.016f};  // suspended, suspended, bed load
const std::vector<float> kLimits = {0.0002f, 0.0005f, 0.004f, 0.032f};
const std::vector<float> kFrac = {0.3f, 0.4f, 0.3f};
constexpr float kQ = 20.0f;
constexpr float kSlope = 0.002f;

// Beds falling by 0.2 m per 100 m from 10 m, one value per node.
std::vector<float> falling_beds(int n) {
  std::vector<float> b;
  for (int i = 0; i < n; ++i) b.push_back(10.0f - 0.2f * static_cast<float>(i));
  return b;
}

// A network of uniform sections carrying kQ at the normal depth of the
// slope, with the three classes and formula `code`.
std::unique_ptr<ModelState> network(const NetSpec& g, int code = 4) {
  auto s = sedtest::make_network(g);
  sedtest::set_flow(*s, kQ, sedtest::normal_depth(*s, 1, kQ, kSlope));
  sedtest::set_sediment(*s, kDiam, kLimits, kFrac);
  s->run.KVL_SED_EQUATION = code;
  return s;
}

// A straight channel of n nodes, one source link.
std::unique_ptr<ModelState> channel(int n, int code = 4) {
  NetSpec g;
  g.bed = falling_beds(n);
  g.links = {{1, n}};
  return network(g, code);
}

// Class discharges at capacity with the node's fractions, times `factor`:
// fed at node 1 and, as if the step before had carried them, set at every
// node.
SedClassArray feed_at_capacity(ModelState& s, float factor) {
  sedtest::node_capacity(s, 1);  // formula 1 replaces the water properties once
  const SedClassArray cap = sedtest::node_capacity(s, 1);
  SedClassArray feed{};
  for (int k = 1; k <= s.sed.SD_NCLASS; ++k) {
    feed[k] = factor * kFrac[static_cast<std::size_t>(k - 1)] * cap[k];
    s.sed.SZ_LAT_INFLOW(1, k) = feed[k];
    for (int i = 1; i <= s.net.ND_COUNT; ++i)
      s.sed.SZ_SED_DISCH(i, k) = kFrac[static_cast<std::size_t>(k - 1)] * cap[k];
  }
  return feed;
}

float mc_velocity(const ModelState& s, int i) { return s.hyd.ND_Q_MC[i] / s.hyd.ND_AREA_MC[i]; }

// What node i holds in the flow per metre of channel, Qs / U: nothing where
// the water does not move downstream.
double held(const ModelState& s, int i, int k) {
  const float u = mc_velocity(s, i);
  return u > 0.0f ? s.sed.SZ_SED_DISCH(i, k) / u : 0.0;
}

// Class k held in suspension along nodes 1..n, as the transport equation
// stores it: Qs / U at both ends of each reach, weighted by the storage
// weight of its lower node (a half unless the step raised it).
double storage(const ModelState& s, int k, int n) {
  double v = 0.0;
  for (int i = 2; i <= n; ++i) {
    const double w = s.sed.ND_SED_THETA[i];
    v += s.net.RC_LENGTH[i - 1] * (w * held(s, i, k) + (1.0 - w) * held(s, i - 1, k));
  }
  return v;
}

// Solid volume of class k that the step put into the bed of nodes 1..n.
double bed_volume(const ModelState& s, int k, int n) {
  auto solid = [&](int i) { return (1.0 - s.sed.ND_POROSITY[i]) * s.sed.SZ_BED_AREA_CHANGE(i, k); };
  double v = 0.0;
  for (int i = 2; i <= n; ++i) v += s.net.RC_LENGTH[i - 1] * (0.5 * solid(i) + 0.5 * solid(i - 1));
  return v;
}

}  // namespace

// A uniform channel fed at capacity in every class neither fills nor
// scours, step after step, whatever the formula.
TEST(SedStep, UniformChannelFedAtCapacityKeepsItsBed) {
  for (int code = 1; code <= 5; ++code) {
    const int n = 8;
    auto s = channel(n, code);
    const SedClassArray feed = feed_at_capacity(*s, 1.0f);
    for (int k = 1; k <= 3; ++k) ASSERT_GT(feed[k], 0.0f) << "formula " << code << " class " << k;
    const std::vector<float> z0 = s->sec.CP_Z;
    float moved = 0.0f;  // largest bed change of a node in a step, m2
    for (int step = 1; step <= 60; ++step) {
      sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
      for (int i = 1; i <= n; ++i) moved = std::max(moved, std::fabs(s->sed.ND_BED_AREA_STEP[i]));
    }
    // A feed 1 % off capacity moves 3e-5 to 1e-4 m2 a step: this is
    // rounding.
    EXPECT_LT(moved, 1e-6f) << "formula " << code;
    for (std::size_t e = 1; e < z0.size(); ++e)
      EXPECT_NEAR(s->sec.CP_Z[e], z0[e], 1e-5) << "formula " << code << " point " << e;
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(s->sed.SZ_SED_DISCH(n, k), feed[k], 1e-4 * feed[k]) << "formula " << code;
  }
}

// Overloaded by three times its capacity, with lateral inflow at two
// nodes, the channel deposits. Each class is conserved through the reach:
// what enters less what leaves is what the flow stores more plus the solid
// volume put into the bed, each node's over half the reaches beside it. At
// every node the bed change of each class is the exchange
// dt alpha (Qs - Qs*) / (1 - p), and the layer fractions sum to 1. On
// reaches of 300 m at steps of 5 s the load's front crosses a reach in
// many steps and the transport equation raises its storage weight; at six
// times the capacity the first node's deposit over its half of the reach
// (an adaptation length of 100 m) is more than the reach receives, and the
// exchange weight rises as well, whose share of the exchange the bed of the
// node below then takes. Such weights once made or lost sediment, as the
// beds kept counting half a reach at each node.
TEST(SedStep, OverloadedChannelConservesEveryClass) {
  struct Case {
    float dx, dt, overload;
    bool raises;  // the storage weight rises in some step
  };
  for (const Case& c : {Case{100.0f, 60.0f, 3.0f, false}, Case{300.0f, 5.0f, 3.0f, true},
                        Case{300.0f, 5.0f, 6.0f, true}}) {
    SCOPED_TRACE(testing::Message() << c.dx << " m, " << c.dt << " s");
    const int n = 8;
    NetSpec g;
    g.bed = falling_beds(n);
    g.links = {{1, n}};
    g.dx = c.dx;
    auto s = network(g, 4);
    s->run.RUN_DT = c.dt;
    SedimentState& sed = s->sed;
    const SedClassArray feed = feed_at_capacity(*s, c.overload);
    // The load arrives: nothing in the channel before the first step.
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) sed.SZ_SED_DISCH(i, k) = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      sed.SZ_LAT_INFLOW(2, k) = 0.5f * feed[k];
      sed.SZ_LAT_INFLOW(4, k) = 0.25f * feed[k];
    }
    const float dt = c.dt;
    double deposited = 0.0;
    bool raised = false;
    for (int step = 1; step <= 40; ++step) {
      double before[4];
      for (int k = 1; k <= 3; ++k) before[k] = storage(*s, k, n);
      sedtest::sed_advance(*s, dt * static_cast<float>(step));
      for (int i = 2; i <= n; ++i) raised = raised || sed.ND_SED_THETA[i] > 0.5f;
      for (int k = 1; k <= 3; ++k) {
        const double in = sed.SZ_SED_DISCH(1, k) + sed.SZ_LAT_INFLOW(2, k) + sed.SZ_LAT_INFLOW(4, k);
        const double through = dt * (in - sed.SZ_SED_DISCH(n, k));
        const double kept = storage(*s, k, n) - before[k] + bed_volume(*s, k, n);
        EXPECT_NEAR(through, kept, 2e-4 * dt * in) << "step " << step << " class " << k;
      }
      for (int i = 1; i <= n; ++i) {
        float top = 0.0f, mid = 0.0f;
        for (int k = 1; k <= 3; ++k) {
          const float w = dt / (1.0f - sed.ND_POROSITY[i]) * sed.SZ_ADAPT_COEF(i, k);
          const float exchange = w * (sed.SZ_SED_DISCH(i, k) - sed.SZ_SED_CAP(i, k));
          // (Where the exchange weight rose, the bed takes its share more.)
          if (sed.ND_SED_THETA[i] < 1.0f) {
            EXPECT_NEAR(sed.SZ_BED_AREA_CHANGE(i, k), exchange, 1e-4f * w * sed.SZ_SED_DISCH(i, k) + 1e-9f)
                << "node " << i << " class " << k;
          }
          top += sed.SZ_BED_FRCT_TOP(i, k);
          mid += sed.SZ_BED_FRCT_MID(i, k);
        }
        EXPECT_NEAR(top, 1.0f, 1e-6f);
        EXPECT_NEAR(mid, 1.0f, 1e-6f);
        deposited += sed.ND_BED_AREA_STEP[i];
      }
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_GT(deposited, 0.0);
    // The bed rose where the load was dropped.
    EXPECT_GT(s->net.ND_THALWEG[1], 10.0f);
  }
}

TEST(SedStep, NodeWithoutBedExchangePassesTransportOn) {
  const int n = 6;
  auto s = channel(n, 2);
  const SedClassArray feed = feed_at_capacity(*s, 2.0f);
  for (int i = 1; i <= n; ++i) s->sed.ND_BED_EXCH[i] = 0;
  // Suspended-load method 3 leaves such a node without exchange too.
  s->run.KVL_SED_METH_SUS_ADAPTLTH = 3;
  for (int step = 1; step <= 30; ++step) sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(s->sed.ND_BED_AREA_STEP[i], 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s->sed.SZ_ADAPT_COEF(i, k), 0.0f);
  }
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(s->sed.SZ_SED_DISCH(n, k), feed[k], 1e-3f * feed[k]);
}

// Two culverts in series: the link between them starts below the outlet of
// the first and ends at the inlet of the second.
// Two culverts in series: the link between them starts below the outlet of
// the first and ends at the inlet of the second.
TEST(SedStep, CulvertsInSeriesBoundTheBedOfTheLinksAroundThem) {
  NetSpec g;
  g.bed = {10.0f, 9.5f, 9.6f, 9.5f, 9.4f, 9.2f, 9.0f, 8.9f, 8.8f, 8.6f};
  g.type = {0, 0, 0, 12, 10, 0, 0, 12, 10, 9};
  g.links = {{1, 3, 0, -1, 6}, {4, 4, 1, -1, 6}, {5, 7, 1, -1, 6}, {8, 8, 1, -1, 6}, {9, 10, 1, -1, 2}};
  auto s = network(g, 4);
  StructureRecords& st = s->st;
  st.CL_COUNT = 2;
  st.CL_ZINLET[1] = 9.7f;   // 0.1 m above the last bed of link 1
  st.CL_ZOUTLET[1] = 9.3f;  // below the bed of node 5
  st.CL_ZINLET[2] = 9.0f;   // level with the last bed of link 3
  st.CL_ZOUTLET[2] = 20.0f;
  feed_at_capacity(*s, 5.0f);
  const SedimentState& sed = s->sed;
  float rise5 = 0.0f, rise6 = 0.0f, bed7 = 0.0f;
  for (int step = 1; step <= 40; ++step) {
    sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
    rise5 = std::max(rise5, sed.ND_BED_AREA_STEP[5]);
    bed7 = std::max(bed7, s->net.ND_THALWEG[7]);
    rise6 = std::max(rise6, sed.ND_BED_AREA_STEP[6]);
    // Material passes each culvert node unchanged.
    EXPECT_EQ(sed.ND_SED_DISCH[4], sed.ND_SED_DISCH[3]);
    EXPECT_EQ(sed.SZ_SED_DISCH(5, 1), sed.SZ_SED_DISCH(3, 1));
  }
  // The overload that reaches node 5 deposits below it (node 6), never on
  // node 5, which lies above the outlet of culvert 1; node 7 may refill
  // what it loses, but never rises above the inlet of culvert 2.
  EXPECT_GT(rise6, 0.0f);
  EXPECT_LE(rise5, 0.0f);
  EXPECT_LE(bed7, 9.0f);

  // Bed load (class 3) finds no capacity at the last node of link 1, nor
  // at the node before it, whose bed lies lower; suspended load keeps its
  // capacity.
  EXPECT_EQ(sed.SZ_SED_CAP(3, 3), 0.0f);
  EXPECT_EQ(sed.SZ_SED_CAP(2, 3), 0.0f);
  EXPECT_GT(sed.SZ_SED_CAP(1, 3), 0.0f);
  EXPECT_GT(sed.SZ_SED_CAP(3, 2), 0.0f);
  EXPECT_EQ(s->net.ND_THALWEG[4], 9.7f);
  EXPECT_EQ(s->net.ND_THALWEG[8], 9.0f);
}

TEST(SedStep, LinkBelowADropStaysBelowItsCrest) {
  NetSpec g;
  g.bed = {10.0f, 9.8f, 9.6f, 9.5f, 9.4f, 9.2f, 9.0f};
  g.type = {0, 0, 0, 13, 10, 0, 9};
  g.links = {{1, 3, 0, -1, 9}, {4, 4, 1, -1, 9}, {5, 7, 1, -1, 2}};
  auto s = network(g, 4);
  s->st.DR_COUNT = 1;
  s->st.DR_ELEV[1] = 9.3f;
  feed_at_capacity(*s, 5.0f);
  float rise5 = 0.0f, rise6 = 0.0f;
  for (int step = 1; step <= 40; ++step) {
    sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
    rise5 = std::max(rise5, s->sed.ND_BED_AREA_STEP[5]);
    rise6 = std::max(rise6, s->sed.ND_BED_AREA_STEP[6]);
  }
  EXPECT_GT(rise6, 0.0f);
  EXPECT_LE(rise5, 0.0f);
}

TEST(SedStep, JunctionAddsBothInflowsAndLastOneNodeLinkCopiesTheNodeAbove) {
  // Two source links join at node 7; the network ends at an MF structure,
  // node 10, a one-node link, which passes on what arrives and what enters
  // there.
  NetSpec g;
  g.bed = {10.0f, 9.8f, 9.6f, 10.0f, 9.8f, 9.6f, 9.4f, 9.2f, 9.0f, 8.9f};
  g.type = {0, 0, 0, 0, 0, 0, 2, 0, 0, 14};
  g.links = {{1, 3, 0, -1, 3}, {4, 6, 0, -1, 3}, {7, 9, 2, 3, 1}, {10, 10, 1, -1, 1}};
  auto s = network(g, 4);
  s->st.MF_COUNT = 1;
  s->st.MF_ZINLET[1] = 8.0f;
  const SedClassArray feed = feed_at_capacity(*s, 1.0f);
  for (int k = 1; k <= 3; ++k) s->sed.SZ_LAT_INFLOW(4, k) = 2.0f * feed[k];
  s->sed.ND_BED_EXCH[7] = 0;
  sedtest::sed_advance(*s, 60.0f);
  const SedimentState& sed = s->sed;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(sed.SZ_SED_DISCH(7, k), sed.SZ_SED_DISCH(6, k) + sed.SZ_SED_DISCH(3, k)) << k;
    EXPECT_EQ(sed.SZ_SED_DISCH(10, k), sed.SZ_SED_DISCH(9, k)) << k;
  }
  EXPECT_EQ(sed.ND_SED_DISCH[10], sed.ND_SED_DISCH[9]);

  // A junction whose second upstream node is missing takes the first
  // inflow alone.
  s->net.ILNCHR(3, 4) = -1;
  sedtest::sed_advance(*s, 120.0f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(sed.SZ_SED_DISCH(7, k), sed.SZ_SED_DISCH(6, k)) << k;

  // What enters at the last node, the one-node link, is added once.
  const float lat[] = {0.0f, 2e-4f, 1e-4f, 5e-5f};
  for (int k = 1; k <= 3; ++k) s->sed.SZ_LAT_INFLOW(10, k) = lat[k];
  sedtest::sed_advance(*s, 180.0f);
  for (int k = 1; k <= 3; ++k)
    EXPECT_FLOAT_EQ(sed.SZ_SED_DISCH(10, k), sed.SZ_SED_DISCH(9, k) + lat[k]) << k;
  EXPECT_FLOAT_EQ(sed.ND_SED_DISCH[10], sed.ND_SED_DISCH[9] + lat[1] + lat[2] + lat[3]);
}

// Ackers-White overflows single precision for the finest clay: such a
// class passes the node as washload, and the bed state stays finite.
TEST(SedStep, ClayBeyondSinglePrecisionPassesAsWashload) {
  NetSpec g;
  g.bed = falling_beds(5);
  g.links = {{1, 5}};
  auto s = sedtest::make_network(g);
  sedtest::set_flow(*s, kQ, sedtest::normal_depth(*s, 1, kQ, kSlope));
  sedtest::set_sediment(*s, {1e-7f, 0.001f}, {5e-8f, 2e-7f, 0.002f}, {0.2f, 0.8f});
  s->run.KVL_SED_EQUATION = 3;
  ASSERT_FALSE(std::isfinite(sedtest::node_capacity(*s, 1)[1]));
  for (int i = 1; i <= 5; ++i) s->sed.SZ_SED_DISCH(i, 1) = 0.01f;
  s->sed.SZ_LAT_INFLOW(1, 1) = 0.01f;
  s->sed.SZ_LAT_INFLOW(1, 2) = 0.05f;
  for (int step = 1; step <= 5; ++step) sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
  const SedimentState& sed = s->sed;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(std::isfinite(sed.ND_BED_AREA_STEP[i])) << i;
    EXPECT_TRUE(std::isfinite(sed.ND_BED_D50[i])) << i;
    EXPECT_TRUE(std::isfinite(sed.SZ_BED_FRCT_TOP(i, 2))) << i;
    EXPECT_EQ(sed.SZ_SED_CAP(i, 1), 0.0f) << i;
    EXPECT_EQ(sed.SZ_ADAPT_COEF(i, 1), 0.0f) << i;
    EXPECT_EQ(sed.SZ_BED_AREA_CHANGE(i, 1), 0.0f) << i;
  }
  EXPECT_NEAR(sed.SZ_SED_DISCH(5, 1), 0.01f, 1e-6f);
}

// The bed-load adaptation coefficient by method: 1 the given value, 3 one
// over 6.3 times the link's mean width, 4 one over its mean reach length
// (the mean of its n - 1 reaches: 100, 200 and 300 m give 200 m), 5 falling
// from 1 at the start of the event as the event lasts; any other method
// keeps the last value.
TEST(SedStep, BedLoadAdaptationFollowsItsMethod) {
  struct Case {
    int method;
    float t;       // time in the event, s
    float expect;  // < 0: the last value stays
  };
  const float W = channel(4)->hyd.ND_WIDTH_MC[1];
  const Case cases[] = {{1, 60.0f, 0.5f},    {3, 60.0f, 1.0f / (6.3f * W)}, {4, 60.0f, 1.0f / 200.0f},
                        {5, 0.0f, 1.0f},     {5, 7200.0f, 0.5f},             {9, 60.0f, -1.0f}};
  for (const Case& c : cases) {
    auto s = channel(4);
    s->net.RC_LENGTH[1] = 100.0f, s->net.RC_LENGTH[2] = 200.0f, s->net.RC_LENGTH[3] = 300.0f;
    s->run.KVL_SED_METH_BED_ADAPTLTH = c.method;
    s->run.KVL_SED_ADAPTLTH_BEDLOAD = 0.5f;
    s->sed.SED_ALPHA_BED = 0.125f;
    feed_at_capacity(*s, 1.0f);
    sedtest::sed_advance(*s, c.t);
    EXPECT_FLOAT_EQ(s->sed.SED_ALPHA_BED, c.expect < 0.0f ? 0.125f : c.expect)
        << "method " << c.method << " at " << c.t << " s";
  }
}

TEST(SedStep, ShieldsFitOfTheAdaptationLengthIsContinuousAtItsBreaks) {
  for (float dstar : {1.5f, 10.0f, 20.0f, 40.0f, 150.0f}) {
    const float below = sed_shields_crit(dstar);
    const float above = sed_shields_crit(dstar * 1.0001f);
    EXPECT_NEAR(above / below, 1.0f, 0.006f) << dstar;
  }
  EXPECT_NEAR(sed_shields_crit(1.0f), 0.126f, 1e-7f);
  EXPECT_EQ(sed_shields_crit(1000.0f), 0.052f);
}

TEST(SedStep, ArmaniniDiSilvioFactorMatchesPublishedValues) {
  const SusFactor f = sed_sus_factor(1.0f, 0.03f, 0.001f, 0.01f, 9.81f);
  EXPECT_NEAR(f.c, 0.1720f, 5e-5f);
  EXPECT_NEAR(f.a, 1.1795f, 5e-5f);
  // No shear: the whole near-bed concentration, a = 1 / c.
  const SusFactor still = sed_sus_factor(1.0f, 0.03f, 0.0f, 0.01f, 9.81f);
  EXPECT_NEAR(still.a, 1.0f / still.c, 1e-5f);
}

TEST(SedStep, D50crtSplitsSuspensionAndWashloadByFallVelocity) {
  // Fall velocities about 0.008, 0.07 and 0.4 m/s.
  const SedClassArray diam = sedtest::classes({0.0001f, 0.0005f, 0.008f});
  const SedClassArray spgr = sedtest::classes({2.65f, 2.65f, 2.65f});
  const float g = 9.81f;
  auto split = [&](float ustar, int wash_classes, int method) {
    const float R = 1.0f, S = ustar * ustar / (g * R);
    return D50CRT(3, spgr, 10.0f, 1e-6f, diam, g, R, S, wash_classes, method);
  };
  struct Case {
    float ustar;
    int wash_classes, method;
    int susp, wash;
  };
  const Case cases[] = {
      {0.1f, 2, 1, 2, 2},   // w / u* 0.08, 0.7, 4; washload by count
      {0.1f, 0, 2, 2, 0},   // no class below 0.024 u*
      {4.0f, 0, 2, 3, 2},   // w / u* 0.002, 0.017, 0.1
      {4.0f, 2, 7, 3, 0},   // another method: no washload
  };
  for (const Case& c : cases) {
    const SuspClasses r = split(c.ustar, c.wash_classes, c.method);
    EXPECT_EQ(r.class_susp, c.susp) << c.ustar;
    EXPECT_EQ(r.class_wash, c.wash) << c.ustar << " " << c.method;
    EXPECT_EQ(r.diam_susp, diam[c.susp]);
    // The same split from the fall velocities, as the step hands them.
    SedClassArray w{};
    for (int k = 1; k <= 3; ++k) w[k] = setvel(diam[k], 10.0f, spgr[k], 1e-6f, 1.0f);
    const float S = c.ustar * c.ustar / g;
    const SuspClasses f = D50CRT(3, w, diam, g, 1.0f, S, c.wash_classes, c.method);
    EXPECT_EQ(f.class_susp, r.class_susp);
    EXPECT_EQ(f.class_wash, r.class_wash);
    EXPECT_EQ(f.diam_wash, r.diam_wash);
  }
  const SuspClasses none = D50CRT(3, spgr, 10.0f, 1e-6f, diam, g, 1.0f, 0.0f, 2, 1);
  EXPECT_EQ(none.class_susp, 0);
  EXPECT_EQ(none.class_wash, 0);
}

// Formula 1 replaces the water's viscosity at the first node it computes;
// the class split of the nodes after it sees the new water. A silt class
// settles by Stokes' law, so its fall velocity falls with the viscosity
// rising from the preset 1e-6 m2/s to that of water at 10 degrees C, and
// under a shear velocity between the two it turns to washload (method 2).
TEST(SedStep, ClassSplitFollowsTheViscosityFormulaOneSets) {
  auto s = sedtest::make_network([] {
    NetSpec g;
    g.bed = falling_beds(3);
    g.links = {{1, 3}};
    return g;
  }());
  sedtest::set_flow(*s, kQ, sedtest::normal_depth(*s, 1, kQ, kSlope));
  sedtest::set_sediment(*s, {0.00003f, 0.002f, 0.016f}, {0.00002f, 0.00004f, 0.004f, 0.032f},
                        kFrac);
  RunSettings& run = s->run;
  run.KVL_SED_EQUATION = 1;
  run.KVL_SED_METH_WASHLOAD = 2;
  run.KVL_SED_ADAPTLTH_WASHLOAD = 0.00123f;
  const float w_before = setvel(0.00003f, run.WATER_TEMP, 2.65f, run.WATER_VISC, 1.0f);
  // u* at which 0.024 u* is the mean of the fall velocities at 1e-6 and
  // 1.3e-6 m2/s.
  const float ustar = (w_before + w_before / 1.3f) / 2.0f / 0.024f;
  for (int i = 1; i <= 3; ++i)
    s->hyd.ND_FSLOPE[i] = ustar * ustar / (run.GRAV * s->hyd.ND_HRADIUS[i]);
  sedtest::sed_advance(*s, 60.0f);
  ASSERT_GT(run.WATER_VISC, 1.2e-6f);
  const float w_after = setvel(0.00003f, run.WATER_TEMP, 2.65f, run.WATER_VISC, 1.0f);
  ASSERT_GT(w_before, 0.024f * ustar);
  ASSERT_LE(w_after, 0.024f * ustar);
  EXPECT_NE(s->sed.SZ_ADAPT_COEF(1, 1), 0.00123f);
  for (int i = 2; i <= 3; ++i) EXPECT_EQ(s->sed.SZ_ADAPT_COEF(i, 1), 0.00123f) << i;
}

// Adaptation coefficients at a node by kind of load: washload its own,
// suspended load from the fall velocity over U h (method 1: a given, method
// 2: a by Armanini and Di Silvio), at most the bed-load value, which bed
// load takes.
TEST(SedStep, AdaptationCoefficientsFollowTheKindOfLoad) {
  for (int sus_method : {1, 2}) {
    auto s = channel(4, 4);
    RunSettings& run = s->run;
    run.KVL_SED_WASHLOAD_CLASSES = 1;
    run.KVL_SED_ADAPTLTH_WASHLOAD = 0.002f;
    run.KVL_SED_ADAPTLTH_BEDLOAD = 0.5f;
    run.KVL_SED_ADAPTLTH_SUSPLOAD = 0.5f;
    run.KVL_SED_METH_SUS_ADAPTLTH = sus_method;
    feed_at_capacity(*s, 1.0f);
    sedtest::sed_advance(*s, 60.0f);
    const NodeHydraulics& h = s->hyd;
    const float R = h.ND_HRADIUS[1];
    const float S = std::min(h.ND_FSLOPE[1], 0.025f / R);
    const float w = s->sed.SD_FALL_VEL[2];
    const float a = sus_method == 1 ? 0.5f : sed_sus_factor(R, h.ND_MANNING_MC[1], S, w, 9.81f).a;
    const float uh = h.ND_Q_MC[1] / h.ND_WIDTH_MC[1];
    EXPECT_EQ(s->sed.SZ_ADAPT_COEF(1, 1), 0.002f);
    EXPECT_FLOAT_EQ(s->sed.SZ_ADAPT_COEF(1, 2), std::min(a * w / (uh + 1e-5f), 0.5f)) << sus_method;
    EXPECT_EQ(s->sed.SZ_ADAPT_COEF(1, 3), 0.5f);
  }
}

TEST(SedStep, MixingLayerAreaFollowsItsMethod) {
  struct Case {
    int method;
    float thickness;  // expected, m; < 0: the area at set-up stays
  };
  auto s0 = channel(3);
  const float W = s0->hyd.ND_WIDTH_MC[2], hd = s0->hyd.ND_HDEPTH_MC[2], d50 = s0->sed.ND_BED_D50[2];
  const Case cases[] = {{1, 0.05f}, {2, 2.0f * d50}, {4, std::max(0.05f * hd, 0.05f)}, {7, -1.0f}};
  for (const Case& c : cases) {
    auto s = channel(3);
    s->run.KVL_SED_METH_MIXLAYER = c.method;
    const float before = s->sed.ND_MIXLYR_AREA[2];
    feed_at_capacity(*s, 1.0f);
    sedtest::sed_advance(*s, 60.0f);
    const float expect = c.thickness < 0.0f ? before : c.thickness * W;
    EXPECT_FLOAT_EQ(s->sed.ND_MIXLYR_AREA[2], expect) << c.method;
  }
}

// A node whose main channel carries no discharge, and one that is dry, do
// not spread NaN or infinity through the network: every value stays
// finite, and the wet nodes above them are computed as before.
TEST(SedStep, StillAndDryNodesKeepEveryValueFinite) {
  const int n = 6;
  auto wet = channel(n);
  auto s = channel(n);
  feed_at_capacity(*wet, 2.0f);
  feed_at_capacity(*s, 2.0f);
  NodeHydraulics& h = s->hyd;
  h.ND_Q_MC[3] = h.ND_Q_MC_OLD[3] = 0.0f;  // still water over the bed
  for (NodeArray<float>* a : {&h.ND_AREA_MC, &h.ND_AREA_MC_OLD, &h.ND_WIDTH_MC, &h.ND_WIDTH_MC_OLD,
                              &h.ND_HDEPTH_MC, &h.ND_Q_MC, &h.ND_Q_MC_OLD, &h.ND_HRADIUS, &h.ND_FSLOPE})
    (*a)[5] = 0.0f;  // dry
  for (int step = 1; step <= 5; ++step) {
    sedtest::sed_advance(*wet, 60.0f * static_cast<float>(step));
    sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
  }
  const SedimentState& sed = s->sed;
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(std::isfinite(sed.ND_BED_AREA_STEP[i])) << i;
    EXPECT_TRUE(std::isfinite(sed.ND_SED_CONC[i])) << i;
    EXPECT_TRUE(std::isfinite(sed.ND_BED_D50[i])) << i;
    EXPECT_TRUE(std::isfinite(sed.ND_SBSLYR_AREA[i])) << i;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_TRUE(std::isfinite(sed.SZ_SED_DISCH(i, k))) << i << " " << k;
      EXPECT_TRUE(std::isfinite(sed.SZ_BED_FRCT_TOP(i, k))) << i << " " << k;
    }
  }
  for (std::size_t e = 1; e < s->sec.CP_Z.size(); ++e) EXPECT_TRUE(std::isfinite(s->sec.CP_Z[e])) << e;
  // Still water carries nothing on; the dry node changes nothing.
  EXPECT_EQ(sed.ND_SED_DISCH[3], 0.0f);
  EXPECT_EQ(sed.ND_BED_AREA_STEP[5], 0.0f);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(sed.ND_BED_AREA_STEP[i], wet->sed.ND_BED_AREA_STEP[i]) << i;
}

// Sediment that enters at any node reaches the outlet whole: at a link's
// last node (its reach takes all of it, as no reach lies below), at the
// first node of a junction's link, at a structure node (a one-node link)
// and at the first node below it, and at the outlet itself. Two source
// links meet at junction 7; link 7-9 runs into culvert node 10; link 11-12
// leaves at the outlet. No exchange with the bed: in the steady state the
// outlet passes what enters.
TEST(SedStep, LateralInflowAtEveryKindOfNodeReachesTheOutlet) {
  struct Case {
    const char* what;
    int node;
  };
  const Case cases[] = {
      {"source link's first node", 1},   {"interior node", 2},
      {"last node above a junction", 3}, {"junction's first node", 7},
      {"last node above a culvert", 9},  {"culvert node", 10},
      {"first node below it", 11},       {"the outlet", 12},
  };
  for (const Case& c : cases) {
    NetSpec g;
    g.bed = {10.0f, 9.8f, 9.6f, 10.0f, 9.8f, 9.6f, 9.4f, 9.2f, 9.0f, 8.9f, 8.8f, 8.6f};
    g.type = {0, 0, 0, 0, 0, 0, 2, 0, 0, 12, 10, 9};
    g.links = {{1, 3, 0, -1, 3}, {4, 6, 0, -1, 3}, {7, 9, 2, 3, 6}, {10, 10, 1, -1, 6},
               {11, 12, 1, -1, 2}};
    auto s = network(g, 4);
    s->st.CL_COUNT = 1;
    s->st.CL_ZINLET[1] = 5.0f;  // below every bed: no hold on the bed load
    s->st.CL_ZOUTLET[1] = 5.0f;
    for (int i = 1; i <= 12; ++i) s->sed.ND_BED_EXCH[i] = 0;
    const float q[] = {0.0f, 2e-4f, 1e-4f, 5e-5f};
    for (int k = 1; k <= 3; ++k) s->sed.SZ_LAT_INFLOW(c.node, k) = q[k];
    for (int step = 1; step <= 300; ++step) sedtest::sed_advance(*s, 60.0f * static_cast<float>(step));
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(s->sed.SZ_SED_DISCH(12, k), q[k], 1e-4f * q[k]) << c.what << " class " << k;
  }
}

// Where the water of a node stands still or flows back up the channel, the
// node carries nothing on and takes nothing up by capacity: the load that
// reaches it settles on its bed, and every class is conserved through the
// channel. A node with the flow running down carries the load on. A
// velocity of exactly 0 is still water too, also below a node whose water
// stands or flows back (where the water arriving is not faster than it):
// there the node receives nothing from above, and its bed takes its half of
// its lateral inflow, dt x 0.5 x 1e-4 / ((1 - 0.4) x 100 m) = 5e-5 m2 of
// each class a step.
TEST(SedStep, StillWaterAndBackflowStopTheLoadWhichSettles) {
  struct Case {
    float q2, q3;  // main-channel discharge at nodes 2 and 3
  };
  const Case cases[] = {{kQ, 0.0f}, {kQ, -5.0f}, {0.0f, 0.0f}, {-5.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Q2 " << c.q2 << ", Q3 " << c.q3);
    const int n = 6;
    auto s = channel(n, 4);
    SedimentState& sed = s->sed;
    feed_at_capacity(*s, 2.0f);
    s->hyd.ND_Q_MC[2] = s->hyd.ND_Q_MC_OLD[2] = c.q2;
    s->hyd.ND_Q_MC[3] = s->hyd.ND_Q_MC_OLD[3] = c.q3;
    const bool fed_still = c.q2 <= 0.0f;  // node 3 gets nothing from above
    for (int k = 1; k <= 3 && fed_still; ++k) sed.SZ_LAT_INFLOW(3, k) = 1e-4f;
    const float dt = s->run.RUN_DT;
    const float bed3 = s->net.ND_THALWEG[3];
    for (int step = 1; step <= 10; ++step) {
      double before[4];
      for (int k = 1; k <= 3; ++k) before[k] = storage(*s, k, n);
      sedtest::sed_advance(*s, dt * static_cast<float>(step));
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(sed.SZ_SED_DISCH(3, k), 0.0f);
        EXPECT_EQ(sed.SZ_ADAPT_COEF(3, k), 0.0f);
        const double in = sed.SZ_SED_DISCH(1, k) + sed.SZ_LAT_INFLOW(3, k);
        const double through = dt * (in - sed.SZ_SED_DISCH(n, k));
        const double kept = storage(*s, k, n) - before[k] + bed_volume(*s, k, n);
        EXPECT_NEAR(through, kept, 2e-4 * dt * in) << "step " << step << " class " << k;
        if (fed_still) {
          EXPECT_NEAR(sed.SZ_BED_AREA_CHANGE(3, k), 5e-5f, 1e-9f)
              << "step " << step << " class " << k;
        }
      }
    }
    EXPECT_GT(s->net.ND_THALWEG[3], bed3);
  }
}

// Two nodes at one point (a junction and its added node) are joined by a
// reach of length 0. It passes the transport of the node above on, with
// the lateral inflow of both its nodes, and holds nothing; a node that
// stands for no length of channel exchanges nothing with its bed. Every
// class is conserved through the channel, and every value stays finite.
TEST(SedStep, AReachOfNoLengthPassesTransportAndLateralInflowOn) {
  struct Case {
    const char* what;
    int reach;  // the reach of length 0
    bool exchange;
  };
  const Case cases[] = {{"inside the link, no exchange", 3, false},
                        {"first reach, no exchange", 1, false},
                        {"inside the link, with exchange", 3, true},
                        {"first reach, with exchange", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = 6;
    auto s = channel(n, 4);
    SedimentState& sed = s->sed;
    s->net.RC_LENGTH[c.reach] = 0.0f;
    const SedClassArray feed = feed_at_capacity(*s, 2.0f);
    for (int i = 1; i <= n && !c.exchange; ++i) sed.ND_BED_EXCH[i] = 0;
    for (int k = 1; k <= 3; ++k) {
      sed.SZ_LAT_INFLOW(c.reach, k) = 0.5f * feed[k];
      sed.SZ_LAT_INFLOW(c.reach + 1, k) = 0.25f * feed[k];
    }
    const float dt = s->run.RUN_DT;
    for (int step = 1; step <= 60; ++step) {
      double before[4];
      for (int k = 1; k <= 3; ++k) before[k] = storage(*s, k, n);
      sedtest::sed_advance(*s, dt * static_cast<float>(step));
      for (int k = 1; k <= 3; ++k) {
        // At a source link's first node the lateral inflow is the transport.
        const double in = sed.SZ_SED_DISCH(1, k) + (c.reach > 1 ? sed.SZ_LAT_INFLOW(c.reach, k) : 0.0f) +
                          sed.SZ_LAT_INFLOW(c.reach + 1, k);
        const double through = dt * (in - sed.SZ_SED_DISCH(n, k));
        const double kept = storage(*s, k, n) - before[k] + bed_volume(*s, k, n);
        EXPECT_NEAR(through, kept, 2e-4 * dt * in) << "step " << step << " class " << k;
        // Without exchange the point passes on what arrives and its share
        // of its two nodes' lateral inflow: half of each (the other half
        // goes to the reach on the other side), none of a source's first.
        if (!c.exchange) {
          const float up = c.reach > 1 ? sed.SZ_LAT_INFLOW(c.reach, k) : 0.0f;
          EXPECT_NEAR(sed.SZ_SED_DISCH(c.reach + 1, k),
                      sed.SZ_SED_DISCH(c.reach, k) + 0.5f * (up + sed.SZ_LAT_INFLOW(c.reach + 1, k)),
                      1e-6f * in);
        }
      }
      for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(std::isfinite(sed.ND_BED_AREA_STEP[i])) << i;
        EXPECT_TRUE(std::isfinite(s->net.ND_THALWEG[i])) << i;
      }
    }
    // The first node stands for no channel when its reach has no length;
    // its bed still exchanges with the flow as the beds beside it do (at no
    // volume: the balance above holds with it).
    if (c.reach == 1) {
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(sed.SZ_ADAPT_COEF(1, k) > 0.0f, c.exchange) << k;
    }
    // In the steady state without exchange the outlet passes all that enters.
    if (!c.exchange) {
      for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(sed.SZ_SED_DISCH(n, k), (c.reach > 1 ? 1.75f : 0.75f) * feed[k], 1e-4f * feed[k]) << k;
    }
  }
}

// An overloaded node deposits no more in a step than its limit: 5 % of the
// main channel's hydraulic depth over its width, or the mixing layer when
// that is smaller. The coefficients are scaled down until the deposit fits,
// by at most a half at a time, so the limit binds: the deposit is more than
// 0.4 of it. The channel is narrow and deep (1 m wide between walls, 3 m of
// water), where the hydraulic radius is a seventh of the hydraulic depth.
TEST(SedStep, DepositionIsHeldToItsLimit) {
  struct Case {
    const char* what;
    float thickness;  // of the mixing layer, m
    bool depth_binds;
  };
  const Case cases[] = {{"5 % of the hydraulic depth binds", 0.5f, true},
                        {"the mixing layer binds", 0.05f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetSpec g;
    g.bed = falling_beds(3);
    g.links = {{1, 3}};
    g.bottom = 1.0f;
    g.side = 0.0f;
    g.bank = 6.0f;
    auto s = sedtest::make_network(g);
    sedtest::set_flow(*s, 2.5f, sedtest::normal_depth(*s, 1, 2.5f, kSlope));
    s->run.KVL_SED_MIXLAYER_THICKNESS = c.thickness;
    sedtest::set_sediment(*s, kDiam, kLimits, kFrac);
    s->run.KVL_SED_EQUATION = 4;
    s->run.KVL_SED_ADAPTLTH_BEDLOAD = 1.0f;
    feed_at_capacity(*s, 1000.0f);
    const NodeHydraulics& h = s->hyd;
    ASSERT_LT(h.ND_HRADIUS[1], 0.2f * h.ND_HDEPTH_MC[1]);
    sedtest::sed_advance(*s, 60.0f);
    const float W = h.ND_WIDTH_MC[1];
    const float limit = c.depth_binds ? 0.05f * h.ND_HDEPTH_MC[1] * W : c.thickness * W;
    ASSERT_EQ(c.depth_binds, limit < c.thickness * W);
    const float dA = s->sed.ND_BED_AREA_STEP[1];
    EXPECT_LE(dA, limit);
    EXPECT_GT(dA, 0.4f * limit);
  }
}
