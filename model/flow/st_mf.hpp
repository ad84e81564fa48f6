// Other structures (MF): a rating law of up to four power-law segments on
// the depth above MF_ZRATING, through one of three fixed section shapes.
// Link kind 8 inside the network, kind 1 on the last link (the outlet).
//
// Regimes (MF_REGIME): 1 free flow through the rating (rating form), 2
// drowned flow with friction over MF_LENGTH, an entrance loss of 0.1 and an
// exit loss of one velocity head (loss form). MF_DEPTH carries the last
// rating depth between calls as the start of the inverse rating.
#pragma once

#include "model/state.hpp"

namespace kvl {

// The law of one record: Q(y) = B_j y^C_j on segment j, which ends at the
// depth A_j (segments 1..nseg; the last segment takes every greater depth).
struct MfLaw {
  float A[MF_MAXSEG + 1] = {}, B[MF_MAXSEG + 1] = {}, C[MF_MAXSEG + 1] = {};
  int nseg = 1;
};
MfLaw st_mf_law(const StructureRecords& st, int k);

// Top width T and area A of section shape `shape` at depth y: 0 triangle of
// side slope 2, 2 of side slope 3, 1 (and any other code) of side slope 5
// up to 1.8288 m with side slope 2 above.
void st_mf_shape(float y, int shape, float& T, float& A);
float st_mf_rh(int shape, float y);

// Discharge of the law at depth y; 0 at a depth of 0 or less.
float st_mf_rating(float y, const MfLaw& law);

// Depth y of the law for the discharge Q, from the start depth y_start by
// the segments' inverse powers; y goes back into y_start, the section's top
// width and area at y into T and A.
float st_mf_depth(float Q, float& y_start, const MfLaw& law, int shape, float& T, float& A);

// Discharge whose rating depth and velocity head sum to the head H above
// MF_ZRATING (bisection between the law's discharges at H/2 and H); 0 for a
// head of 0 or less.
float st_mf_qstar(const MfLaw& law, int shape, float H, float grav);

// Rows at the node S of every kind-8 link from the iterates; the regime is
// chosen again when `sweep` is 1. Sets MF_DEPTH.
void st_mf_eq(ModelState& s, int sweep);

// Back-sweep relation of the MF structure on the last link, at its node S:
// ND_DH(S) from the rating line through the structure's discharge and the
// forward relation of U = S - 1. Uses and sets MF_DEPTH of the last record.
void st_mf_outlet(ModelState& s, int S);

// Steady relation of MF record k at node S: ND_DEPTH of S (the rating
// depth), ND_EHEAD of S and U and ND_DEPTH of U = S - 1.
void st_mf_steady(ModelState& s, int k, int S);

}  // namespace kvl
