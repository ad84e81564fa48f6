// Output variables: the integer code of every chartable quantity, its column
// name in the result headers and the array its values come from.
//
// Node codes (1-10, 21-38) name per-node arrays and serve the
// time-series, profile and snapshot charts; class codes (41-46, 51-56) name
// node-by-class arrays and serve the size-class charts.
#pragma once
#include <string>

#include "model/state.hpp"

namespace kvl {

// The state groups the output reads its values from, and the values it
// derives from them for a write: the bank material lying at both bank
// toes, per metre of channel (SZ_TOE_STORE over the classes and both
// banks).
//
// The node of a structure (a one-node link) passes the discharge and the
// energy of the water above it; the flow sets no level of its own there.
// Its results give the level and the values of the section at that level
// (stage, flow area, depth, Froude number, friction slope, top width and
// the event's highest stage) of the node above it, the structure's
// headwater: LEVEL_NODE names that node for a structure's node and the
// node itself for any other.
struct ResultArrays {
  ResultArrays(const Network& n, const NodeHydraulics& h, const SedimentState& s);
  const Network& net;
  const NodeHydraulics& hyd;
  const SedimentState& sed;
  NodeArray<float> ND_TOE_STORE;
  NodeArray<int> LEVEL_NODE;
};

// Column name of `code`: the same text for a node and a class code that
// share a name, "???" for a code that names no quantity.
std::string mp_var_name(int code);

// The per-node array of a node code; nullptr for any other code.
const NodeArray<float>* mp_node_array(int code, const ResultArrays& r);

// Whether a node code is a level or a value of the section at the level,
// which a structure's node gives from the node above it (LEVEL_NODE).
bool mp_level_code(int code);

// The node-by-class array of a class code; nullptr for any other code.
const NodeClassArray<float>* mp_class_array(int code, const ResultArrays& r);

}  // namespace kvl
