// Drop structures: regime choice, the rows of each regime against the crest
// relations in double precision, the water-surface slope and the steady
// relation (critical depth on the crest, subcritical depth above it).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/flow/st_drop.hpp"
#include "model/flow/st_frame.hpp"
#include "structure_fixture.hpp"

using namespace kvl;
using sttest::kD;
using sttest::kS;
using sttest::kU;
using sttest::rect_energy;
using sttest::root;
using sttest::set_node;

namespace {

const double g = 9.81, b = 2.0, z = 1.0, n = 0.03;

double A(double y) { return y * (b + z * y); }
double T(double y) { return b + 2 * z * y; }
double R(double y) { return A(y) / (b + 2 * y * std::sqrt(1 + z * z)); }

// A crest 2 m wide with side slopes 1:1 at 10.25 m; loss coefficient 0.4,
// friction reach 5 m, n 0.03.
std::unique_ptr<ModelState> drop() {
  auto s = sttest::structure_net(LK_KIND_DROP);
  StructureRecords& st = s->st;
  st.DR_COUNT = 1;
  st.DR_BWIDTH[1] = 2.0f;
  st.DR_SSLOPE[1] = 1.0f;
  st.DR_LOSSC[1] = 0.4f;
  st.DR_LENGTH[1] = 5.0f;
  st.DR_ELEV[1] = 10.25f;
  st.DR_REGIME[1] = 1;
  s->hyd.ND_MANNING_MC[kS] = 0.03f;
  return s;
}

// Nodes 1 and U at level zu, D at zd, all carrying Q; energy levels set
// (the regime choice of the first sweep compares them; the rows take U's
// energy from its depth and velocity head).
void state(ModelState& s, float zu, float zd, float Q, float eu, float ed) {
  set_node(s, 1, Q, zu);
  set_node(s, kU, Q, zu);
  set_node(s, kD, Q, zd);
  s.hyd.ND_EHEAD_NEW[kU] = eu;
  s.hyd.ND_EHEAD_NEW[kD] = ed;
}

double critical(double Q) {
  return root(1e-4, 3.0, [&](double y) { return g * std::pow(A(y), 3) - Q * Q * T(y); });
}

}  // namespace

TEST(StDrEq, RegimeOfTheFirstSweep) {
  struct Case {
    const char* what;
    float zu, drop_e;
    int want;
  };
  const Case cases[] = {
      {"energy drop below 0.05: drowned", 10.375f, 0.046875f, 3},
      {"crest depth 0.125: critical on the crest", 10.375f, 0.0625f, 2},
      {"crest depth 0.0625: normal on the crest", 10.3125f, 0.0625f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = drop();
    state(*s, c.zu, 10.0f, 0.5f, 11.0f, 11.0f - c.drop_e);
    st_dr_eq(*s, 1);
    EXPECT_EQ(s->st.DR_REGIME[1], c.want);
    state(*s, c.zu, 10.0f, 0.5f, 11.0f, 12.0f);
    st_dr_eq(*s, 3);
    EXPECT_EQ(s->st.DR_REGIME[1], c.want);
  }
}

TEST(StDrEq, DrownedLossRow) {
  for (float L : {0.0f, 5.0f}) {
    SCOPED_TRACE(L);
    auto s = drop();
    s->st.DR_LENGTH[1] = L;
    s->st.DR_REGIME[1] = 3;
    state(*s, 10.75f, 10.7f, 1.5f, 10.78f, 10.73f);
    st_dr_eq(*s, 2);
    // Crest depth from the energy 0.53 m above the crest.
    const double E = 10.78 - 10.25, Q = 1.5, C = 0.4;
    auto f = [&](double y) { return (1 + C) * std::pow(Q / A(y), 2) / (2 * g) + y - E; };
    const double y = f(E / 2) <= 0 ? root(E / 2, E, f) : 0.5;
    const double fr = 2 * g * L * n * n / std::pow(R(y), 4.0 / 3.0);
    const double dH = Q * Q * (fr + C) / (A(y) * A(y) * 2 * g);
    EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 10.7 - 10.75 + dH, 2e-4 * dH + 1e-5);
    EXPECT_NEAR(s->seg.SEG_MOM_DQ1[kS], -2 * dH / Q, 2e-4 * dH);
    EXPECT_EQ(s->seg.SEG_MOM_DH1[kS], 1.0f);
  }
}

