// Junction relation of the double sweep. With the equal-level conditions
// dh_U = dh_J + (z_J - z_U) and dh_P = dh_J + (z_J - z_P), continuity of
// the corrected discharges Q_J + dQ_J = Q_U + dQ_U + Q_P + dQ_P gives
// dQ_J = E_J dh_J + F_J with the E and F below. An end held at its control
// (ND_END_CTRL) stands above the junction's water: it takes no part in the
// equal levels, and its corrected discharge enters as it is.
#include "model/flow/fl_solve.hpp"

#include "model/flow/fl_links.hpp"

namespace kvl {

void fl_junc(ModelState& s, int U, int P, int J) {
  NodeHydraulics& h = s.hyd;
  const NodeArray<float>& Q = h.ND_Q_NEW;
  float E = 0.0f;
  float F = Q[U] + Q[P] - Q[J];
  for (const int X : {U, P}) {
    if (h.ND_END_CTRL[X] == 2) {
      // An end over a crest: its relation in the junction's level (ND_DH
      // its slope, ND_DQ its constant, set before this call).
      E = E + h.ND_DH[X];
      F = F + h.ND_DQ[X];
    } else if (h.ND_END_CTRL[X] != 0) {
      // An end that drops into the junction brings the discharge its
      // control row gave it (ND_DQ, set before this call), whatever the
      // junction's level.
      F = F + h.ND_DQ[X];
    } else {
      E = E + h.ND_SWPE[X];
      F = F + h.ND_SWPF[X] + h.ND_SWPE[X] * level_rise(s.net, h, X, J);
    }
  }
  h.ND_SWPE[J] = E;
  h.ND_SWPF[J] = F;
}

}  // namespace kvl
