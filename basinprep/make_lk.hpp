// Links and channels of basinprep. A link is a run of consecutive nodes
// from a link start (source, junction, or a type-10 link start) to the next
// node that ends one (an added node before a junction, or the outlet); a
// node of a type above 10 is a link of its own. A channel runs from a
// source or a junction to the inflow of a junction or to the outlet.
#pragma once

#include "basinprep/dbase_tables.hpp"

namespace kvl::bp {

// Fills the channel and link tables from the node types. A link end met
// with no link open, and a link or channel left without its last node when
// the next source or junction starts (an outlet reached by two branches),
// stop the run ("make_lk").
void MAKE_LK(const NodeTable& nd, ChannelTable& ch, LinkTable& lk);

}  // namespace kvl::bp
