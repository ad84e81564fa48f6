// Culvert barrel hydraulics against closed forms in double precision:
// circular-segment geometry, critical flow A^3 / T = q^2 / g, Manning's
// normal depth, the inlet-control forms with their coefficients, the
// discharge limit and the barrel energy balance.
#include <gtest/gtest.h>

#include <cmath>

#include "model/flow/st_culvert_hyd.hpp"
#include "model/flow/st_frame.hpp"
#include "structure_fixture.hpp"

using namespace kvl;
using sttest::root;

namespace {

const double kPi = 3.14159265358979;
const double g = 9.81;

// Circular segment of a barrel of diameter D at depth y.
double seg_area(double y, double D) {
  const double r = D / 2, th = 2 * std::acos((r - y) / r);
  return r * r * (th - std::sin(th)) / 2;
}
double seg_width(double y, double D) {
  const double r = D / 2;
  return 2 * std::sqrt(r * r - (r - y) * (r - y));
}
double seg_perim(double y, double D) { return D * std::acos((D / 2 - y) / (D / 2)); }

double pipe_yc(double q, double D) {
  return root(1e-4, 0.999 * D, [&](double y) {
    return std::pow(seg_area(y, D), 3) / seg_width(y, D) - q * q / g;
  });
}

}  // namespace

TEST(StPipe, Geometry) {
  EXPECT_NEAR(st_pipe_area(0.5f, 1.0f), 0.392699, 1e-6);
  EXPECT_NEAR(st_pipe_width(0.5f, 1.0f), 1.0, 1e-6);
  EXPECT_NEAR(st_pipe_perim(0.5f, 1.0f), 1.570796, 1e-6);
  for (double y : {0.2, 0.7, 1.3}) {
    SCOPED_TRACE(y);
    const float yf = static_cast<float>(y);
    EXPECT_NEAR(st_pipe_area(yf, 1.5f), seg_area(y, 1.5), 2e-6);
    EXPECT_NEAR(st_pipe_width(yf, 1.5f), seg_width(y, 1.5), 2e-6);
    EXPECT_NEAR(st_pipe_perim(yf, 1.5f), seg_perim(y, 1.5), 2e-6);
    EXPECT_NEAR(st_pipe_rh(yf, 1.5f), seg_area(y, 1.5) / seg_perim(y, 1.5), 2e-6);
  }
  // Full barrel from the crown up: no top width.
  EXPECT_NEAR(st_pipe_area(1.5f, 1.5f), kPi * 0.5625, 1e-6);
  EXPECT_EQ(st_pipe_width(1.6f, 1.5f), 0.0f);
  EXPECT_NEAR(st_pipe_perim(1.6f, 1.5f), kPi * 1.5, 1e-5);
}

