// Culvert links: the flow-type choice of the first sweep, the rows of each
// flow type against the culvert relations evaluated in double precision,
// and the steady relation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/flow/st_culvert.hpp"
#include "model/flow/st_culvert_hyd.hpp"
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

const double g = 9.81, kPi = 3.14159265358979;

double seg_area(double y, double D) {
  const double r = D / 2, th = 2 * std::acos((r - y) / r);
  return r * r * (th - std::sin(th)) / 2;
}
double seg_width(double y, double D) {
  const double r = D / 2;
  return 2 * std::sqrt(r * r - (r - y) * (r - y));
}
double seg_perim(double y, double D) { return D * std::acos((D / 2 - y) / (D / 2)); }

// One circular barrel, D 1 m, inlet code 1, ke 0.5, 20 m long from the
// inlet at 10.0 m (the bed of U) to the outlet at 9.9 m; n 0.013.
std::unique_ptr<ModelState> culvert(int barrels = 1) {
  auto s = sttest::structure_net(LK_KIND_CULVERT);
  StructureRecords& st = s->st;
  st.CL_COUNT = 1;
  st.CL_TYPE[1] = 1;
  st.CL_INLET[1] = 1;
  st.CL_KE[1] = 0.5f;
  st.CL_NBARREL[1] = barrels;
  st.CL_LENGTH[1] = 20.0f;
  st.CL_RISE[1] = 1.0f;
  st.CL_ZINLET[1] = 10.0f;
  st.CL_ZOUTLET[1] = 9.9f;
  st.CL_FLOWTYPE[1] = 1;
  st_cl_init(st, s->net, 0);
  s->hyd.ND_MANNING_MC[kS] = 0.013f;
  return s;
}

// U at level zu with discharge Qu, D at level zd with Qd.
void levels(ModelState& s, float zu, float zd, float Qu, float Qd) {
  set_node(s, kU, Qu, zu);
  set_node(s, kD, Qd, zd);
}

const double S0 = 0.1 / std::sqrt(400.0 - 0.01);

// Loss factor of the barrel at hydraulic radius R.
double loss_factor(double R, int barrels = 1) {
  return 1 + 0.5 + (barrels > 1 ? 0.05 : 0.0) + 2 * g * 20 * 0.013 * 0.013 / std::pow(R, 4.0 / 3.0);
}

}  // namespace

