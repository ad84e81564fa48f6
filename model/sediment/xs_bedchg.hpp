// Section change for the bed: turns the bed-area change of one node in one
// time step into new section points, a new bed level and new mixing-layer
// bottoms.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Moves the section of node i by its bed-area change ND_BED_AREA_STEP(i)
// (m2, positive for deposition) and what earlier changes left over
// (ND_BED_AREA_CARRY(i)), at the water level `stage` (m), with the main
// channel's top width `width_mc` (m) and area `area_mc` (m2). The area under
// the section's points changes by that much, as nearly as single precision
// allows: what it cannot show (a point moves in steps of about 6e-5 m at a
// level of some hundred metres) is left in ND_BED_AREA_CARRY(i) for the
// next change, and what it took is added to ND_SECT_ACC_AREA_CHANGE(i).
//
// A general section (toe points not neighbours) raises or lowers its points
// below the water level between the bank points, no higher than the water:
// all by the same height, or each by its depth where the main channel is no
// wider than it is deep. A schematised section (toe points neighbours) is a trapezoid
// between two bank slopes: deposition first levels the toes, then raises a
// widening bottom; erosion lowers a narrowing bottom along the banks, or
// the whole bottom uniformly (vertical banks, too narrow a bottom), then
// the bank material uncovered goes to the toe store (the bed's change is
// then the change between the toes). Sets ND_THALWEG(i),
// ND_LYR_BOT and ND_LYR_LOW of both sides and, on uniform lowering,
// SZ_TOE_STORE. A schematised section whose right toe ends left of its
// left toe stops the run with the console line "Cross-Section Problem:
// X4>X5 at" and the node number, exit status 1, no error file.
void xs_bedchg(int i, Sections& sec, NodeArray<float>& ND_THALWEG, SedimentState& sed,
               float stage, float width_mc, float area_mc);

}  // namespace kvl
