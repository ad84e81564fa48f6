// Downstream boundary of the network: the depth correction of the outlet
// node in the backward pass of every sweep, by KVL_BCY_METHOD: 1 and 2 a
// prescribed stage BY_STAGE, 3 the rating curve, 4 normal flow at the bed
// slope fitted over the last nodes.
#pragma once

#include "model/state.hpp"

namespace kvl {

// ND_DH(N) of the outlet node N (N1 = N - 1). The network solution then
// takes dQ_N = E_N dh_N + F_N. A method outside 1 to 4 leaves ND_DH(N).
void fl_dsbc(ModelState& s, int N, int N1);

// Bed slope at the outlet: the least-squares slope of ND_THALWEG against
// the distance along the flow over nodes N, N - 1, ... (five points, fewer
// in a shorter network), positive for a bed falling downstream. With fewer
// than two points there is no fit: 0.
float fl_lsslope(const ModelState& s, int N, int N1);

}  // namespace kvl
