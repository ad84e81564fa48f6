// The flow solution over many time steps, set up as the run set-up does:
// normal depth held in a long prismatic channel, a backwater curve against
// an independent march of the discrete steady equations, volume balance on
// a Y network, a reach of length 0 routed as a point, the sweep limits of
// a step, and sweeps and results that do not depend on the datum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/control/flow_seam.hpp"
#include "model/flow/bw_profile.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/fl_update.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/flow/xs_jnbed.hpp"
#include "testutil/flow_network.hpp"
#include "testutil/flow_run.hpp"

using namespace kvl;
using flowtest::set_up;
using flowtest::step;

namespace {

// Manning normal depth of a rectangle in double, the model's exponents.
double normal_depth(double b, double n, double S, double Q) {
  double lo = 0.01, hi = 20;
  for (int i = 0; i < 200; ++i) {
    const double h = 0.5 * (lo + hi);
    const double K = std::pow(b * h, 1.66667) / (n * std::pow(b + 2 * h, 0.66667));
    (K * std::sqrt(S) < Q ? lo : hi) = h;
  }
  return 0.5 * (lo + hi);
}

// A triangular hydrograph: 0 up to t = 0, `peak` at tp, 0 again from tb.
float tri(float t, float peak, float tp, float tb) {
  if (t <= 0 || t >= tb) return 0.0f;
  return t < tp ? peak * t / tp : peak * (tb - t) / (tb - tp);
}

// Water stored in the reaches at the accepted level.
double channel_storage(const ModelState& st) { return flowtest::reach_volume(st); }

}  // namespace

TEST(FlowSteps, LongChannelHoldsNormalDepth) {
  // b 5 m, n 0.03, S 0.001, Q 10 m3/s: normal depth 1.82928 m, reached
  // from the steady profile (whose outlet takes the slope plus 5e-5) and
  // then held step after step with a normal-depth outlet.
  const double hn = normal_depth(5, 0.03, 0.001, 10);
  ASSERT_NEAR(hn, 1.82928, 1e-5);
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    const int n = 40;
    auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.001f));
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 10.0f;
    st.run.KVL_BCY_METHOD = 4;
    set_up(st, 60.0f);
    auto q = [](int k, float) { return k == 1 ? 10.0f : 0.0f; };
    for (int i = 1; i <= 400; ++i) step(st, i, wave, 60.0f * i, q);
    for (int more = 401; more <= 420; ++more) {
      const StepFlowReport r = step(st, more, wave, 60.0f * more, q);
      EXPECT_LE(r.sweeps, 2);  // settled: nothing left to correct
      for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(st.hyd.ND_DEPTH[k], hn, 1e-4 * hn) << k;
        EXPECT_NEAR(st.hyd.ND_Q[k], 10.0f, 1e-4f) << k;
      }
    }
  }
}

TEST(FlowSteps, BackwaterCurveOfTheDiscreteSteadyEquations) {
  // The same channel below a constant outlet stage 3 m above its bed. At
  // steady state the momentum rows reduce to z_i - z_i+1 = dx Sf_i (the
  // friction weight is 0), plus the velocity-head difference in the
  // dynamic form: marched upstream in double from the outlet stage.
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    const int n = 40;
    auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.001f));
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 10.0f;
    st.run.KVL_BCY_METHOD = 2;
    st.bc.BY_STAGE = st.net.ND_THALWEG[n] + 3.0f;
    set_up(st, 120.0f);
    auto q = [](int k, float) { return k == 1 ? 10.0f : 0.0f; };
    for (int i = 1; i <= 600; ++i) step(st, i, wave, 120.0f * i, q);

    const double Q = 10, g = 9.81;
    auto K = [](double h) { return std::pow(5 * h, 1.66667) / (0.03 * std::pow(5 + 2 * h, 0.66667)); };
    std::vector<double> z(n + 1), h(n + 1);
    z[n] = st.bc.BY_STAGE;
    h[n] = z[n] - st.net.ND_THALWEG[n];
    for (int i = n - 1; i >= 1; --i) {
      const double bed = st.net.ND_THALWEG[i];
      double lo = 0.5, hi = 10;
      for (int it = 0; it < 200; ++it) {
        const double hm = 0.5 * (lo + hi);
        double f = (bed + hm) - z[i + 1] - 100.0 * Q * Q / (K(hm) * K(hm));
        if (wave == 3) f -= 0.5 * (std::pow(Q / (5 * h[i + 1]), 2) - std::pow(Q / (5 * hm), 2)) / g;
        (f < 0 ? lo : hi) = hm;
      }
      h[i] = 0.5 * (lo + hi);
      z[i] = bed + h[i];
    }
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(st.hyd.ND_STAGE[k], z[k], 1e-4) << k;
    EXPECT_GT(h[n] - h[1], 0.5);  // a backwater curve down to normal depth
  }
}

