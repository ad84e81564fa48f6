// Network solution: the double sweep over the links and junctions.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Refuses, through err_handler naming the link or node, a network that the
// double sweep cannot solve. Called once at set-up, after kvllnk.
void fl_netcheck(const ModelState& s);

}  // namespace kvl
