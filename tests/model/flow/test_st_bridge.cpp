// Bridges: the contraction limit by Newton's method, the regime choice,
// Yarnell's pier loss in both relations and the energy balance through the
// opening, evaluated in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/flow/st_bridge.hpp"
#include "model/flow/st_frame.hpp"
#include "structure_fixture.hpp"

using namespace kvl;
using sttest::kD;
using sttest::kS;
using sttest::kU;
using sttest::root;
using sttest::set_node;

namespace {

const double g = 9.81;

// A bridge over the 3 m rectangle: opening 2.6 m less 0.4 m of piers, side
// slope 0.5, floor at the bed of U; pier coefficient 0.9, loss 0.3.
std::unique_ptr<ModelState> bridge() {
  auto s = sttest::structure_net(LK_KIND_BRIDGE);
  StructureRecords& st = s->st;
  st.BR_COUNT = 1;
  st.BR_WIDTH[1] = 2.6f;
  st.BR_WPIER[1] = 0.4f;
  st.BR_SSLOPE[1] = 0.5f;
  st.BR_KPIER[1] = 0.9f;
  st.BR_LOSSC[1] = 0.3f;
  st.BR_ELEV[1] = 10.0f;
  st.BR_REGIME[1] = 1;
  return s;
}

double yarnell(double K, double F2, double a) {
  return K * (K + 5 * F2 - 0.6) * (a + 15 * std::pow(a, 4));
}

}  // namespace

TEST(StBridge, ContractionLimit) {
  EXPECT_NEAR(st_br_xlimit(0.5f), 0.72034, 2e-5);
  EXPECT_NEAR(st_br_xlimit(0.3f), 0.41791, 2e-5);
  EXPECT_EQ(st_br_xlimit(0.0f), 0.0f);
  // Near the root of x^4 = k (2x + 1)^3 for a larger Froude number.
  const double F2 = 0.8 * 0.8, k = F2 * F2 / std::pow(2 * F2 + 1, 3);
  const double x =
      root(0.5, 3.0, [&](double v) { return std::pow(v, 4) - k * std::pow(2 * v + 1, 3); });
  EXPECT_NEAR(st_br_xlimit(0.8f), x, 0.005 * x);
}

TEST(StBrEq, RegimeByObstructionAgainstTheContractionLimit) {
  // Fr 0.5 below: x = 0.72034, regime 1 while the obstruction a is below
  // 1 - x = 0.27966.
  struct Case {
    float a;
    int want;
  };
  for (const Case c : {Case{0.25f, 1}, Case{0.3f, 2}}) {
    SCOPED_TRACE(c.a);
    auto s = bridge();
    set_node(*s, kU, 2.0f, 11.0f);
    set_node(*s, kD, 2.0f, 10.5f);
    NodeHydraulics& h = s->hyd;
    h.ND_FROUDE_NEW[kD] = 0.5f;
    // Opening area at the depth of U (1 m): 2.2 + 0.5 = 2.7 m2.
    h.ND_AREA_NEW[kU] = 2.7f / (1.0f - c.a);
    st_br_eq(*s, 1);
    EXPECT_EQ(s->st.BR_REGIME[1], c.want);
  }
}

TEST(StBrEq, YarnellLossRow) {
  auto s = bridge();
  set_node(*s, kU, 2.0f, 11.0f);
  set_node(*s, kD, 2.4f, 10.5f);
  st_br_eq(*s, 2);  // regime 1 as initialised
  const NodeHydraulics& h = s->hyd;
  const double a = 1 - 2.7 / 3.0;
  const double F2 = std::pow(h.ND_FROUDE_NEW[kD], 2);
  auto loss = [&](double Q) {
    // The Froude number below grows with the discharge there.
    return yarnell(0.9, F2 * (Q / 2.4) * (Q / 2.4), a) * Q * Q / (g * 3.0 * 3.0);
  };
  const double dH = loss(2.4);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 10.5 - 11.0 + dH, 1e-5);
  EXPECT_EQ(s->seg.SEG_MOM_DH1[kS], 1.0f);
  // The loss's slope with the discharge below, in the correction of S.
  const double slope = (loss(2.4 + 1e-4) - loss(2.4 - 1e-4)) / 2e-4;
  EXPECT_NEAR(s->seg.SEG_MOM_DQ2[kS], -slope, 1e-4 * slope);
  EXPECT_EQ(s->seg.SEG_MOM_DQ1[kS], 0.0f);
  EXPECT_FLOAT_EQ(s->seg.SEG_CONT_RES[kS], 0.4f);
}

