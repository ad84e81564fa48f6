// Structure check: water must fall across a structure. Where the energy or
// the water level just above a one-node structure link is not at least
// 0.01 m above the one just below, the structure's relations are relaxed
// and the step is to be repeated.
#include "model/flow/fl_links.hpp"
#include "model/flow/fl_update.hpp"

namespace kvl {

void fl_stchk(ModelState& s, bool& restart) {
  NodeHydraulics& h = s.hyd;
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(s.net, L);
    if (lk.n != 1 || !row_structure_kind(lk.kind)) continue;
    const int S = lk.J;
    if (S < 2 || S + 1 > s.net.ND_COUNT) continue;
    if (h.ND_EHEAD_NEW[S - 1] - 0.01f < h.ND_EHEAD_NEW[S + 1] ||
        h.ND_STAGE_NEW[S - 1] - 0.01f < h.ND_STAGE_NEW[S + 1]) {
      h.ND_RELAX[S] = 0.5f * h.ND_RELAX[S];
      restart = true;
    }
  }
}

}  // namespace kvl
