// Culvert links (link kind 6): the culvert's flow type, its two linearised
// rows in every sweep, and its steady relation for the initial profile.
//
// Flow types (CL_FLOWTYPE): 1 normal depth in the barrel, 2 unsubmerged
// inlet control, 3 submerged inlet control (rating form: the upstream
// discharge moves toward what the culvert passes under the upstream energy),
// 4 barrel loss (loss form: the upstream level is the downstream level plus
// the entrance, exit and friction losses). The link discharge is shared
// equally by CL_NBARREL barrels.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Barrel slope of culvert k: the tangent of the barrel's inclination, its
// length CL_LENGTH being the sloping length.
float st_cl_slope(const StructureRecords& st, int k);

// Rows at the node S of every culvert link from the iterates; the flow type
// is chosen again when `sweep` is 1.
void st_cl_eq(ModelState& s, int sweep);

// Steady relation of culvert record k at node S, from the accepted state
// below it: ND_DEPTH of U = S - 1, CL_FLOWTYPE(k), for flow type 2 the
// energy levels of S and U; and the depth of S itself, at the level of the
// node below (at least ST_HMIN), so that S enters the unsteady run wet.
void st_cl_steady(ModelState& s, int k, int S);

}  // namespace kvl
