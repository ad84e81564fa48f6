// Double sweep over the network. Forward, links in link order: the first
// node's relation comes from the link's upstream connection, then each
// reach's two rows are eliminated into the relation of its downstream node,
// which is limited in its ratios E/Q and F/Q before it is used further.
// Backward, links in reverse order: the last node's corrections come from
// what lies below it (the outlet condition, a structure, a junction already
// solved), then each reach's continuity row gives the depth correction of
// its upstream node and the relation its discharge correction.
#include "model/flow/fl_solve.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_dsbc.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/st_frame.hpp"
#include "model/flow/st_mf.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

constexpr const char* kRoutine = "fl_netcheck";

// Rows of reach (or structure node) i.
struct Rows {
  float C1, C2, C3, C4, C5, M1, M2, M3, M4, M5;
};

inline Rows rows_at(const ReachValues& r, int i) {
  return {r.SEG_CONT_DH1[i], r.SEG_CONT_DQ1[i], r.SEG_CONT_DH2[i], r.SEG_CONT_DQ2[i],
          r.SEG_CONT_RES[i], r.SEG_MOM_DH1[i],  r.SEG_MOM_DQ1[i],  r.SEG_MOM_DH2[i],
          r.SEG_MOM_DQ2[i],  r.SEG_MOM_RES[i]};
}

// Eliminates the depth correction upstream from the two rows: with
// dQ_up = E dh_up + F, gives dQ_down = E' dh_down + F'.
// Whether the continuity row's pivot C2 E + C1 is too small to divide by:
// a reach whose storage sits wholly at its lower node (a wave front, see
// fl_continuity_row) below a node of fixed discharge (E = 0) has none. The
// momentum row then carries the upper node's depth.
inline bool weak_pivot(const Rows& c, float E) {
  const float a = c.C2 * E;
  return !(std::fabs(a + c.C1) > 1e-4f * (std::fabs(a) + std::fabs(c.C1)));
}

inline void eliminate(const Rows& c, float E, float F, float& Eout, float& Fout) {
  if (weak_pivot(c, E)) {
    // The same elimination, multiplied through by the continuity pivot.
    const float pc = c.C2 * E + c.C1, pm = c.M2 * E + c.M1;
    const float G = 1.0f / (c.M4 * pc - pm * c.C4);
    Eout = (pm * c.C3 - c.M3 * pc) * G;
    Fout = ((c.M5 - c.M2 * F) * pc - (c.C5 - c.C2 * F) * pm) * G;
    return;
  }
  const float X = (c.M2 * E + c.M1) / (c.C2 * E + c.C1);
  const float G = 1.0f / (c.M4 - X * c.C4);
  Eout = (X * c.C3 - c.M3) * G;
  Fout = ((c.M5 - c.M2 * F) - (c.C5 - c.C2 * F) * X) * G;
}

// Depth correction upstream from the continuity row (or, where its pivot is
// too small, the momentum row), given the downstream corrections and the
// upstream relation.
inline float back_dh(const Rows& c, float E, float F, float dh_down, float dq_down) {
  if (weak_pivot(c, E))
    return ((c.M5 - c.M2 * F) - (c.M3 * dh_down + c.M4 * dq_down)) / (c.M2 * E + c.M1);
  return ((c.C5 - c.C2 * F) - (c.C3 * dh_down + c.C4 * dq_down)) / (c.C2 * E + c.C1);
}

// Depth correction of node N just above structure node D where the
// relation from above gives N's discharge alone (E = 0: the flow arrives at
// about critical depth, where its E/Q is held at 0), so that the continuity
// row cannot give N's depth. The structure's own row gives it: a rating
// row the depth at which the structure passes what arrives, a loss row the
// level the water below and the loss hold up, but only to raise the water,
// as water arriving from above is not drawn down by the water below. Never
// below the critical depth of what arrives. (Taking no correction there
// kept the water above a culvert at its first depth for the whole run,
// whatever the flood and the water below; taking a loss row's fall as well
// drained a wide culvert's approach to the minimum depth.)
float above_structure_dh(const ModelState& s, const Rows& c, int N, int D, float dq_N) {
  const NodeHydraulics& h = s.hyd;
  float dh = 0.0f;
  if (c.M1 != 0.0f)
    dh = ((c.M5 - c.M2 * dq_N) - (c.M3 * h.ND_DH[D] + c.M4 * h.ND_DQ[D])) / c.M1;
  // A loss row ties N's level to the level below: it may hold the water up,
  // but cannot draw water that arrives from above down.
  if (c.M3 != 0.0f) dh = std::max(dh, 0.0f);
  const StLeast crit =
      st_ebal_least(s.sec, h, D, h.ND_Q_NEW[N] + dq_N, s.run.GRAV, s.net.ND_THALWEG[N]);
  if (crit.y > 0.0f) dh = std::max(dh, crit.y - h.ND_DEPTH_NEW[N]);
  return dh;
}

