// Junction relation of the double sweep. With the equal-level conditions
// dh_U = dh_J + (z_J - z_U) and dh_P = dh_J + (z_J - z_P), continuity of
// the corrected discharges Q_J + dQ_J = Q_U + dQ_U + Q_P + dQ_P gives
// dQ_J = E_J dh_J + F_J with the E and F below.
#include "model/flow/fl_solve.hpp"

#include "model/flow/fl_links.hpp"

namespace kvl {

void fl_junc(ModelState& s, int U, int P, int J) {
  NodeHydraulics& h = s.hyd;
  const NodeArray<float>& Q = h.ND_Q_NEW;
  h.ND_SWPE[J] = h.ND_SWPE[U] + h.ND_SWPE[P];
  h.ND_SWPF[J] = (Q[U] + Q[P] - Q[J]) + h.ND_SWPF[U] + h.ND_SWPF[P] +
                 h.ND_SWPE[U] * level_rise(s.net, h, U, J) +
                 h.ND_SWPE[P] * level_rise(s.net, h, P, J);
}

}  // namespace kvl
