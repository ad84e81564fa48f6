// Drop structure links (link kind 9): a trapezoidal crest of bottom width
// DR_BWIDTH and side slope DR_SSLOPE at the crest level DR_ELEV, over which
// the flow drops to the channel below.
//
// Regimes (DR_REGIME): 1 normal depth on the crest and 2 critical depth on
// the crest (rating form), 3 drowned (loss form: friction over DR_LENGTH and
// the form loss DR_LOSSC, no exit loss).
#pragma once

#include "model/state.hpp"

namespace kvl {

// Crest depth of drop k at node S for the discharge Q and its current
// regime, from the iterates of U = S - 1.
float st_dr_depth(ModelState& s, int k, int S, float Q);

// Crest depth whose energy (1 + C) V^2 / (2 g) + y equals E (m above the
// crest), or y0 when y0 is below 0.1 or no such depth lies between E/2 and E.
float st_dr_ebal(const StructureRecords& st, int k, float y0, float E, float Q, float grav);

// Water-surface slope above drop node S: |Z(U) - Z(U-1)| over the length
// of the reach from U - 1 to U, the reach the fall is measured over; 0
// where U does not end a link of two or more nodes.
float st_dr_wslope(const Network& net, const NodeHydraulics& hyd, int S);

// Regime 2 rates the flow from the energy of U only while U's iterate is
// subcritical and the crest holds U's specific energy at least this much
// (m) above the least with which U carries its discharge. Otherwise it
// takes the rating in the depth of U (st_dr_depth_rating): an iterate of U
// on the supercritical side has the more energy, and would pass the more
// discharge over the crest, the lower it falls, and a crest that needs
// less than U's least energy (one at the bed, or wider than the channel)
// leaves the energy balance without a subcritical depth.
inline constexpr float ST_DR_SURPLUS = 0.05f;

// Whether regime 2 of drop k at node S takes the rating in U's depth for
// the iterates of U = S - 1.
bool st_dr_depth_rating(ModelState& s, int k, int S);

// Specific energy above the bed of U = S - 1 that critical flow of Q on
// the crest of drop k needs.
float st_dr_crest_energy(ModelState& s, int k, int S, float Q);

// Depth of U in regime 2 of drop k for the discharge Q: the subcritical
// depth whose specific energy is st_dr_crest_energy, or U's critical depth
// where the crest needs less energy than U's least (the control is then
// the channel's end).
float st_dr_upstream_depth(ModelState& s, int k, int S, float Q);

// Rows at the node S of every drop link from the iterates; the regime is
// chosen again when `sweep` is 1.
void st_dr_eq(ModelState& s, int sweep);

// Steady relation of drop record k at node S: critical depth on the crest
// for the discharge of S (bisection below twice the depth of D = S + 1);
// its energy level goes to ND_EHEAD of S and U, ND_DEPTH of S and U are
// measured from the bed of U (U's by Newton's method on the energy).
void st_dr_steady(ModelState& s, int k, int S);

}  // namespace kvl
