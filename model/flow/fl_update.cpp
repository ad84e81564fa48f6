// The iterate update of a sweep, the acceptance of a step, and the
// conveyance slopes and transfer limits of the accepted state.
#include "model/flow/fl_update.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

bool fl_zref(const ModelState& s, int kind, int k, float& zref) {
  const StructureRecords& st = s.st;
  auto pick = [&](const auto& arr, int count) {
    if (k < 1 || k > count || k >= static_cast<int>(arr.size())) return false;
    zref = arr[static_cast<std::size_t>(k)];
    return true;
  };
  switch (kind) {
    case 6: return pick(st.CL_ZINLET, st.CL_COUNT);
    case 7: return pick(st.BR_ELEV, st.BR_COUNT);
    case 8:
    case 1: return pick(st.MF_ZINLET, st.MF_COUNT);
    case 9: return pick(st.DR_ELEV, st.DR_COUNT);
    default: return false;
  }
}

namespace {
// What a depth's remainder may hold before the depth moves: about a unit
// in the depth's last place (FLT_EPSILON of it: one or two units). More
// (four units) and a depth that moves seldom but then by several units
// unsettles its discharge, whose friction and conveyance see the depth
// alone; less (half a unit, a plain two-sum) and a settled depth moves by
// a unit in most sweeps, each move a new section to evaluate.
constexpr float kDepthHold = 1.0f;
}  // namespace

void fl_update(ModelState& s) {
  const Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  const HydLevel lv = hyd_new(h);
  const float g = s.run.GRAV;
  int count[10] = {};  // one-node links met so far, by kind

  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n >= 2) {
      for (int k = lk.J; k <= lk.N(); ++k) {
        const float D0 = h.ND_DEPTH_NEW[k];
        const float Q0 = h.ND_Q_NEW[k];
        // Not below the minimum depth and at most doubling the depth. The
        // discharge takes its correction whole: a floor under it would put
        // water into the node that no inflow brought (the relation limits
        // of the double sweep, scaled by fl_limit_scale, keep the sweeps
        // stable where the discharge falls towards zero or reverses).
        const float r = std::max(h.ND_DH[k], net.ND_HMIN[k] - D0);
        const float dh = (r >= 0.0f ? 1.0f : -1.0f) * std::min(std::fabs(r), std::fabs(D0));
        const float dq = h.ND_DQ[k];
        h.ND_DH[k] = dh;
        h.ND_DQ[k] = dq;
        // The depth is the unknown; the level follows it. The correction
        // adds to the depth's remainder (what the last sweeps added below
        // the depth's last place); the depth moves once the remainder
        // passes about a unit in its last place (so a node whose depth has
        // settled keeps its section's values), and what the sum cannot hold
        // in single precision is the new remainder: summed exactly
        // (two-sum).
        const float t = h.ND_DEPTH_LO_NEW[k] + dh;
        float depth = D0, lo = t;
        if (!(std::fabs(t) <= kDepthHold * FLT_EPSILON * D0)) {
          const float sum = D0 + t;
          const float back = sum - t;
          lo = (D0 - back) + (t - (sum - back));
          depth = sum;
        }
        // Not below the minimum depth; a depth at it keeps a remainder
        // that would lift it.
        if (depth < net.ND_HMIN[k] || (depth == net.ND_HMIN[k] && !(lo > 0.0f))) {
          depth = net.ND_HMIN[k];
          lo = 0.0f;
        }
        const float bed = net.ND_THALWEG[k];
        h.ND_DEPTH_NEW[k] = depth;
        h.ND_DEPTH_LO_NEW[k] = lo;
        h.ND_STAGE_NEW[k] = depth + bed;
        h.ND_Q_NEW[k] = Q0 + dq;
        xs_nodehyd_depth(s.sec, s.xs_memo, h, lv, k, h.ND_Q_NEW[k], depth, bed, g);
      }
      continue;
    }
    // One-node link at structure node S: the water above it is kept at
    // least at the structure's reference elevation.
    const int S = lk.J;
    if (S < 2) continue;
    const int kind = lk.kind;
    int rec = 0;
    if (kind >= 1 && kind <= 9) rec = ++count[kind];
    if (kind == 1) rec = s.st.MF_COUNT;  // the last record serves the last link
    float zref;
    if (fl_zref(s, kind, rec, zref) && h.ND_STAGE_NEW[S - 1] < zref) {
      const int U = S - 1;
      const float bed = net.ND_THALWEG[U];
      h.ND_DEPTH_NEW[U] = (zref + 0.001f) - bed;
      h.ND_STAGE_NEW[U] = h.ND_DEPTH_NEW[U] + bed;
      xs_nodehyd_depth(s.sec, s.xs_memo, h, lv, U, h.ND_Q_NEW[U], h.ND_DEPTH_NEW[U], bed, g);
    }
    h.ND_Q_NEW[S] = h.ND_Q_NEW[S - 1];
    h.ND_EHEAD_NEW[S] = h.ND_EHEAD_NEW[S - 1];
  }
}

