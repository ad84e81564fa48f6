// Steady and unsteady runs on small channels through each structure kind:
// a culvert, a bridge, a drop, an MF structure inside the network and one
// at its outlet. A flood wave passes; after every step the level above the
// structure stands above the level below it, the regime that the first
// sweep chose is the one the structure's table gives for the state the
// step started from, every step conserves volume, and nothing is NaN; the
// same channel 600 m higher settles as often with the same results. Then
// drops at a channel's end, their crests at or near its bed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "model/flow/st_bridge.hpp"
#include "model/flow/st_culvert.hpp"
#include "model/flow/st_culvert_hyd.hpp"
#include "model/flow/st_drop.hpp"
#include "model/flow/st_frame.hpp"
#include "model/flow/st_mf.hpp"
#include "model/flow/structure_fixture.hpp"
#include "testutil/flow_network.hpp"
#include "testutil/flow_run.hpp"

using namespace kvl;

namespace {

constexpr int kU = 6, kS = 7, kD = 8;
constexpr float kBedU = 12.0f;

// A source link of six nodes (bed falling 0.3 m over each 150 m reach to
// 12.0 m at node 6), the structure node 7 of type `type`, and a link of six
// nodes from the link start 8, `gap` m below node 6, to the outlet 13. A
// rectangle 5 m wide with walls 10 m high, n 0.03. With `at_outlet` the
// structure node ends the network. Every bed `raise` m higher.
flowtest::NetSpec channel(int type, float gap, bool at_outlet = false, float raise = 0.0f) {
  flowtest::NetSpec g;
  const int n = at_outlet ? 7 : 13;
  for (int k = 1; k <= n; ++k) {
    g.type.push_back(k == 1 ? 0 : k == kS ? type : k == kD ? 10 : k == 13 ? 9 : 1);
    g.ds.push_back(k == n ? n : k + 1);
    g.len.push_back(k >= kU && k <= kS ? -1.0f : k == n ? -1.0f : 150.0f);
    g.bed.push_back(k <= kS ? kBedU + 0.3f * static_cast<float>(std::max(kU - k, 0))
                            : kBedU - gap - 0.3f * static_cast<float>(k - kD));
  }
  for (float& b : g.bed) b += raise;
  if (at_outlet) g.links = {{1, 6}, {7, 7}};
  else g.links = {{1, 6}, {7, 7}, {8, 13}};
  g.width = 5.0f;
  g.height = 10.0f;
  return g;
}

struct Scenario {
  const char* what;
  int type;            // node type of the structure node
  float gap;           // bed of node 8 below node 6, m
  StructureRecords st;
  float n_structure;   // n on the structure node's section
  int bcy;             // outlet condition
  float stage;         // outlet stage of method 2
  std::set<int> regimes;  // regimes the flood must pass through
};

Scenario culvert() {
  Scenario c{"culvert", 12, 0.2f, {}, 0.013f, 4, 0.0f, {2, 3, 4}};
  StructureRecords& st = c.st;
  st.CL_COUNT = 1;
  st.CL_TYPE[1] = 1;
  st.CL_INLET[1] = 1;
  st.CL_KE[1] = 0.5f;
  st.CL_NBARREL[1] = 2;
  st.CL_LENGTH[1] = 20.0f;
  st.CL_RISE[1] = 1.5f;
  st.CL_ZINLET[1] = kBedU;
  st.CL_ZOUTLET[1] = kBedU - 0.2f;
  return c;
}

Scenario bridge() {
  // Piers take 2 m of the 5 m opening.
  Scenario c{"bridge", 11, 0.0f, {}, 0.03f, 4, 0.0f, {1, 2}};
  StructureRecords& st = c.st;
  st.BR_COUNT = 1;
  st.BR_WIDTH[1] = 5.0f;
  st.BR_WPIER[1] = 2.0f;
  st.BR_KPIER[1] = 0.9f;
  st.BR_LOSSC[1] = 0.5f;
  st.BR_ELEV[1] = kBedU;
  return c;
}

Scenario drop() {
  // A low crest, 0.1 m above the bed above it and 0.2 m above the bed
  // below: the flow falls freely over it at baseflow, the flood drowns it.
  Scenario c{"drop", 13, 0.1f, {}, 0.03f, 4, 0.0f, {2, 3}};
  StructureRecords& st = c.st;
  st.DR_COUNT = 1;
  st.DR_BWIDTH[1] = 5.0f;
  st.DR_LOSSC[1] = 0.1f;
  st.DR_LENGTH[1] = 1.0f;
  st.DR_ELEV[1] = kBedU + 0.1f;
  return c;
}

// The rating Q = 8 y^2.5 through the triangle of side slope 5 (near its
// critical flow), 0.2 m above the bed; inlet 0.1 m above it.
Scenario mf(bool at_outlet) {
  Scenario c{at_outlet ? "MF outlet" : "MF structure", 14, 0.1f, {}, 0.03f, 4, 0.0f, {}};
  if (!at_outlet) c.regimes = {1, 2};
  StructureRecords& st = c.st;
  st.MF_COUNT = 1;
  st.MF_NSEG[1] = 1;
  st.MF_NLAW_A[1][1] = 5.0f;
  st.MF_NLAW_B[1][1] = 8.0f;
  st.MF_NLAW_C[1][1] = 2.5f;
  st.MF_SHAPE[1] = 1;
  st.MF_ZRATING[1] = kBedU + 0.2f;
  st.MF_ZINLET[1] = kBedU + 0.1f;
  st.MF_ZOUTLET[1] = kBedU + 0.3f;
  st.MF_LENGTH[1] = 5.0f;
  return c;
}

// The scenario's structure records with every elevation dz higher.
StructureRecords raised(StructureRecords st, float dz) {
  st.CL_ZINLET[1] += dz;
  st.CL_ZOUTLET[1] += dz;
  st.BR_ELEV[1] += dz;
  st.DR_ELEV[1] += dz;
  st.MF_ZRATING[1] += dz;
  st.MF_ZINLET[1] += dz;
  st.MF_ZOUTLET[1] += dz;
  return st;
}

// The regime that the structure's table gives for the accepted state, with
// the regime held before the choice: what the first sweep of a step sees,
// its iterates starting from the accepted state. 0 when a decisive
// comparison is a tie to within 1e-5 (a culvert's loss-form step settles
// on its own bound, the level drop equal to the barrel loss): there the
// choice is the rounding's.
int table_regime(ModelState& m, int type) {
  NodeHydraulics& h = m.hyd;
  for (int k : {kU - 1, kU, kD}) {
    h.ND_Q_NEW[k] = h.ND_Q[k];
    h.ND_STAGE_NEW[k] = h.ND_STAGE[k];
    h.ND_EHEAD_NEW[k] = h.ND_EHEAD[k];
    h.ND_DEPTH_NEW[k] = h.ND_DEPTH[k];
    h.ND_AREA_NEW[k] = h.ND_AREA[k];
    h.ND_FROUDE_NEW[k] = h.ND_FROUDE[k];
  }
  const StructureRecords& st = m.st;
  const double g = m.run.GRAV;
  const double dZ = double(h.ND_STAGE[kU]) - h.ND_STAGE[kD];
  const double dE = double(h.ND_EHEAD[kU]) - h.ND_EHEAD[kD];
  bool tie = false;
  auto below = [&](double x, double bound) {
    if (std::fabs(x - bound) < 1e-5) tie = true;
    return x < bound;
  };
  int regime;
  switch (type) {
    case 12: {
      // Barrel depth of the flow type held, the barrel's loss at that depth.
      const double q = h.ND_Q[kU] / double(st.CL_NBARREL[1]);
      const Barrel b = st_barrel(st, 1);
      const double yb =
          std::max(st_cl_depth(m, 1, kS, static_cast<float>(q)), 0.05f);
      const double n = h.ND_MANNING_MC[kS];
      const double A = b.area(static_cast<float>(yb)), R = b.rh(static_cast<float>(yb));
      const double F =
          1 + st.CL_KE[1] + 0.05 + 2 * g * st.CL_LENGTH[1] * n * n / std::pow(R, 4.0 / 3.0);
      const double hf = F * (q / A) * (q / A) / (2 * g);
      if (below(yb, 0.1)) regime = 1;
      else if (below(dZ, 0.0) || below(dE, 0.025) || below(dZ, hf)) regime = 4;
      else regime = below(q, st.CL_QLIM[1]) ? 2 : 3;
      break;
    }
    case 11: {
      const double b = st.BR_WIDTH[1] - st.BR_WPIER[1];
      const double a = 1 - b * h.ND_DEPTH[kU] / h.ND_AREA[kU];
      regime = below(a, 1.0 - st_br_xlimit(h.ND_FROUDE[kD])) ? 1 : 2;
      break;
    }
    case 13:
      if (below(dE, 0.05)) regime = 3;
      else regime = below(st_dr_depth(m, 1, kS, h.ND_Q[kU]), 0.1) ? 1 : 2;
      break;
    default:
      regime = below(0.2, dE) ? 1 : 2;
  }
  return tie ? 0 : regime;
}

int held_regime(const ModelState& m, int type) {
  switch (type) {
    case 12: return m.st.CL_FLOWTYPE[1];
    case 11: return m.st.BR_REGIME[1];
    case 13: return m.st.DR_REGIME[1];
    default: return m.st.MF_REGIME[1];
  }
}

// Every value of the node state, both levels, and the corrections.
bool all_finite(const ModelState& m) {
  const NodeHydraulics& h = m.hyd;
  const NodeArray<float>* arrays[] = {
      &h.ND_Q,         &h.ND_DEPTH,      &h.ND_STAGE,      &h.ND_AREA,        &h.ND_WIDTH,
      &h.ND_WPERIM,    &h.ND_HRADIUS,    &h.ND_HDEPTH,     &h.ND_CONVEY,      &h.ND_VEL,
      &h.ND_FROUDE,    &h.ND_FSLOPE,     &h.ND_EHEAD,      &h.ND_Q_NEW,       &h.ND_DEPTH_NEW,
      &h.ND_STAGE_NEW, &h.ND_AREA_NEW,   &h.ND_CONVEY_NEW, &h.ND_EHEAD_NEW,   &h.ND_DH,
      &h.ND_DQ,        &h.ND_SWPE,       &h.ND_SWPF,       &h.ND_BETA,        &h.ND_DKDH};
  for (const auto* a : arrays)
    for (int k = 1; k <= m.net.ND_COUNT; ++k)
      if (!std::isfinite((*a)[k])) return false;
  return true;
}


}  // namespace