TEST(StBox, Geometry) {
  EXPECT_FLOAT_EQ(st_box_area(0.5f, 2.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(st_box_perim(0.5f, 2.0f, 1.0f), 3.0f);
  EXPECT_FLOAT_EQ(st_box_area(1.2f, 2.0f, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(st_box_perim(1.2f, 2.0f, 1.0f), 6.0f);
  EXPECT_FLOAT_EQ(st_box_rh(1.2f, 2.0f, 1.0f), 2.0f / 6.0f);
}

TEST(StBarrel, CriticalDepth) {
  struct Case {
    float q, D;
    double want;  // a published value, or 0 for the oracle alone
  };
  const Case pipes[] = {{1.0f, 1.0f, 0.5730}, {0.5f, 1.0f, 0.3988}, {3.0f, 2.5f, 0.0}};
  for (const auto& c : pipes) {
    SCOPED_TRACE(testing::Message() << "pipe q " << c.q << " D " << c.D);
    const double yc = pipe_yc(c.q, c.D);
    if (c.want > 0) {
      EXPECT_NEAR(yc, c.want, 5e-5);
    }
    const BarrelCritical r = st_pipe_yc(c.q, 0.013f, c.D, 9.81f, 1.0f);
    EXPECT_NEAR(r.yc, yc, 2e-4);
    EXPECT_NEAR(r.hc, seg_area(r.yc, c.D) / (2 * seg_width(r.yc, c.D)), 1e-4);
    const double R = seg_area(r.yc, c.D) / seg_perim(r.yc, c.D);
    const double sc = std::pow(c.q * 0.013 / (seg_area(r.yc, c.D) * std::pow(R, 2.0 / 3.0)), 2);
    EXPECT_NEAR(r.slope, sc, 1e-3 * sc);
  }
  // Critical flow within 0.02 D of the crown (found by halving, the first
  // guess lying above the crown): the velocity head is half the depth.
  const BarrelCritical big = st_pipe_yc(4.39f, 0.013f, 1.0f, 9.81f, 1.0f);
  EXPECT_NEAR(big.yc, pipe_yc(4.39, 1.0), 2e-4);
  EXPECT_GT(big.yc, 0.98f);
  EXPECT_FLOAT_EQ(big.hc, big.yc / 2.0f);

  const BarrelCritical box = st_box_yc(2.0f, 0.013f, 2.0f, 1.5f, 9.81f, 1.0f);
  EXPECT_NEAR(box.yc, 0.4671, 5e-5);
  EXPECT_NEAR(box.hc, box.yc / 2.0f, 1e-6);
  // At most the rise.
  EXPECT_FLOAT_EQ(st_box_yc(20.0f, 0.013f, 2.0f, 1.5f, 9.81f, 1.0f).yc, 1.5f);
}

TEST(StBarrel, NormalDepth) {
  const double n = 0.013, S = 0.005;
  auto manning = [&](double A, double P) {
    return A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(S) / n;
  };
  for (double q : {0.2, 0.8, 1.5}) {
    SCOPED_TRACE(q);
    const double y = root(
        1e-3, 0.93, [&](double d) { return manning(seg_area(d, 1.0), seg_perim(d, 1.0)) - q; });
    EXPECT_NEAR(st_pipe_yn(static_cast<float>(q), 0.013f, 0.005f, 1.0f, 1.0f), y, 0.0015);
    const double yb = root(1e-3, 0.99, [&](double d) { return manning(2 * d, 2 * d + 2) - q; });
    EXPECT_NEAR(st_box_yn(static_cast<float>(q), 0.013f, 0.005f, 2.0f, 1.0f, 1.0f), yb, 0.0015);
  }
  // More than the barrel carries near its crown: full.
  EXPECT_EQ(st_pipe_yn(3.0f, 0.013f, 0.005f, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(st_box_yn(30.0f, 0.013f, 0.005f, 2.0f, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(st_box_yn(1.0f, 0.013f, 0.0f, 2.0f, 1.0f, 1.0f), 1.0f);
}

TEST(StBarrel, CoefficientTable) {
  struct Case {
    int t, inlet;
    CulvertCoef want;
  };
  const Case cases[] = {
      {1, 2, {0.0078f, 2.0f, 0.0292f, 0.74f, 0.5f}},
      {2, 2, {0.021f, 1.33f, 0.0463f, 0.75f, -0.7f}},
      {3, 2, {0.0018f, 2.5f, 0.0243f, 0.83f, 0.5f}},
      {8, 3, {0.061f, 0.75f, 0.0423f, 0.82f, 0.5f}},
      {11, 4, {0.498f, 0.667f, 0.0327f, 0.75f, 0.5f}},
      {13, 3, {0.493f, 0.667f, 0.0227f, 0.887f, 0.5f}},
      {1, 4, {}},   // inlet outside the codes of the barrel
      {3, 3, {}},
      {9, 3, {}},
      {4, 1, {}},   // no such barrel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << "/" << c.inlet);
    const CulvertCoef r =
        c.t <= 3 || c.t == 4 ? st_pipe_coef(c.t, c.inlet) : st_box_coef(c.t, c.inlet);
    EXPECT_EQ(r.K, c.want.K);
    EXPECT_EQ(r.M, c.want.M);
    EXPECT_EQ(r.c, c.want.c);
    EXPECT_EQ(r.Y, c.want.Y);
    EXPECT_EQ(r.Ks, c.want.Ks);
  }
  EXPECT_EQ(st_pipe_coef(8, 1).K, 0.0f);
  EXPECT_EQ(st_box_coef(1, 1).K, 0.0f);
}

TEST(StBarrel, InletControlHeadwater) {
  // Circular barrel t 1, inlet 1, D 1.2 m, slope 0.01, metric.
  const double D = 1.2, S0 = 0.01, Ku = 1.8113089, Af = kPi * D * D / 4;
  const double K = 0.0098, M = 2.0, c = 0.0398, Y = 0.67, Ks = 0.5;
  auto unsub = [&](double Qp, double Hc) { return Hc + D * (K * std::pow(Qp, M) - Ks * S0); };
  auto sub = [&](double Qp) { return D * (c * Qp * Qp + Y - Ks * S0); };
  auto q_of = [&](double Qp) { return Qp * Af * std::sqrt(D) / Ku; };
  const float yc = 0.6f, hc = 0.25f;  // the head takes them as given
  for (double Qp : {1.0, 3.5, 3.55, 3.75, 4.0, 5.0}) {
    SCOPED_TRACE(Qp);
    const float q = static_cast<float>(q_of(Qp));
    double want;
    if (Qp <= 3.5) want = unsub(Qp, 0.85);
    else if (Qp >= 4.0) want = sub(Qp);
    else want = unsub(3.5, 0.85) + (Qp - 3.5) * (sub(4.0) - unsub(3.5, 0.85)) / 0.5;
    EXPECT_NEAR(st_pipe_inlet(1, 1, q, 0.01f, 1.2f, yc, hc, 0), want, 2e-4);
    EXPECT_NEAR(st_pipe_hwu(1, 1, q, 0.01f, 1.2f, 0), unsub(Qp, 0.0), 2e-4);
  }
  // US units: Ku = 1, so Q' is q / (Af sqrt(D)).
  const float q = static_cast<float>(2.0 * Af * std::sqrt(D));
  EXPECT_NEAR(st_pipe_hwu(1, 1, q, 0.01f, 1.2f, 1), unsub(2.0, 0.0), 2e-4);

  // Box t 10, inlet 1, B 2, D 1: the second unsubmerged form K D Q'^M, no Hc.
  const double Kb = 0.515, Mb = 0.667, Afb = 2.0;
  const float qb = static_cast<float>(2.0 * Afb / Ku);
  EXPECT_NEAR(st_box_inlet(10, 1, qb, 0.01f, 2.0f, 1.0f, 0.5f, 0.25f, 0), Kb * std::pow(2.0, Mb),
              2e-5);
  EXPECT_NEAR(st_box_hwu(10, 1, qb, 0.01f, 2.0f, 1.0f, 0), Kb * std::pow(2.0, Mb), 2e-5);
  // Box t 8 takes the first form, with Hc.
  const double h8 = 0.75 + 1.0 * (0.026 * 2.0 - 0.5 * 0.01);
  EXPECT_NEAR(st_box_inlet(8, 1, qb, 0.01f, 2.0f, 1.0f, 0.5f, 0.25f, 0), h8, 2e-5);
  // Inlet code 4 of a circular barrel: no coefficients, the head is Hc.
  EXPECT_NEAR(st_pipe_inlet(1, 4, 0.5f, 0.01f, 1.2f, yc, hc, 0), 0.85, 1e-6);
}

TEST(StBarrel, DischargeLimitOfUnsubmergedInletFlow) {
  Network net;
  net.LK_COUNT = 3;
  for (int l = 1; l <= 3; ++l) {
    net.ILNCHR(l, 1) = l == 2 ? 2 : 1;
    net.ILNCHR(l, 5) = l;
    net.ILNCHR(l, 7) = l == 2 ? 3 : 6;
  }
  StructureRecords st;
  st.CL_COUNT = 2;
  st.CL_TYPE[1] = 2;
  st.CL_RISE[1] = 1.2f;
  st.CL_TYPE[2] = 11;
  st.CL_RISE[2] = 1.0f;
  st.CL_SPAN[2] = 2.0f;
  st_cl_init(st, net, 0);
  const double Ku = 1.8113089;
  EXPECT_NEAR(st.CL_QLIM[1], 3.5 * kPi * 1.44 / 4 * std::sqrt(1.2) / Ku, 1e-5);
  EXPECT_NEAR(st.CL_QLIM[2], 3.5 * 2.0 / Ku, 1e-5);
  st_cl_init(st, net, 1);
  EXPECT_NEAR(st.CL_QLIM[2], 7.0, 1e-5);
  // At the limit Q' is 3.5: the steady head is the unsubmerged one.
  const float at = st_pipe_inlet(2, 1, st.CL_QLIM[1], 0.0f, 1.2f, 0.5f, 0.2f, 1);
  EXPECT_NEAR(at, 0.7 + 1.2 * (0.0078 * 3.5 * 3.5), 1e-4);
}

TEST(StBarrel, EnergyBalanceInTheBarrel) {
  const Barrel box{8, 1, 1.0f, 2.0f};
  // (1 + ke) (q / (B y))^2 / (2 g) + y = E, on the deeper branch.
  const double q = 1.5, ke = 0.5, E = 0.9;
  const double want = root(E / 2, E, [&](double y) {
    const double v = q / (2 * y);
    return (1 + ke) * v * v / (2 * g) + y - E;
  });
  EXPECT_NEAR(st_cl_ebal(box, 0.8f, 0.9f, 1.5f, 0.5f, 9.81f), want, 0.0005 * want);
  // A shallow barrel keeps its depth; so does an energy that no depth in
  // [E/2, E] balances.
  EXPECT_EQ(st_cl_ebal(box, 0.09f, 0.9f, 1.5f, 0.5f, 9.81f), 0.09f);
  EXPECT_EQ(st_cl_ebal(box, 0.5f, 0.3f, 3.0f, 0.5f, 9.81f), 0.5f);
}