TEST(FlowSteps, VolumeBalanceOfAYNetwork) {
  // Two source links of 6 nodes join a 9-node link to the outlet. Inflow
  // at both sources (a triangular hydrograph over a baseflow), at interior
  // nodes, at the ends of the inflowing links, at the junction and at the
  // outlet. On every step whose sweeps settled, the change of stored volume
  // equals inflow minus outflow, at a low datum and at 1000 m, where a level
  // is held only to 6e-5 m (the areas are those of the depths).
  for (const auto& [datum, wave] :
       {std::pair{1.0f, 1}, std::pair{1.0f, 3}, std::pair{1000.0f, 1}, std::pair{1000.0f, 3}}) {
    SCOPED_TRACE(testing::Message() << "datum " << datum << ", wave " << wave);
    auto s = flowtest::make_state(flowtest::y_network(6, 6, 9, 150.0f, 0.002f, datum));
    ModelState& st = *s;
    const int n = st.net.ND_COUNT;  // 21; junction 13, its ends 6 and 12
    for (int k = 1; k <= 6; ++k) st.hyd.ND_Q[k] = 1.0f;
    for (int k = 7; k <= 12; ++k) st.hyd.ND_Q[k] = 2.0f;
    for (int k = 13; k <= n; ++k) st.hyd.ND_Q[k] = 3.0f;
    st.run.KVL_BCY_METHOD = 4;
    set_up(st, 30.0f);
    auto q = [](int k, float t) {
      switch (k) {
        case 1: return 1.0f + tri(t, 6.0f, 900, 2700);
        case 7: return 2.0f + tri(t, 4.0f, 1200, 3000);
        case 3: return tri(t, 1.5f, 600, 2400);    // interior
        case 6: return tri(t, 1.0f, 900, 2400);    // end of the first link (U)
        case 12: return tri(t, 0.8f, 1500, 3000);  // end of the second link (P)
        case 13: return tri(t, 1.2f, 1200, 3300);  // junction
        case 17: return tri(t, 0.5f, 900, 1800);   // interior below
        case 21: return tri(t, 0.7f, 1200, 2400);  // outlet
        default: return 0.0f;
      }
    };
    auto storage = [&st] { return channel_storage(st); };
    int settled = 0;
    double total_in = 0, total_err = 0;
    for (int i = 1; i <= 160; ++i) {
      const double v0 = storage();
      const StepFlowReport r = step(st, i, wave, 30.0f * i, q);
      double in = 0;
      for (int k = 1; k <= n; ++k) in += st.bc.BC_INFLOW[k];
      const double dv = storage() - v0;
      const double balance = 30.0 * (in - st.hyd.ND_Q[n]);
      total_in += 30.0 * in;
      if (r.unsettled) continue;
      ++settled;
      total_err += dv - balance;
      EXPECT_NEAR(dv, balance, 1e-4 * 30.0 * in) << "step " << i;
    }
    EXPECT_GT(settled, 120);
    // The reach values of the accepted level are shifted to the previous one.
    for (int i : {1, 5, 7, 13, 20}) {
      const ReachVals v = reach_values(st.hyd.ND_Q[i], st.hyd.ND_Q[i + 1], st.hyd.ND_CONVEY[i],
                                       st.hyd.ND_CONVEY[i + 1], st.seg.SEG_WMOM[i]);
      EXPECT_EQ(st.seg.SEG_Q_OLD[i], v.q) << i;
      EXPECT_EQ(st.seg.SEG_Q2_OLD[i], v.q2) << i;
      EXPECT_EQ(st.seg.SEG_CONVEY_OLD[i], v.convey) << i;
    }
    EXPECT_LT(std::fabs(total_err), 1e-4 * total_in);
  }
}