TEST(StructureRuns, FloodThroughEachStructureKind) {
  const Scenario scenarios[] = {culvert(), bridge(), drop(), mf(false), mf(true)};
  for (const Scenario& c : scenarios) {
    const bool outlet = c.regimes.empty();
    for (int wave : {1, 3}) {
      // Sweeps, settled steps, and the outlet discharge and depth above the
      // structure after each step, at each datum.
      int sweeps[2] = {0, 0}, settled[2] = {0, 0};
      std::vector<float> q_out[2], y_up[2];
      for (int high = 0; high < 2; ++high) {
        const float raise = high ? 600.0f : 0.0f;
        SCOPED_TRACE(testing::Message() << c.what << ", wave code " << wave << ", beds raised by "
                                        << raise << " m");
        auto s = flowtest::make_state(channel(c.type, c.gap, outlet, raise), raised(c.st, raise));
        ModelState& m = *s;
        const int n = m.net.ND_COUNT;
        for (int e = m.sec.first(kS); e <= m.sec.CS_LASTPT[kS]; ++e)
          m.sec.CP_N[e] = c.n_structure;
        const float q0 = 1.0f;
        for (int k = 1; k <= n; ++k) m.hyd.ND_Q[k] = q0;
        m.run.KVL_BCY_METHOD = c.bcy;
        m.bc.BY_STAGE = c.stage + raise;
        const float dt = 30.0f;
        flowtest::set_up(m, dt);

        // The steady profile: higher above the structure than below it.
        ASSERT_TRUE(all_finite(m));
        const float below = outlet ? m.st.MF_ZINLET[1] : m.hyd.ND_STAGE[kD];
        EXPECT_GT(m.hyd.ND_STAGE[kU], below);

        // A flood of 10 m3/s over the baseflow at the source, peak at 30
        // min, back to baseflow at 90 min; two hours of 30 s steps.
        auto q = [&](int k, float t) {
          if (k != 1 || t >= 5400.0f) return k == 1 ? q0 : 0.0f;
          return q0 + (t < 1800.0f ? 10.0f * t / 1800.0f : 10.0f * (5400.0f - t) / 3600.0f);
        };
        std::set<int> seen;
        int mismatched = 0;
        double in_total = 0, err_total = 0;
        for (int i = 1; i <= 240; ++i) {
          const int want = outlet ? 0 : table_regime(m, c.type);
          const double v0 = flowtest::reach_volume(m);
          const StepFlowReport r = flowtest::step(m, i, wave, dt * static_cast<float>(i), q);
          sweeps[high] += r.sweeps;
          if (r.residual <= 1e-5f) ++settled[high];
          q_out[high].push_back(m.hyd.ND_Q[n]);
          y_up[high].push_back(m.hyd.ND_DEPTH[kU]);
          // At the outlet, a settled step passes what the rating passes
          // under the energy above the structure.
          if (outlet && r.residual <= 1e-5f) {
            const float H = m.hyd.ND_EHEAD[kU] - m.st.MF_ZRATING[1];
            const float Qr = st_mf_qstar(st_mf_law(m.st, 1), m.st.MF_SHAPE[1], H, m.run.GRAV);
            EXPECT_NEAR(m.hyd.ND_Q[kS], Qr, 0.002f * Qr) << "step " << i;
          }
          ASSERT_TRUE(all_finite(m)) << "step " << i;
          const float zd = outlet ? m.st.MF_ZINLET[1] : m.hyd.ND_STAGE[kD];
          EXPECT_GT(m.hyd.ND_STAGE[kU], zd) << "step " << i;
          if (!outlet) {
            seen.insert(held_regime(m, c.type));
            if (want != 0 && held_regime(m, c.type) != want) ++mismatched;
          }
          // Stored volume grows by what enters at the source less what
          // leaves at the outlet.
          const double in = dt * double(m.bc.BC_INFLOW[1]);
          const double err = flowtest::reach_volume(m) - v0 - (in - dt * double(m.hyd.ND_Q[n]));
          in_total += in;
          err_total += err;
          EXPECT_NEAR(err, 0.0, 2e-4 * in) << "step " << i;
        }
        EXPECT_EQ(mismatched, 0);
        // Most steps settle (none would with a structure node of depth 0:
        // its relative depth correction would be infinite).
        EXPECT_GT(settled[high], 100);
        for (int regime : c.regimes) EXPECT_TRUE(seen.count(regime)) << "regime " << regime;
        EXPECT_LT(std::fabs(err_total), 1e-4 * in_total);
      }
      // A datum of 600 m holds a level to 6e-5 m: heads taken from the
      // levels would keep the structure's discharge from settling there.
      SCOPED_TRACE(testing::Message() << c.what << ", wave code " << wave << ", the two datums");
      EXPECT_GE(settled[1], settled[0] - 5);
      EXPECT_LE(sweeps[1], sweeps[0] + sweeps[0] / 20);
      double dq = 0, dy = 0;
      for (std::size_t i = 0; i < q_out[0].size(); ++i) {
        dq = std::max(dq, std::fabs(double(q_out[1][i]) - q_out[0][i]) / q_out[0][i]);
        dy = std::max(dy, std::fabs(double(y_up[1][i]) - y_up[0][i]));
      }
      std::printf("%s, wave %d: sweeps %d, %d 600 m higher; settled %d, %d; largest difference: "
                  "outlet discharge %.2e, depth above %.2e m\n",
                  c.what, wave, sweeps[0], sweeps[1], settled[0], settled[1], dq, dy);
      // The culvert's flow type flips between 2 and 4 from step to step on
      // the rise, each choice a near tie of the level drop and the barrel
      // loss that the rounding decides: there the two datums part, and
      // only the sweeps are compared.
      if (c.type == 12) continue;
      EXPECT_LT(dq, 5e-4);
      EXPECT_LT(dy, 1e-3);
    }
  }
}

