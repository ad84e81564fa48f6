// How the flow routines walk the link table: a link's nodes J..N, its
// reaches J..N-1, and the kinds of its one-node structure links.
#pragma once

#include "model/state.hpp"

namespace kvl {

// One row of ILNCHR, read once.
struct LinkRow {
  int n;     // node count
  int code;  // upstream connection: 0 source, 1 plain start, 2 junction
  int U;     // second upstream node of the first node (junctions)
  int J;     // first node
  int D;     // node below the last node
  int kind;  // link kind 1..9
  int N() const { return J + n - 1; }  // last node
};

inline LinkRow link_row(const Network& net, int L) {
  return {net.ILNCHR(L, 1), net.ILNCHR(L, 3), net.ILNCHR(L, 4),
          net.ILNCHR(L, 5), net.ILNCHR(L, 6), net.ILNCHR(L, 7)};
}

// Kinds of a one-node structure link that carries structure rows: culvert
// 6, bridge 7, other structure 8, drop 9.
inline bool row_structure_kind(int kind) { return kind >= 6 && kind <= 9; }

// Node types of structure nodes (bridge 11, culvert 12, drop 13, other 14).
inline bool structure_node_type(int type) { return type >= 11 && type <= 14; }

// A reach of length 0: its two nodes stand at one point (basinprep puts a
// junction and the added node that follows it in one raster cell). It
// carries no storage; its rows tie the two nodes' levels and discharges.
inline bool point_reach(const Network& net, int i) { return net.RC_LENGTH[i] == 0.0f; }

// Level of node j above the level of node i in the sweeps, z_j - z_i, taken
// as the rise of the bed plus the rise of the depth (with the depths'
// remainders, ND_DEPTH_LO_NEW). The levels themselves
// are held to a step of 1.5e-5 m at 128 to 256 m, which no correction
// below it can move; the depths are the sweeps' unknowns and are held to
// far finer steps, so the rows see every correction.
inline float level_rise(const Network& net, const NodeHydraulics& h, int i, int j) {
  return (net.ND_THALWEG[j] - net.ND_THALWEG[i]) + (h.ND_DEPTH_NEW[j] - h.ND_DEPTH_NEW[i]) +
         (h.ND_DEPTH_LO_NEW[j] - h.ND_DEPTH_LO_NEW[i]);
}

// Calls f(i) for every reach i (node i to node i + 1) of every link of two
// or more nodes, links in link order, reaches in node order.
template <class F>
void for_each_reach(const Network& net, F&& f) {
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const int n = net.ILNCHR(L, 1);
    if (n < 2) continue;
    const int J = net.ILNCHR(L, 5);
    for (int i = J; i < J + n - 1; ++i) f(i);
  }
}

// Calls f(k) for every node k of every link of two or more nodes.
template <class F>
void for_each_link_node(const Network& net, F&& f) {
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const int n = net.ILNCHR(L, 1);
    if (n < 2) continue;
    const int J = net.ILNCHR(L, 5);
    for (int k = J; k < J + n; ++k) f(k);
  }
}

}  // namespace kvl