// The depth correction dh of node k as the update takes it: not below the
// minimum depth, at most doubling the depth.
inline float held_correction(const Network& net, const NodeHydraulics& h, int k, float dh) {
  const float D0 = h.ND_DEPTH_NEW[k];
  if (dh >= net.ND_HMIN[k] - D0 && dh <= D0 && dh >= -D0) return dh;  // nothing to hold
  const float r = std::max(dh, net.ND_HMIN[k] - D0);
  return (r >= 0.0f ? 1.0f : -1.0f) * std::min(std::fabs(r), std::fabs(D0));
}

// F/Q held within [-0.7, 1.5], Q the node's limit scale (fl_limit_scale).
// A scale of 0 (no discharge now or at set-up) keeps F.
inline void limit_f(float& F, float Q) {
  if (Q == 0.0f) return;
  const float s = std::clamp(F / Q, -0.7f, 1.5f);
  F = s * Q;
}

// E/Q held within [lo, hi] (lo applied last), Q the node's limit scale. A
// scale of 0 keeps E.
inline void limit_e(float& E, float Q, float lo, float hi) {
  if (Q == 0.0f) return;
  float r = E / Q;
  r = std::min(r, hi);
  r = std::max(r, lo);
  E = r * Q;
}

// The relation a reach's continuity row hands on where its two nodes' levels
// move together: E of the upper node less the water the reach stores per
// metre of rise in a step, (C1 + C3)/C4. At short steps a long, wide reach
// on a small discharge stores far more than the lower limit of E/Q lets a
// relation carry; held there, the relation misstates the reach's own
// storage, and the sweeps swing wider from sweep to sweep instead of
// settling. The lower limit of E/Q never cuts a relation above this.
inline float storage_relation(const Rows& c, float E_up) {
  if (!(c.C4 > 0.0f)) return INFINITY;  // no flux term: no storage to carry
  return E_up - (c.C1 + c.C3) / c.C4;
}

// limit_e after reach i, whose rows are c and whose upper node's relation
// has E_up: where E/Q falls below lo, E keeps what it has down to the
// storage the reach carries, when that is lower than the limit.
inline void limit_e_reach(float& E, float Q, float lo, const Rows& c, float E_up) {
  if (Q == 0.0f) return;
  const float r = std::min(E / Q, 0.0f);
  if (r < lo) {
    const float store = storage_relation(c, E_up);
    if (store < lo * Q) {
      E = std::max(E, store);
      return;
    }
  }
  E = std::max(r, lo) * Q;
}

// ----- set-up checks -------------------------------------------------------

[[noreturn]] void refuse(const std::string& message) { err_handler(kRoutine, message); }

}  // namespace

