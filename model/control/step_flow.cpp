// The flow part of a time step: the previous-level terms, then attempts of
// sweeps until the corrections settle (at most 31 sweeps in the first three
// steps of an event, 11 later; up to 61 and 31 while the last sweep makes or
// loses water, a dynamic-wave step then solved again in the diffusion
// form), a structure check after each sweep that may restart the step once,
// the acceptance of the new level and the shift of the reach values to the
// previous level.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/control/flow_seam.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/fl_update.hpp"
#include "model/flow/st_bridge.hpp"
#include "model/flow/st_culvert.hpp"
#include "model/flow/st_drop.hpp"
#include "model/flow/st_mf.hpp"
#include "model/flow/xs_jnbed.hpp"

namespace kvl {

namespace {

// Every iterate array from its accepted twin, and the reach values from
// the previous level.
void start_attempt(ModelState& s) {
  NodeHydraulics& h = s.hyd;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    h.ND_Q_NEW[k] = h.ND_Q[k];
    h.ND_DEPTH_NEW[k] = h.ND_DEPTH[k];
    h.ND_DEPTH_LO_NEW[k] = h.ND_DEPTH_LO[k];
    h.ND_STAGE_NEW[k] = h.ND_STAGE[k];
    h.ND_AREA_NEW[k] = h.ND_AREA[k];
    h.ND_WIDTH_NEW[k] = h.ND_WIDTH[k];
    h.ND_WPERIM_NEW[k] = h.ND_WPERIM[k];
    h.ND_HRADIUS_NEW[k] = h.ND_HRADIUS[k];
    h.ND_HDEPTH_NEW[k] = h.ND_HDEPTH[k];
    h.ND_CONVEY_NEW[k] = h.ND_CONVEY[k];
    h.ND_VEL_NEW[k] = h.ND_VEL[k];
    h.ND_FROUDE_NEW[k] = h.ND_FROUDE[k];
    h.ND_FSLOPE_NEW[k] = h.ND_FSLOPE[k];
    h.ND_EHEAD_NEW[k] = h.ND_EHEAD[k];
  }
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    r.SEG_Q[i] = r.SEG_Q_OLD[i];
    r.SEG_Q2[i] = r.SEG_Q2_OLD[i];
    r.SEG_CONVEY[i] = r.SEG_CONVEY_OLD[i];
  });
}

// Rows of the one-node structure links at their structure nodes, over the
// reach rows: culverts, bridges, drops, other structures, each when its
// table has records.
void structure_rows(ModelState& s, int sweep) {
  const StructureRecords& st = s.st;
  if (st.CL_COUNT > 0) st_cl_eq(s, sweep);
  if (st.BR_COUNT > 0) st_br_eq(s, sweep);
  if (st.DR_COUNT > 0) st_dr_eq(s, sweep);
  if (st.MF_COUNT > 0) st_mf_eq(s, sweep);
}

// Whether the sweep has settled, sweep_residual(s) <= 1e-5: every
// correction within 1e-5 of its divisor (a nonzero one over 0 and a NaN
// ratio are not). Stops at the first that is not.
bool sweep_settled(const ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  auto within = [](float corr, float div) {
    if (div == 0.0f) return corr == 0.0f;
    return std::fabs(corr / div) <= 1e-5f;
  };
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(s.net, L);
    for (int k = lk.J; k <= lk.N(); ++k) {
      if (!within(h.ND_DH[k], h.ND_DEPTH[k])) return false;
      if (within(h.ND_DQ[k], h.ND_Q[k])) continue;
      if (h.ND_Q[k] == 0.0f) return false;
      // A discharge no finer than what a few units in the last place of the
      // node's depth move through its relation dQ = E dh + F: where the
      // node stores much water for little flow (a tributary's end in the
      // deep water of its stem), single precision holds its discharge no
      // closer than that.
      const float resolution = 4.0f * FLT_EPSILON * std::fabs(h.ND_SWPE[k]) * h.ND_DEPTH_NEW[k];
      if (!(std::fabs(h.ND_DQ[k]) <= resolution)) return false;
    }
  }
  return true;
}

// Water made in reach i over the step, m3: the continuity the iterate
// leaves unmet (SEG_CONT_LAT must hold the step's whole lateral inflow).
double reach_made(ModelState& s, int i) {
  if (point_reach(s.net, i)) {
    // A point balances discharges: what it leaves unmet flows all step.
    const NodeHydraulics& h = s.hyd;
    const float R = s.seg.SEG_CONT_LAT[i] - (h.ND_Q_NEW[i + 1] - h.ND_Q_NEW[i]);
    return -static_cast<double>(R) * s.run.RUN_DT;
  }
  fl_continuity_row(s, i);
  return -static_cast<double>(s.seg.SEG_CONT_RES[i]) * s.net.RC_LENGTH[i];
}

// Water made in the step at nodes held at their minimum depth, m3: the
// continuity that the iterate leaves unmet in every reach beside such a
// node. A depth lifted to the minimum holds water that no flux brought.
double floor_water(ModelState& s) {
  const Network& net = s.net;
  const NodeHydraulics& h = s.hyd;
  bool any = false;
  for_each_link_node(net, [&](int k) { any = any || h.ND_DEPTH_NEW[k] <= net.ND_HMIN[k]; });
  if (!any) return 0.0;
  fl_latq(s, 5);  // from the fifth sweep on the lateral inflow enters whole
  double made = 0.0;
  for_each_reach(net, [&](int i) {
    if (point_reach(net, i)) return;
    if (h.ND_DEPTH_NEW[i] > net.ND_HMIN[i] && h.ND_DEPTH_NEW[i + 1] > net.ND_HMIN[i + 1]) return;
    made += reach_made(s, i);
  });
  return made;
}

