// Unsteady equation coefficients: every row coefficient against a
// double-precision finite difference of its own equation, the
// previous-level terms, the lateral inflow shares and ramp, and the
// friction weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/flow/fl_coef.hpp"
#include "testutil/flow_network.hpp"

using namespace kvl;
using flowtest::set_node;

namespace {

// Trapezoid of the fixture in double: bottom width b, side slope m.
struct Trap {
  double b, m, n;
  double A(double h) const { return (b + m * h) * h; }
  double P(double h) const { return b + 2.0 * h * std::sqrt(1.0 + m * m); }
  double K(double h) const { return std::pow(A(h), 1.66667) / (n * std::pow(P(h), 0.66667)); }
  double dKdh(double h) const {
    const double T = b + 2.0 * m * h;
    return K(h) * (1.66667 * T / A(h) - 0.66667 * 2.0 * std::sqrt(1.0 + m * m) / P(h));
  }
};

std::unique_ptr<ModelState> two_reaches(const Trap& tr) {
  flowtest::NetSpec g = flowtest::chain(3, 100.0f, 0.001f);
  g.width = static_cast<float>(tr.b);
  g.side = static_cast<float>(tr.m);
  g.n = static_cast<float>(tr.n);
  auto s = flowtest::make_state(g);
  s->run.RUN_DT = 60.0f;
  s->run.RUN_PSI = 1.0f;
  fl_psidx(*s);
  for (int k = 1; k <= 3; ++k) s->seg.SEG_WCONT[k] = 0.5f;
  return s;
}

}  // namespace