void fl_netcheck(const ModelState& s) {
  const Network& net = s.net;
  const int nnode = net.ND_COUNT;
  auto valid = [nnode](int k) { return k >= 1 && k <= nnode; };

  // Link of each node, and whether the node ends its link.
  std::vector<int> link_of(static_cast<std::size_t>(nnode) + 1, 0);
  std::vector<char> ends(static_cast<std::size_t>(nnode) + 1, 0);
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n < 1 || !valid(lk.J) || !valid(lk.N()))
      refuse("Link" + fmt_i(L, 5) + " has no valid node range");
    for (int k = lk.J; k <= lk.N(); ++k) link_of[static_cast<std::size_t>(k)] = L;
    ends[static_cast<std::size_t>(lk.N())] = 1;
  }
  // Node k must end a link numbered before link L, which it feeds.
  auto fed_before = [&](int L, int k, const char* what) {
    const int M = link_of[static_cast<std::size_t>(k)];
    if (!ends[static_cast<std::size_t>(k)])
      refuse("Link" + fmt_i(L, 5) + ": " + what + fmt_i(k, 5) + " does not end a link");
    if (M >= L)
      refuse("Link" + fmt_i(L, 5) + " is fed by link" + fmt_i(M, 5) +
             ", which is not numbered before it");
  };

  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n == 1 && !structure_node_type(net.ND_TYPE[lk.J]))
      refuse("Link" + fmt_i(L, 5) + " has the one node" + fmt_i(lk.J, 5) +
             ", which is not a structure node");
    // A reach of length 0 (two nodes at one point) is routed as a point.
    for (int i = lk.J; i < lk.N(); ++i)
      if (!(net.RC_LENGTH[i] >= 0.0f))
        refuse("Link" + fmt_i(L, 5) + ": the reach from node" + fmt_i(i, 5) +
               " has a negative or no length");
    if (lk.code == 1) {
      if (lk.J < 2 || net.ND_DSID[lk.J - 1] != lk.J)
        refuse("Link" + fmt_i(L, 5) + " starts at node" + fmt_i(lk.J, 5) +
               ", below no node that drains to it");
      fed_before(L, lk.J - 1, "node");
    } else if (lk.code == 2) {
      if (lk.J < 2 || !valid(lk.U) || lk.U == lk.J - 1)
        refuse("Link" + fmt_i(L, 5) + ": junction node" + fmt_i(lk.J, 5) +
               " has no second upstream node");
      fed_before(L, lk.U, "second upstream node");
      fed_before(L, lk.J - 1, "node");
      // The junction relation joins the ends of its two inflowing links, U and
      // J - 1: both must drain to J (two links ending in one raster cell can
      // put another link's end at J - 1).
      for (const int k : {lk.U, lk.J - 1})
        if (net.ND_DSID[k] != lk.J)
          refuse("Link" + fmt_i(L, 5) + ": node" + fmt_i(k, 5) + " above junction node" +
                 fmt_i(lk.J, 5) + " drains to node" + fmt_i(net.ND_DSID[k], 5));
    }
    // A link of a structure kind ends right above its structure node.
    if (lk.n >= 2 && (row_structure_kind(lk.kind) || lk.kind == 1)) {
      const int D = lk.D;
      if (!valid(D) || net.ILNCHR(link_of[static_cast<std::size_t>(D)], 1) != 1)
        refuse("Link" + fmt_i(L, 5) + " of kind" + fmt_i(lk.kind, 2) + " ends above node" +
               fmt_i(D, 5) + ", which is no one-node structure link");
    }
  }
  // The structure links' records, as their relations will read them.
  st_check(net, s.st);
}