float fl_accept(ModelState& s) {
  NodeHydraulics& h = s.hyd;
  float sum = 0.0f;
  int n = 0;
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(s.net, L);
    for (int k = lk.J; k <= lk.N(); ++k) {
      if (h.ND_Q_INIT[k] == 0.0f) continue;  // no scale for this node
      const float d = (h.ND_Q_NEW[k] - h.ND_Q[k]) / h.ND_Q_INIT[k];
      sum = sum + d * d;
      ++n;
    }
  }
  const float measure = n > 0 ? std::sqrt(sum / static_cast<float>(n)) : 0.0f;

  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    h.ND_Q[k] = h.ND_Q_NEW[k];
    h.ND_DEPTH[k] = h.ND_DEPTH_NEW[k];
    h.ND_DEPTH_LO[k] = h.ND_DEPTH_LO_NEW[k];
    h.ND_STAGE[k] = h.ND_STAGE_NEW[k];
    h.ND_AREA[k] = h.ND_AREA_NEW[k];
    h.ND_CONVEY[k] = h.ND_CONVEY_NEW[k];
    h.ND_FSLOPE[k] = h.ND_FSLOPE_NEW[k];
    h.ND_WIDTH[k] = h.ND_WIDTH_NEW[k];
    h.ND_EHEAD[k] = h.ND_EHEAD_NEW[k];
    h.ND_VEL[k] = h.ND_VEL_NEW[k];
    h.ND_FROUDE[k] = h.ND_FROUDE_NEW[k];
    h.ND_WPERIM[k] = h.ND_WPERIM_NEW[k];
    h.ND_HRADIUS[k] = h.ND_HRADIUS_NEW[k];
    h.ND_HDEPTH[k] = h.ND_HDEPTH_NEW[k];
  }
  return measure;
}

void fl_dkdh(ModelState& s) {
  const Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  const ReachValues& r = s.seg;

  for_each_link_node(net, [&](int k) {
    h.ND_DKDH[k] =
        fl_kslope(s.sec, s.xs_memo, k, h.ND_DEPTH[k], net.ND_THALWEG[k], 0.025f * h.ND_DEPTH[k]);
  });

  // Forward elimination of the diffusion-form rows at the accepted state:
  // the transfer coefficient E' of every node, over the discharge that
  // scales the relation limits (fl_limit_scale), is the lower limit of E/Q
  // in the sweeps. A node without discharge now or at set-up gets 0.
  NodeArray<float> Ep{};
  auto per_q = [&](int k) {
    const float q = fl_limit_scale(h, k, h.ND_Q[k]);
    return q == 0.0f ? 0.0f : Ep[k] / q;
  };
  const float dt = s.run.KVL_RUN_TIMESTEP_SECONDS;
  const float b = 2.0f * dt * s.run.RUN_PSI;
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    const int J = lk.J;
    if (lk.code == 0 || (lk.n == 1 && row_structure_kind(lk.kind))) {
      Ep[J] = 0.0f;
      h.ND_SWPMIN[J] = 0.0f;
    } else if (lk.code == 1) {
      Ep[J] = Ep[J - 1];
      h.ND_SWPMIN[J] = 0.0f;
    } else {
      Ep[J] = (h.ND_END_CTRL[lk.U] != 0 ? 0.0f : Ep[lk.U]) +
              (h.ND_END_CTRL[J - 1] != 0 ? 0.0f : Ep[J - 1]);
      h.ND_SWPMIN[J] = per_q(J);
    }
    for (int i = J; i < lk.N(); ++i) {
      if (point_reach(net, i)) {
        // Equal levels and a discharge balance carry E' through unchanged.
        Ep[i + 1] = Ep[i];
        h.ND_SWPMIN[i + 1] = per_q(i + 1);
        continue;
      }
      const float a = dt * r.SEG_PSIDX[i];
      const float tc = r.SEG_WCONT[i];
      const float th = r.SEG_WMOM[i];
      const float C1 = (1.0f - tc) * h.ND_WIDTH[i];
      const float C2 = -a;
      const float C3 = tc * h.ND_WIDTH[i + 1];
      const float C4 = a;
      const float K1 = h.ND_CONVEY[i], K2 = h.ND_CONVEY[i + 1];
      const float Kp1 = h.ND_DKDH[i], Kp2 = h.ND_DKDH[i + 1];
      if (r.SEG_CTRL[i] != 0) {
        // A node held at its control: the control row with continuity
        // gives E' (at the head: the storage term; at the foot, flow up
        // the reach: the control's own slope, left at 0 here).
        Ep[i + 1] = r.SEG_CTRL[i] == 1 ? -C3 / C4 : 0.0f;
        h.ND_SWPMIN[i + 1] = per_q(i + 1);
        continue;
      }
      float M1, M2, M3, M4;
      if (K2 > K1) {
        // Sf/Q taken as |Q|/K^2: the same for Q != 0, finite at Q = 0.
        M1 = -(a + b * (1.0f - th) * h.ND_FSLOPE[i] * Kp1 / K1);
        M2 = b * (1.0f - th) * std::fabs(h.ND_Q[i]) / (K1 * K1);
        M3 = a - b * th * h.ND_FSLOPE[i + 1] * Kp2 / K2;
        M4 = b * th * std::fabs(h.ND_Q[i + 1]) / (K2 * K2);
      } else {
        const float qb = r.SEG_Q[i], kb = r.SEG_CONVEY[i];
        M1 = -(a + b * (1.0f - th) * (qb * qb) * Kp1 / (kb * kb * kb));
        M2 = b * (1.0f - th) * qb / (kb * kb);
        M3 = a - b * th * (qb * qb) * Kp2 / (kb * kb * kb);
        M4 = b * th * qb / (kb * kb);
      }
      const float X = (M2 * Ep[i] + M1) / (C2 * Ep[i] + C1);
      Ep[i + 1] = (X * C3 - M3) / (M4 - X * C4);
      h.ND_SWPMIN[i + 1] = per_q(i + 1);
    }
  }
}

}  // namespace kvl
