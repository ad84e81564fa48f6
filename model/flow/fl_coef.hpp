// Coefficients of the unsteady equations: the previous-level terms, the
// lateral inflow and the linearised rows of every reach.
#pragma once

#include "model/state.hpp"

namespace kvl {

// SEG_PSIDX = RUN_PSI / RC_LENGTH of every reach.
void fl_psidx(ModelState& s);

}  // namespace kvl
