// Bank erosion and bank mass failure of the main-channel banks.
//
// Each node's section has a left bank (from the left bank top to the left
// toe) and a right bank (from the right toe to the right bank top); the
// right bank is the mirror image of the left one, with the bank properties
// of side 2. Only nodes of links with more than one node have banks. A
// section whose two toes are one point (a V section) has no bed between
// its banks and takes neither erosion nor failure: both banks would move
// the same point.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Fluvial erosion of the wetted bank faces over one time step of
// run.RUN_DT seconds. A bank erodes where the water stands above its toe
// and the bank shear SK_TAU_RATIO x rho g R S exceeds SK_TAUC; the eroded
// material (a solid area per metre of channel) is taken first from the toe
// store and then from the bank, whose face moves back for the latter part.
// The whole eroded volume, per class by SZ_BANK_FRCT, enters the lateral
// sediment inflow and the bank supply of the node over half the reaches
// beside it. Clears and refills ND_BANK_SUPPLY and SZ_BANK_SUPPLY of nodes
// 1..nnode; raises ND_BANK_RETREAT and ND_BANK_TAUMAX; lowers the
// accumulated bed-area changes by the material taken from the bank itself.
void bk_erosion(const Network& net, Sections& sec, const NodeHydraulics& hyd,
                const RunSettings& run, SedimentState& sed, int nnode, int nlink);

// Planar (Culmann) mass failure of every bank: the wedge above the plane
// through the toe at half the sum of the bank angle and the friction angle.
// A bank whose wedge area is at least 0.0001 m2 fails when its factor of
// safety is below 1, or always when it is vertical; it is then laid on the
// failure plane and its solid volume goes to the toe store and out of the
// accumulated bed-area changes. Each failure prints a console line. Sets
// BANK_FAIL_FLAG.
void bk_failure(const Network& net, Sections& sec, float grav, SedimentState& sed, int nlink);

}  // namespace kvl
