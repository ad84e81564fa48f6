// Bed levels at junctions. The junction's equal-level condition would leave
// an inflowing link end nearly dry if its bed lay above the junction bed, so
// such an end's lowest toe-range point is lowered to the junction bed and its
// other toe-range points are raised to keep the section area. A junction
// at one point with the node after it does not stand above that node.
#pragma once

#include "model/state.hpp"

namespace kvl {

// For every link 1..lk_count that starts at a junction and has more than one
// node: sets ND_THALWEG of the junction node J and of the last nodes of its
// two inflowing links (J - 1 and ND_US2ID(J), read from ILNCHR) to their
// toe-range minima, and lowers an inflowing end that lies above J. The
// level array is read, the depth array of a lowered end follows its new bed.
// A junction whose first reach has length 0 (one point with the node after
// it) is first lowered, the same way, to that node's bed where it lies
// above it. The changed point elevations stay changed.
void xs_jnbed(Network& net, Sections& sec, int lk_count, const NodeArray<float>& level,
              NodeArray<float>& depth);

}  // namespace kvl
