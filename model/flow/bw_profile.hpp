// Steady backwater profile of the initial state, and the normal and critical
// depths of a node.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Steady initial profile for the discharges in ND_Q (run types 0 and 1):
// ND_DEPTH, ND_STAGE, the accepted node hydraulics and ND_BEDSLOPE.
void bw_profile(ModelState& s);

}  // namespace kvl