TEST(FlowSteps, SweepLimitsOfAStep) {
  // A node whose accepted discharge is 0 while its correction is not makes
  // the residual infinite: the sweeps run to their limit, 31 in the first
  // three steps, 11 later.
  const int n = 10;
  auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.001f));
  ModelState& st = *s;
  for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 10.0f;
  st.run.KVL_BCY_METHOD = 4;
  set_up(st, 60.0f);
  auto q = [](int k, float) { return k == 1 ? 10.0f : 0.0f; };
  for (auto [number, sweeps] : {std::pair{1, 31}, {3, 31}, {4, 11}, {9, 11}}) {
    st.hyd.ND_Q[5] = 0.0f;
    EXPECT_EQ(step(st, number, 1, 60.0f, q).sweeps, sweeps) << number;
    EXPECT_EQ(step(st, number, 1, 60.0f, q).attempts, 1);
  }
}

namespace {

// Three source links of 4 nodes (100 m reaches) end in one raster cell as
// basinprep lays out a crowded junction: links A (1-4) and B (5-8) join at
// junction 9, whose link runs to its added node 10 over `point` metres (0:
// both in the cell); link C (11-14) and node 10 join at junction 15, whose
// link of 6 nodes runs to the outlet 20. Beds fall 0.002 per metre; the
// cell's four nodes (4, 8, 9, 10) and 14 lie level with junction 15.
// Reaches of `dx` metres (100 by default).
flowtest::NetSpec crowded_cell(float point, float dx = 100.0f) {
  flowtest::NetSpec g;
  const float slope = 0.002f, z15 = 1.0f + 5 * dx * slope;
  auto source_link = [&](int first, int ds) {
    for (int k = first; k < first + 4; ++k) {
      g.type.push_back(k == first ? 0 : (k == first + 3 ? 3 : 1));
      g.ds.push_back(k == first + 3 ? ds : k + 1);
      g.len.push_back(dx);
      g.bed.push_back(z15 + slope * dx * static_cast<float>(first + 3 - k));
    }
    g.links.push_back({first, first + 3});
  };
  source_link(1, 9);
  source_link(5, 9);
  g.type.insert(g.type.end(), {2, 3});
  g.ds.insert(g.ds.end(), {10, 15});
  g.len.insert(g.len.end(), {point, dx});
  g.bed.insert(g.bed.end(), {z15, z15});
  g.links.push_back({9, 10});
  source_link(11, 15);
  for (int k = 15; k <= 20; ++k) {
    g.type.push_back(k == 15 ? 2 : (k == 20 ? 9 : 1));
    g.ds.push_back(k == 20 ? 20 : k + 1);
    g.len.push_back(k == 20 ? -1.0f : dx);
    g.bed.push_back(z15 - slope * dx * static_cast<float>(k - 15));
  }
  g.links.push_back({15, 20});
  g.us2.assign(20, -1);
  g.us2[8] = 4;    // junction 9: nodes 8 and 4
  g.us2[14] = 10;  // junction 15: nodes 14 and 10
  return g;
}

// Storm hydrographs over baseflows of 1 m3/s at the crowded cell's three
// sources, and one at junction 9.
float cell_storm(int k, float t) {
  switch (k) {
    case 1: return 1.0f + tri(t, 5.0f, 900, 2700);
    case 5: return 1.0f + tri(t, 3.0f, 600, 2400);
    case 11: return 1.0f + tri(t, 4.0f, 1200, 3000);
    case 9: return tri(t, 1.5f, 900, 2100);
    default: return 0.0f;
  }
}

// The crowded cell `g` on its baseflows, set up for 30 s steps with a
// normal-depth outlet.
std::unique_ptr<ModelState> cell_run(const flowtest::NetSpec& g) {
  auto s = flowtest::make_state(g);
  ModelState& st = *s;
  for (int k = 1; k <= 20; ++k) st.hyd.ND_Q[k] = k <= 8 || (k >= 11 && k <= 14) ? 1.0f : 2.0f;
  for (int k = 15; k <= 20; ++k) st.hyd.ND_Q[k] = 3.0f;
  st.run.KVL_BCY_METHOD = 4;
  set_up(st, 30.0f);
  return s;
}

}  // namespace