TEST(StClEq, FlowTypeOfTheFirstSweep) {
  struct Case {
    const char* what;
    float zu, zd, Qu;
    float qlim_factor;  // CL_QLIM as a multiple of the barrel discharge
    int want;
  };
  const Case cases[] = {
      {"barrel depth 0.09: normal depth even when drowned", 10.09f, 10.5f, 1.0f, 2.0f, 1},
      {"level below higher than above", 10.8f, 10.9f, 1.0f, 2.0f, 4},
      {"energy drop below 0.025 over a barrel loss below the level drop", 10.8f, 10.78f, 0.05f,
       2.0f, 4},
      {"level drop below the barrel loss", 10.8f, 10.7f, 1.0f, 2.0f, 4},
      {"energy drop 0.1, level drop above the barrel loss", 10.8f, 10.7f, 0.3f, 2.0f, 2},
      {"barrel discharge at the limit", 10.8f, 10.3f, 1.0f, 1.0f, 3},
      {"below the limit", 10.8f, 10.3f, 1.0f, 1.01f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = culvert();
    levels(*s, c.zu, c.zd, c.Qu, c.Qu);
    s->st.CL_QLIM[1] = c.qlim_factor * c.Qu;
    st_cl_eq(*s, 1);
    EXPECT_EQ(s->st.CL_FLOWTYPE[1], c.want);
    // Later sweeps keep it whatever the levels do.
    levels(*s, 10.05f, 12.0f, c.Qu, c.Qu);
    st_cl_eq(*s, 2);
    EXPECT_EQ(s->st.CL_FLOWTYPE[1], c.want);
  }
}

TEST(StClEq, BarrelLossRowsAndContinuity) {
  for (int N : {1, 2}) {
    SCOPED_TRACE(N);
    auto s = culvert(N);
    const float Qu = 3.0f;
    levels(*s, 10.8f, 10.75f, Qu, 3.2f);
    s->st.CL_FLOWTYPE[1] = 4;
    st_cl_eq(*s, 2);
    const ReachValues& r = s->seg;
    EXPECT_EQ(r.SEG_CONT_DQ1[kS], 1.0f);
    EXPECT_EQ(r.SEG_CONT_DQ2[kS], -1.0f);
    EXPECT_FLOAT_EQ(r.SEG_CONT_RES[kS], 0.2f);  // Q_D - Q_U
    EXPECT_EQ(r.SEG_MOM_DH1[kS], 1.0f);
    EXPECT_EQ(r.SEG_MOM_DH2[kS], -1.0f);
    // The barrel depth from the inlet energy: 0.8 m, the level over the
    // invert, where no depth between E/2 and E balances (1 + ke) V^2/2g.
    const double A4 = seg_area(0.8, 1.0), R4 = A4 / seg_perim(0.8, 1.0);
    const double loss = loss_factor(R4, N) * Qu * Qu / (N * A4 * N * A4 * 2 * g);
    EXPECT_NEAR(r.SEG_MOM_RES[kS], 10.75 - 10.8 + loss, 2e-5 + 1e-5 * loss);
    // The loss grows as Q_U^2: its slope 2 loss / Q_U in the correction of U.
    EXPECT_NEAR(r.SEG_MOM_DQ1[kS], -2 * loss / Qu, 1e-5 * loss);
  }
}

TEST(StClEq, SubmergedInletRows) {
  auto s = culvert();
  levels(*s, 12.0f, 11.0f, 3.0f, 3.0f);
  s->hyd.ND_DKDH[kU] = 10.0f;
  s->st.CL_FLOWTYPE[1] = 3;
  st_cl_eq(*s, 2);
  const NodeHydraulics& h = s->hyd;
  const double Af = kPi / 4, Ku = 1.8113089, c = 0.0398, Y = 0.67, Ks = 0.5;
  const double qs = Af / Ku * std::sqrt((h.ND_EHEAD_NEW[kU] - 10.0 - (Y - Ks * S0)) / c);
  const double V = 3.0 / (3.0 * 2.0);
  const double r = 0.5 * Af * Af *
                   (1 + V * V * (10.0 / h.ND_CONVEY_NEW[kU] - 3.0 / 6.0) / g) / (qs * c * Ku * Ku);
  EXPECT_NEAR(s->seg.SEG_MOM_DH1[kS], r, 1e-4 * r);
  EXPECT_EQ(s->seg.SEG_MOM_DQ1[kS], -1.0f);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.7 * (3.0 - qs), 1e-4);

  // A steep conveyance slope: the rating slope is held at 100, then damped
  // by a halved relaxation factor.
  s->hyd.ND_DKDH[kU] = 1e5f * h.ND_CONVEY_NEW[kU];
  st_cl_eq(*s, 2);
  EXPECT_EQ(s->seg.SEG_MOM_DH1[kS], 100.0f);
  s->hyd.ND_RELAX[kS] = 0.5f;
  st_cl_eq(*s, 2);
  EXPECT_EQ(s->seg.SEG_MOM_DH1[kS], 50.0f);
}

