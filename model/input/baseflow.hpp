// Baseflow: the discharge of every channel node before the steady profile of
// the initial state, by one of three methods (KVL_BSF_METHOD): 1 read per
// source channel from the baseflow file, 2 the iterative drainage-area rule,
// 3 a drainage-area power law. A channel that starts at a junction carries
// the sum of its two inflowing channels. The report BASEFLOW.TXT lists the
// result channel by channel.
#pragma once

#include <string>

#include "model/state.hpp"

namespace kvl {

// Sets ND_Q of nodes 1..ND_COUNT (0 outside every channel) by the method of
// `run` and writes BASEFLOW.TXT in the current directory. Fatal errors go
// through err_handler.
void bf_main(const RunSettings& run, const Network& net, NodeArray<float>& ND_Q);

// Method 1: discharges per source channel from the baseflow file `file`
// (trailing blanks of a fixed-length name are ignored).
void bf_stm_in(const std::string& file, const Network& net, NodeArray<float>& ND_Q);

// Method 3: q = KVL_BSF_DRAIN_AREA_COEFF * ND_DRAREA^KVL_BSF_DRAIN_AREA_POWER
// at the last node of each source channel.
void bf_wshpwr(const RunSettings& run, const Network& net, NodeArray<float>& ND_Q);

}  // namespace kvl
