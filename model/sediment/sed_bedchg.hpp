// Bed change and bed-material sorting at one node: non-equilibrium
// transport of every size class with its exchange with the mixing layer of
// the bed, and the sorting of the three bed layers that follows.
//
// Class k at node i: the class discharge is Qs = W5 + W4 Qs*, with
// Qs* = p CAP the capacity at the new mixing-layer fraction p; the
// bed-area change of the class (m2, positive for deposition) is
// dA_k = W1 Qs - W2 Qs* + W3; and the mixing layer of area A (previously
// A_old, fractions TOP) balances as A p - A_old TOP = dA_k - P (dA - (A -
// A_old)), P being the fractions of the layer that the bottom of the mixing
// layer moves into (top or middle layer). These three close in dA, the sum
// of the dA_k.
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// The node that the bed change works on, with the values the network step
// hands it.
struct BedChangeNode {
  int node = 0;        // i
  int first = 0;       // first node of its link
  int last = 0;        // last node of its link
  int conn = 0;        // connection code of the link: 0 source, 1 plain start, 2 junction
  int us2 = -1;        // second upstream node of the link's first node, -1 none
  float theta = 0.5f;  // implicit time weight of the transport equation
  float dmax = 0.0f;   // deposition limit, m
  float width = 0.0f;  // main-channel top width W, m
  float dx = 0.0f;     // distance from the node above, m
  float length = 0.0f; // channel the node stands for: half the reaches beside it, m
  // Main-channel velocities, m/s: of the node and of the node above, at
  // the new and the previous time level.
  float u = 0.0f, u_up = 0.0f, u_old = 0.0f, u_up_old = 0.0f;
  float hradius = 0.0f;  // R, m
  float slope = 0.0f;    // energy slope of the step
  int class_wash = 0;    // classes 1..class_wash move as washload
  int class_susp = 0;    // classes class_wash+1..class_susp in suspension
  // log10 of the class limits (sed_log_limits), when the caller holds them
  // for many nodes; sortnew takes them itself otherwise.
  const SedClassLimits* log_dlim = nullptr;
};

// Coefficients W1..W5 of the class equations, classes 1..20.
struct ClassCoefs {
  SedClassArray W1{}, W2{}, W3{}, W4{}, W5{};
};

// Coefficients of the discretised transport equation at a node after the
// first of its link, over the reach of length nd.dx from the node above,
// with time step `dt` (s) and bed porosity `porosity`. The reach takes half
// the lateral inflow of each of its nodes, all of it at a link's end (none
// at a source link's first node, whose inflow is its transport). First
// limits every adaptation coefficient SZ_ADAPT_COEF(i, k) to
// 1 / ((1 - theta) dx) in place. A negative W5 raises node i's storage
// weight by 0.1 up to 1 for all classes, then its exchange weight, whose
// share of the reach's exchange beyond theta goes to node i's bed through
// W2 and W3; the storage weight is kept in ND_SED_THETA(i), and the previous
// level's storage takes the last step's (ND_SED_THETA_OLD(i)). A reach of
// length 0 passes the transport above on with its lateral inflow. At a node
// whose water stands still or flows back (nd.u <= 0) nothing moves on and
// the adaptation coefficients are set to 0: what the reach receives settles
// on the node's bed (W3).
ClassCoefs sed_contin(const BedChangeNode& nd, float dt, float porosity, SedimentState& sed);

// Bed change of node nd.node: the class coefficients (at the first node of
// a link the class discharge at the node, or the sum of the two inflows at
// a junction), the closed form of dA with its safeguards (which reduce
// SZ_ADAPT_COEF and ND_MIXLYR_AREA in place), the suspended-load method 3
// once, sortnew, and the results: SZ_SED_CAP, SZ_SED_DISCH, SZ_SED_CONC,
// ND_SED_DISCH, ND_SED_CONC, SZ_BED_AREA_CHANGE and ND_BED_AREA_STEP. Reads
// SED_CAP_POT, SD_FALL_VEL, SED_ALPHA_BED and the layer state.
void sed_bedchg(const BedChangeNode& nd, const RunSettings& run, const NodeHydraulics& hyd,
                SedimentState& sed);

// The layers of node `node` for sortnew: the mixing-layer area before (a_old)
// and after (a) the step, the middle layer before (s_old), the bed-area
// change of the step and of each class (m2), and the flow that sorts the
// top layer.
struct SortLayers {
  int node = 0;
  float a_old = 0.0f, a = 0.0f, s_old = 0.0f;
  float d_area = 0.0f;
  SedClassArray d_area_k{};
  float width = 0.0f;    // main-channel top width, m
  float hradius = 0.0f;  // R, m
  float slope = 0.0f;
  float manning = 0.0f;  // Manning n of the main channel
  const SedClassLimits* log_dlim = nullptr;  // as BedChangeNode::log_dlim
};

// New layer fractions and middle-layer area of a node after a bed change:
// the mixing layer's bottom moves down into the middle layer (and through
// it into the base material) or up, leaving its surplus to the middle
// layer; where more than a tenth of the top layer is mobile, the middle
// layer is topped up from the base material to the mixing-layer size.
// Negative fractions are cut to 0 and each set is made to sum to 1. Sets
// ND_BED_D50 and ND_BED_D90; a D50 or D90 above 1 m prints the node's
// mixture and stops the run through err_handler.
void sortnew(const SortLayers& s, const RunSettings& run, SedimentState& sed);

}  // namespace kvl