TEST(FlCoef, RowsAreTheDerivativesOfTheirEquations) {
  const Trap tr{5.0, 1.5, 0.03};
  struct Case {
    int wave;
    float theta;
    float Q1, Q2;
    float front = 0.0f;  // SEG_WFRONT
  };
  const Case cases[] = {
      {1, 0.0f, 8.0f, 7.0f},  {1, 0.5f, 8.0f, 7.0f},   {3, 0.0f, 8.0f, 7.0f},
      {3, 0.5f, 8.0f, 7.0f},  {3, 0.5f, -3.0f, -4.5f}, {1, 0.5f, -3.0f, -4.5f},
      {1, 0.0f, 8.0f, 7.0f, 0.3f}, {3, 0.5f, 8.0f, 7.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wave " << c.wave << " theta " << c.theta << " Q "
                                    << c.Q1 << " front " << c.front);
    auto s = two_reaches(tr);
    ModelState& st = *s;
    const float h1 = 1.2f, h2 = 1.0f;
    set_node(st, 1, h1, c.Q1);
    set_node(st, 2, h2, c.Q2);
    set_node(st, 3, 0.9f, c.Q2);
    // Momentum coefficients other than 1, held in the rows.
    st.hyd.ND_BETA[1] = 1.1f;
    st.hyd.ND_BETA[2] = 1.2f;
    st.seg.SEG_WMOM[1] = c.theta;
    // The previous level: other areas, and remainders of the depths below
    // their last place (a tenth of a millimetre, far more than they hold,
    // to be seen); the flux and lateral inflow term.
    const double h1o = 1.15, h2o = 1.04, lo1o = 1e-4, lo2o = -2e-4, lo1 = -1e-4, lo2 = 3e-4;
    st.hyd.ND_AREA[1] = static_cast<float>(tr.A(h1o));
    st.hyd.ND_AREA[2] = static_cast<float>(tr.A(h2o));
    st.hyd.ND_WIDTH[1] = static_cast<float>(tr.b + 2 * tr.m * h1o);
    st.hyd.ND_WIDTH[2] = static_cast<float>(tr.b + 2 * tr.m * h2o);
    st.hyd.ND_DEPTH_LO[1] = static_cast<float>(lo1o);
    st.hyd.ND_DEPTH_LO[2] = static_cast<float>(lo2o);
    st.hyd.ND_DEPTH_LO_NEW[1] = static_cast<float>(lo1);
    st.hyd.ND_DEPTH_LO_NEW[2] = static_cast<float>(lo2);
    st.seg.SEG_CONT_LAT[1] = 0.3f;
    st.seg.SEG_MOM_OLD[1] = 0.05f;
    st.seg.SEG_WFRONT[1] = c.front;
    fl_coef(st, c.wave);

    // The conveyance slope is a central difference of the section's own
    // conveyance: close to the closed form.
    for (int k = 1; k <= 2; ++k)
      EXPECT_NEAR(st.hyd.ND_DKDH[k], tr.dKdh(st.hyd.ND_DEPTH_NEW[k]),
                  1e-3 * tr.dKdh(st.hyd.ND_DEPTH_NEW[k]));

    // The equations in double, K linearised about the iterate with ND_DKDH
    // and beta held.
    const double g = 9.81, dt = 60.0, a = dt / 100.0, tc = 0.5, th = c.theta;
    // Levels as the sweeps take them: bed plus depth with its remainder.
    const double bed1 = st.net.ND_THALWEG[1];
    const double bed2 = st.net.ND_THALWEG[2];
    const double Kp1 = st.hyd.ND_DKDH[1], Kp2 = st.hyd.ND_DKDH[2];
    const double be1 = 1.1, be2 = 1.2;
    auto K1 = [&](double h) { return tr.K(h1) + Kp1 * (h - h1); };
    auto K2 = [&](double h) { return tr.K(h2) + Kp2 * (h - h2); };
    using X = std::array<double, 4>;  // h1, Q1, h2, Q2
    // Continuity as the change of storage since the previous level, each
    // depth with its remainder (dA = T dlo to first order).
    auto T = [&](double h) { return tr.b + 2 * tr.m * h; };
    // With a front share f the reach holds less by f times the amount by
    // which the upper area exceeds the lower (taken smoothly through 0,
    // within a twentieth of their sum).
    auto excess = [](double A1, double A2) {
      const double e = A1 - A2, eps = 0.05 * (A1 + A2);
      return 0.5 * (e + std::sqrt(e * e + eps * eps));
    };
    auto FC = [&](const X& x) {
      const double dA1 = tr.A(x[0]) - tr.A(h1o) + T(h1) * lo1 - T(h1o) * lo1o;
      const double dA2 = tr.A(x[2]) - tr.A(h2o) + T(h2) * lo2 - T(h2o) * lo2o;
      const double front =
          c.front * (excess(tr.A(x[0]) + T(h1) * lo1, tr.A(x[2]) + T(h2) * lo2) -
                     excess(tr.A(h1o) + T(h1o) * lo1o, tr.A(h2o) + T(h2o) * lo2o));
      return (1 - tc) * dA1 + tc * dA2 - front + a * (x[3] - x[1]);
    };
    auto FM = [&](const X& x) {
      const double A1 = tr.A(x[0]), A2 = tr.A(x[2]);
      const double sf = (1 - th) * x[1] * std::fabs(x[1]) / std::pow(K1(x[0]), 2) +
                        th * x[3] * std::fabs(x[3]) / std::pow(K2(x[2]), 2);
      double f = a * ((bed2 + x[2] + lo2) - (bed1 + x[0] + lo1)) + dt * sf;
      if (c.wave == 3)
        f += ((1 - tc) * x[1] / A1 + tc * x[3] / A2) / g +
             0.5 * a * (be2 * std::pow(x[3] / A2, 2) - be1 * std::pow(x[1] / A1, 2)) / g;
      return f;
    };
    const X x0{h1, c.Q1, h2, c.Q2};
    auto derivative = [&](const std::function<double(const X&)>& F, int j) {
      const double e = 1e-5 * std::max(1.0, std::fabs(x0[static_cast<std::size_t>(j)]));
      X xp = x0, xm = x0;
      xp[static_cast<std::size_t>(j)] += e;
      xm[static_cast<std::size_t>(j)] -= e;
      return (F(xp) - F(xm)) / (2 * e);
    };
    const float* cont[4] = {&st.seg.SEG_CONT_DH1[1], &st.seg.SEG_CONT_DQ1[1],
                            &st.seg.SEG_CONT_DH2[1], &st.seg.SEG_CONT_DQ2[1]};
    const float* mom[4] = {&st.seg.SEG_MOM_DH1[1], &st.seg.SEG_MOM_DQ1[1],
                           &st.seg.SEG_MOM_DH2[1], &st.seg.SEG_MOM_DQ2[1]};
    double cscale = 0, mscale = 0;
    for (int j = 0; j < 4; ++j) {
      cscale = std::max(cscale, std::fabs(derivative(FC, j)));
      mscale = std::max(mscale, std::fabs(derivative(FM, j)));
    }
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(j);
      EXPECT_NEAR(*cont[j], derivative(FC, j), 1e-5 * cscale);
      EXPECT_NEAR(*mom[j], derivative(FM, j), 1e-4 * mscale);
    }
    // Residuals: what the iterate misses of each equation.
    EXPECT_NEAR(st.seg.SEG_CONT_RES[1], 0.3 - FC(x0), 1e-5 * (tr.A(h1) + a * std::fabs(c.Q1)));
    EXPECT_NEAR(st.seg.SEG_MOM_RES[1], 0.05 - FM(x0), 1e-4 * std::fabs(FM(x0)) + 1e-6);
  }
}

