// The sediment budget of the sections: every change of a section's points
// is booked at its node, and a storm event's budget is drawn from the
// sections themselves.
//
// What enters the flow leaves at the outlet, is dredged, or stays: in the
// flow, at the bank toes, or in the beds and banks. The beds' and banks'
// share is the change of the area under the section points between the
// event's start and its end, over the channel each node stands for, less
// the pores (each change at the porosity of the material it moved, as
// booked; a change that nothing booked at the bed's). So a rule that moves
// points without booking shows as an error of the budget, not as material
// that the outputs account for.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Books a change of node i's section: `area` m2 more under its points
// (less than 0 where it lost material), of which `solid` m2 are solids.
void sect_book(SedimentState& sed, int i, double area, double solid);

// What node i's section has still to show of the changes booked for it,
// m2: the bed's carry less what the banks owe (their solids over their
// porosity). Within what single precision shows at the section's points.
double sect_owed(const SedimentState& sed, int i);

// The channel node i stands for, m: half of each reach beside it in its
// link (0 for the node of a one-node link, and for a node in no link).
float sed_node_length(const Network& net, int i);

// The junction-bed rule's changes since the last sediment step
// (Sections::CS_JNBED_AREA, cleared here), booked at each node at the bed's
// porosity. What a lowering took from an inflowing end of a junction
// enters the flow over the step dt with the junction's inflow
// (SZ_JNBED_INFLOW, m3/s), by the end's mixing-layer fractions: it passes
// into the junction as a headcut's material does. (Entering at the end
// itself, it would settle there as the end's slack water reaches the
// junction, to be taken again in the next sweeps, step after step.) A
// change anywhere else enters as lateral inflow at its node. Runs after the
// lateral inflow is set.
void sed_jnbed_take(const Network& net, Sections& sec, SedimentState& sed, float dt);

// What the event's budget starts from, at the start of a storm event.
void sed_budget_start(const Network& net, const Sections& sec, const NodeHydraulics& hyd,
                      SedimentState& sed);

// After the sediment block of a step of dt seconds: the upland sediment
// the step brought (the boundary inflow of classes 1..min(bc_nsize,
// SD_NCLASS)) and what left at the outlet (the last node) during it; the
// accumulated change of every node's section as output code 29 gives it,
// ND_SECT_ACC_AREA_CHANGE: what it booked and has still to show; and what
// the flow holds, ND_SED_HELD (sed_held).
void sed_budget_step(const Network& net, const NodeHydraulics& hyd, const BoundaryValues& bc,
                     SedimentState& sed, float dt);

// ND_SED_HELD of every node: the sediment the flow holds per metre of the
// channel the node stands for, as the transport equation stores it. A reach
// stores Qs / U of its two nodes (main channel) over its length, weighted
// by its storage weight (ND_SED_THETA of its lower node, 0.5 unless the
// flow is too slow to cross the reach in a step): node i takes its share
// of each reach beside it. Where both weights are 0.5 that is Qs / U, the
// concentration times the main channel's flow area.
void sed_held(const Network& net, const NodeHydraulics& hyd, SedimentState& sed);

// An event's sediment budget, m3 of solids.
struct SedBudgetFigures {
  double upland = 0.0;   // entered from the uplands (the inflow file)
  double banks = 0.0;    // entered the flow from the banks (their yield)
  double out = 0.0;      // left at the outlet
  double dredged = 0.0;  // taken from the beds by dredging
  double sections = 0.0; // beds and banks gained, from their points
  double unbooked = 0.0; // of which no booking accounts for
  double toes = 0.0;     // more at the bank toes at the end
  double held = 0.0;     // more in the flow at the end
  double carry = 0.0;    // more booked than the sections could show yet (sect_owed)
  // upland - out - dredged - sections - toes - held - carry
  double error() const { return upland - out - dredged - sections - toes - held - carry; }
  // The error as a percentage of the sediment that entered the flow (from
  // the uplands and the banks), or of what left at the outlet where that
  // is more; 0 when neither is.
  double percent() const;
};

// The budget of the event since sed_budget_start, drawn from the section
// points as they stand.
SedBudgetFigures sed_budget_check(const Network& net, const Sections& sec,
                                  const SedimentState& sed);

}  // namespace kvl
