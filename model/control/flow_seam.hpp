// Run control's own part of the flow solution: the run initialisation, the
// reach values and the sweeps of a time step. Each routine works on the
// whole model state: the sweeps read and write nearly every group of it.
//
//   set-up:      fl_netcheck, bw_profile (model/flow), then
//                solver_initial_state (node hydraulics, junction beds,
//                run_init, fl_psidx, seg_values_init, fl_dkdh)
//   every step:  step_flow (the sweeps, the structure check and restart,
//                acceptance and the reach values of the new level)
//   event end:   fl_dkdh
#pragma once

#include "model/state.hpp"

namespace kvl {

// Solver state of the run's start from the depths and discharges in
// ND_DEPTH and ND_Q: node hydraulics at bed + depth (a dry node keeps what
// it has), the junction beds and the hydraulics again on the lowered
// points (an inflowing end lowered to its junction would otherwise start
// with no flow area), run_init, fl_psidx, seg_values_init, fl_dkdh, the
// set-up discharges ND_Q_INIT and the lateral-inflow ramp BC_RAMP (0.5,
// 5/6, 1, 1 over the first four sweeps).
void solver_initial_state(ModelState& s);

// Run initialisation: structure regimes, baseflow floors and chains, the
// weights, bed slopes, stages, minimum depths and the iterate bounds.
void run_init(ModelState& s);

// Reach values of one reach from the discharges and conveyances of its two
// nodes, weighted by theta (SEG_WMOM): discharge, discharge squared and
// conveyance. (The reach's friction slope is read by no computation and is
// not made.)
struct ReachVals {
  float q, q2, convey;
};
ReachVals reach_values(float Q1, float Q2, float K1, float K2, float theta);

// Reach values of every reach from ND_Q and ND_CONVEY into both time levels
// (SEG_Q, SEG_Q2, SEG_CONVEY and their _OLD twins).
void seg_values_init(ModelState& s);

// Reach values of every reach from the iterates (ND_Q_NEW, ND_CONVEY_NEW)
// into SEG_Q, SEG_Q2 and SEG_CONVEY.
void seg_values_new(ModelState& s);

// Residual of a sweep: the largest of |ND_DH/ND_DEPTH| and |ND_DQ/ND_Q|
// over every node of every link, against the accepted level. A nonzero
// correction over a divisor of 0 counts as infinite, a zero one is passed
// over; a NaN ratio counts as infinite, so it never counts as settled.
float sweep_residual(const ModelState& s);


// What a time step's sweeps did: the sweeps of the last attempt (of both
// forms after a diffusion retry), the attempts (2 after a restart, more
// after a retry) and the residual of the last sweep.
struct StepFlowReport {
  int sweeps = 0;
  int attempts = 0;
  float residual = 0.0f;
  // Water the step made at nodes held at their minimum depth, m3: the
  // continuity the accepted level leaves unmet in the reaches beside them.
  double floor_water = 0.0;
  // Whether the sweeps ended at their limit without settling.
  bool unsettled = false;
  // Whether a dynamic-wave step that did not settle, leaving water unmet in
  // its reaches' continuity, was solved again in the diffusion form.
  bool diffusion_retry = false;
};
// The flow part of time step `step` (1-based) with wave code `wave_code`:
// ND_BETA_OLD, fl_rhs, the attempts and sweeps with the structure check and
// at most one restart (a step that does not settle and misses water sweeps
// on, or is solved again in the diffusion form), fl_accept and the shift of
// the reach values to the previous level. BC_INFLOW, BC_INFLOW_OLD and BY_STAGE must already hold
// the step's boundary values, ND_RELAX 1 at every node. Returns the change
// measure of fl_accept; `report` tells what the sweeps did.
float step_flow(ModelState& s, int step, int wave_code, StepFlowReport& report);

}  // namespace kvl
