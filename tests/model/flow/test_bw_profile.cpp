// Steady backwater profile: critical and normal depth against closed forms,
// the standard step against an independent march of the energy equation,
// the depth floors and the junction bed lowering.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "model/flow/bw_profile.hpp"
#include "testutil/flow_network.hpp"

using namespace kvl;

namespace {

// Rectangle of width b and Manning n in double, with the model's exponents.
struct Rect {
  double b, n;
  double K(double h) const {
    return std::pow(b * h, 1.66667) / (n * std::pow(b + 2.0 * h, 0.66667));
  }
};

double bisect(const std::function<double(double)>& f, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (lo + hi);
    (f(m) < 0 ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// Levels never fall going upstream within each link.
void expect_levels_rise_upstream(const ModelState& s) {
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const int J = s.net.ILNCHR(L, 5), N = J + s.net.ILNCHR(L, 1) - 1;
    for (int i = J; i < N; ++i) EXPECT_GE(s.hyd.ND_STAGE[i], s.hyd.ND_STAGE[i + 1]) << i;
  }
}


// Independent standard step of the energy balance in double on a chain of
// rectangles b 5 m, n 0.03, discharge Q, from depth hN at the outlet: the
// mean friction slope of the two nodes where the upstream node conveys
// less, else 2 (Q^2 + Q^2) / (K + K')^2.
std::vector<double> energy_march(const ModelState& st, double Q, double hN) {
  const int n = st.net.ND_COUNT;
  const Rect r{5.0, 0.03};
  const double g = 9.81;
  auto E = [&](int k, double h) {
    return st.net.ND_THALWEG[k] + h + Q * Q / (2 * g * std::pow(5.0 * h, 2));
  };
  auto Sf = [&](double h) { return Q * Q / std::pow(r.K(h), 2); };
  std::vector<double> h(static_cast<std::size_t>(n) + 1);
  h[n] = hN;
  for (int i = n - 1; i >= 1; --i) {
    auto f = [&](double hi) {
      const double Ki = r.K(hi), K2 = r.K(h[i + 1]);
      const double Sbar =
          Ki < K2 ? 0.5 * (Sf(hi) + Sf(h[i + 1])) : 4 * Q * Q / std::pow(Ki + K2, 2);
      return E(i, hi) - E(i + 1, h[i + 1]) - Sbar * st.net.RC_LENGTH[i];
    };
    h[i] = bisect(f, 0.8, 10.0);
  }
  return h;
}

}  // namespace

TEST(BwDepths, CriticalAndNormalDepthOfARectangle) {
  // b 10 m, Q 20 m3/s, n 0.03, S 0.001: critical (Q^2/(g b^2))^(1/3) =
  // 0.7415 m; Manning normal depth at the slope plus 5e-5, 1.6191 m.
  flowtest::NetSpec g = flowtest::chain(2, 100.0f, 0.001f);
  g.width = 10.0f;
  auto s = flowtest::make_state(g);
  float a = 0, b = 0, c = 0;
  xs_props(s->sec, 1, s->net.ND_THALWEG[1] + 0.2f, a, s->hyd.ND_MANNING_MC[1], c);
  EXPECT_NEAR(bw_crdp(*s, 1, 20.0f), 0.7415f, 0.0005f * 0.7415f);
  EXPECT_NEAR(bw_nrdp(*s, 1, 20.0f, 0.001f), 1.6191f, 0.0005f * 1.6191f);
  // The same by an independent solution in double.
  const Rect r{10.0, 0.03};
  const double hn = bisect([&](double h) { return r.K(h) * std::sqrt(0.00105) - 20.0; }, 0.01, 10);
  EXPECT_NEAR(bw_nrdp(*s, 1, 20.0f, -0.001f), hn, 0.0005 * hn);  // the slope's sign is ignored
  (void)b;
  // No discharge: neither search finds a change of sign; both end at 0.
  EXPECT_EQ(bw_crdp(*s, 1, 0.0f), 0.0f);
  EXPECT_EQ(bw_nrdp(*s, 1, 0.0f, 0.001f), 0.0f);
}

TEST(BwProfile, BackwaterAndDrawdownCurvesFollowTheEnergyEquation) {
  // 30 nodes 100 m apart, b 5, n 0.03, bed slope 0.001, Q 10 m3/s (normal
  // depth about 1.83 m, critical 0.74 m). An outlet stage 2.5 m above the
  // bed gives an M1 curve, 1.0 m an M2 curve; an independent march of the
  // same energy balance in double.
  for (const double hN : {2.5, 1.0}) {
    SCOPED_TRACE(hN);
    const int n = 30;
    auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.001f));
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 10.0f;
    st.run.KVL_BCY_METHOD = 2;
    st.bc.BY_STAGE = st.net.ND_THALWEG[n] + static_cast<float>(hN);
    bw_profile(st);
    const std::vector<double> h = energy_march(st, 10.0, hN);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(st.hyd.ND_DEPTH[k], h[k], 0.002) << k;
    EXPECT_NEAR(st.hyd.ND_DEPTH[n], hN, 1e-5);
    expect_levels_rise_upstream(st);
    // Bed slopes of the reaches, the outlet taking the one above it.
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(st.net.ND_BEDSLOPE[k], 0.001f, 1e-5f) << k;
  }
}

