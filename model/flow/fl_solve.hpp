// Network solution: the double sweep over the links and junctions.
//
// The forward pass carries along every link the relation dQ = E dh + F of
// each node (ND_SWPE, ND_SWPF), eliminating the two rows of each reach, and
// joins links at junctions and across one-node structure links; the
// backward pass starts at the outlet's downstream condition and substitutes
// back into ND_DH and ND_DQ. One pass each way, a fixed number of
// operations per node, no allocation.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Refuses, through err_handler naming the link or node, a network that the
// double sweep cannot solve. Called once at set-up, after kvllnk.
void fl_netcheck(const ModelState& s);

// One solution of the rows of sweep `sweep` (1-based): ND_SWPE, ND_SWPF,
// ND_DH and ND_DQ of every node.
void fl_solve(ModelState& s, int sweep);

// The discharge that scales the limits of node k's relation (E/Q held
// within [ND_SWPMIN, 0], F/Q within [-0.7, 1.5]): the magnitude of the
// discharge `q`, but no less than half the node's set-up discharge. Near
// zero or reversed flow the limits so keep their size and sense; wherever
// q is at least half its set-up value they are the node's discharge. A
// junction's relation and the relation below a reach of length 0 carry a
// balance of discharges: fl_solve limits neither's F nor the latter's E
// (the junction's E is the sum of its ends'). The lower limit of E/Q never
// cuts a relation above the storage its reach carries (fl_solve).
inline float fl_limit_scale(const NodeHydraulics& h, int k, float q) {
  const float a = q < 0.0f ? -q : q;
  return a < h.ND_QHALF_INIT[k] ? h.ND_QHALF_INIT[k] : a;
}

// Relation of junction node J from those of its inflowing ends U and P:
// their corrected discharges add up to J's, their corrected levels equal
// J's.
void fl_junc(ModelState& s, int U, int P, int J);

}  // namespace kvl