TEST(FlCoef, FormFollowsTheWaveCodeAndBothFroudeNumbers) {
  // Dynamic rows carry inertia (DQ1 > friction alone); a Froude number of
  // exactly 0.9 at either end, or wave code 1, gives the diffusion rows.
  struct Case {
    int wave;
    float fr1, fr2;
    bool dynamic;
  };
  // The Froude number carries the discharge's sign: flow up a reach at
  // -0.95 runs faster than critical as much as flow down it at 0.95.
  const Case cases[] = {{3, 0.5f, 0.5f, true},   {3, 0.9f, 0.5f, false},  {3, 0.5f, 0.9f, false},
                        {3, 0.89f, 0.89f, true}, {1, 0.5f, 0.5f, false},  {3, -0.95f, 0.5f, false},
                        {3, 0.5f, -0.9f, false}, {3, -0.5f, -0.5f, true}};
  for (const Case& c : cases) {
    auto s = two_reaches({5.0, 0.0, 0.03});
    set_node(*s, 1, 1.0f, 5.0f);
    set_node(*s, 2, 1.0f, 5.0f);
    set_node(*s, 3, 1.0f, 5.0f);
    s->hyd.ND_FROUDE_NEW[1] = c.fr1;
    s->hyd.ND_FROUDE_NEW[2] = c.fr2;
    s->hyd.ND_FROUDE[1] = c.fr1;
    s->hyd.ND_FROUDE[2] = c.fr2;
    fl_rhs(*s, c.wave);
    fl_coef(*s, c.wave);
    const float friction_only = 2.0f * 60.0f * std::fabs(5.0f) /
                                (s->hyd.ND_CONVEY_NEW[1] * s->hyd.ND_CONVEY_NEW[1]);
    EXPECT_EQ(s->seg.SEG_MOM_DQ1[1] != friction_only, c.dynamic) << c.wave << " " << c.fr1;
    // The previous-level term chooses its form by the accepted Froude
    // numbers: the dynamic one is the weighted velocity over g.
    const float expect_old = c.dynamic ? (0.5f * 5.0f / s->hyd.ND_AREA[1] +
                                          0.5f * 5.0f / s->hyd.ND_AREA[2]) / 9.81f
                                       : 0.0f;
    EXPECT_FLOAT_EQ(s->seg.SEG_MOM_OLD[1], expect_old);
  }
}

