// The sediment part of a run: the pass start, the event start and the
// sediment block of a time step, between the flow solution of the step and
// its output.
//
//   pass start:  D50 and D90 of every node's top layer, sed_init
//   event start: the event yields, what the event's budget starts from
//   event end:   the event's sediment budget
//   every step:  sed_inflow (step 1), sed_shift, xs_subsec, xs_manning,
//                sed_inflow, bank erosion, sed_step, bank failure, yields,
//                xs_bedbank, the node hydraulics and previous-level reach
//                values of the new beds, the bed slopes
#pragma once

#include "model/state.hpp"

namespace kvl {

// Sediment state at the start of a pass (run with SED_ON).
void sed_pass_start(ModelState& s);

// Sediment state at the start of a storm event or adjustment period.
void sed_event_start(ModelState& s);

struct RunControl;

// At a storm event's end: its sediment budget drawn from the sections,
// printed. An error beyond 0.1 % of the sediment that entered warns on the
// console and in the status file (and in the final status); beyond 1 % the
// run is marked to end without its success marker, with status 3.
void sed_event_budget(ModelState& s, RunControl& rc);

// The sediment block of time step `step` of `nstep`, after the flow of the
// step is accepted: transport, bed and section change, then the accepted
// node hydraulics and the previous-level reach values on the new sections,
// each node holding the water (flow area) it held.
void sed_step_block(ModelState& s, int step, int nstep);

}  // namespace kvl
