// Parts of a run that are not built into korvel yet: sediment transport and
// bank analysis, dredging and the parametric and cell-based inflow files
// (types 4 and 5).
//
// A run that asks for one of them is refused at set-up by
// refuse_pending_features, the one place that names them all, so that no
// request is ever skipped silently. The routines below stand where the run
// control calls the missing pieces; none of them is reached while the
// refusal stands. Lifting a refusal means building the routines it names,
// calling them from the stand-in here (or replacing the stand-in) and
// deleting the line of the refusal.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Stops the run through err_handler ("kvlmain") when the project asks for
// a piece that is not built.
void refuse_pending_features(const RunSettings& run);

// Sediment (run with SED_ON). Pass start: zero the accumulated yields, D50
// and D90 of every node's top layer, bank retreat and stress, sed_init.
void sed_pass_start(ModelState& s);
// Event start: zero the hydrograph yields.
void sed_event_start(ModelState& s);
// The sediment block of a time step, after the flow is accepted:
// sed_inflow (step 1 only), sed_shift, xs_subsec, xs_manning, sed_inflow,
// bk_erosion, sed_step, bk_failure (when bank_failure_due), sed_yield,
// xs_bedbank, the node hydraulics and reach values of the new bed, the bed
// slopes.
void sed_step_block(ModelState& s, int step, int nstep);

// Dredging (DRG_ON): DRG_Initialize at set-up, DRG_UpdateRates in a step,
// DRG_Deallocate at the run's end.
void drg_initialize_pending(ModelState& s);
void drg_update_pending(ModelState& s, float t);
void drg_deallocate_pending();

// Inflow files of types 4 and 5: reading an event's hydrographs with the
// inflow at time 0, and the inflow at time t of a step.
void bc_param_event_start(ModelState& s);
void bc_param_step(ModelState& s, float t);

}  // namespace kvl