TEST(FlCoef, PreviousLevelTermsWithFullTimeWeight) {
  // psi = 1: the continuity term (the previous level's flux; its storage
  // enters the residual as each node's change of area) and the diffusion
  // momentum term are exactly 0, whatever the discharges.
  auto s = two_reaches({5.0, 1.0, 0.03});
  set_node(*s, 1, 1.3f, 9.0f);
  set_node(*s, 2, 1.1f, 4.0f);
  set_node(*s, 3, 1.0f, 4.0f);
  s->run.RUN_DT = 37.0f;
  fl_rhs(*s, 1);
  EXPECT_EQ(s->seg.SEG_CONT_OLD[1], 0.0f);
  EXPECT_EQ(s->seg.SEG_MOM_OLD[1], 0.0f);
  EXPECT_EQ(s->seg.SEG_MOM_OLD[2], 0.0f);
}

TEST(FlCoef, ConveyanceSlopeStepIsCappedAndWidensOnAHighDatum) {
  // The step is 0.025 h, at most 0.1 m. At 8 m depth under a section top
  // 0.15 m higher, a step of 0.2 m would reach above the top, where the
  // wetted perimeter stops growing; 0.1 m stays below it and agrees with
  // the closed form.
  struct Case {
    float depth, height;
  };
  for (const Case c : {Case{0.5f, 10.0f}, Case{4.0f, 10.0f}, Case{8.0f, 8.15f}}) {
    const Trap tr{5.0, 0.0, 0.03};
    flowtest::NetSpec g = flowtest::chain(3, 100.0f, 0.001f);
    g.height = c.height;
    auto s = flowtest::make_state(g);
    s->run.RUN_DT = 60.0f;
    fl_psidx(*s);
    for (int k = 1; k <= 3; ++k) set_node(*s, k, c.depth, 5.0f);
    fl_coef(*s, 1);
    EXPECT_NEAR(s->hyd.ND_DKDH[1], tr.dKdh(c.depth), 1e-3 * tr.dKdh(c.depth)) << c.depth;
  }
  // A datum of 1e6 m, where a level is held to 0.06 m: the step of 1e-3 m
  // is taken in the depth, so the slope is the one at a datum of 0.
  float at_zero = 0.0f;
  for (const float datum : {0.0f, 1.0e6f}) {
    flowtest::NetSpec g = flowtest::chain(3, 100.0f, 0.0f, datum);
    auto s = flowtest::make_state(g);
    for (int k = 1; k <= 3; ++k) set_node(*s, k, 0.04f, 0.1f);
    s->run.RUN_DT = 60.0f;
    fl_psidx(*s);
    fl_coef(*s, 1);
    if (datum == 0.0f) at_zero = s->hyd.ND_DKDH[1];
    EXPECT_GT(at_zero, 0.0f);
    EXPECT_NEAR(s->hyd.ND_DKDH[1], at_zero, 1e-4f * at_zero) << datum;
    // At zero depth the step is 0 and is widened until the depths differ.
    EXPECT_TRUE(std::isfinite(fl_kslope(s->sec, 1, 0.0f, s->net.ND_THALWEG[1], 0.0f)));
  }
}

TEST(FlCoef, LateralInflowSharesConserveEveryNodesInflow) {
  // Y network: source links 1-3 and 4-6, junction link 7-10. Inflow at one
  // node at a time: the reaches' shares plus what a source takes as its
  // boundary add up to the node's inflow, and land where they should.
  auto s = flowtest::make_state(flowtest::y_network(3, 3, 4, 100.0f, 0.001f));
  ModelState& st = *s;
  st.run.RUN_DT = 10.0f;
  fl_psidx(st);
  st.bc.BC_RAMP = {0.0f, 0.5f, 5.0f / 6.0f, 1.0f, 1.0f};
  struct Case {
    int node;
    float r1, r2, r3;  // expected share of reaches 1, 2 (link 1) and 7 (junction link)
  };
  const Case cases[] = {
      {1, 0.0f, 0.0f, 0.0f},  // source: enters as the upstream boundary
      {2, 0.5f, 0.5f, 0.0f},  // interior: half to each reach
      {3, 0.0f, 1.0f, 0.0f},  // end of a link above a junction: all to its reach
      {7, 0.0f, 0.0f, 1.0f},  // junction node: all to its one reach
      {10, 0.0f, 0.0f, 0.0f}, // outlet: all to reach 9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    st.bc.BC_INFLOW = {};
    st.bc.BC_INFLOW_OLD = {};
    st.bc.BC_INFLOW[c.node] = 2.0f;
    st.seg.SEG_CONT_OLD = {};
    fl_latq(st, 7);
    double total = 0;
    for (int i : {1, 2, 4, 5, 7, 8, 9}) total += st.seg.SEG_CONT_LAT[i] * 100.0 / 10.0;
    EXPECT_NEAR(total, c.node == 1 ? 0.0 : 2.0, 1e-6);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[1] * 10.0f, c.r1 * 2.0f);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[2] * 10.0f, c.r2 * 2.0f);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[7] * 10.0f, c.r3 * 2.0f);
  }
  // The ramp over the first sweeps, 1 from sweep 5 on whatever slot 5 holds.
  st.bc.BC_INFLOW = {};
  st.bc.BC_INFLOW[2] = 2.0f;
  st.bc.BC_RAMP[4] = 0.25f;
  const float expect[] = {0.5f, 5.0f / 6.0f, 1.0f, 0.25f, 1.0f, 1.0f};
  for (int k = 1; k <= 6; ++k) {
    fl_latq(st, k);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[1], 1.0f * 10.0f / 100.0f * expect[k - 1]) << k;
  }
}