TEST(BwProfile, LevelAboveAWideningIsHeldAtTheLevelBelow) {
  // Flat bed, 5 m wide 10 m above a 20 m wide outlet at 1.5 m depth: the
  // slow water below has less velocity head, so the energy balance alone
  // would put the level above it some 0.08 m lower.
  flowtest::NetSpec g = flowtest::chain(3, 10.0f, 0.0f);
  g.widths = {5.0f, 5.0f, 20.0f};
  auto s = flowtest::make_state(g);
  ModelState& st = *s;
  for (int k = 1; k <= 3; ++k) st.hyd.ND_Q[k] = 10.0f;
  st.run.KVL_BCY_METHOD = 2;
  st.bc.BY_STAGE = st.net.ND_THALWEG[3] + 1.5f;
  bw_profile(st);
  EXPECT_EQ(st.hyd.ND_STAGE[2], st.hyd.ND_STAGE[3]);
  expect_levels_rise_upstream(st);
}

TEST(BwProfile, NormalDepthOutletAndSteepChannel) {
  struct Case {
    float slope;
    bool steep;
  };
  for (const Case c : {Case{0.001f, false}, Case{0.05f, true}}) {
    const int n = 12;
    auto s = flowtest::make_state(flowtest::chain(n, 100.0f, c.slope));
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 10.0f;
    st.run.KVL_BCY_METHOD = 4;
    bw_profile(st);
    const float hn = bw_nrdp(st, 5, 10.0f, c.slope);
    const float hc = bw_crdp(st, 5, 10.0f);
    const std::vector<double> march = c.steep ? std::vector<double>{} : energy_march(st, 10.0, hn);
    if (!c.steep) {
      EXPECT_FLOAT_EQ(st.hyd.ND_DEPTH[n], hn);
    }
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE(k);
      if (c.steep) {  // supercritical normal flow: every node 1.05 times critical
        EXPECT_NEAR(st.hyd.ND_DEPTH[k], 1.05f * hc, 1e-4f);
      } else {  // from normal depth at the outlet (its slope plus 5e-5) upwards
        EXPECT_NEAR(st.hyd.ND_DEPTH[k], march[k], 0.002f);
      }
      EXPECT_GE(st.hyd.ND_DEPTH[k], 1.05f * hc * (1 - 1e-6f));
      EXPECT_EQ(st.hyd.ND_STAGE[k], st.hyd.ND_DEPTH[k] + st.net.ND_THALWEG[k]);
      EXPECT_GT(st.hyd.ND_AREA[k], 0.0f);  // hydraulics filled
    }
    expect_levels_rise_upstream(st);
  }
}

TEST(BwProfile, JunctionLowersAHighInflowingEndAndDryLinksKeepTheMinimumDepth) {
  // Y: links 1 (nodes 1-4) and 2 (5-8) meet at junction 9, link 3 (9-14)
  // runs to the outlet. Link 1 carries no discharge, its end (node 4, the
  // junction's second upstream node) lies 3 m above the junction, and it
  // rises steeply: its depths come from no normal or critical depth.
  flowtest::NetSpec g = flowtest::y_network(4, 4, 6, 100.0f, 0.001f);
  for (int k = 1; k <= 4; ++k) g.bed[static_cast<std::size_t>(k - 1)] += 3.0f + 0.5f * (4 - k);
  auto s = flowtest::make_state(g);
  ModelState& st = *s;
  for (int k = 5; k <= 14; ++k) st.hyd.ND_Q[k] = 4.0f;
  st.run.KVL_BCY_METHOD = 4;
  bw_profile(st);
  const float zJ = st.hyd.ND_STAGE[9];
  EXPECT_FLOAT_EQ(st.net.ND_THALWEG[4], zJ - 0.005f);
  EXPECT_FLOAT_EQ(st.hyd.ND_DEPTH[4], 0.005f);
  // The other end lies below the junction level: its bed stays and it
  // starts from the junction's level.
  EXPECT_LT(st.net.ND_THALWEG[8], zJ - 0.005f);
  EXPECT_FLOAT_EQ(st.hyd.ND_STAGE[8], zJ);
  for (int k = 1; k <= 14; ++k) {
    EXPECT_TRUE(std::isfinite(st.hyd.ND_DEPTH[k])) << k;
    EXPECT_GE(st.hyd.ND_DEPTH[k], 0.005f) << k;
  }
  expect_levels_rise_upstream(st);
}
