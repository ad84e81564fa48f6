// Sediment state set-up and its movement between time levels: the initial
// bed layers of each pass, the shift of the current level into the
// previous one, and the lateral sediment inflow of each node from the
// boundary inflow of the step.
#include <algorithm>
#include <cmath>

#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/sed_state.hpp"

namespace kvl {

// Every node in 1..nn gets its transport, porosity, bank and hard-bottom values before the section
// check. A node whose toes fall outside the point list therefore keeps its earlier layers, areas
// and minimum bed width.
void sed_init(const Network& net, const Sections& sec, NodeHydraulics& hyd, SedimentState& sed,
              int nnode, int nlink, float mixlayer_thickness) {
  // The link count is clamped to 0..IPNL, so a negative count sets no zones and a larger one stops
  // at the array bound.
  xs_subsec(net, sec, hyd, std::clamp(nlink, 0, IPNL));

  const int nn = std::clamp(nnode, 0, IPND);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  // Toe positions are checked against the shorter of the two point arrays, so both CP_W and CP_Z
  // can be read at them.
  const int npts = static_cast<int>(std::min(sec.CP_W.size(), sec.CP_Z.size()));
  constexpr float kHardDepth = 20.25f;   // non-erodible bottom below the bed, m
  constexpr float kLayerThick = 0.03f;   // mixing layer placed by the section update, m

  for (int i = 1; i <= nn; ++i) {
    sed.ND_SED_DISCH[i] = 0.0f;
    sed.ND_SED_DISCH_LOB[i] = 0.0f;
    sed.ND_SED_DISCH_ROB[i] = 0.0f;
    sed.ND_SED_CONC[i] = 0.0f;
    sed.ND_SED_CONC_LOB[i] = 0.0f;
    sed.ND_SED_CONC_ROB[i] = 0.0f;
    sed.ND_POROSITY[i] = 0.4f;
    sed.ND_BED_AREA_CARRY[i] = 0.0f;
    sed.ND_SED_THETA[i] = 0.5f;
    for (int side = 1; side <= 2; ++side) {
      for (int k = 1; k <= NSIZE_MAX; ++k) sed.SZ_TOE_STORE(i, k, side) = 0.0f;
      sed.ND_BANK_OWED(i, side) = 0.0f;
    }

    sed.ND_HARD_ELEV[i] = net.ND_THALWEG[i] - kHardDepth;
    sed.ND_MIXLYR_THK_USER[i] = kLayerThick;
    // The hard bottom lies 20.25 m below the thalweg, so the min picks 0.03 m. For example, a
    // thalweg of 100 gives a hard elevation of 79.75 and a thickness of min(0.03, 20.25) = 0.03.
    const float thick =
        std::max(std::min(kLayerThick, net.ND_THALWEG[i] - sed.ND_HARD_ELEV[i]), 0.0f);

    // Toe points as positions in the point list.
    const int o = sec.first(i) - 1;
    // The toe numbers count from 1 within the node's own points. With first(i) = 11 and CS_LTOE =
    // 3, o is 10 and lt is 13.
    const int lt = o + sec.CS_LTOE[i];
    const int rt = o + sec.CS_RTOE[i];
    if (lt < 1 || lt >= npts || rt < 1 || rt >= npts) continue;  // no usable section
    const float dw = sec.CP_W[rt] - sec.CP_W[lt];
    const float dz = sec.CP_Z[rt] - sec.CP_Z[lt];

    // Slot 1 is the left toe and slot 2 the right toe. Each layer bottom starts at its toe level
    // less the mixing-layer thickness, and the lowest level starts equal to it.
    sed.ND_LYR_BOT(i, 1) = sec.CP_Z[lt] - thick;
    sed.ND_LYR_LOW(i, 1) = sed.ND_LYR_BOT(i, 1);
    sed.ND_LYR_BOT(i, 2) = sec.CP_Z[rt] - thick;
    sed.ND_LYR_LOW(i, 2) = sed.ND_LYR_BOT(i, 2);

    // The middle layer starts as thick as the mixing layer.
    const float area = std::sqrt(dw * dw + dz * dz) * mixlayer_thickness;
    sed.ND_MIXLYR_AREA[i] = area;
    // The old levels equal the new ones, so the first step sees no layer change from the set-up.
    sed.ND_MIXLYR_AREA_OLD[i] = area;
    sed.ND_SBSLYR_AREA[i] = area;
    sed.ND_SBSLYR_AREA_OLD[i] = area;

    // The minimum bed width is three quarters of the horizontal toe-to-toe distance.
    sed.ND_BEDW_MIN[i] = 0.75f * dw;
  }

  for (int k = 1; k <= nc; ++k) {
    for (int i = 1; i <= nn; ++i) {
      // This loop covers every node, including those skipped above, so every node's middle and
      // original fractions start as its top fractions.
      sed.SZ_BED_FRCT_MID(i, k) = sed.SZ_BED_FRCT_TOP(i, k);
      sed.SZ_BED_FRCT_ORG(i, k) = sed.SZ_BED_FRCT_TOP(i, k);
      sed.SZ_BED_FRCT_MID_LOB(i, k) = sed.SZ_BED_FRCT_TOP_LOB(i, k);
      sed.SZ_BED_FRCT_ORG_LOB(i, k) = sed.SZ_BED_FRCT_TOP_LOB(i, k);
      sed.SZ_BED_FRCT_MID_ROB(i, k) = sed.SZ_BED_FRCT_TOP_ROB(i, k);
      sed.SZ_BED_FRCT_ORG_ROB(i, k) = sed.SZ_BED_FRCT_TOP_ROB(i, k);
      // Node totals are 0 here, and so are the class values.
      sed.SZ_SED_DISCH(i, k) = sed.ND_SED_DISCH[i] * sed.SZ_BED_FRCT_TOP(i, k);
      sed.SZ_SED_CONC(i, k) = sed.ND_SED_CONC[i] * sed.SZ_BED_FRCT_TOP(i, k);
      sed.SZ_SED_DISCH_LOB(i, k) = sed.ND_SED_DISCH_LOB[i] * sed.SZ_BED_FRCT_TOP_LOB(i, k);
      sed.SZ_SED_CONC_LOB(i, k) = sed.ND_SED_CONC_LOB[i] * sed.SZ_BED_FRCT_TOP_LOB(i, k);
      sed.SZ_SED_DISCH_ROB(i, k) = sed.ND_SED_DISCH_ROB[i] * sed.SZ_BED_FRCT_TOP_ROB(i, k);
      sed.SZ_SED_CONC_ROB(i, k) = sed.ND_SED_CONC_ROB[i] * sed.SZ_BED_FRCT_TOP_ROB(i, k);
    }
  }
}

// This must run before a step overwrites the current level, since the old arrays are read as the
// previous time level. The two loops copy disjoint arrays, so their order does not matter.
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
  // The clear covers all nc classes and every node, so nodes outside the links and classes above
  // bc_nsize end at 0.
  for (int k = 1; k <= nc; ++k)
    for (int i = 1; i <= nn; ++i) lat_inflow(i, k) = 0.0f;

  // The inflow file may name more classes than the arrays hold.
  const int ns = std::clamp(bc_nsize, 0, NSIZE_MAX);
  const int nl = std::clamp(nlink, 0, IPNL);
  for (int l = 1; l <= nl; ++l) {
    // A link recorded with 0 nodes still takes its first node.
    const int count = std::max(net.ILNCHR(l, 1), 1);
    const int first = net.ILNCHR(l, 5);
    for (int m = 0; m < count; ++m) {
      const int node = first + m;
      // Only the array bound IPND is checked here, not nnode.
      if (node < 1 || node > IPND) continue;
      // The boundary array is indexed by class first, then node, and its values are stored
      // node-first in lat_inflow.
      for (int k = 1; k <= ns; ++k) lat_inflow(node, k) = bc_sed_inflow(k, node);
    }
  }
}

}  // namespace kvl