TEST(FlCoef, LateralInflowAtAPointTakesTheRampOfEveryReach) {
  // Chain 1-2-3-4 with reach 2 of length 0 (a point): node 3's 4 m3/s goes
  // half to the point, as a discharge, and half to reach 3, as an area per
  // step; both take the same ramp over the first sweeps.
  auto s = flowtest::make_state(flowtest::chain(4, 100.0f, 0.001f));
  ModelState& st = *s;
  st.net.RC_LENGTH[2] = 0.0f;
  st.run.RUN_DT = 10.0f;
  st.run.RUN_PSI = 1.0f;
  fl_psidx(st);
  st.bc.BC_RAMP = {0.0f, 0.5f, 5.0f / 6.0f, 1.0f, 0.25f};
  st.bc.BC_INFLOW[3] = 4.0f;
  const float expect[] = {0.5f, 5.0f / 6.0f, 1.0f, 0.25f, 1.0f, 1.0f};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    fl_latq(st, k);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[2], 2.0f * expect[k - 1]);
    EXPECT_FLOAT_EQ(st.seg.SEG_CONT_LAT[3], 2.0f * 10.0f / 100.0f * expect[k - 1]);
  }
}

TEST(FlCoef, PointTiesHeadsOnlyWhereBothNodesAreSubcritical) {
  // Chain 1-2-3 with reach 1 a point, the dynamic form: node 1 at Froude
  // number 0.85, below the 0.9 of the dynamic form. With beta 1.2 its
  // weighted velocity head beta Fr^2 = 0.867 passes 0.81: the head has no
  // slope left to tie, and the point ties the levels. With beta 1 (0.7225)
  // it ties the heads. The same at node 2.
  const float g = 9.81f;
  const float q_fast = 0.85f * 5.0f * std::sqrt(g);  // rectangle 5 m wide, 1 m deep
  struct Case {
    int fast_node;
    float beta;
    bool heads;
  };
  for (const Case c : {Case{1, 1.0f, true}, Case{1, 1.2f, false}, Case{2, 1.0f, true},
                       Case{2, 1.2f, false}}) {
    SCOPED_TRACE(testing::Message() << "node " << c.fast_node << " beta " << c.beta);
    auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.001f));
    ModelState& st = *s;
    st.net.RC_LENGTH[1] = 0.0f;
    st.run.RUN_DT = 60.0f;
    st.run.RUN_PSI = 1.0f;
    fl_psidx(st);
    for (int k = 1; k <= 3; ++k) set_node(st, k, 1.0f, k == c.fast_node ? q_fast : 3.0f);
    ASSERT_NEAR(st.hyd.ND_FROUDE_NEW[c.fast_node], 0.85f, 1e-5f);
    st.hyd.ND_BETA[1] = st.hyd.ND_BETA[2] = 1.0f;
    st.hyd.ND_BETA[c.fast_node] = c.beta;
    fl_coef(st, 3);
    const ReachValues& r = st.seg;
    if (c.heads) {
      // dH/dh = 1 - Fr^2 at each node (beta 1); 3 m3/s gives Fr^2 = 9 / 25 g.
      auto fr2 = [&](int k) { return k == c.fast_node ? 0.7225f : 9.0f / (25.0f * g); };
      EXPECT_NEAR(r.SEG_CONT_DH1[1], -(1.0f - fr2(1)), 1e-4f);
      EXPECT_NEAR(r.SEG_CONT_DH2[1], 1.0f - fr2(2), 1e-4f);
      EXPECT_NE(r.SEG_CONT_DQ2[1], 0.0f);
    } else {
      EXPECT_EQ(r.SEG_CONT_DH1[1], -1.0f);
      EXPECT_EQ(r.SEG_CONT_DH2[1], 1.0f);
      EXPECT_EQ(r.SEG_CONT_DQ2[1], 0.0f);
    }
  }
}

