// Steady gradually varied profile by the standard step method, and the
// normal and critical depths it is bounded by.
//
// Both depth searches walk a bracket upwards from the bed in steps of
// 0.1 m until the function changes sign, then bisect to a relative change
// of 0.0005. A walk that passes the section's highest point by 100 m (or
// takes 1000 steps) finds no depth and gives 0: a zero discharge has no
// normal or critical depth.
#include "model/flow/bw_profile.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/flow/fl_links.hpp"
#include "model/flow/st_bridge.hpp"
#include "model/flow/st_culvert.hpp"
#include "model/flow/st_drop.hpp"
#include "model/flow/st_mf.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

namespace {

constexpr float kMinDepth = 0.005f;  // m: the minimum depth of every node

// Height of node k's highest section point above its bed.
float section_height(const Sections& sec, const Network& net, int k) {
  float top = net.ND_THALWEG[k];
  for (int e = sec.first(k); e <= sec.CS_LASTPT[k]; ++e) top = std::max(top, sec.CP_Z[e]);
  return top - net.ND_THALWEG[k];
}

// Bracket walk from [lo, hi] in steps of 0.1 m, then bisection; f(y) is
// evaluated at depth y above the bed. 0 when no change of sign is found.
template <class Fn>
float depth_search(float lo, float hi, float height, Fn&& f) {
  const float limit = height + 100.0f;
  float flo = f(lo);
  float fhi = f(hi);
  int steps = 0;
  while (flo * fhi > 0.0f) {
    if (hi > limit || ++steps > 1000) return 0.0f;
    lo = hi;
    flo = fhi;
    hi = hi + 0.1f;
    fhi = f(hi);
  }
  float ym = (lo + hi) / 2.0f;
  for (;;) {
    const float fm = f(ym);
    if (fm < 0.0f)
      lo = ym;
    else if (fm > 0.0f)
      hi = ym;
    const float ynew = (lo + hi) / 2.0f;
    // An exact zero (or a non-finite value) leaves the bracket and ends here.
    if (!(std::fabs((ynew - ym) / ynew) > 0.0005f)) break;
    ym = ynew;
  }
  return (lo + hi) / 2.0f;
}

// Steady relation of a one-node structure link of kind `kind` with record
// `rec` (counted from the downstream end) at structure node S: sets the
// depth of node S - 1 and, by kind, the state of S from the accepted state
// at S + 1.
void structure_steady(ModelState& s, int kind, int rec, int S) {
  switch (kind) {
    case 6: st_cl_steady(s, rec, S); break;
    case 7: st_br_yarnell(s, rec, S); break;
    case 9: st_dr_steady(s, rec, S); break;
    default: st_mf_steady(s, rec, S); break;  // kinds 8 and 1
  }
}

}  // namespace

float bw_crdp(ModelState& s, int k, float Q) {
  const float bed = s.net.ND_THALWEG[k];
  const float g = std::sqrt(s.run.GRAV);
  NodeHydraulics& h = s.hyd;
  auto f = [&](float y) {
    const XsProps p =
        xs_props(s.sec, k, bed + y, h.ND_MANNING_LOB[k], h.ND_MANNING_MC[k], h.ND_MANNING_ROB[k]);
    return std::pow(p.A, 1.5f) / std::sqrt(p.T) - Q / g;
  };
  return depth_search(1e-5f, 0.10001f, section_height(s.sec, s.net, k), f);
}

float bw_nrdp(ModelState& s, int k, float Q, float S) {
  const float bed = s.net.ND_THALWEG[k];
  NodeHydraulics& h = s.hyd;
  const float c = Q * h.ND_MANNING_MC[k] / std::sqrt(std::fabs(S) + 5e-5f);
  auto f = [&](float y) {
    const XsProps p =
        xs_props(s.sec, k, bed + y, h.ND_MANNING_LOB[k], h.ND_MANNING_MC[k], h.ND_MANNING_ROB[k]);
    return p.A * std::pow(p.A / (p.P + 1e-8f), 0.666666985f) - c;
  };
  return depth_search(1e-4f, 0.1001f, section_height(s.sec, s.net, k), f);
}

