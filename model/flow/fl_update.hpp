// Update of the iterates, structure check, acceptance of a step and the
// conveyance slopes of the accepted state.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Applies the corrections ND_DH, ND_DQ of a sweep to the iterates: depths
// stay at or above ND_HMIN and at most double, discharges take their
// corrections whole (they may fall below their set-up values and reverse);
// the limited corrections are written back to ND_DH, ND_DQ.
// Every updated node's iterate hydraulics are recomputed. Above a one-node
// structure link the level is held at the structure's reference elevation,
// and the structure node takes the discharge and energy level above it.
void fl_update(ModelState& s);

// Reference elevation of the one-node structure link of kind `kind` that is
// the `k`-th of its kind in link order (culvert inlet, bridge, other
// structure inlet, drop); false when the kind has none or no k-th record.
bool fl_zref(const ModelState& s, int kind, int k, float& zref);

// Structure check after a sweep: where the energy or water level just above
// a one-node structure link (kinds 6 to 9) is not at least 0.01 m above the
// one just below it, ND_RELAX of the structure node is halved and `restart`
// set. `restart` is never cleared here.
void fl_stchk(ModelState& s, bool& restart);

// Accepts the iterates as the new time level (the thirteen node arrays) and
// returns the change measure: the root mean square of the discharge changes
// over ND_Q_INIT at every node of every link, nodes whose ND_Q_INIT is 0
// left out of the sum and the count.
float fl_accept(ModelState& s);

// ND_DKDH and ND_SWPMIN at the accepted state, ND_SWPMIN per unit of the
// discharge that scales the relation limits (fl_limit_scale).
void fl_dkdh(ModelState& s);

}  // namespace kvl
