// Update of the iterates, structure check, acceptance of a step and the
// conveyance slopes of the accepted state.
#pragma once

#include "model/state.hpp"

namespace kvl {

// ND_DKDH and ND_SWPMIN at the accepted state.
void fl_dkdh(ModelState& s);

}  // namespace kvl