TEST(FlowSteps, SteadyFlowAtOneSecondStepsKeepsItsWater) {
  // Five 1 km reaches 40 m wide at slope 1e-4 on 1 m3/s, brought near
  // steady flow at 60 s steps, then 20000 steps of 1 s. A step of 1 s moves
  // a reach's storage by far less than the last place of its nodes' areas
  // (about 5e-7 m2 on 8 m2: half a litre a second on 1 km), and a depth
  // correction below its last place is lost to the depth: the rows carry
  // the storage as each node's change of area with its depth's remainder,
  // so what enters equals what leaves plus what the channel gains, to a
  // ten-thousandth of a cubic metre a step (summed as single precision
  // rounded them, 0.5 to 0.7 m3 were made).
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    const int n = 6;
    flowtest::NetSpec g = flowtest::chain(n, 1000.0f, 0.0001f);
    g.width = 40.0f;
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = 1.0f;
    st.run.KVL_BCY_METHOD = 4;
    set_up(st, 60.0f);
    auto q = [](int k, float) { return k == 1 ? 1.0f : 0.0f; };
    for (int i = 1; i <= 300; ++i) step(st, i, wave, 60.0f * i, q);
    st.run.RUN_DT = st.run.KVL_RUN_TIMESTEP_SECONDS = 1.0f;
    double in = 0, out = 0;
    const double v0 = channel_storage(st);
    for (int i = 1; i <= 20000; ++i) {
      step(st, 300 + i, wave, 18000.0f + static_cast<float>(i), q);
      in += double(st.bc.BC_INFLOW[1]);
      out += double(st.hyd.ND_Q[n]);
    }
    const double gained = channel_storage(st) - v0;
    std::printf("wave %d: inflow %.3f m3, outflow %.3f m3, storage change %.4f m3\n", wave, in,
                out, gained);
    EXPECT_NEAR(in - out, gained, 5e-6 * in);
    EXPECT_NEAR(st.hyd.ND_Q[n], 1.0f, 1e-3f);
  }
}

TEST(FlowSteps, LongWideReachesSettleAtShortSteps) {
  // The crowded cell with 1 km reaches 20 m wide on 0.1 m3/s at each
  // source (3 to 6 cm deep), brought to steady flow at 60 s steps and then
  // run at 1 s steps, with the lower limit of E/Q of the initial-condition
  // pass: each reach stores far more water in a 1 s step than passes
  // through it (E/Q near -1e5), and the relations must carry that storage,
  // past the limit and through the point below junction 9, for the sweeps
  // to settle. Steady steps settle at once and stay steady, the point's
  // balance held.
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    flowtest::NetSpec g = crowded_cell(0.0f, 1000.0f);
    g.width = 20.0f;
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    for (int k = 1; k <= 20; ++k) st.hyd.ND_Q[k] = k <= 8 || (k >= 11 && k <= 14) ? 0.1f : 0.2f;
    for (int k = 15; k <= 20; ++k) st.hyd.ND_Q[k] = 0.3f;
    st.run.KVL_BCY_METHOD = 4;
    set_up(st, 60.0f);
    auto q = [](int k, float) { return k == 1 || k == 5 || k == 11 ? 0.1f : 0.0f; };
    for (int i = 1; i <= 600; ++i) step(st, i, wave, 60.0f * i, q);
    const NodeArray<float> steady = st.hyd.ND_Q;
    ASSERT_NEAR(steady[10], 0.2f, 1e-4f);
    ASSERT_NEAR(steady[20], 0.3f, 1e-3f);
    st.run.RUN_DT = st.run.KVL_RUN_TIMESTEP_SECONDS = 1.0f;
    int worst = 0;
    for (int i = 601; i <= 700; ++i) {
      worst = std::max(worst, step(st, i, wave, 36000.0f + static_cast<float>(i - 600), q).sweeps);
      ASSERT_NEAR(st.hyd.ND_Q[10], st.hyd.ND_Q[9], 1e-6f) << "step " << i;
    }
    EXPECT_LE(worst, 2);
    for (int k = 1; k <= 20; ++k) EXPECT_NEAR(st.hyd.ND_Q[k], steady[k], 1e-5f) << k;
  }
}