void fl_solve(ModelState& s, int sweep) {
  const Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  const ReachValues& r = s.seg;
  NodeArray<float>& E = h.ND_SWPE;
  NodeArray<float>& F = h.ND_SWPF;
  const NodeArray<float>& Q = h.ND_Q_NEW;
  auto scale = [&h](int k) { return fl_limit_scale(h, k, h.ND_Q_NEW[k]); };

  // Forward pass.
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    const int J = lk.J;
    if (lk.code == 0) {
      // The discharge at a source is its inflow, moved over the first
      // sweeps from its previous value as the lateral inflow is.
      const float q = s.bc.BC_INFLOW[J], qo = s.bc.BC_INFLOW_OLD[J];
      const float Qb =
          sweep >= 1 && sweep <= 4 ? qo + s.bc.BC_RAMP[static_cast<std::size_t>(sweep)] * (q - qo) : q;
      E[J] = 0.0f;
      F[J] = Qb - Q[J];
    } else if (lk.n == 1 && row_structure_kind(lk.kind)) {
      const float Ep = E[J - 1], Fp = F[J - 1];
      if (Ep == 0.0f) {
        E[J] = 0.0f;
        F[J] = Fp - r.SEG_CONT_RES[J];
      } else {
        eliminate(rows_at(r, J), Ep, Fp, E[J], F[J]);
      }
      limit_e(E[J], scale(J), -1.5f, 0.0f);
      limit_f(F[J], scale(J));
    } else if (lk.code == 1) {
      E[J] = E[J - 1];
      F[J] = F[J - 1];
    } else {
      // The junction's relation is the balance of the discharges that meet
      // there, made of its ends' relations, which are limited already; F is
      // not limited again. A limit on F/Q held that balance wherever J's
      // discharge was small beside its inflows (backwater running up one
      // end while the other brought a flood) or large beside them (J held
      // at its minimum depth), and water was lost or made for as long as
      // it held.
      for (const int X : {lk.U, J - 1}) {
        if (h.ND_END_CTRL[X] == 0) continue;
        if (h.ND_END_CTRL[X] == 2) {
          // Over a crest: Q + dQ = q + a dh_X + b dh_J, a and b the crest
          // flow's slopes with the two levels, with X's relation dQ = E
          // dh_X + F gives X's discharge as a relation in the junction's
          // level, dQ = E' dh_J + F', kept in ND_DH and ND_DQ for the
          // junction's relation and the backward pass.
          const CrestRow c = fl_crest_row(s, X, J);
          const float den = 1.0f - (E[X] != 0.0f ? c.a / E[X] : 0.0f);
          if (E[X] == 0.0f || !(den > 0.0f)) {
            h.ND_END_CTRL[X] = 0;
            continue;
          }
          h.ND_DH[X] = c.b / den;
          h.ND_DQ[X] = (c.q - Q[X] - c.a * F[X] / E[X]) / den;
          continue;
        }
        // The end's control row Q + dQ = Qc + Qc' dh with its relation
        // dQ = E dh + F gives both its corrections.
        const NodeControl c = fl_end_control(s, X);
        const float den = E[X] - c.dqdh;
        if (!(den < 0.0f)) {
          h.ND_END_CTRL[X] = 0;  // no control to hold (a dry section)
          continue;
        }
        h.ND_DH[X] = (c.q - Q[X] - F[X]) / den;
        h.ND_DQ[X] = E[X] * h.ND_DH[X] + F[X];
      }
      fl_junc(s, lk.U, J - 1, J);
    }
    for (int i = J; i < lk.N(); ++i) {
      const Rows c = rows_at(r, i);
      eliminate(c, E[i], F[i], E[i + 1], F[i + 1]);
      if (point_reach(net, i)) {
        // Below a point (a reach of length 0, no storage) the relation is
        // the point's: equal levels and the discharge balance hand the
        // upper node's relation, limited already, on unchanged, as a
        // junction sums its ends' relations. A lower limit on E here breaks
        // that balance in every sweep: where the reaches above store much
        // water for little flow (short steps, a long reach ending in a
        // crowded junction cell), the discharges at the point then swing
        // wider from sweep to sweep instead of settling.
        limit_e(E[i + 1], 1.0f, -INFINITY, 0.0f);
        continue;
      }
      if (r.SEG_CTRL[i]) {
        // Below a node held at its control, continuity alone ties the
        // reach's ends: E is its storage term, F what the node passes; a
        // limit on either would break the node's balance.
        limit_e(E[i + 1], scale(i + 1), -INFINITY, 0.0f);
        continue;
      }
      limit_e_reach(E[i + 1], scale(i + 1), h.ND_SWPMIN[i + 1], c, E[i]);
      limit_f(F[i + 1], scale(i + 1));
    }
  }

  // Backward pass.
  NodeArray<float>& dh = h.ND_DH;
  NodeArray<float>& dq = h.ND_DQ;
  for (int L = net.LK_COUNT; L >= 1; --L) {
    const LinkRow lk = link_row(net, L);
    const int N = lk.N();
    const int D = lk.D;
    if (lk.n == 1 && row_structure_kind(lk.kind)) {
      // The structure node takes the corrections of the node below it.
      dq[N] = dq[D];
      dh[N] = dh[D];
    } else if (row_structure_kind(lk.kind)) {
      // The structure's rows at D tie this link's last node to D.
      const Rows c = rows_at(r, D);
      if (E[N] == 0.0f) {
        dq[N] = F[N];
        dh[N] = above_structure_dh(s, c, N, D, dq[N]);
      } else {
        dh[N] = back_dh(c, E[N], F[N], dh[D], dq[D]);
        dq[N] = E[N] * dh[N] + F[N];
      }
    } else if (lk.kind == 2) {
      // The outlet's relation passes what reaches it; a depth the update
      // would hold is held first, so that the outlet passes what its held
      // depth and the reach above give, not what a depth below its minimum
      // would.
      fl_dsbc(s, N, N - 1);
      dh[N] = held_correction(net, h, N, dh[N]);
      dq[N] = E[N] * dh[N] + F[N];
    } else if (lk.kind == 1 && lk.n >= 2) {
      dh[N] = dh[D];
      dq[N] = dq[D];
    } else if (lk.kind == 1) {
      st_mf_outlet(s, N);  // the other structure at the network's end
      dq[N] = E[N - 1] * dh[N] + F[N - 1];
    }
    // Kinds 3 and 4 end at a junction solved before them.
    for (int i = N - 1; i >= lk.J; --i) {
      const Rows c = rows_at(r, i);
      const bool point = point_reach(net, i);
      dh[i] = back_dh(c, E[i], F[i], dh[i + 1], dq[i + 1]);
      // Through a point the discharge balance gives the upper node's
      // discharge (the same as its relation where the node below kept its
      // own, and the point's water kept where a junction or a held depth
      // below gave that node another).
      dq[i] = point ? dq[i + 1] - c.M5 : E[i] * dh[i] + F[i];
      // A depth the update would hold (at its minimum, or at twice itself)
      // is held here, and where the reach below then asks less of the node
      // than its relation gives, the node passes what the reach asks: its
      // continuity holds, and a nearly dry node passes what reaches it.
      // Never more: a reach that drains a held node's water faster than
      // it comes would pass its demand up to every node above, each
      // held, and a sharp storm at short steps drew hundreds of thousands
      // of cubic metres through nodes a few millimetres deep so.
      // A source passes its inflow, a junction what its ends bring.
      if (i == lk.J && lk.code != 1) continue;
      const float held = held_correction(net, h, i, dh[i]);
      if (held == dh[i]) continue;
      dh[i] = held;
      if (!point) {
        const float asked = (c.C5 - c.C1 * held - c.C3 * dh[i + 1] - c.C4 * dq[i + 1]) / c.C2;
        if (std::fabs(Q[i] + asked) < std::fabs(Q[i] + dq[i])) dq[i] = asked;
      }
    }
    if (lk.code == 2) {
      // Ends held at their control keep the corrections of their control
      // row; the others take the junction's level, except where that level
      // lies below the depth the update would hold them at: there they
      // bring what the junction passes on beyond what the other end brings
      // (both ends held: in the shares of their discharges), and the nodes
      // above them give it.
      const int J = lk.J;
      const int ends[2] = {lk.U, J - 1};
      bool held[2] = {false, false};
      float brought = 0.0f;  // by the ends not held
      for (int e = 0; e < 2; ++e) {
        const int X = ends[e];
        if (h.ND_END_CTRL[X] == 2) {
          // Over a crest: the discharge from the junction's level, the
          // level from the end's own relation.
          dq[X] = dh[X] * dh[J] + dq[X];
          dh[X] = E[X] != 0.0f ? (dq[X] - F[X]) / E[X] : 0.0f;
        }
        if (h.ND_END_CTRL[X] == 0) {
          dh[X] = dh[J] + level_rise(net, h, X, J);
          const float hold = held_correction(net, h, X, dh[X]);
          held[e] = hold != dh[X];
          dh[X] = hold;
          dq[X] = E[X] * dh[X] + F[X];
        }
        if (!held[e]) brought += Q[X] + dq[X];
      }
      const float rest = (Q[J] + dq[J]) - brought;
      if (held[0] != held[1]) {
        const int X = held[0] ? ends[0] : ends[1];
        dq[X] = rest - Q[X];
      } else if (held[0]) {
        const float q0 = std::fabs(Q[ends[0]]), q1 = std::fabs(Q[ends[1]]);
        const float share0 = q0 + q1 > 0.0f ? q0 / (q0 + q1) : 0.5f;
        dq[ends[0]] = share0 * rest - Q[ends[0]];
        dq[ends[1]] = (1.0f - share0) * rest - Q[ends[1]];
      }
    }
  }
}

}  // namespace kvl
