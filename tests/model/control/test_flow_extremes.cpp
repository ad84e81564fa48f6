// The flow at its extremes, over many time steps: a sharp rise on a long
// reach crossed in many steps, a channel drained to its minimum depth, and
// a steep tributary dropping into a junction. Each keeps its water, step by
// step, against the stored water measured from the nodes' areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/control/flow_seam.hpp"
#include "model/flow/fl_coef.hpp"
#include "testutil/flow_network.hpp"
#include "testutil/flow_run.hpp"

using namespace kvl;

namespace {

// The water a step made: the change of stored water less what came in and
// left at the outlet, m3.
struct StepWater {
  double in = 0.0, made = 0.0;
};
StepWater step_water(ModelState& s, int n, int wave, float dt,
                     const std::function<float(int, float)>& q, StepFlowReport& r) {
  const double v0 = flowtest::reach_volume(s);
  r = flowtest::step(s, n, wave, dt * static_cast<float>(n), q);
  StepWater w;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) w.in += dt * double(s.bc.BC_INFLOW[k]);
  w.made = flowtest::reach_volume(s) - v0 + dt * double(s.hyd.ND_Q[s.net.ND_COUNT]) - w.in;
  return w;
}

}  // namespace

TEST(FlowExtremes, SharpRiseOnALongReachDrawsNoWaterUpItsLowerNode) {
  // Three nodes 1.5 km apart on a slope of 0.007, a rectangle 5 m wide with
  // banks 1 m high (a flood wave crosses a reach in some 400 s), on 0.05
  // m3/s; the source rises to 5 m3/s within one 60 s step and holds. The
  // upper node's depth follows the inflow at once; stored as the nodes'
  // mean area, half the reach would fill at once, and the water would be
  // drawn up through the lower nodes. The front share keeps every
  // discharge flowing down, and every step keeps its water.
  for (const int wave : {1, 3}) {
    SCOPED_TRACE(wave);
    flowtest::NetSpec g = flowtest::chain(3, 1500.0f, 0.007f);
    g.height = 1.0f;
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    for (int k = 1; k <= 3; ++k) st.hyd.ND_Q[k] = 0.05f;
    st.run.KVL_BCY_METHOD = 4;
    flowtest::set_up(st, 60.0f);
    EXPECT_GT(st.seg.SEG_WFRONT[1], 0.4f);
    auto q = [](int k, float t) { return k == 1 ? (t < 60.5f ? 0.05f : 5.0f) : 0.0f; };
    double in = 0.0;
    for (int n = 1; n <= 60; ++n) {
      StepFlowReport r;
      const StepWater w = step_water(st, n, wave, 60.0f, q, r);
      in += w.in;
      for (int k = 2; k <= 3; ++k)
        EXPECT_GT(st.hyd.ND_Q[k], -1e-3f) << "node " << k << ", step " << n;
      if (!r.unsettled) EXPECT_NEAR(w.made, 0.0, 1e-4 * w.in) << "step " << n;
    }
    EXPECT_GT(in, 15000.0);
  }
}

TEST(FlowExtremes, AChannelDrainedToItsFloorMakesNoWater) {
  // Five nodes 300 m apart on a slope of 0.01, 2 m3/s, then no inflow for
  // a day: the upper nodes drain to their minimum depth. What leaves a node held there
  // is what reaches it; every step keeps its water, and the water made at
  // nodes held at their minimum depth is none.
  flowtest::NetSpec g = flowtest::chain(5, 300.0f, 0.01f);
  g.height = 1.0f;
  auto s = flowtest::make_state(g);
  ModelState& st = *s;
  for (int k = 1; k <= 5; ++k) st.hyd.ND_Q[k] = 2.0f;
  st.run.KVL_BCY_METHOD = 4;
  flowtest::set_up(st, 60.0f);
  st.bc.BC_BASEFLOW[1] = 0.0f;  // the source may run dry
  auto q = [](int k, float t) { return k == 1 && t < 600.5f ? 2.0f : 0.0f; };
  int floors = 0;
  for (int n = 1; n <= 1440; ++n) {
    StepFlowReport r;
    const StepWater w = step_water(st, n, 1, 60.0f, q, r);
    EXPECT_NEAR(w.made, 0.0, 1e-3) << "step " << n;
    EXPECT_NEAR(r.floor_water, 0.0, 1e-3) << "step " << n;
    for (int k = 1; k <= 5; ++k) {
      if (st.hyd.ND_DEPTH[k] > 1.001f * st.net.ND_HMIN[k]) continue;
      ++floors;
      EXPECT_LT(std::fabs(st.hyd.ND_Q[k]) / st.hyd.ND_AREA[k], 5.0f) << "node " << k;
    }
  }
  EXPECT_GT(floors, 0);
}

TEST(FlowExtremes, ADynamicStepThatCannotSettleIsSolvedInTheDiffusionForm) {
  // A dynamic-wave step whose inertia terms cannot be evaluated (the
  // previous level's momentum coefficient at one node is not a number)
  // ends its sweeps unsettled, its continuity unmet: the step is solved
  // again in the diffusion form, settles and keeps its water, and the
  // steps after it run in the dynamic form again.
  flowtest::NetSpec g = flowtest::chain(5, 300.0f, 0.002f);
  auto s = flowtest::make_state(g);
  ModelState& st = *s;
  for (int k = 1; k <= 5; ++k) st.hyd.ND_Q[k] = 2.0f;
  st.run.KVL_BCY_METHOD = 4;
  flowtest::set_up(st, 30.0f);
  auto q = [](int k, float t) { return k == 1 ? 2.0f + std::min(t / 300.0f, 3.0f) : 0.0f; };
  for (int n = 1; n <= 20; ++n) {
    if (n == 10) st.hyd.ND_BETA[3] = NAN;
    StepFlowReport r;
    const StepWater w = step_water(st, n, 3, 30.0f, q, r);
    SCOPED_TRACE(n);
    EXPECT_EQ(r.diffusion_retry, n == 10);
    if (n == 10) EXPECT_FALSE(r.unsettled);
    EXPECT_NEAR(w.made, 0.0, 1e-4 * w.in);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(std::isfinite(st.hyd.ND_Q[k]) && st.hyd.ND_Q[k] > 1.9f);
  }
}