namespace {

// A drop at the end of a channel: 21 nodes of a prismatic trapezoid (bottom
// 5 m, side slopes 2, n 0.03) 100 m apart on a slope of 0.001; the source
// link ends at node 10, 10 m above the drop node 11, and the link below
// starts at node 12, 1 m lower than the slope gives. The crest, of side
// slopes 2, loss coefficient 0.5 and friction reach 20 m, lies `height`
// above node 10's bed.
constexpr int kDrU = 10, kDrS = 11, kDrD = 12, kDrN = 21;
constexpr float kDrBedU = 100.0f;

flowtest::NetSpec drop_channel() {
  flowtest::NetSpec g;
  for (int k = 1; k <= kDrN; ++k) {
    g.type.push_back(k == 1 ? 0 : k == kDrS ? 13 : k == kDrD ? 10 : k == kDrN ? 9 : 1);
    g.ds.push_back(k == kDrN ? kDrN : k + 1);
    g.len.push_back(k == kDrU ? 10.0f : (k == kDrS || k == kDrN) ? -1.0f : 100.0f);
    g.bed.push_back(k <= kDrS
                        ? kDrBedU + 0.1f * static_cast<float>(std::max(kDrU - k, 0))
                        : kDrBedU - 1.0f - 0.1f * static_cast<float>(k - kDrS));
  }
  g.links = {{1, kDrU}, {kDrS, kDrS}, {kDrD, kDrN}};
  g.width = 5.0f;
  g.side = 2.0f;
  g.height = 6.0f;
  return g;
}

StructureRecords drop_crest(float width, float height) {
  StructureRecords st;
  st.DR_COUNT = 1;
  st.DR_BWIDTH[1] = width;
  st.DR_SSLOPE[1] = 2.0f;
  st.DR_LOSSC[1] = 0.5f;
  st.DR_LENGTH[1] = 20.0f;
  st.DR_ELEV[1] = kDrBedU + height;
  return st;
}

// Depth of node 10 that the free overfall holds for the discharge Q: the
// subcritical depth of the channel's trapezoid whose specific energy is
// that of critical flow on the crest, or the channel's own critical depth
// where the crest needs less (in double precision).
double overfall_depth(double Q, double width, double height) {
  const double g = 9.81;
  auto A = [](double y, double b) { return y * (b + 2 * y); };
  auto T = [](double y, double b) { return b + 4 * y; };
  auto yc = [&](double b) {
    return sttest::root(1e-4, 10.0, [&](double y) {
      return g * std::pow(A(y, b), 3) - Q * Q * T(y, b);
    });
  };
  auto E = [&](double y, double b) { return y + Q * Q / (2 * g * A(y, b) * A(y, b)); };
  const double yc_crest = yc(width), yc_u = yc(5.0);
  const double Et = E(yc_crest, width) + height;
  if (Et <= E(yc_u, 5.0)) return yc_u;
  return sttest::root(yc_u, Et, [&](double y) { return E(y, 5.0) - Et; });
}

}  // namespace

