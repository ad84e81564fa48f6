// Sediment state between time levels: the shift of the current level into
// the previous one, and the lateral sediment inflow of each node from the
// boundary inflow of the step.
#include <algorithm>

#include "model/sediment/sed_state.hpp"

namespace kvl {

void sed_shift(int nnode, int nclass, NodeHydraulics& hyd, SedimentState& sed) {
  const int nn = std::clamp(nnode, 0, IPND);
  const int nc = std::clamp(nclass, 0, NSIZE_MAX);
  for (int i = 1; i <= nn; ++i) {
    hyd.ND_AREA_LOB_OLD[i] = hyd.ND_AREA_LOB[i];
    hyd.ND_AREA_MC_OLD[i] = hyd.ND_AREA_MC[i];
    hyd.ND_AREA_ROB_OLD[i] = hyd.ND_AREA_ROB[i];
    hyd.ND_Q_LOB_OLD[i] = hyd.ND_Q_LOB[i];
    hyd.ND_Q_MC_OLD[i] = hyd.ND_Q_MC[i];
    hyd.ND_Q_ROB_OLD[i] = hyd.ND_Q_ROB[i];
    hyd.ND_WIDTH_LOB_OLD[i] = hyd.ND_WIDTH_LOB[i];
    hyd.ND_WIDTH_MC_OLD[i] = hyd.ND_WIDTH_MC[i];
    hyd.ND_WIDTH_ROB_OLD[i] = hyd.ND_WIDTH_ROB[i];

    sed.ND_SED_DISCH_LOB_OLD[i] = sed.ND_SED_DISCH_LOB[i];
    sed.ND_SED_DISCH_OLD[i] = sed.ND_SED_DISCH[i];
    sed.ND_SED_DISCH_ROB_OLD[i] = sed.ND_SED_DISCH_ROB[i];
    sed.ND_SED_CONC_LOB_OLD[i] = sed.ND_SED_CONC_LOB[i];
    sed.ND_SED_CONC_OLD[i] = sed.ND_SED_CONC[i];
    sed.ND_SED_CONC_ROB_OLD[i] = sed.ND_SED_CONC_ROB[i];
    sed.ND_MIXLYR_AREA_OLD[i] = sed.ND_MIXLYR_AREA[i];
    sed.ND_SBSLYR_AREA_OLD[i] = sed.ND_SBSLYR_AREA[i];
  }
  for (int k = 1; k <= nc; ++k) {
    for (int i = 1; i <= nn; ++i) {
      sed.SZ_LAT_INFLOW_OLD(i, k) = sed.SZ_LAT_INFLOW(i, k);
      sed.SZ_SED_DISCH_LOB_OLD(i, k) = sed.SZ_SED_DISCH_LOB(i, k);
      sed.SZ_SED_DISCH_OLD(i, k) = sed.SZ_SED_DISCH(i, k);
      sed.SZ_SED_DISCH_ROB_OLD(i, k) = sed.SZ_SED_DISCH_ROB(i, k);
      sed.SZ_SED_CONC_LOB_OLD(i, k) = sed.SZ_SED_CONC_LOB(i, k);
      sed.SZ_SED_CONC_OLD(i, k) = sed.SZ_SED_CONC(i, k);
      sed.SZ_SED_CONC_ROB_OLD(i, k) = sed.SZ_SED_CONC_ROB(i, k);
    }
  }
}

void sed_inflow(int nnode, int nclass, NodeClassArray<float>& lat_inflow,
                const BoundaryValues::ClassNodeArray& bc_sed_inflow, const Network& net,
                int nlink, int bc_nsize) {
  const int nn = std::clamp(nnode, 0, IPND);
  const int nc = std::clamp(nclass, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k)
    for (int i = 1; i <= nn; ++i) lat_inflow(i, k) = 0.0f;

  // The inflow file may name more classes than the arrays hold.
  const int ns = std::clamp(bc_nsize, 0, NSIZE_MAX);
  const int nl = std::clamp(nlink, 0, IPNL);
  for (int l = 1; l <= nl; ++l) {
    const int count = std::max(net.ILNCHR(l, 1), 1);
    const int first = net.ILNCHR(l, 5);
    for (int m = 0; m < count; ++m) {
      const int node = first + m;
      if (node < 1 || node > IPND) continue;
      for (int k = 1; k <= ns; ++k) lat_inflow(node, k) = bc_sed_inflow(k, node);
    }
  }
}

}  // namespace kvl