TEST(FlCoef, PointRowsTieTheHeadsWithTheBalanceNotYetMet) {
  // Reach 1 a point between nodes that differ in depth, discharge and
  // beta, both subcritical, the dynamic form. Its rows linearise the two
  // equations of a point: the balance Q2 - Q1 = L (L the lateral inflow at
  // the point, 0.4 m3/s) and the equal heads H1 = H2 with H = z + beta Q^2 /
  // (2 g A^2). The head row has dQ1 replaced through the balance, dQ1 =
  // dQ2 - R with R = L - (Q2 - Q1): dH2/dh dh2 - dH1/dh dh1 + (dH2/dQ -
  // dH1/dQ) dQ2 = H1 - H2 - dH1/dQ R. The derivatives are taken here in
  // double by central differences of H.
  const Trap tr{5.0, 1.5, 0.03};
  auto s = two_reaches(tr);
  ModelState& st = *s;
  st.net.RC_LENGTH[1] = 0.0f;
  fl_psidx(st);
  const double h1 = 1.2, h2 = 1.0, Q1 = 8.0, Q2 = 7.0, be1 = 1.1, be2 = 1.2, lat = 0.4;
  set_node(st, 1, static_cast<float>(h1), static_cast<float>(Q1));
  set_node(st, 2, static_cast<float>(h2), static_cast<float>(Q2));
  set_node(st, 3, 0.9f, static_cast<float>(Q2));
  st.hyd.ND_BETA[1] = static_cast<float>(be1);
  st.hyd.ND_BETA[2] = static_cast<float>(be2);
  st.seg.SEG_CONT_LAT[1] = static_cast<float>(lat);
  fl_coef(st, 3);

  const double g = 9.81;
  const double bed[] = {0.0, st.net.ND_THALWEG[1], st.net.ND_THALWEG[2]};
  const double beta[] = {0.0, be1, be2};
  auto H = [&](int k, double h, double Q) {
    return bed[k] + h + beta[k] * Q * Q / (2 * g * std::pow(tr.A(h), 2));
  };
  auto dH_dh = [&](int k, double h, double Q) {
    return (H(k, h + 1e-6, Q) - H(k, h - 1e-6, Q)) / 2e-6;
  };
  auto dH_dQ = [&](int k, double h, double Q) {
    return (H(k, h, Q + 1e-6) - H(k, h, Q - 1e-6)) / 2e-6;
  };
  const double R = lat - (Q2 - Q1);  // 1.4 m3/s still to meet
  const ReachValues& r = st.seg;
  EXPECT_NEAR(r.SEG_CONT_DH1[1], -dH_dh(1, h1, Q1), 1e-5);
  EXPECT_EQ(r.SEG_CONT_DQ1[1], 0.0f);
  EXPECT_NEAR(r.SEG_CONT_DH2[1], dH_dh(2, h2, Q2), 1e-5);
  EXPECT_NEAR(r.SEG_CONT_DQ2[1], dH_dQ(2, h2, Q2) - dH_dQ(1, h1, Q1), 1e-6);
  EXPECT_NEAR(r.SEG_CONT_RES[1], H(1, h1, Q1) - H(2, h2, Q2) - dH_dQ(1, h1, Q1) * R, 1e-5);
  // The balance row.
  EXPECT_EQ(r.SEG_MOM_DH1[1], 0.0f);
  EXPECT_EQ(r.SEG_MOM_DQ1[1], -1.0f);
  EXPECT_EQ(r.SEG_MOM_DH2[1], 0.0f);
  EXPECT_EQ(r.SEG_MOM_DQ2[1], 1.0f);
  EXPECT_NEAR(r.SEG_MOM_RES[1], R, 1e-6);
}

