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
float st_dr_depth(const NodeHydraulics& hyd, const StructureRecords& st, float grav, int k, int S,
                  float Q);

// Crest depth whose energy (1 + C) V^2 / (2 g) + y equals E (m above the
// crest), or y0 when y0 is below 0.1 or no such depth lies between E/2 and E.
float st_dr_ebal(const StructureRecords& st, int k, float y0, float E, float Q, float grav);

// Water-surface slope above drop node S: |Z(U) - Z(U-1)| over the reach
// from U - 1 to U; 0 where there is no such reach.
float st_dr_wslope(const Network& net, const NodeHydraulics& hyd, int S);

// Rows at the node S of every drop link from the iterates; the regime is
// chosen again when `sweep` is 1.
void st_dr_eq(ModelState& s, int sweep);

// Steady relation of drop record k at node S: critical depth on the crest
// for the discharge of S (bisection below twice the depth of D = S + 1);
// its energy level goes to ND_EHEAD of S and U, ND_DEPTH of S and U are
// measured from the bed of U (U's by Newton's method on the energy).
void st_dr_steady(ModelState& s, int k, int S);

}  // namespace kvl
