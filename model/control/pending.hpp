// Parts of a run that are not built into korvel yet: bank analysis and
// dredging.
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


// Dredging (DRG_ON): DRG_Initialize at set-up, DRG_UpdateRates in a step,
// DRG_Deallocate at the run's end.
void drg_initialize_pending(ModelState& s);
void drg_update_pending(ModelState& s, float t);
void drg_deallocate_pending();

}  // namespace kvl