TEST(FlCoef, StructureNodeInflowJoinsTheReachBelowIt) {
  // 1-2 source link above culvert node 3, link 4-5 to the outlet.
  StructureRecords rec;
  rec.CL_COUNT = 1;
  flowtest::NetSpec g;
  g.type = {0, 1, 12, 10, 9};
  g.ds = {2, 3, 4, 5, 5};
  g.len = {100, 100, 100, 100, -1};
  g.bed = {5, 4.9f, 4.8f, 4.7f, 4.6f};
  g.links = {{1, 2}, {3, 3}, {4, 5}};
  auto s = flowtest::make_state(g, rec);
  s->run.RUN_DT = 10.0f;
  s->bc.BC_RAMP = {0, 1, 1, 1, 1};
  s->bc.BC_INFLOW[3] = 3.0f;
  s->bc.BC_INFLOW[4] = 1.0f;
  fl_latq(*s, 5);
  EXPECT_FLOAT_EQ(s->seg.SEG_CONT_LAT[4] * 100.0f / 10.0f, 4.0f);
  EXPECT_EQ(s->seg.SEG_CONT_LAT[1], 0.0f);
}

TEST(FlCoef, FrictionWeightByTheSmallDepthOption) {
  // Y network: chains are link 1 and link 2 (each a source link of kind 3);
  // the chain rule averages their nodes without the last ones.
  auto s = flowtest::make_state(flowtest::y_network(3, 3, 4, 100.0f, 0.001f));
  ModelState& st = *s;
  st.net.LK_NCHAIN = 2;
  st.net.LK_CHAIN(1, 1) = 1;
  st.net.LK_CHAIN(1, 2) = 1;
  st.net.LK_CHAIN(2, 1) = 2;
  st.net.LK_CHAIN(2, 2) = 2;
  for (int k = 1; k <= 10; ++k) st.hyd.ND_DEPTH_NEW[k] = 50.0f;  // last nodes: not counted
  for (int k : {1, 2, 4, 5}) st.hyd.ND_DEPTH_NEW[k] = 0.1f;
  struct Case {
    int option;
    float theta;
  };
  const Case cases[] = {{1, 0.7f * std::pow(0.1f, 0.75f)}, {2, 0.0f}, {3, 0.5f}, {0, 0.5f}};
  for (const Case& c : cases) {
    st.run.KVL_RUN_SMALLDEPTH = c.option;
    fl_theta(st);
    for (int i : {1, 2, 4, 5, 7, 8, 9}) EXPECT_FLOAT_EQ(st.seg.SEG_WMOM[i], c.theta) << c.option;
  }
  // A mean depth of 1 m gives 0.7, capped at 0.5; no chain reach gives 0.5.
  for (int k : {1, 2, 4, 5}) st.hyd.ND_DEPTH_NEW[k] = 1.0f;
  EXPECT_EQ(fl_chain_weight(st.net, st.hyd.ND_DEPTH_NEW), 0.5f);
  st.net.LK_NCHAIN = 0;
  EXPECT_EQ(fl_chain_weight(st.net, st.hyd.ND_DEPTH_NEW), 0.5f);
}