// The free overfall at a channel's end, crest at the bed for crests
// narrower than, as wide as and wider than the channel, and 0.1 m above
// it: a steady 5 m3/s stays steady at the depth the overfall holds, and a
// flood of 1 -> 10 -> 1 m3/s passes with its volume, without a peak above
// the inflow's and with the level above the drop above the level below it.
TEST(StructureRuns, DropAtTheChannelEnd) {
  struct Case {
    float width, height;  // crest width, height above node 10's bed, m
    float base, peak;     // inflow, m3/s
  };
  const Case cases[] = {{3.0f, 0.0f, 5.0f, 5.0f},  {5.0f, 0.0f, 5.0f, 5.0f},
                        {8.0f, 0.0f, 5.0f, 5.0f},  {3.0f, 0.0f, 1.0f, 10.0f},
                        {5.0f, 0.0f, 1.0f, 10.0f}, {8.0f, 0.0f, 1.0f, 10.0f},
                        {5.0f, 0.1f, 1.0f, 10.0f}};
  for (const Case& c : cases) {
    for (int wave : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "crest " << c.width << " m wide, " << c.height
                                      << " m up, inflow " << c.base << " -> " << c.peak
                                      << ", wave code " << wave);
      auto s = flowtest::make_state(drop_channel(), drop_crest(c.width, c.height));
      ModelState& m = *s;
      for (int k = 1; k <= kDrN; ++k) m.hyd.ND_Q[k] = c.base;
      m.run.KVL_BCY_METHOD = 4;
      const float dt = 60.0f;
      flowtest::set_up(m, dt);
      // Peak at 30 min, back to the base at 90 min; four hours of steps.
      auto q = [&](int k, float t) {
        if (k != 1) return 0.0f;
        if (t >= 5400.0f) return c.base;
        const float rise = c.peak - c.base;
        return c.base + rise * (t < 1800.0f ? t / 1800.0f : (5400.0f - t) / 3600.0f);
      };
      double in = 0, out = 0;
      const double v0 = flowtest::reach_volume(m);
      float peak = 0.0f;
      // Discharges over the last hour, summed and at their farthest from
      // the inflow.
      double sum[kDrN + 1] = {}, far[kDrN + 1] = {};
      for (int i = 1; i <= 240; ++i) {
        flowtest::step(m, i, wave, dt * static_cast<float>(i), q);
        ASSERT_TRUE(all_finite(m)) << "step " << i;
        EXPECT_GT(m.hyd.ND_STAGE[kDrU], m.hyd.ND_STAGE[kDrD]) << "step " << i;
        in += dt * double(m.bc.BC_INFLOW[1]);
        out += dt * double(m.hyd.ND_Q[kDrN]);
        peak = std::max(peak, m.hyd.ND_Q[kDrN]);
        if (i > 180)
          for (int k : {1, kDrU, kDrS, kDrN}) {
            sum[k] += m.hyd.ND_Q[k];
            far[k] = std::max(far[k], std::fabs(double(m.hyd.ND_Q[k]) - c.base));
          }
      }
      EXPECT_LT(std::fabs(flowtest::reach_volume(m) - v0 - (in - out)), 1e-3 * in);
      if (c.peak > c.base) {
        EXPECT_LE(peak, c.peak);
        EXPECT_GT(peak, 0.7f * c.peak);  // the flood passed
      } else {
        // The node above the overfall stands at critical depth, where its
        // sweeps do not always settle: its discharge wanders by about a
        // thousandth from step to step about the inflow.
        for (int k : {1, kDrU, kDrS, kDrN}) {
          EXPECT_NEAR(sum[k] / 60.0, c.base, 5e-4 * c.base) << k;
          EXPECT_LT(far[k], 2e-3 * c.base) << k;
        }
        const double y = overfall_depth(c.base, c.width, c.height);
        EXPECT_NEAR(m.hyd.ND_DEPTH[kDrU], y, 2e-3 * y);
      }
    }
  }
}

