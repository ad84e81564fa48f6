// Dredging: sediment removed from the bed of chosen nodes at given volume
// rates (m3/day), in blocks that start at given times of the storm event.
//
// The dredging data file stays open from DRG_Initialize to DRG_Deallocate
// (the run control holds it with its other input streams) and is read one
// block ahead into the sediment state's dredging values (SedimentState::
// Dredging). The file is free-format text:
//   time-unit code (2 minutes, 3 hours, any other value seconds)
//   block start time and entry count n
//   n lines: node number (read as a real) and rate in m3/day
//   further blocks, each a header and its entries, until the end of the file
// Block start times must increase. The first block applies from the start
// of the run; later ones become current once the elapsed time of the event
// passes their start, and the last one stays current to the end of the run.
#pragma once

#include <string>

#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

using Dredging = SedimentState::Dredging;

// Sets the dredging values up for `nnode` nodes, opens the file `drg_file`
// (blank-filled text) on `file` and reads it up to the header of the second
// block.
void DRG_Initialize(TextReader& file, const std::string& drg_file, int nnode, Dredging& drg);

// Makes the next block current and reads the header of the one after it.
void DRG_UpdateRates(TextReader& file, Dredging& drg);

// Room for the n entries of a block; no entries when n < 1.
void DRG_Allocate(Dredging& drg, int n);

// Releases the dredging arrays and closes the file.
void DRG_Deallocate(TextReader& file, Dredging& drg);

// Whether the run control moves to the next block at elapsed event time
// `t` (s): t is later than the next block's start and a next block exists.
bool drg_update_due(const Dredging& drg, float t);

// Removes one step of dredging from the bed of node i, which lies on the
// link from node f to node l (f < l): while dredging is on and the current
// block has entries, the volume DRG_NODE_RATE(i) x RUN_DT / 86400 spread
// over half the reaches beside the node (the one reach at f and at l) is
// taken from `bed_area_step` and, by the mixing-layer fractions, from the
// node's class bed-area changes. Returns the removed area, m2.
float drg_bed_removal(const RunSettings& run, const Network& net, int i, int f, int l,
                      SedimentState& sed, float& bed_area_step);

}  // namespace kvl