TEST(StClEq, UnsubmergedInletRows) {
  // Critical flow at the inlet of each barrel, 1 m3/s a barrel, under the
  // same energy above the inlet: N barrels pass N times what one passes.
  const double yc = root(1e-4, 0.999, [](double y) {
    return std::pow(seg_area(y, 1.0), 3) / seg_width(y, 1.0) - 1.0 / g;
  });
  const double hc = seg_area(yc, 1.0) / (2 * seg_width(yc, 1.0));
  const double Qp = 1.8113089 / (kPi / 4);
  const double hwu = 0.0098 * Qp * Qp - 0.5 * S0;
  for (int N : {1, 2}) {
    SCOPED_TRACE(testing::Message() << N << " barrels");
    // The energy above the inlet: U's depth of 0.9 m and its velocity head.
    const double yi = sttest::rect_energy(0.9, N) - hc - hwu;
    const double Ai = seg_area(yi, 1.0);
    const double Qstar = Ai * std::sqrt(g * Ai / seg_width(yi, 1.0));
    auto s = culvert(N);
    levels(*s, 10.9f, 10.3f, 1.0f * N, 1.0f * N);
    s->st.CL_FLOWTYPE[1] = 2;
    st_cl_eq(*s, 2);
    EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.7 * N * (1.0 - Qstar), 5e-4 * N);
    EXPECT_GE(s->seg.SEG_MOM_DH1[kS], 0.1f);
    EXPECT_LE(s->seg.SEG_MOM_DH1[kS], 100.0f);
  }
  auto s = culvert();
  s->st.CL_FLOWTYPE[1] = 2;

  // An inlet depth above the crown: critical flow taken at 0.98 D.
  levels(*s, 12.0f, 10.3f, 1.0f, 1.0f);
  st_cl_eq(*s, 2);
  const double A98 = seg_area(0.98, 1.0);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.7 * (1.0 - A98 * std::sqrt(g * A98 / seg_width(0.98, 1.0))),
              1e-4);

  // Flow type 3 whose orifice law has no real root (upstream energy 0.5 m
  // over the invert, below D (Y - Ks S0)) writes the rows of flow type 2.
  levels(*s, 10.5f, 10.3f, 1.0f, 1.0f);
  st_cl_eq(*s, 2);
  const float res2 = s->seg.SEG_MOM_RES[kS], r2 = s->seg.SEG_MOM_DH1[kS];
  s->st.CL_FLOWTYPE[1] = 3;
  st_cl_eq(*s, 2);
  EXPECT_EQ(s->seg.SEG_MOM_RES[kS], res2);
  EXPECT_EQ(s->seg.SEG_MOM_DH1[kS], r2);
  EXPECT_EQ(s->st.CL_FLOWTYPE[1], 3);
}

TEST(StClEq, AtItsSteadyHeadwaterTheInletPassesItsDischarge) {
  // The unsteady inlet-control rating against the steady headwater: with
  // the energy above the inlet at the headwater of q, the rating passes q,
  // for either unsubmerged inlet form.
  struct Case {
    const char* what;
    int t;
    float span;
  };
  const Case cases[] = {{"circular, first form", 1, 0.0f},
                        {"box code 8, first form", 8, 2.0f},
                        {"box code 10, second form", 10, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = culvert();
    s->st.CL_TYPE[1] = c.t;
    s->st.CL_RISE[1] = 1.5f;
    s->st.CL_SPAN[1] = c.span;
    s->st.CL_FLOWTYPE[1] = 2;
    const Barrel b = st_barrel(s->st, 1);
    const float S0f = st_cl_slope(s->st, 1);
    const BarrelCritical cr = b.critical(1.0f, 0.013f, 9.81f, 1.0f);
    const float HW = b.inlet_head(1.0f, S0f, cr.yc, cr.hc, 0);
    // U at the subcritical depth whose energy is the headwater.
    const double y = sttest::root(0.3, HW, [&](double d) { return sttest::rect_energy(d, 1.0) - HW; });
    levels(*s, 10.0f + static_cast<float>(y), 10.0f, 1.0f, 1.0f);
    st_cl_eq(*s, 2);
    EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.0, 0.7 * 2e-3);
  }
}

