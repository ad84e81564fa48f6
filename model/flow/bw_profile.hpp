// Steady backwater profile of the initial state, and the normal and critical
// depths of a node.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Steady initial profile for the discharges in ND_Q (run types 0 and 1):
// ND_DEPTH, ND_STAGE, the accepted node hydraulics and ND_BEDSLOPE. Links
// are computed from the outlet upwards by the standard step on the energy
// equation; inflowing ends at a junction start from the junction's level.
void bw_profile(ModelState& s);

// Normal depth (m) of node k for discharge Q and slope S: Manning's equation
// on the whole section with the node's main-channel n, slope |S| + 5e-5.
float bw_nrdp(ModelState& s, int k, float Q, float S);

// Critical depth (m) of node k for discharge Q: A^3/T = Q^2/g.
float bw_crdp(ModelState& s, int k, float Q);

}  // namespace kvl