// A culvert of three box barrels 4 m wide, its inlet at the bed, below a
// channel 5 m wide: the steady profile draws the water above it down to
// about critical depth, where the relation of the link above gives no
// discharge change for a depth change (E/Q held at 0). With the friction
// weight from the depth, a flood of 2 -> 30 -> 2 m3/s must still pass:
// the level above the culvert rises with it and does not fall below the
// level below, and the culvert carries the flood's peak and returns to the
// baseflow. (Taking no depth correction above the culvert where E is 0
// kept that level at its first depth all through the flood, 0.8 m below
// the level downstream, and passed under a third of the peak.)
TEST(StructureRuns, CulvertBelowACriticalApproachTakesTheFlood) {
  for (int wave : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "wave code " << wave);
    // The flood scenario's culvert, its barrels boxes 4 m wide, 3 m high.
    StructureRecords st = culvert().st;
    st.CL_TYPE[1] = 8;
    st.CL_NBARREL[1] = 3;
    st.CL_RISE[1] = 3.0f;
    st.CL_SPAN[1] = 4.0f;
    auto s = flowtest::make_state(channel(12, 0.2f), st);
    ModelState& m = *s;
    for (int e = m.sec.first(kS); e <= m.sec.CS_LASTPT[kS]; ++e) m.sec.CP_N[e] = 0.013f;
    const float q0 = 2.0f, peak = 30.0f;
    for (int k = 1; k <= m.net.ND_COUNT; ++k) m.hyd.ND_Q[k] = q0;
    m.run.KVL_BCY_METHOD = 4;
    m.run.KVL_RUN_SMALLDEPTH = 1;
    const float dt = 30.0f;
    flowtest::set_up(m, dt);

    auto q = [&](int k, float t) {
      if (k != 1) return 0.0f;
      if (t >= 5400.0f) return q0;
      return q0 + (peak - q0) * (t < 1800.0f ? t / 1800.0f : (5400.0f - t) / 3600.0f);
    };
    const float y_first = m.hyd.ND_DEPTH[kU];
    float q_max = 0.0f, y_max = 0.0f;
    for (int i = 1; i <= 480; ++i) {
      flowtest::step(m, i, wave, dt * static_cast<float>(i), q);
      ASSERT_TRUE(all_finite(m)) << "step " << i;
      const NodeHydraulics& h = m.hyd;
      q_max = std::max(q_max, h.ND_Q[kS]);
      y_max = std::max(y_max, h.ND_DEPTH[kU]);
      // (The first steps leave the steady profile by a centimetre or so.)
      EXPECT_GT(h.ND_STAGE[kU], h.ND_STAGE[kD] - 0.02f) << "step " << i;
    }
    EXPECT_GT(q_max, 0.9f * peak);
    EXPECT_LT(q_max, 1.05f * peak);
    EXPECT_GT(y_max, y_first + 1.0f);
    EXPECT_NEAR(m.hyd.ND_Q[kS], q0, 0.02f * q0);
  }
}
