// Sediment yields: the volumes that pass each node, by size class and in
// total, over the current storm event (_HYDR) and over the pass (_ACC), with
// the parts that came from the uplands (the boundary sediment inflow) and
// from the banks; and the step's bed-area changes as node totals and
// accumulated changes. All volumes in m3, areas in m2 of section.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Adds one time step of `dt` seconds to the yields of nodes 1..nnode and
// classes 1..SD_NCLASS: the sediment passed (dt x SZ_SED_DISCH), the bed-area
// change of the step (ND_BED_AREA_CHANGE, the sum of SZ_BED_AREA_CHANGE) and
// its accumulation, and the upland and bank volumes of the step routed
// instantly down links 1..nlink in computational order (SZ_UPL_ROUTED,
// SZ_BANK_ROUTED): a node's share is everything that entered at it and
// upstream of it, a junction's first node adding both branches. The run
// control clears the totals at the start of each pass and the event totals
// at the start of each storm event.
void sed_yield(float dt, int nnode, int nlink, const Network& net, const BoundaryValues& bc,
               SedimentState& sed);

}  // namespace kvl
