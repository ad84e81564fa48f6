// Run control's own part of the flow solution: the run initialisation, the
// reach values and the sweeps of a time step. Each routine works on the
// whole model state: the sweeps read and write nearly every group of it.
//
//   set-up:      fl_netcheck, bw_profile (model/flow), run_init, fl_psidx,
//                seg_values_init, fl_dkdh (model/flow)
//   every step:  step_flow (the sweeps, the structure check and restart,
//                acceptance and the reach values of the new level)
//   event end:   fl_dkdh
#pragma once

#include "model/state.hpp"

namespace kvl {

// Run initialisation: structure regimes, baseflow floors and chains, the
// weights, bed slopes, stages, minimum depths and the iterate bounds.
void run_init(ModelState& s);

// Reach values of every reach from ND_Q and ND_CONVEY into both time levels
// (SEG_Q, SEG_Q2, SEG_CONVEY and their _OLD twins, SEG_SF and both columns
// of SEG_SF_TW).
void seg_values_init(ModelState& s);

// The flow part of time step `step` (1-based) with wave code `wave_code`:
// ND_BETA_OLD, fl_rhs, the attempts and sweeps with the structure check and
// at most one restart, fl_accept and the shift of the reach values to the
// previous level. BC_INFLOW, BC_INFLOW_OLD and BY_STAGE must already hold
// the step's boundary values, ND_RELAX 1 at every node. Returns the change
// measure of fl_accept.
float step_flow(ModelState& s, int step, int wave_code);

}  // namespace kvl
