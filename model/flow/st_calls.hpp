// The calls that the flow solution makes into the structure links: the rows
// of every structure kind in a sweep, and the steady relation of one
// structure link in the initial profile.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Rows of every structure link, kind by kind in the order culverts,
// bridges, drops, other structures; a kind whose table has no records is
// passed over. `sweep` is the sweep number of the step attempt (1 chooses
// the regimes).
void st_eq(ModelState& s, int sweep);

// Steady relation of the one-node structure link `link` (kinds 6, 7, 9, 8
// and 1) with its record: from the accepted state of the node below it, the
// depth of the node above it and, by kind, the state of its own node.
// Nothing for any other link.
void st_steady(ModelState& s, int link);

}  // namespace kvl
