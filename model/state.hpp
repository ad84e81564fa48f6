// Capacities and the model state of korvel: plain structs grouped as the
// model groups its data. One ModelState lives on the heap for the whole run;
// each routine receives the groups it works on by reference.
//
// Arrays are indexed from 1 as the formulas are: a node array has IPND + 1
// slots and slot 0 is unused. Two-dimensional arrays are reached through an
// accessor that states the index order once.
#pragma once

#include <array>
#include <string>

namespace kvl {

// ---------------------------------------------------------------------------
// Capacities named in the model's messages.
inline constexpr int IPND = 1500;  // nodes
inline constexpr int IPNL = 800;   // links
inline constexpr int IPSW = 2500;  // subwatershed records
inline constexpr int IPWW = 1200;  // subwatersheds accepted
inline constexpr int IPTW = 2500;  // TOPAZ-subwatershed records
inline constexpr int IPIA = 1500;  // incremental areas
inline constexpr int IPSG = 5000;  // gradation records
inline constexpr int IPWI = 500;   // inflow nodes per subwatershed
inline constexpr int NSIZE_MAX = 20;  // sediment size classes

// A per-node array, slots 1..IPND.
template <class T>
using NodeArray = std::array<T, IPND + 1>;
// A per-link array, slots 1..IPNL.
template <class T>
using LinkArray = std::array<T, IPNL + 1>;

// A node-by-class array with the node index running fastest: class k of
// node i is element i + IPND (k - 1) of the flat layout.
template <class T>
struct NodeClassArray {
  std::array<T, IPND * NSIZE_MAX> v{};
  T& operator()(int node, int k) { return v[(node - 1) + IPND * (k - 1)]; }
  const T& operator()(int node, int k) const { return v[(node - 1) + IPND * (k - 1)]; }
};

// ---------------------------------------------------------------------------
// Run settings: the project file's values over their presets.
struct RunSettings {
};

// ---------------------------------------------------------------------------
// Network: node geometry, identifier map, reaches, links, channels,
// subwatersheds and inflow shares.
struct Network {
};

// ---------------------------------------------------------------------------
// Cross sections: the section-point list and the per-node point indexes.
struct Sections {
};

// ---------------------------------------------------------------------------
// Node hydraulic state at the accepted level, with the _NEW twins of the
// sweeps, and the per-subsection values.
struct NodeHydraulics {
};

// ---------------------------------------------------------------------------
// Reach values (per reach, indexed by the reach's upstream node).
struct ReachValues {
};

// ---------------------------------------------------------------------------
// Boundary values: inflows, baseflow, downstream stage.
struct BoundaryValues {
};

// ---------------------------------------------------------------------------
// Structure records: bridges, culverts, drops and other structures.
struct StructureRecords {
};

// ---------------------------------------------------------------------------
// Sediment state: size classes, bed layers, transport, banks.
struct SedimentState {
};

// ---------------------------------------------------------------------------
// The whole model state.
struct ModelState {
  RunSettings run;
  Network net;
  Sections sec;
  NodeHydraulics hyd;
  ReachValues seg;
  BoundaryValues bc;
  StructureRecords st;
  SedimentState sed;
};

}  // namespace kvl