TEST(FlCoef, FrontShareFromTheCourantAndKinematicWaveNumbers) {
  // A rectangle 5 m wide with banks 1 m high, n 0.03: full to the banks A
  // 5 m2, R 5/7 m, K = 5 (5/7)^(2/3) / 0.03. On a bed slope S the normal
  // velocity is V = K sqrt(S) / 5; the share is half of 1 - 5/3 V dt / L,
  // times (S L g / V^2 - 5) / 15, each between 0 and 1.
  const double K = 5.0 * std::pow(5.0 / 7.0, 0.66667) / 0.03;
  auto expected = [&](double S, double L, double dt) {
    const double V = K * std::sqrt(S) / 5.0;
    const double cr = std::clamp(1.0 - 1.66667 * V * dt / L, 0.0, 1.0);
    const double kin = std::clamp((S * L * 9.81 / (V * V) - 5.0) / 15.0, 0.0, 1.0);
    return 0.5 * cr * kin;
  };
  struct Case {
    const char* what;
    float slope, length, dt;
  };
  const Case cases[] = {
      {"long steep reach at 60 s", 0.01f, 1000.0f, 60.0f},
      {"between the limits of both numbers", 0.004f, 500.0f, 60.0f},
      {"crossed within a step", 0.01f, 100.0f, 60.0f},
      {"mild: no kinematic wave", 0.0001f, 1000.0f, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flowtest::NetSpec g = flowtest::chain(3, c.length, c.slope);
    g.height = 1.0f;
    auto s = flowtest::make_state(g);
    s->run.KVL_RUN_TIMESTEP_SECONDS = c.dt;
    s->run.GRAV = 9.81f;
    fl_wfront(*s);
    EXPECT_NEAR(s->seg.SEG_WFRONT[1], expected(c.slope, c.length, c.dt), 2e-4);
  }
  // A reach whose bed does not fall has none.
  flowtest::NetSpec flat = flowtest::chain(3, 1000.0f, 0.0f);
  auto s = flowtest::make_state(flat);
  s->run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
  fl_wfront(*s);
  EXPECT_EQ(s->seg.SEG_WFRONT[1], 0.0f);
}

TEST(FlCoef, FlowUpAReachNeedsTheWaterBelowToStandHigher) {
  // Reach 1 of a chain falling 1 m over 100 m; node 2, 5 m wide, draws water
  // up the reach beyond its critical discharge (12 m3/s at 0.5 m deep, where
  // critical is 5.5 m3/s; 30 at 1.4 m, where it is 25.9).
  // Where node 2's level stands below node 1's, the water cannot climb the
  // fall: the momentum row holds, and a control taken earlier is released.
  // Where it stands above, the control bounds the flow up the reach.
  auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.01f));
  ModelState& st = *s;
  st.run.RUN_DT = 60.0f;
  st.run.RUN_PSI = 1.0f;
  st.run.GRAV = 9.81f;
  fl_psidx(st);
  for (int k = 1; k <= 3; ++k) st.seg.SEG_WCONT[k] = 0.5f;
  struct Case {
    const char* what;
    float d1, d2, Q2;  // depths (bed 1 stands 1 m above bed 2); node 2's discharge
    int ctrl0, ctrl;
  };
  const Case cases[] = {
      {"lower level below the upper", 0.5f, 0.5f, -12.0f, 0, 0},
      {"a control taken earlier, released", 0.5f, 0.5f, -12.0f, 2, 0},
      {"lower level above the upper", 0.2f, 1.4f, -30.0f, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flowtest::set_node(st, 1, c.d1, -1.0f);
    flowtest::set_node(st, 2, c.d2, c.Q2);
    flowtest::set_node(st, 3, 0.5f, c.Q2);
    st.seg.SEG_CTRL[1] = c.ctrl0;
    st.seg.SEG_CONT_LAT[1] = st.seg.SEG_CONT_LAT[2] = 0.0f;
    fl_coef(st, 1);
    EXPECT_EQ(st.seg.SEG_CTRL[1], c.ctrl);
    // The control row at node 2 has no terms of node 1; the momentum row has.
    EXPECT_EQ(st.seg.SEG_MOM_DH1[1] == 0.0f, c.ctrl == 2);
  }
}