// The water an iterate that did not settle makes or loses, m3: its
// reaches' continuity unmet, net over the network.
double water_missed(ModelState& s) {
  fl_latq(s, 5);
  double made = 0.0;
  for_each_reach(s.net, [&](int i) { made += reach_made(s, i); });
  return std::fabs(made);
}

// What a step may miss and still count as keeping its water: a
// hundred-thousandth of the water its inflows bring, and a litre.
double water_tolerance(const ModelState& s) {
  double in = 0.0;
  for (int k = 1; k <= s.net.ND_COUNT; ++k)
    in += 0.5 * (std::fabs(static_cast<double>(s.bc.BC_INFLOW[k])) +
                 std::fabs(static_cast<double>(s.bc.BC_INFLOW_OLD[k])));
  return std::max(1e-5 * in * s.run.RUN_DT, 1e-3);
}

// Whether the iterate makes or loses water that counts.
bool misses_water(ModelState& s) { return !(water_missed(s) <= water_tolerance(s)); }

}  // namespace

float sweep_residual(const ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  float res = 0.0f;
  auto take = [&res](float corr, float div) {
    float ratio;
    if (div == 0.0f) {
      if (corr == 0.0f) return;
      ratio = INFINITY;
    } else {
      ratio = std::fabs(corr / div);
      if (std::isnan(ratio)) ratio = INFINITY;
    }
    if (ratio > res) res = ratio;
  };
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(s.net, L);
    for (int k = lk.J; k <= lk.N(); ++k) {
      take(h.ND_DH[k], h.ND_DEPTH[k]);
      take(h.ND_DQ[k], h.ND_Q[k]);
    }
  }
  return res;
}

namespace {

// The previous-level terms of a step from the accepted level.
void begin_level(ModelState& s, int wave_code) {
  NodeHydraulics& h = s.hyd;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) h.ND_BETA_OLD[k] = h.ND_BETA[k];
  fl_ctrl_start(s);
  fl_rhs(s, wave_code);
}

// The sweeps of a step from the accepted level, with at most one restart
// after the structure check. Returns whether the last sweep settled.
bool run_sweeps(ModelState& s, int limit, int extended, int wave_code, StepFlowReport& report) {
  NodeHydraulics& h = s.hyd;
  bool restart = false;
  for (;;) {
    ++report.attempts;
    start_attempt(s);
    int sweep = 0;
    bool settled = false;
    bool restarted = false;
    // Past the limit, sweeps go on to `extended` while the iterate still
    // makes or loses water that counts.
    while (!settled && (sweep <= limit || (sweep <= extended && misses_water(s)))) {
      ++sweep;
      fl_latq(s, sweep);
      fl_coef(s, wave_code);
      structure_rows(s, sweep);
      fl_solve(s, sweep);
      fl_update(s);
      fl_theta(s);
      xs_jnbed(s.net, s.sec, s.net.LK_COUNT, h.ND_STAGE_NEW, h.ND_DEPTH_NEW);
      seg_values_new(s);
      settled = sweep_settled(s);
      if (!restart) {
        fl_stchk(s, restart);
        if (restart) {
          restarted = true;
          break;
        }
      }
    }
    report.sweeps = sweep;
    report.residual = sweep_residual(s);  // of the last sweep: nothing since has changed it
    if (!restarted) return settled;
  }
}

// The new level becomes the accepted one; the reach values move to the
// previous level.
float accept_level(ModelState& s) {
  const float measure = fl_accept(s);
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    r.SEG_Q_OLD[i] = r.SEG_Q[i];
    r.SEG_Q2_OLD[i] = r.SEG_Q2[i];
    r.SEG_CONVEY_OLD[i] = r.SEG_CONVEY[i];
  });
  return measure;
}

}  // namespace

float step_flow(ModelState& s, int step, int wave_code, StepFlowReport& report) {
  report = StepFlowReport{};
  const int limit = step <= 3 ? 30 : 10, extended = step <= 3 ? 60 : 30;
  const bool dynamic = wave_code == 3;
  NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  if (dynamic)
    for (int k = 1; k <= s.net.ND_COUNT; ++k) {
      r.SEG_CTRL_START[k] = r.SEG_CTRL[k];
      h.ND_END_CTRL_START[k] = h.ND_END_CTRL[k];
    }
  begin_level(s, wave_code);
  bool settled = run_sweeps(s, limit, dynamic ? limit : extended, wave_code, report);
  if (!settled && dynamic && misses_water(s)) {
    // The dynamic wave's inertia can keep the sweeps from settling where a
    // reach's flow swings (a steep reach's foot in a crowded junction cell
    // at steps of seconds): the last sweep then leaves continuity unmet and
    // the step would make or lose water. Solved again from the accepted
    // level in the diffusion form, with the controls and relaxations as the
    // step started, which settles there. (Where the diffusion form too ends
    // unsettled, taking the dynamic form's solution when it missed less
    // water made the events' balances worse, not better.)
    for (int k = 1; k <= s.net.ND_COUNT; ++k) {
      r.SEG_CTRL[k] = r.SEG_CTRL_START[k];
      h.ND_END_CTRL[k] = h.ND_END_CTRL_START[k];
      h.ND_RELAX[k] = 1.0f;
      h.ND_BETA[k] = h.ND_BETA_OLD[k];
    }
    fl_ctrl_start(s);
    fl_rhs(s, 1);
    StepFlowReport again{};
    settled = run_sweeps(s, limit, extended, 1, again);
    report.sweeps += again.sweeps;
    report.attempts += again.attempts;
    report.residual = again.residual;
    report.diffusion_retry = true;
  }
  report.unsettled = !settled;
  report.floor_water = floor_water(s);
  return accept_level(s);
}

}  // namespace kvl