TEST(StClEq, NormalDepthRows) {
  // The barrel slope is the tangent of its fall over its sloping length:
  // a gentle barrel (0.1 m over 20 m) and a steep one (3 m over 10 m,
  // slope 0.3145 where the sine would give 0.3).
  struct Case {
    const char* what;
    float length, z_out;
    bool rating;  // check the rating slope
  };
  const Case cases[] = {{"gentle barrel", 20.0f, 9.9f, true},
                        {"steep barrel", 10.0f, 7.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = culvert();
    s->st.CL_LENGTH[1] = c.length;
    s->st.CL_ZOUTLET[1] = c.z_out;
    levels(*s, 10.3f, 9.9f, 0.1f, 0.1f);
    s->st.CL_FLOWTYPE[1] = 1;
    st_cl_eq(*s, 2);
    const double fall = 10.0 - c.z_out, L = c.length;
    const double slope = fall / std::sqrt(L * L - fall * fall);
    const double n = 0.013;
    auto qman = [&](double y) {
      const double A = seg_area(y, 1.0);
      return A * std::pow(A / seg_perim(y, 1.0), 2.0 / 3.0) * std::sqrt(slope) / n;
    };
    EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 0.7 * (0.1 - qman(0.3)), 1e-5 * qman(0.3));
    // The rating slope: upstream depths whose energy is that of the normal
    // depths of Q- and Q+ in the barrel. (In the steep barrel that energy
    // is nearly all velocity head, which the 1 mm tolerance of the normal
    // depth leaves too coarse for a slope of two close discharges.)
    if (!c.rating) continue;
    double yu[2];
    const double Q[2] = {0.09, 0.11};
    for (int i = 0; i < 2; ++i) {
      const double yn = root(1e-3, 0.9, [&](double y) { return qman(y) - Q[i]; });
      const double v = Q[i] / seg_area(yn, 1.0);
      const double E = v * v / (2 * g) + yn;
      yu[i] = root(yn, E, [&](double y) { return rect_energy(y, Q[i]) - E; });
    }
    const double r = 0.02 / (yu[1] - yu[0]);
    EXPECT_NEAR(s->seg.SEG_MOM_DH1[kS], r, 0.1 * r);
  }
}

TEST(StClSteady, FlowTypeAndUpstreamDepth) {
  // Drowned outlet: full-barrel losses over the downstream level.
  for (float zd : {11.0f, 10.9f}) {
    SCOPED_TRACE(zd);
    auto s = culvert();
    set_node(*s, kD, 2.0f, zd);
    s->hyd.ND_Q[kS] = s->hyd.ND_Q[kU] = 2.0f;
    st_cl_steady(*s, 1, kS);
    EXPECT_EQ(s->st.CL_FLOWTYPE[1], 4);
    const double v = 2.0 / (kPi / 4);
    EXPECT_NEAR(s->hyd.ND_DEPTH[kU], loss_factor(0.25) * v * v / (2 * g) + zd - 10.0, 1e-5);
    EXPECT_NEAR(s->hyd.ND_DEPTH[kS], zd - 10.0, 1e-6);
  }

  // Free outlet, critical depth 0.573 m: inlet control, the energy above U
  // at the inlet headwater.
  auto s = culvert();
  set_node(*s, kD, 1.0f, 10.2f);
  s->hyd.ND_Q[kS] = s->hyd.ND_Q[kU] = 1.0f;
  st_cl_steady(*s, 1, kS);
  EXPECT_EQ(s->st.CL_FLOWTYPE[1], 2);
  const double yc = 0.5730, hc = seg_area(yc, 1.0) / (2 * seg_width(yc, 1.0));
  const double Qp = 1.8113089 / (kPi / 4);
  const double HW = yc + hc + (0.0098 * Qp * Qp - 0.5 * S0);
  EXPECT_NEAR(s->hyd.ND_EHEAD[kU], 10.0 + HW, 5e-4);
  EXPECT_EQ(s->hyd.ND_EHEAD[kS], s->hyd.ND_EHEAD[kU]);
  EXPECT_NEAR(rect_energy(s->hyd.ND_DEPTH[kU], 1.0), HW, 1e-3);
  // The structure node sits at the level below it, measured from its bed.
  EXPECT_NEAR(s->hyd.ND_DEPTH[kS], 0.2, 1e-6);

  // A trickle (critical depth below 0.1): normal depth in the barrel; a
  // level below the structure's bed leaves it the minimum depth.
  auto t = culvert();
  set_node(*t, kD, 0.02f, 9.8f);
  t->hyd.ND_Q[kS] = t->hyd.ND_Q[kU] = 0.02f;
  st_cl_steady(*t, 1, kS);
  EXPECT_EQ(t->st.CL_FLOWTYPE[1], 1);
  const float yn = st_pipe_yn(0.02f, 0.013f, static_cast<float>(S0), 1.0f, 1.0f);
  const double v = 0.02 / seg_area(yn, 1.0);
  EXPECT_NEAR(rect_energy(t->hyd.ND_DEPTH[kU], 0.02), v * v / (2 * g) + yn, 2e-4);
  EXPECT_EQ(t->hyd.ND_DEPTH[kS], ST_HMIN);
}