TEST(FlowSteps, ZeroLengthReachRoutesAsAPoint) {
  // The crowded cell with the reach from junction 9 to its added node 10 of
  // length 0, against the same network with that reach 1 m and 0.1 m long.
  // Storm hydrographs at the sources and at junction 9. At every step the
  // point passes on the discharge with the inflow at 9, with equal levels
  // (diffusion) or heads z + V^2/2g (dynamic); and every node's results
  // are the limit of the short reach's as its length goes to 0: within
  // what 1 m of storage and friction gives, ten times closer at 0.1 m.
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    std::unique_ptr<ModelState> run[3];
    const float length[3] = {0.0f, 1.0f, 0.1f};
    for (int m = 0; m < 3; ++m) run[m] = cell_run(crowded_cell(length[m]));
    const NodeHydraulics& h = run[0]->hyd;
    for (int k = 1; k <= 20; ++k) {
      ASSERT_TRUE(std::isfinite(h.ND_STAGE[k])) << k;
      EXPECT_NEAR(h.ND_STAGE[k], run[1]->hyd.ND_STAGE[k], 2e-3) << k;
    }
    double dq[3] = {}, dz[3] = {};
    for (int i = 1; i <= 160; ++i) {
      const float t = 30.0f * i;
      for (auto& st : run) step(*st, i, wave, t, cell_storm);
      ASSERT_TRUE(std::isfinite(h.ND_Q[20]) && std::isfinite(h.ND_STAGE[20])) << "step " << i;
      EXPECT_NEAR(h.ND_Q[10], h.ND_Q[9] + cell_storm(9, t), 1e-5f * h.ND_Q[10]) << "step " << i;
      if (wave == 1) {
        EXPECT_EQ(h.ND_STAGE[10], h.ND_STAGE[9]) << "step " << i;
      } else {
        auto head = [&](int k) { return h.ND_STAGE[k] + h.ND_VEL[k] * h.ND_VEL[k] / (2.0f * 9.81f); };
        EXPECT_NEAR(head(10), head(9), 2e-5f) << "step " << i;
      }
      for (int m = 1; m < 3; ++m)
        for (int k = 1; k <= 20; ++k) {
          const NodeHydraulics& o = run[m]->hyd;
          dq[m] = std::max(dq[m], std::fabs(double(h.ND_Q[k]) - o.ND_Q[k]) / o.ND_Q[k]);
          dz[m] = std::max(dz[m], std::fabs(double(h.ND_STAGE[k]) - o.ND_STAGE[k]));
        }
    }
    std::printf("wave %d: largest difference to the 1 m reach: discharge %.2e, level %.2e m; "
                "to the 0.1 m reach: %.2e, %.2e m\n",
                wave, dq[1], dz[1], dq[2], dz[2]);
    EXPECT_LT(dq[1], 3e-3);
    EXPECT_LT(dz[1], 3e-3);
    EXPECT_LT(dq[2], 0.2 * dq[1]);
    EXPECT_LT(dz[2], 0.2 * dz[1]);
  }
}

