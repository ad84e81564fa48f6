// Run initialisation of the flow solution: structure regimes, the chains of
// source links with their baseflow floors, the scheme weights, bed slopes,
// stages, minimum depths and the bounds of the iterates.
#include <algorithm>

#include "model/control/flow_seam.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_update.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/st_culvert_hyd.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/flow/xs_jnbed.hpp"

namespace kvl {

namespace {

// Chains: from every source link, in link order, the run of links up to
// the first of kind 1 to 3 (a link of kind 4 or a structure kind is passed
// over); 0 in column 2 when the run reaches the last link without one.
void build_chains(ModelState& s) {
  Network& net = s.net;
  for (auto& row : net.LK_CHAIN_rows) row.fill(0);
  net.LK_NCHAIN = 0;
  int L = 1;
  while (L <= net.LK_COUNT) {
    if (net.ILNCHR(L, 3) != 0) {
      ++L;
      continue;
    }
    const int c = ++net.LK_NCHAIN;
    net.LK_CHAIN(c, 1) = L;
    const int J = net.ILNCHR(L, 5);
    s.bc.BC_BASEFLOW[J] = s.hyd.ND_Q[J];
    int M = L;
    while (M <= net.LK_COUNT && net.ILNCHR(M, 7) > 3) ++M;
    if (M > net.LK_COUNT) break;
    net.LK_CHAIN(c, 2) = M;
    L = M + 1;
  }
}

// Node hydraulics at the level bed + depth, the section evaluated at the
// depth as the sweeps evaluate it; a dry node keeps what it has.
void node_hydraulics(ModelState& s) {
  NodeHydraulics& hyd = s.hyd;
  const HydLevel accepted = hyd_accepted(hyd);
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    if (!(hyd.ND_DEPTH[i] > 0.0f)) continue;
    const float bed = s.net.ND_THALWEG[i];
    hyd.ND_STAGE[i] = bed + hyd.ND_DEPTH[i];
    xs_nodehyd_depth(s.sec, s.xs_memo, hyd, accepted, k, hyd.ND_Q[i], hyd.ND_DEPTH[i], bed,
                     s.run.GRAV);
  }
}

// The conveyance slopes and the lower limits ND_SWPMIN of E/Q at the
// accepted state, for the rows the sweeps will build: from the first
// update of a step on they weigh the friction terms with fl_theta's weight
// (0 by default), not with the chain weight run_init starts from. Limits of
// the other weight lie far from the sweeps' E/Q (at steps of 15 s, by half)
// and bind at nearly every node of a run from an initial-conditions file,
// whose sweeps then never settle and make water; an initial-condition pass
// sets its own limits.
void initial_limits(ModelState& s) {
  const ReachValues kept = s.seg;
  const float theta = fl_theta_weight(s, s.hyd.ND_DEPTH);
  for_each_reach(s.net, [&](int i) { s.seg.SEG_WMOM[i] = theta; });
  seg_values_init(s);
  fl_dkdh(s);
  s.seg = kept;
}

}  // namespace

void solver_initial_state(ModelState& s) {
  Network& net = s.net;
  NodeHydraulics& hyd = s.hyd;
  node_hydraulics(s);
  xs_jnbed(net, s.sec, net.LK_COUNT, hyd.ND_STAGE, hyd.ND_DEPTH);
  // The junction beds lower the sections of inflowing ends that lay above
  // the junction: their hydraulics are evaluated again on the new points.
  node_hydraulics(s);

  run_init(s);
  fl_psidx(s);
  seg_values_init(s);
  initial_limits(s);
  for (int k = 1; k <= net.ND_COUNT; ++k)
    hyd.ND_Q_INIT[static_cast<std::size_t>(k)] = hyd.ND_Q[static_cast<std::size_t>(k)];

  // Lateral inflow ramped in over the first sweeps: 0.5, 5/6, 1, 1.
  s.bc.BC_RAMP[1] = 0.5f;
  for (int k = 2; k <= 4; ++k)
    s.bc.BC_RAMP[static_cast<std::size_t>(k)] =
        s.bc.BC_RAMP[static_cast<std::size_t>(k - 1)] + static_cast<float>(4 - k) / 6.0f;
}

void run_init(ModelState& s) {
  Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  StructureRecords& st = s.st;
  const int nnode = net.ND_COUNT;

  // 1. Culvert inlet set-up (CL_QLIM of every culvert).
  if (st.CL_COUNT > 0) st_cl_init(st, net, s.run.UNITS_US);

  // 2. Structure regimes and the other structures' rating depth.
  for (int k = 1; k <= std::min(st.BR_COUNT, MAX_BR); ++k) st.BR_REGIME[k] = 1;
  for (int k = 1; k <= std::min(st.DR_COUNT, MAX_DR); ++k) st.DR_REGIME[k] = 1;
  for (int k = 1; k <= std::min(st.CL_COUNT, MAX_CL); ++k) st.CL_FLOWTYPE[k] = 1;
  for (int k = 1; k <= std::min(st.MF_COUNT, MAX_MF); ++k) {
    st.MF_REGIME[k] = 1;
    st.MF_DEPTH[k] = 0.1f;
  }

  // 3-4. Baseflow floors at the sources, and the chains.
  for (int k = 1; k <= nnode; ++k) s.bc.BC_BASEFLOW[k] = 0.0f;
  build_chains(s);

  // 5. Scheme weights.
  const float wmom = fl_chain_weight(net, h.ND_DEPTH);
  for (int k = 1; k <= nnode; ++k) {
    s.seg.SEG_WMOM[k] = wmom;
    s.seg.SEG_WCONT[k] = 0.5f;
  }
  fl_wfront(s);

  // 6. Bed slopes of every reach.
  for_each_reach(net, [&](int i) {
    const float dx = net.RC_LENGTH[i];
    net.ND_BEDSLOPE[i] = dx == 0.0f ? 0.0f : (net.ND_THALWEG[i] - net.ND_THALWEG[i + 1]) / dx;
  });

  // 7-8. Levels, momentum coefficients, bounds and corrections.
  for (int k = 1; k <= nnode; ++k) {
    h.ND_STAGE[k] = net.ND_THALWEG[k] + h.ND_DEPTH[k];
    h.ND_BETA[k] = 1.0f;
    h.ND_BETA_OLD[k] = 1.0f;
  }
  for (int k = 1; k <= nnode; ++k) {
    h.ND_QHALF_INIT[k] = 0.5f * h.ND_Q[k];
    net.ND_HMIN[k] = 0.005f;
    h.ND_QMAX[k] = h.ND_Q[k];
    h.ND_STAGEMAX[k] = h.ND_STAGE[k];
    h.ND_DH[k] = 0.0f;
    h.ND_DQ[k] = 0.0f;
  }
}

}  // namespace kvl
