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

// Nodes 1 and U at level zu, D at zd, all carrying Q; energy levels set.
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
  state(*s, 10.8f, 10.0f, 1.0f, 10.82f, 10.1f);
  st_dr_eq(*s, 2);
  const double yc = critical(1.0), hc = A(yc) / (2 * T(yc));
  const double yb = 10.82 - hc - 10.25;
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (1.0 - A(yb) * std::sqrt(g * A(yb) / T(yb))), 2e-3);
  // Energy at the crest level: the crest depth is held at 0.005.
  state(*s, 10.8f, 10.0f, 1.0f, 10.25f, 10.1f);
  st_dr_eq(*s, 2);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.9 * (1.0 - A(0.005) * std::sqrt(g * A(0.005) / T(0.005))),
              1e-5);
  EXPECT_TRUE(std::isfinite(s->seg.SEG_MOM_DH1[kS]));
}

TEST(StDrEq, WaterSurfaceSlopeReach) {
  struct Case {
    const char* what;
    int S;
    float len_u, len_above;
    float want;
  };
  const Case cases[] = {
      {"reach from U", 3, 50.0f, 100.0f, 0.25f / 50.0f},
      {"U ends its link: the reach above U", 3, -1.0f, 100.0f, 0.25f / 100.0f},
      {"no reach at all", 3, 0.0f, 0.0f, 0.0f},
      {"U is the first node", 2, 50.0f, 100.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Network net;
    NodeHydraulics hyd;
    const int U = c.S - 1;
    net.RC_LENGTH[U] = c.len_u;
    if (U > 1) net.RC_LENGTH[U - 1] = c.len_above;
    hyd.ND_STAGE_NEW[U] = 10.0f;
    if (U > 1) hyd.ND_STAGE_NEW[U - 1] = 10.25f;
    EXPECT_FLOAT_EQ(st_dr_wslope(net, hyd, c.S), c.want);
  }
}

TEST(StDrSteady, CriticalCrestAndSubcriticalApproach) {
  auto s = drop();
  set_node(*s, kD, 2.0f, 10.5f);
  s->hyd.ND_Q[kS] = s->hyd.ND_Q[kU] = 2.0f;
  st_dr_steady(*s, 1, kS);
  const NodeHydraulics& h = s->hyd;
  const double yc = critical(2.0), E = yc + A(yc) / (2 * T(yc)) + 10.25;
  EXPECT_NEAR(h.ND_EHEAD[kS], E, 2e-3);
  EXPECT_EQ(h.ND_EHEAD[kU], h.ND_EHEAD[kS]);
  EXPECT_NEAR(h.ND_DEPTH[kS], h.ND_EHEAD[kS] - 10.0f, 1e-6);
  // U: the subcritical depth of the rectangle with that specific energy.
  const double e = h.ND_EHEAD[kU] - 10.0;
  const double yu = root(0.7, e, [&](double y) { return rect_energy(y, 2.0) - e; });
  EXPECT_NEAR(h.ND_DEPTH[kU], yu, 0.005 * yu);
}
