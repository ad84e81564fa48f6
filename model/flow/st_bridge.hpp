// Bridge links (link kind 7): the loss through a pier-obstructed opening.
//
// Regime 1 (loss form): Yarnell's pier-loss equation raises the upstream
// level over the downstream level. Regime 2 (rating form): energy balance
// through the trapezoidal opening with its loss coefficient and critical
// depth in the opening. The opening has bottom width BR_WIDTH - BR_WPIER,
// side slope BR_SSLOPE and floor BR_ELEV.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Limit x of the contraction for the Froude number Fr below the bridge: the
// root of x^4 - k (2x + 1)^3 = 0, k = Fr^4 / (2 Fr^2 + 1)^3, by Newton's
// method from 2.8516 k^0.3443413; 0 for Fr = 0.
float st_br_xlimit(float Fr);

// Rows at the node S of every bridge link from the iterates; the regime is
// chosen again when `sweep` is 1.
void st_br_eq(ModelState& s, int sweep);

// Steady relation of bridge record k at node S (Yarnell's equation): the
// accepted ND_DEPTH of U = S - 1 and of S, both measured from the bed of U,
// at the downstream level plus the pier loss.
void st_br_yarnell(ModelState& s, int k, int S);

}  // namespace kvl