void bw_profile(ModelState& s) {
  Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  const HydLevel lv = hyd_accepted(h);
  const float g = s.run.GRAV;
  const int nnode = net.ND_COUNT;
  if (nnode < 1 || net.LK_COUNT < 1) return;

  // 1. Bed slopes of every reach; the outlet takes the slope above it.
  for_each_reach(net, [&](int i) {
    const float dx = net.RC_LENGTH[i];
    net.ND_BEDSLOPE[i] = dx == 0.0f ? 0.0f : (net.ND_THALWEG[i] - net.ND_THALWEG[i + 1]) / dx;
  });
  if (nnode >= 2) net.ND_BEDSLOPE[nnode] = net.ND_BEDSLOPE[nnode - 1];

  // 2. Normal and critical depth of every node at its discharge.
  std::vector<float> hn(static_cast<std::size_t>(nnode) + 1, 0.0f);
  std::vector<float> hc(static_cast<std::size_t>(nnode) + 1, 0.0f);
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    for (int k = lk.J; k <= lk.N(); ++k) {
      xs_props(s.sec, k, net.ND_THALWEG[k] + 0.2f, h.ND_MANNING_LOB[k], h.ND_MANNING_MC[k],
               h.ND_MANNING_ROB[k]);
      hn[static_cast<std::size_t>(k)] = bw_nrdp(s, k, h.ND_Q[k], net.ND_BEDSLOPE[k]);
      hc[static_cast<std::size_t>(k)] = bw_crdp(s, k, h.ND_Q[k]);
    }
  }

  // 3. Outlet depth.
  if (net.ILNCHR(net.LK_COUNT, 1) > 1)
    h.ND_DEPTH[nnode] = s.run.KVL_BCY_METHOD == 4 ? hn[static_cast<std::size_t>(nnode)]
                                                   : s.bc.BY_STAGE - net.ND_THALWEG[nnode];

  // 4. Links from the outlet upwards; structure records counted from the
  // downstream end.
  int rec_cl = s.st.CL_COUNT, rec_br = s.st.BR_COUNT, rec_dr = s.st.DR_COUNT,
      rec_mf = s.st.MF_COUNT;
  for (int L = net.LK_COUNT; L >= 1; --L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n == 1 && (row_structure_kind(lk.kind) || lk.kind == 1)) {
      int rec = 0;
      switch (lk.kind) {
        case 6: rec = rec_cl--; break;
        case 7: rec = rec_br--; break;
        case 9: rec = rec_dr--; break;
        default: rec = rec_mf--; break;
      }
      structure_steady(s, lk.kind, rec, lk.J);
      continue;
    }

    // 5. Standard step from the last node up to the first.
    const int N = lk.N();
    const auto n_ = [](int k) { return static_cast<std::size_t>(k); };
    float depth = h.ND_DEPTH[N];
    if (depth <= hc[n_(N)]) depth = 1.05f * hc[n_(N)];
    depth = std::max(depth, kMinDepth);
    h.ND_DEPTH[N] = depth;
    h.ND_STAGE[N] = depth + net.ND_THALWEG[N];
    xs_nodehyd(s.sec, h, lv, N, h.ND_Q[N], h.ND_STAGE[N], g);

    for (int i = N - 1; i >= lk.J; --i) {
      const float bed = net.ND_THALWEG[i];
      const float Qi = h.ND_Q[i];
      const float dx = net.RC_LENGTH[i];
      const float slope = std::max(std::fabs(net.ND_BEDSLOPE[i]), 0.0001f);
      // First guess: above the level below by a normal-depth-like rise on
      // the width of the node below (none over a section without width).
      const float T2 = h.ND_WIDTH[i + 1];
      const float rise =
          T2 > 0.0f ? 0.4f * std::pow(Qi * h.ND_MANNING_MC[i] / (std::sqrt(slope) * T2), 0.6f)
                    : 0.0f;
      float z = std::max(h.ND_STAGE[i + 1], bed) + rise;
      float target = 10.0f;
      h.ND_EHEAD[i] = 0.0f;
      for (int it = 0; it < 301; ++it) {
        if (std::fabs(target - h.ND_EHEAD[i]) <= 0.01f) break;
        float d = z - bed;
        if (d <= 0.0f) {
          d = 0.01f;
          z = bed + 0.01f;
        }
        h.ND_DEPTH[i] = d;
        h.ND_STAGE[i] = z;
        xs_nodehyd(s.sec, h, lv, i, Qi, z, g);
        const float A = h.ND_AREA[i], T = h.ND_WIDTH[i], R = h.ND_HRADIUS[i];
        const float K = h.ND_CONVEY[i], K2 = h.ND_CONVEY[i + 1];
        const float Sf = h.ND_FSLOPE[i], Sf2 = h.ND_FSLOPE[i + 1];
        const float D = A / T;
        const float Kp = K * (1.0f + 0.66667f * D / R) / D;
        float Sbar, dd;
        if (K < K2) {
          Sbar = 0.5f * (Sf + Sf2);
          dd = dx * Sf * Kp / K;
        } else {
          const float Q2 = h.ND_Q[i + 1];
          Sbar = 2.0f * (Qi * Qi + Q2 * Q2) / ((K + K2) * (K + K2));
          dd = 2.0f * dx * Sbar * Kp / (K + K2);
        }
        target = h.ND_EHEAD[i + 1] + Sbar * dx;
        const float Fr = h.ND_FROUDE[i];
        const float znew = z - (h.ND_EHEAD[i] - target) / ((1.0f - Fr * Fr) + dd);
        // A zero (or non-finite) Newton denominator keeps the last level.
        if (!std::isfinite(znew)) break;
        z = znew;
      }
      z = std::max(z, h.ND_STAGE[i + 1]);
      float di = z - bed;
      if (di <= hc[n_(i)]) di = 1.05f * hc[n_(i)];
      if (di <= 0.0f) di = 0.8f * hn[n_(i)];
      di = std::max(di, kMinDepth);
      h.ND_DEPTH[i] = di;
      h.ND_STAGE[i] = di + bed;
      xs_nodehyd(s.sec, h, lv, i, Qi, h.ND_STAGE[i], g);
      if (i == 1) return;
    }

    // 6. The inflowing ends of a junction start from its level: a bed above
    // it is lowered to 0.005 m below it.
    if (lk.code == 2) {
      const float zj = h.ND_STAGE[lk.J];
      for (const int X : {lk.U, lk.J - 1}) {
        if (net.ND_THALWEG[X] > zj - 0.005f) net.ND_THALWEG[X] = zj - 0.005f;
        h.ND_DEPTH[X] = zj - net.ND_THALWEG[X];
      }
    }
  }
}

}  // namespace kvl