TEST(StBrEq, EnergyBalanceThroughTheOpening) {
  auto s = bridge();
  set_node(*s, kU, 2.0f, 11.0f);
  set_node(*s, kD, 2.0f, 10.5f);
  s->st.BR_REGIME[1] = 2;
  st_br_eq(*s, 2);
  const NodeHydraulics& h = s->hyd;
  const double b = 2.2, z = 0.5;
  auto A = [&](double y) { return y * (b + z * y); };
  auto T = [&](double y) { return b + 2 * z * y; };
  const double Ao = A(1.0);
  auto hl = [&](double Q) { return 0.3 * (Q / Ao) * (Q / Ao) / (2 * g); };
  auto yc = [&](double Q) {
    return root(1e-3, 1.0, [&](double y) { return g * std::pow(A(y), 3) - Q * Q * T(y); });
  };
  const double ycu = yc(2.0), hcu = A(ycu) / (2 * T(ycu));
  const double yo = h.ND_EHEAD_NEW[kU] - hcu - hl(2.0) - 10.0;
  const double Qstar = A(yo) * std::sqrt(g * A(yo) / T(yo));
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 2.0 - Qstar, 2e-3);
  // The rating slope from the upstream depths whose energy is critical
  // flow in the opening plus its loss, for Q- = 1.8 and Q+ = 2.2.
  double yu[2];
  const double Q[2] = {1.8, 2.2};
  for (int i = 0; i < 2; ++i) {
    const double c = yc(Q[i]);
    const double E = c + A(c) / (2 * T(c)) + hl(Q[i]);
    yu[i] = root(c, E, [&](double y) { return sttest::rect_energy(y, Q[i]) - E; });
  }
  const double r = 0.4 / (yu[1] - yu[0]);
  EXPECT_NEAR(s->seg.SEG_MOM_DH1[kS], r, 0.05 * r);
  EXPECT_EQ(s->seg.SEG_MOM_DQ1[kS], -1.0f);

  // A floor so high that the upstream energy cannot pass the flow over it:
  // depth 0.005 in the opening.
  s->st.BR_ELEV[1] = 10.9f;
  st_br_eq(*s, 2);
  const double A5 = A(0.005);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 2.0 - A5 * std::sqrt(g * A5 / T(0.005)), 1e-5);
}

TEST(StBrYarnell, SteadyDepthAboveTheBridge) {
  auto s = bridge();
  set_node(*s, kD, 2.4f, 10.5f);
  st_br_yarnell(*s, 1, kS);
  const NodeHydraulics& h = s->hyd;
  const double yD = 1.0, a = 1 - yD * (2.2 + 0.5 * yD) / 3.0;
  const double F2 = std::pow(h.ND_FROUDE[kD], 2);
  const double want = 10.5 + yarnell(0.9, F2, a) * F2 * yD - 10.0;
  EXPECT_NEAR(h.ND_DEPTH[kU], want, 1e-5);
  EXPECT_EQ(h.ND_DEPTH[kS], h.ND_DEPTH[kU]);

  // An opening as wide as the channel: no loss.
  s->st.BR_WIDTH[1] = 3.4f;
  s->st.BR_SSLOPE[1] = 0.0f;
  st_br_yarnell(*s, 1, kS);
  EXPECT_NEAR(h.ND_DEPTH[kU], 0.5, 1e-6);
}
