// One time step: status and clock, the boundary values of the step's time,
// the flow solution, the event maxima, then sediment and output.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/control/clock.hpp"
#include "model/control/flow_seam.hpp"
#include "model/control/run_control.hpp"
#include "model/control/sed_block.hpp"
#include "model/control/status.hpp"
#include "model/input/bc_files.hpp"
#include "model/input/stage_files.hpp"
#include "model/output/mp_text.hpp"
#include "model/sediment/dredging.hpp"

namespace kvl {

namespace {

std::size_t sz(int k) { return static_cast<std::size_t>(k); }

// Simulation pass: inflow, downstream stage and dredging rates at time t.
void step_boundary(ModelState& s, RunControl& rc, float t) {
  const RunSettings& run = s.run;
  BoundaryValues& bc = s.bc;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    bc.BC_INFLOW[sz(k)] = 0.0f;
    for (int j = 1; j <= s.sed.SD_NCLASS; ++j) bc.BC_SED_INFLOW(j, k) = 0.0f;
  }
  const int type = run.KVL_BC_FILE_TYPE;
  if (type == 3) step_inflow_ts(s, rc, t);
  else if (type == 4 || type == 5) bc_param_step(s, t);

  if (run.KVL_BCY_METHOD == 1) by_ts_stage(rc.BY_UNIT, bc, t);
  else if (run.KVL_BCY_METHOD == 2) bc.BY_STAGE = run.KVL_BCY_CONST_ELEVATION;

  if (run.DRG_ON && drg_update_due(s.sed.DRG, t)) DRG_UpdateRates(rc.DRG_UNIT, s.sed.DRG);

  // Baseflow is the least a source link receives.
  rc.step_lift = 0.0;
  for (int l = 1; l <= rc.nlink; ++l)
    if (s.net.ILNCHR(l, 3) == 0) {
      const std::size_t j = sz(s.net.ILNCHR(l, 2));
      if (bc.BC_BASEFLOW[j] > bc.BC_INFLOW[j]) {
        rc.step_lift += static_cast<double>(bc.BC_BASEFLOW[j]) - bc.BC_INFLOW[j];
        bc.BC_INFLOW[j] = bc.BC_BASEFLOW[j];
      }
    }
}

}  // namespace

void step_inflow_ts(ModelState& s, RunControl& rc, float t) {
  BoundaryValues& bc = s.bc;
  // Sets closer together than a step are all taken up to the step's time,
  // so that t always lies between the two sets kept; one set per step
  // would extrapolate from a pair the step has left behind and fall
  // further behind the file at every step.
  while (t > bc.BC_TSET2) {
    bc_ts_shift(bc);
    if (t > bc.BC_DURATION) {
      // Beyond the storm: the inflow falls to nothing at the event's end.
      bc.BC_TSET2 = rc.T;
      bc.BC_TSET2_LINE = 0;
      std::fill(bc.BC_Q2.begin(), bc.BC_Q2.end(), 0.0f);
      std::fill(bc.BC_QS2.begin(), bc.BC_QS2.end(), 0.0f);
      break;
    }
    bc_ts_in(rc.BC_UNIT, bc, 2, s.net.ND_COUNT);
    // A set that does not come after the one before is reported by
    // bc_ts_q below, not read past.
    if (!(bc.BC_TSET2 > bc.BC_TSET1)) break;
  }
  // A last step that runs past the event's end gets no hydrograph inflow:
  // the sets would extrapolate below zero there (or meet at one time).
  if (t > rc.T) return;
  bc_ts_q(t, bc);
  if (s.run.SED_ON) bc_ts_qs(t, bc);
}

bool bank_failure_due(int step, int nstep, float dt) {
  const int every = std::max(static_cast<int>(7200.0f / dt), 1);
  return step == nstep || step % every == 0;
}

void mixing_layer_thickness(ModelState& s) {
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    const float w = s.hyd.ND_WIDTH_MC[sz(k)];
    s.hyd.ND_MIXLYR_THICK[sz(k)] = w != 0.0f ? s.sed.ND_MIXLYR_AREA[sz(k)] / w : 0.0f;
  }
}

void run_step(ModelState& s, RunControl& rc, int step) {
  const RunSettings& run = s.run;
  NodeHydraulics& hyd = s.hyd;
  BoundaryValues& bc = s.bc;
  const int nnode = s.net.ND_COUNT;
  const float dt = run.KVL_RUN_TIMESTEP_SECONDS;
  const bool report = step % 20 == 0 || step == rc.N;

  if (!rc.ic_pass && report)
    status_update(rc.status, run.PROJECT_BASENAME, status_percent(rc.event, rc.nevent, step, rc.N),
                  status_step_text(rc.event, rc.nevent, step, rc.N), step == rc.N);
  for (int k = 1; k <= nnode; ++k) hyd.ND_RELAX[sz(k)] = 1.0f;

  const float t = static_cast<float>(step) * dt;
  rc.pass_time += dt;
  if (!rc.ic_pass)
    tm_clock(rc.start_day, rc.start_seconds, static_cast<double>(step) * dt, rc.daynum, rc.hours);
  if (report) {
    std::printf("%s\n", progress_line(step, rc.N, tm_text(t)).c_str());
    std::fflush(stdout);
  }

  for (int k = 1; k <= nnode; ++k) bc.BC_INFLOW_OLD[sz(k)] = bc.BC_INFLOW[sz(k)];
  // The initial-condition pass keeps its baseflow inflow and its set-up stage.
  if (!rc.ic_pass) step_boundary(s, rc, t);

  note_step_inflow(s, rc);
  rc.residual = step_flow(s, step, rc.wave_code, rc.flow);
  note_step_outflow(s, rc);
  if (!rc.ic_pass) balance_step(s, rc, rc.step_lift, rc.flow.floor_water);
  check_flow_state(s, rc, step);
  if (rc.ic_pass) {
    rc.residual = 99.0f;
    // The period's length is settled before its last step runs.
    adjustment_step(s, rc, step);
  }

  for (int k = 1; k <= nnode; ++k) {
    hyd.ND_QMAX[sz(k)] = std::max(hyd.ND_QMAX[sz(k)], hyd.ND_Q[sz(k)]);
    hyd.ND_STAGEMAX[sz(k)] = std::max(hyd.ND_STAGEMAX[sz(k)], hyd.ND_STAGE[sz(k)]);
  }

  if (run.SED_ON) {
    sed_step_block(s, step, rc.N);
    check_sed_state(s, step);
  }

  // Results: every step of the simulation pass, the adjustment period's
  // last step only, as event 0, step 0 at time 0.
  if (s.mp.MP_ON && (!rc.ic_pass || step == rc.N)) {
    mixing_layer_thickness(s);
    MpStep out;
    out.last = step == rc.N;
    out.hour = rc.hours;
    if (!rc.ic_pass) {
      out.event = rc.event;
      out.step = step;
      out.sim_time = t;
      out.acc_time = rc.pass_time;
      out.date = static_cast<int>(tm_yyyymmdd(rc.daynum));
    }
    if (!mp_write(out, s)) rc.results_failed = true;
  }
}

}  // namespace kvl