TEST(FlowSteps, SweepsAndResultsDoNotHangOnTheDatum) {
  // The crowded cell (two junctions, a reach of length 0) under storm
  // hydrographs, at its datum and 1000 m higher, with sections of 4 points
  // and of 10 (more than a kept copy holds). A level above 512 m is held
  // to 6e-5 m: sweeps whose unknowns were the levels could not move a
  // depth of 0.3 m by less than 2e-4 of it, and would run every step to
  // its limit. Carried as depths, the high network makes the sweeps of the
  // low one, and its discharges and depths are the low one's.
  for (const int points : {2, 8}) {
    for (int wave : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "bed points " << points << ", wave " << wave);
      std::unique_ptr<ModelState> run[2];
      for (int m = 0; m < 2; ++m) {
        flowtest::NetSpec g = crowded_cell(0.0f);
        g.bed_points = points;
        for (float& b : g.bed) b += m == 0 ? 0.0f : 1000.0f;
        run[m] = cell_run(g);
      }
      const NodeHydraulics& lo = run[0]->hyd;
      const NodeHydraulics& hi = run[1]->hyd;
      int sweeps[2] = {0, 0}, settled[2] = {0, 0};
      double dq = 0, dh = 0;
      for (int i = 1; i <= 160; ++i) {
        for (int m = 0; m < 2; ++m) {
          const StepFlowReport r = step(*run[m], i, wave, 30.0f * i, cell_storm);
          sweeps[m] += r.sweeps;
          if (!r.unsettled) ++settled[m];
        }
        for (int k = 1; k <= 20; ++k) {
          dq = std::max(dq, std::fabs(double(hi.ND_Q[k]) - lo.ND_Q[k]) / lo.ND_Q[k]);
          dh = std::max(dh, std::fabs(double(hi.ND_DEPTH[k]) - lo.ND_DEPTH[k]));
        }
      }
      std::printf("bed points %d, wave %d: sweeps %d at the datum, %d 1000 m higher; settled "
                  "steps %d, %d; largest difference: discharge %.2e, depth %.2e m\n",
                  points, wave, sweeps[0], sweeps[1], settled[0], settled[1], dq, dh);
      EXPECT_GT(settled[0], 120);
      EXPECT_GE(settled[1], settled[0] - 3);
      EXPECT_LE(sweeps[1], sweeps[0] + sweeps[0] / 20);
      EXPECT_LT(dq, 5e-4);
      EXPECT_LT(dh, 1e-3);
    }
  }
}

TEST(FlowSteps, TributaryBackedUpByItsMainStemKeepsItsVolume) {
  // A main stem of 6 nodes with a flood and a tributary on a small baseflow
  // join at a junction above an outlet link of 9 nodes. The rising stem
  // backs water up into the tributary, whose lower end then carries water
  // upstream, far below half its set-up discharge. Over the event, inflow
  // less outflow equals the change of stored volume. The second tributary
  // falls 48 m over its one 400 m reach into a deep stem, as a hillside
  // channel of real terrain does.
  struct Case {
    const char* what;
    int ntrib;
    float dx, drop, qstem, qflood, qtrib;
  } cases[] = {
      {"gentle tributary", 3, 150.0f, 0.0f, 5.0f, 30.0f, 0.2f},
      {"steep tributary", 2, 400.0f, 48.0f, 20.0f, 60.0f, 0.4f},
  };
  for (const Case& c : cases) {
    for (int wave : {1, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", wave " + std::to_string(wave));
      flowtest::NetSpec g = flowtest::y_network(6, c.ntrib, 9, c.dx, 0.001f, 1.0f);
      g.bed[6] += c.drop;  // the tributary's source
      auto s = flowtest::make_state(g);
      ModelState& st = *s;
      const int n = st.net.ND_COUNT;
      const int P = 6 + c.ntrib;  // the tributary's end, right above the junction
      for (int k = 1; k <= 6; ++k) st.hyd.ND_Q[k] = c.qstem;
      for (int k = 7; k <= P; ++k) st.hyd.ND_Q[k] = c.qtrib;
      for (int k = P + 1; k <= n; ++k) st.hyd.ND_Q[k] = c.qstem + c.qtrib;
      st.run.KVL_BCY_METHOD = 4;
      set_up(st, 60.0f);
      auto q = [&c](int k, float t) {
        if (k == 7) return c.qtrib;
        if (k != 1) return 0.0f;
        const float rise = 1200.0f, fall = 3600.0f;
        if (t <= 0 || t >= fall) return c.qstem;
        return c.qstem + c.qflood * (t < rise ? t / rise : (fall - t) / (fall - rise));
      };
      auto storage = [&st] { return channel_storage(st); };
      const double v0 = storage();
      double in = 0, out = 0;
      float lowest = st.hyd.ND_Q[P];
      for (int i = 1; i <= 120; ++i) {
        step(st, i, wave, 60.0f * i, q);
        in += 60.0 * (double(st.bc.BC_INFLOW[1]) + st.bc.BC_INFLOW[7]);
        out += 60.0 * st.hyd.ND_Q[n];
        lowest = std::min(lowest, st.hyd.ND_Q[P]);
      }
      EXPECT_LT(lowest, 0.0f);  // the tributary's end reversed
      EXPECT_NEAR(storage() - v0, in - out, 1e-4 * in);
      std::printf("%s, wave %d: lowest discharge at the tributary's end %.3f m3/s; inflow %.1f m3, "
                  "outflow %.1f m3, storage change %.1f m3\n",
                  c.what, wave, lowest, in, out, storage() - v0);
    }
  }
}