TEST(StDrEq, NormalDepthOnTheCrest) {
  auto s = drop();
  // Level surface above the drop: no slope, no discharge over the crest.
  state(*s, 10.3125f, 10.0f, 0.4f, 10.32f, 10.1f);
  st_dr_eq(*s, 2);
  EXPECT_FLOAT_EQ(s->seg.SEG_MOM_RES[kS], 0.9f * 0.4f);
  EXPECT_TRUE(std::isfinite(s->seg.SEG_MOM_DH1[kS]));
  // Node 1 0.1 m higher over the 100 m reach: Manning flow on the crest at
  // the crest depth 0.0625.
  set_node(*s, 1, 0.4f, 10.4125f);
  st_dr_eq(*s, 2);
  const double y = 0.0625;
  const double Qstar = A(y) * std::pow(R(y), 2.0 / 3.0) * std::sqrt(0.001) / n;
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (0.4 - Qstar), 1e-4);
}

TEST(StDrEq, CriticalDepthOnTheCrest) {
  auto s = drop();
  s->st.DR_REGIME[1] = 2;
  // U 0.8 m deep: its energy level from its depth and velocity head.
  const double eu = 10.0 + rect_energy(0.8, 1.0);
  state(*s, 10.8f, 10.0f, 1.0f, static_cast<float>(eu), 10.1f);
  st_dr_eq(*s, 2);
  const double yc = critical(1.0), hc = A(yc) / (2 * T(yc));
  const double yb = eu - hc - 10.25;
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (1.0 - A(yb) * std::sqrt(g * A(yb) / T(yb))), 2e-3);
  // U 0.3 m deep, still subcritical, its energy 0.11 m above the crest:
  // less than the crest's velocity head, so the crest depth is held at
  // 0.005.
  ASSERT_LT(10.0 + rect_energy(0.3, 1.0) - 10.25, hc);
  state(*s, 10.3f, 10.0f, 1.0f, static_cast<float>(10.0 + rect_energy(0.3, 1.0)), 10.1f);
  st_dr_eq(*s, 2);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (1.0 - A(0.005) * std::sqrt(g * A(0.005) / T(0.005))),
              1e-5);
  EXPECT_TRUE(std::isfinite(s->seg.SEG_MOM_DH1[kS]));
}

TEST(StDrEq, WaterSurfaceSlopeReach) {
  // Node 1 lies 0.25 m above U = 2, 100 m up the reach that ends at U; U
  // is 10 m from the drop.
  struct Case {
    const char* what;
    bool u_alone;  // U is the only node of its link
    float len_above;
    float want;
  };
  const Case cases[] = {
      {"the fall over the reach above U, over that reach", false, 100.0f, 0.25f / 100.0f},
      {"U the only node of its link: no reach above it", true, 100.0f, 0.0f},
      {"a reach without length", false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = drop();
    Network& net = s->net;
    net.RC_LENGTH[1] = c.len_above;
    net.RC_LENGTH[kU] = 10.0f;
    if (c.u_alone) {
      net.ILNCHR(1, 1) = 1;
      net.ILNCHR(1, 2) = net.ILNCHR(1, 5) = kU;
    }
    // Levels 10.5 and 10.25 m over the beds 10.2 and 10.0 m.
    s->hyd.ND_DEPTH_NEW[1] = 0.3f;
    s->hyd.ND_DEPTH_NEW[kU] = 0.25f;
    EXPECT_NEAR(st_dr_wslope(net, s->hyd, kS), c.want, 1e-5f * 0.0025f);
  }
}

// Regime 2 from the state that drained a channel ending in a drop: U's
// iterate below its critical depth, where its energy rises as its depth
// falls. A rectangular crest on the 3 m rectangle of U; U carries 4 m3/s.
// Where the crest needs little more energy than U's least, or U is on the
// supercritical side, the row rates the flow in U's depth: r dh - dQ =
// 0.9 r (Y(Q) - h), Y the subcritical depth of U with the crest's critical
// energy (U's critical depth where that is below U's least) and r the
// secant of Y over Q -+ 0.25. Otherwise the discharge Q* that critical flow
// on the crest passes under U's energy.
TEST(StDrEq, CriticalRegimeFromUsDepthOrEnergy) {
  const double B = 3.0, Q = 4.0;
  auto ycr = [&](double q, double w) { return std::cbrt(q * q / (g * w * w)); };
  const double ycU = ycr(Q, B);
  struct Case {
    const char* what;
    float width, height;  // crest width, height above U's bed
    double depth;         // U's depth
    bool by_depth;
  };
  const Case cases[] = {
      {"crest at the bed, as wide as U, U supercritical", 3.0f, 0.0f, 0.5 * ycU, true},
      {"crest at the bed, narrower, U supercritical", 2.0f, 0.0f, 0.5 * ycU, true},
      {"crest at the bed, wider than U, U supercritical", 4.5f, 0.0f, 0.5 * ycU, true},
      {"crest at the bed, as wide as U, U subcritical", 3.0f, 0.0f, 1.2 * ycU, true},
      {"crest 0.04 m up: energy 0.04 above U's least", 3.0f, 0.04f, 1.2 * ycU, true},
      {"crest 0.06 m up: energy 0.06 above U's least", 3.0f, 0.06f, 1.2 * ycU, false},
      {"crest 0.1 m up, U subcritical", 3.0f, 0.1f, 1.2 * ycU, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = drop();
    StructureRecords& st = s->st;
    st.DR_BWIDTH[1] = c.width;
    st.DR_SSLOPE[1] = 0.0f;
    st.DR_ELEV[1] = 10.0f + c.height;
    st.DR_REGIME[1] = 2;
    set_node(*s, 1, 4.0f, 10.5f);
    set_node(*s, kU, 4.0f, 10.0f + static_cast<float>(c.depth));
    set_node(*s, kD, 4.0f, 9.8f);
    st_dr_eq(*s, 2);
    const double h = s->hyd.ND_DEPTH_NEW[kU];
    if (c.by_depth) {
      auto Y = [&](double q) {
        const double Et = 1.5 * ycr(q, c.width) + c.height;
        const double yu = ycr(q, B);
        if (Et <= 1.5 * yu) return yu;
        return root(yu, Et, [&](double y) { return rect_energy(y, q) - Et; });
      };
      const double r = 0.5 / (Y(Q + 0.25) - Y(Q - 0.25));
      EXPECT_NEAR(s->seg.SEG_MOM_DH1[kS], r, 0.03 * r);
      const double res = 0.9 * r * (Y(Q) - h);
      EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], res, 0.03 * std::fabs(res));
      // Water is held above the drop: the row raises a drained U.
      if (h < ycU) {
        EXPECT_GT(s->seg.SEG_MOM_RES[kS], 0.0f);
      }
    } else {
      const double hc = 0.5 * ycr(Q, c.width);
      const double yb = s->hyd.ND_EHEAD_NEW[kU] - hc - (10.0 + c.height);
      const double Qstar = c.width * yb * std::sqrt(g * yb);
      EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (Q - Qstar), 2e-3);
    }
    EXPECT_EQ(s->seg.SEG_MOM_DQ1[kS], -1.0f);
  }
}

