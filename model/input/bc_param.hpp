// Parametric hydrographs of the boundary-conditions file (type 4), and the
// triangular shape they share with the cell-based event summaries (type 5).
//
// Sub-types 1 and 2 give each hydrograph as base discharge Qb, peak Qp, time
// to peak tp and base time tb (m3/s, s) with a sediment mass per size class
// (kg for the whole hydrograph); sub-type 3 as Qb, Qp, tp and the exponent m
// of a gamma-function shape, without sediment. Sub-types 2 and 3 put a
// hydrograph at one node; sub-type 1 spreads it over the inflow nodes of a
// subwatershed by the shares SW_INFL_FR.
//
// Once per event the reader snaps tp and tb to whole time steps and places
// a knee between the peak and the end so that the piecewise-linear shape
// (Qb at 0, Qp at tp, Qk at tk, Qb again at tb and after) keeps the volume
// of the hydrograph as read. The sediment rate (kg/s) runs 0, SP, SK, 0 over
// the same times and keeps the mass. At every step the evaluators add each
// hydrograph's value at the time into BC_INFLOW (m3/s) and BC_SED_INFLOW
// (m3/s of grains: the mass rate over 1000 SD_SPGR).
//
// The hydrographs live in the BC_ parameter lists of BoundaryValues, which
// the readers grow one hydrograph at a time, so nothing is sized by a count
// the file announces before its records back it up.
#pragma once

#include <array>

#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

// Empties the parameter lists and BC_HYD_ID (event start and end).
void bc_tr_clear(BoundaryValues& bc);
// Appends a hydrograph with every value 0 and BC_NSIZE sediment columns;
// returns its number.
int bc_tr_add(BoundaryValues& bc);
// Number of hydrographs in the parameter lists.
int bc_tr_count(const BoundaryValues& bc);

// Sediment masses of one hydrograph by class (kg), slots 1..NSIZE_MAX.
using ClassMasses = std::array<float, NSIZE_MAX + 1>;

// Snaps hydrograph k's BC_TP to the nearest whole step (at least one step)
// and BC_TB to the step after its whole part (at least one step after the
// peak), then sets its knee (BC_TK, BC_QK) and sediment rates from the
// masses M so that the shape holds the base discharge over the snapped
// base time and the triangle above it as read, Qb tb' + (Qp - Qb) tb / 2,
// and the mass M(j): the storm's water does not depend on the step. Where
// no knee fits (fewer than three steps, a peak below twice the base, a
// knee that would fall below no flow) the knee lies on the peak and the
// peak BC_QP is lowered to Qb + (Qp - Qb) tb / tb'. A base time of 0 gives
// no hydrograph (BC_TP 0). False when the base time is shorter than the
// time to peak: no triangle exists then.
bool bc_tr_shape(BoundaryValues& bc, int k, const ClassMasses& M, float dt);

// Hydrographs of an event whose peaks bc_tr_shape lowered by more than a
// tenth of their rise above the base: warn prints one console warning for
// them, with the largest cut.
struct BcPeaksLowered {
  int count = 0;
  float worst = 0.0f;
  void note(float Qb, float Qp_read, float Qp_shaped);
  void warn(float dt) const;
};

// Reads one event's triangular hydrographs (sub-type 1 or 2) from `in`:
// BC_NHYD data lines of identifier, Qb, Qp, tp, tb and BC_NSIZE masses,
// times in the unit BC_TUNIT (2 minutes, 3 hours). Builds their shapes and
// sets BC_DURATION to the longest snapped base time. Identifiers are node
// numbers (sub-type 2, 1..ND_COUNT) or subwatershed numbers (sub-type 1,
// 1..SW_COUNT).
void bc_tr_in(TextReader& in, int subtype, BoundaryValues& bc, float dt, const Network& net);

// Reads one event's gamma-function hydrographs (sub-type 3): BC_NHYD data
// lines of node number, Qb, Qp, tp and exponent m. BC_DURATION is left as
// the event header set it. Refuses sediment values.
void bc_gm_in(TextReader& in, BoundaryValues& bc, const Network& net);

// Discharge of triangular hydrograph k at time t (s), never below 0.
float bc_tr_qval(const BoundaryValues& bc, int k, float t);
// Sediment mass rate (kg/s) of hydrograph k, class j, at time t: along the
// knee shape, or along the plain triangle 0, SP, 0.
float bc_tr_sval(const BoundaryValues& bc, int k, int j, float t);
float bc_trd_sval(const BoundaryValues& bc, int k, int j, float t);

// Step evaluators. The triangular ones add, the gamma one sets its node's
// inflow (two gamma hydrographs at one node: the later one holds).
void bc_tr_q(float t, BoundaryValues& bc);
void bc_trd_q(float t, const Network& net, BoundaryValues& bc);
void bc_gm_q(float t, BoundaryValues& bc);
void bc_tr_qs(float t, const SedimentState& sed, BoundaryValues& bc);
void bc_trd_qs(float t, const Network& net, const SedimentState& sed, BoundaryValues& bc);

// Calls add_at(node, share) for every inflow position of subwatershed s:
// its node and the share of the subwatershed's hydrograph delivered there.
// Positions without a node (0, or -1 for an area that reaches none) are
// passed over.
template <class AddAt>
void bc_sw_spread(const Network& net, int s, AddAt&& add_at) {
  for (int m = 1; m <= net.SW_NINFL[static_cast<std::size_t>(s)]; ++m) {
    const int node = net.SW_INFL_ND(s, m);
    if (node < 1) continue;
    add_at(node, net.SW_INFL_FR(s, m));
  }
}

// Number of size classes evaluated: those of the file that the run has.
int bc_sed_classes(const BoundaryValues& bc, const SedimentState& sed);

// Seconds per time unit of an event header (2 minutes, 3 hours, else 1).
float bc_time_factor(int BC_TUNIT);

}  // namespace kvl