TEST(FlowSteps, NodeAtItsFloorAboveAFallTakesItsControlDepth) {
  // Source node 1 of a 5 m rectangle (n 0.03) passes 5 m3/s, held at its
  // minimum depth above a reach of 30 m to node 2 (then 100 m to the
  // outlet). Its depth can carry that discharge only at control: normal
  // depth on the reach's bed slope where that is steep (a fall of 44 m into
  // water 3 m deep), critical depth where it is mild (a fall of 3 cm to a
  // node that has drained to its own floor). After one step the node
  // stands at that depth and passes what reaches it.
  const double q = 1.0;  // per metre of width
  const double hc = std::cbrt(q * q / 9.81);
  struct Case {
    const char* name;
    float fall, depth2;
    double expect;
  };
  const Case cases[] = {
      {"fall of 44 m", 44.0f, 3.0f, normal_depth(5, 0.03, 44.0 / 30.0, 5)},
      {"mild reach to a drained node", 0.03f, 0.005f, hc},
  };
  for (const Case& c : cases) {
    for (int wave : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", wave " << wave);
      flowtest::NetSpec g = flowtest::chain(3, 100.0f, 0.001f);
      g.len[0] = 30.0f;
      g.bed[0] = g.bed[1] + c.fall;
      auto s = flowtest::make_state(g);
      ModelState& st = *s;
      for (int k = 1; k <= 3; ++k) st.hyd.ND_Q[k] = 5.0f;
      st.run.KVL_BCY_METHOD = 4;
      set_up(st, 60.0f);
      ASSERT_LT(c.expect, hc + 1e-9);
      flowtest::set_node(st, 1, st.net.ND_HMIN[1], 5.0f);
      flowtest::set_node(st, 2, c.depth2, 5.0f);
      auto inflow = [](int k, float) { return k == 1 ? 5.0f : 0.0f; };
      step(st, 1, wave, 60.0f, inflow);
      EXPECT_NEAR(st.hyd.ND_DEPTH[1], c.expect, 0.005 * c.expect);
      EXPECT_NEAR(st.hyd.ND_Q[1], 5.0f, 1e-4f);
    }
  }
}

TEST(FlowSteps, SmallTributaryInDeepWaterSettles) {
  // A tributary 3 m wide on 0.01 m3/s ends in water held 5 m deep by the
  // outlet of a 30 m stem carrying 20 m3/s; 300 m reaches, 60 s steps.
  // There one unit in the last place of the tributary's depth stores more
  // than 1e-5 of its discharge in a step, so that discharge is judged
  // against what its depth can resolve: steady steps settle in a few sweeps
  // instead of running to the limit, and hold the tributary's discharge.
  for (int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    flowtest::NetSpec g = flowtest::y_network(6, 3, 9, 300.0f, 0.001f);
    const int n = 18;
    g.widths.assign(n, 30.0f);
    for (int k = 7; k <= 9; ++k) g.widths[static_cast<std::size_t>(k - 1)] = 3.0f;
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    for (int k = 1; k <= n; ++k) st.hyd.ND_Q[k] = k <= 6 ? 20.0f : (k <= 9 ? 0.01f : 20.01f);
    st.run.KVL_BCY_METHOD = 2;
    st.bc.BY_STAGE = st.net.ND_THALWEG[n] + 5.0f;
    set_up(st, 60.0f);
    auto q = [](int k, float) { return k == 1 ? 20.0f : (k == 7 ? 0.01f : 0.0f); };
    for (int i = 1; i <= 100; ++i) step(st, i, wave, 60.0f * i, q);
    ASSERT_GT(st.hyd.ND_DEPTH[9], 2.5f);  // the tributary's end stands deep
    int worst = 0;
    for (int i = 101; i <= 130; ++i) worst = std::max(worst, step(st, i, wave, 60.0f * i, q).sweeps);
    EXPECT_LE(worst, 3);
    for (int k = 7; k <= 9; ++k) EXPECT_NEAR(st.hyd.ND_Q[k], 0.01f, 2e-4f) << k;
  }
}

