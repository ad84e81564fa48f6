// Downstream boundary: the outlet's depth correction by method, and the
// least-squares bed slope at the outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/flow/fl_dsbc.hpp"
#include "testutil/flow_network.hpp"

using namespace kvl;

namespace {

// Independent least-squares slope of z against x in double, negated.
double ls_fit(const std::vector<double>& x, const std::vector<double>& z) {
  const double m = static_cast<double>(x.size());
  double mx = 0, mz = 0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / m, mz += z[i] / m;
  double sxz = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    sxz += (x[i] - mx) * (z[i] - mz), sxx += (x[i] - mx) * (x[i] - mx);
  return -sxz / sxx;
}

// A chain with uneven reach lengths and an uneven falling bed.
std::unique_ptr<ModelState> uneven(int n) {
  flowtest::NetSpec g = flowtest::chain(n, 100.0f, 0.001f);
  const float len[] = {80, 120, 95, 150, 60, 110, 130};
  const float bed[] = {10.9f, 10.8f, 10.62f, 10.55f, 10.31f, 10.2f, 10.12f, 10.0f};
  for (int k = 0; k < n; ++k) {
    g.bed[static_cast<std::size_t>(k)] = bed[8 - n + k];
    if (k < n - 1) g.len[static_cast<std::size_t>(k)] = len[k];
  }
  return flowtest::make_state(g);
}

}  // namespace

TEST(FlLsslope, FitsTheLastFiveNodesOrAllBelowTheFirst) {
  struct Case {
    int n;
    int points;
  };
  for (const Case c : {Case{8, 5}, Case{6, 5}, Case{5, 4}, Case{3, 2}}) {
    auto s = uneven(c.n);
    std::vector<double> x, z;
    double xi = 0;
    for (int k = c.n; k > c.n - c.points; --k) {
      if (k < c.n) xi -= s->net.RC_LENGTH[k];
      x.push_back(xi);
      z.push_back(s->net.ND_THALWEG[k]);
    }
    EXPECT_NEAR(fl_lsslope(*s, c.n, c.n - 1), ls_fit(x, z), 2e-5) << c.n;
  }
  // Two nodes give one point: no fit.
  auto s = uneven(2);
  EXPECT_EQ(fl_lsslope(*s, 2, 1), 0.0f);
}

TEST(FlDsbc, OutletDepthCorrectionByMethod) {
  auto s = uneven(6);
  ModelState& st = *s;
  NodeHydraulics& h = st.hyd;
  for (int k = 1; k <= 6; ++k) flowtest::set_node(st, k, 1.0f, 4.0f);
  const float zN = st.net.ND_THALWEG[6] + 1.0f;
  h.ND_SWPE[6] = -3.0f;
  h.ND_SWPF[6] = 0.2f;
  h.ND_DKDH[6] = 150.0f;
  st.bc.BY_STAGE = zN + 0.3f;
  st.bc.BY_RC_Q = {0.0f, 8.0f};
  st.bc.BY_RC_Z = {st.net.ND_THALWEG[6], st.net.ND_THALWEG[6] + 2.0f};  // 1.0 m above bed at Q 4

  const float r = std::sqrt(fl_lsslope(st, 6, 5));
  const float normal = (0.05f * (4.0f - r * h.ND_CONVEY_NEW[6]) + 0.2f) / (r * 150.0f + 3.0f);
  struct Case {
    int method;
    float dh;
  };
  const Case cases[] = {{1, 0.3f}, {2, 0.3f}, {3, 0.0f}, {4, normal}, {7, -42.0f}};
  for (const Case& c : cases) {
    st.run.KVL_BCY_METHOD = c.method;
    h.ND_DH[6] = -42.0f;
    fl_dsbc(st, 6, 5);
    EXPECT_NEAR(h.ND_DH[6], c.dh, 1e-5f) << c.method;
  }
  // The rating curve: half the way to its stage in one sweep.
  st.run.KVL_BCY_METHOD = 3;
  h.ND_Q_NEW[6] = 6.0f;  // stage 1.5 m above the bed, 0.5 m above the level
  fl_dsbc(st, 6, 5);
  EXPECT_NEAR(h.ND_DH[6], 0.25f, 1e-5f);
}

TEST(FlDsbc, FlatOrRisingBedTakesTheFrictionSlope) {
  // Bed rising towards the outlet, or too few nodes to fit: the slope is
  // the reach's friction slope when the outlet conveys no more than the
  // node above, else the mean of the two nodes' friction slopes.
  for (int n : {2, 6}) {
    flowtest::NetSpec g = flowtest::chain(n, 100.0f, -0.001f);
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    NodeHydraulics& h = st.hyd;
    st.run.KVL_BCY_METHOD = 4;
    for (int k = 1; k <= n; ++k) flowtest::set_node(st, k, 1.0f, 4.0f);
    h.ND_SWPE[n] = -3.0f;
    h.ND_SWPF[n] = 0.2f;
    h.ND_DKDH[n] = 150.0f;
    st.seg.SEG_Q2[n - 1] = 25.0f;
    st.seg.SEG_CONVEY[n - 1] = 250.0f;  // friction slope 4e-4
    auto expect = [&](float S) {
      const float r = std::sqrt(S);
      return (0.05f * (4.0f - r * h.ND_CONVEY_NEW[n]) + 0.2f) / (r * 150.0f + 3.0f);
    };
    fl_dsbc(st, n, n - 1);
    EXPECT_NEAR(h.ND_DH[n], expect(4e-4f), 1e-6f) << n;
    // The outlet conveys more: the nodes' own friction slopes.
    h.ND_CONVEY_NEW[n] = h.ND_CONVEY_NEW[n - 1] * 1.01f;
    h.ND_FSLOPE_NEW[n - 1] = 2e-4f;
    h.ND_FSLOPE_NEW[n] = 6e-4f;
    fl_dsbc(st, n, n - 1);
    EXPECT_NEAR(h.ND_DH[n], expect(4e-4f), 1e-6f) << n;
    h.ND_FSLOPE_NEW[n] = 1e-3f;
    fl_dsbc(st, n, n - 1);
    EXPECT_NEAR(h.ND_DH[n], expect(6e-4f), 1e-6f) << n;
  }
}