TEST(StDrSteady, CriticalCrestAndSubcriticalApproach) {
  // The 2 m crest 0.25 m up; a crest wider than U's 3 m rectangle at its
  // bed, which needs less energy than U's least; and the 2 m crest below a
  // shallow D, its critical depth above twice D's depth.
  struct Case {
    const char* what;
    float width, slope, elev, zd;
  };
  const Case cases[] = {
      {"critical on the crest, subcritical above it", 2.0f, 1.0f, 10.25f, 10.5f},
      {"crest wider than U at its bed: U critical", 4.5f, 0.0f, 10.0f, 10.5f},
      {"critical depth above twice D's depth", 2.0f, 1.0f, 10.25f, 9.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = drop();
    s->st.DR_BWIDTH[1] = c.width;
    s->st.DR_SSLOPE[1] = c.slope;
    s->st.DR_ELEV[1] = c.elev;
    set_node(*s, kD, 2.0f, c.zd);
    s->hyd.ND_Q[kS] = s->hyd.ND_Q[kU] = 2.0f;
    st_dr_steady(*s, 1, kS);
    const NodeHydraulics& h = s->hyd;
    const double w = c.width, zs = c.slope;
    auto Ac = [&](double y) { return y * (w + zs * y); };
    auto Tc = [&](double y) { return w + 2 * zs * y; };
    const double yc = root(1e-4, 3.0, [&](double y) { return g * std::pow(Ac(y), 3) - 4 * Tc(y); });
    const double E = yc + Ac(yc) / (2 * Tc(yc)) + c.elev;
    EXPECT_NEAR(h.ND_EHEAD[kS], E, 2e-3);
    EXPECT_EQ(h.ND_EHEAD[kU], h.ND_EHEAD[kS]);
    EXPECT_NEAR(h.ND_DEPTH[kS], h.ND_EHEAD[kS] - 10.0f, 1e-6);
    // U: the subcritical depth of the rectangle with that specific energy,
    // or its critical depth where none has so little.
    const double e = h.ND_EHEAD[kU] - 10.0;
    const double ycu = std::cbrt(4.0 / (g * 9.0));
    const double yu = e <= 1.5 * ycu
                          ? ycu
                          : root(ycu, e, [&](double y) { return rect_energy(y, 2.0) - e; });
    EXPECT_NEAR(h.ND_DEPTH[kU], yu, 0.005 * yu);
  }
}
