// What the four structure kinds share: finding the one-node structure links
// and their records, the two linearised rows they write at the structure
// node, the perturbed discharges and the rating slope, the energy balance
// upstream of a structure (st_ebal), the trapezoid sections of bridge
// openings and drop crests, and the set-up check of the structure records.
//
// A structure link has one node S between U = S - 1, the last node of the
// link above, and D = S + 1, the first node of the link below. Its rows at
// index S of the row arrays tie the corrections of U to those of S, which
// the network solution gives the corrections of D. Depths in m, discharges
// in m3/s, levels in m; all arithmetic in 4-byte reals.
#pragma once

#include <cmath>

#include "model/state.hpp"

namespace kvl {

// Link kinds (ILNCHR column 7) of the one-node structure links.
inline constexpr int LK_KIND_MF_OUTLET = 1;  // MF structure on the last link
inline constexpr int LK_KIND_CULVERT = 6;
inline constexpr int LK_KIND_BRIDGE = 7;
inline constexpr int LK_KIND_MF = 8;
inline constexpr int LK_KIND_DROP = 9;

// Iteration limits of the structure relations; on reaching one the last
// finite iterate stands.
inline constexpr int ST_BISECT_MAX = 200;
inline constexpr int ST_NEWTON_MAX = 100;

// Minimum depth of the iterates (ND_HMIN of every node), m: the floor of the
// lower bound of st_ebal.
inline constexpr float ST_HMIN = 0.005f;

// Calls f(k, S) for the k-th one-node link of link kind `kind`, in link
// order, at its node S; links past the `count` records of the kind are not
// visited (st_check refuses such networks at set-up).
template <class F>
void st_links(const Network& net, int kind, int count, F&& f) {
  int k = 0;
  for (int l = 1; l <= net.LK_COUNT; ++l) {
    if (net.ILNCHR(l, 1) != 1 || net.ILNCHR(l, 7) != kind) continue;
    if (++k > count) return;
    f(k, net.ILNCHR(l, 5));
  }
}

// Relative stopping test of the structures' depth bisections, and the one
// of the searches that must resolve a depth to single precision.
inline constexpr float ST_BISECT_TOL = 0.0005f;
inline constexpr float ST_BISECT_FINE = 1e-6f;

// Bisection on [lo, hi] from the midpoint: f(y) < 0 raises lo to y, f(y) > 0
// lowers hi to y (f(y) = 0 moves neither); the new midpoint is the result
// once it lies within `tol` of itself from the last one. After
// ST_BISECT_MAX passes the last midpoint stands.
template <class F>
float st_bisect(float lo, float hi, F&& f, float tol = ST_BISECT_TOL) {
  float y = (hi + lo) / 2.0f;
  for (int pass = 0; pass < ST_BISECT_MAX; ++pass) {
    const float e = f(y);
    if (e < 0.0f) lo = y;
    else if (e > 0.0f) hi = y;
    const float yn = (hi + lo) / 2.0f;
    if (std::fabs((yn - y) / yn) <= tol) return yn;
    y = yn;
  }
  return y;
}

// Moves the bounds of an increasing f apart until f(lo) <= 0 <= f(hi):
// hi doubles, lo halves (a bound that is not a positive depth starts the
// walk from 1 m). False when f has no sign change on the depths that 60
// moves reach, as for a zero discharge.
template <class F>
bool st_widen(float& lo, float& hi, F&& f) {
  if (!(hi > 0.0f) || !std::isfinite(hi)) hi = 1.0f;
  if (!(lo > 0.0f) || !(lo < hi)) lo = 0.01f * hi;
  for (int i = 0; !(f(hi) >= 0.0f); ++i) {
    if (i == 60) return false;
    lo = hi;
    hi = 2.0f * hi;
  }
  for (int i = 0; !(f(lo) <= 0.0f); ++i) {
    if (i == 60) return false;
    hi = lo;
    lo = 0.5f * lo;
  }
  return true;
}

// Perturbed discharges of the rating slope.
struct StQpair {
  float m, p;  // Q- and Q+
};
// Culverts, bridges and MF structures in the network: Q -+ min(0.1 Q, 0.25).
StQpair st_qpert(float Q);
// Drops (step 0.25) and the MF outlet (step 0.5): Q -+ step, or 0.5 Q and
// 1.5 Q when Q - step is 0.25 or less.
StQpair st_qpert_step(float Q, float step);

// Height of node k's water level above the elevation z in the sweeps, from
// k's bed and depth: a level of some hundred metres is held only to a step
// of 1e-5 m and more, which a head taken from it would carry into the
// structure's discharge.
inline float st_level_above(const Network& net, const NodeHydraulics& hyd, int k, float z) {
  return (net.ND_THALWEG[k] - z) + hyd.ND_DEPTH_NEW[k];
}
// Height of node k's energy level (ND_EHEAD_NEW) above z in the sweeps, from
// k's bed, depth and velocity head, likewise.
float st_energy_above(ModelState& s, int k, float z);

// Velocity head (Q/A)^2 / (2 g); 0 for Q = 0 whatever the area.
inline float st_vhead(float Q, float A, float grav) {
  if (Q == 0.0f) return 0.0f;
  const float v = Q / A;
  return v * v / (2.0f * grav);
}

// Continuity row at S: the discharge through the structure equals the
// discharge below it (dQ_U - dQ_S = Q_D - Q_U).
void st_cont_row(ReachValues& seg, const NodeHydraulics& hyd, int S);
// Structure row, loss form: the level at U exceeds the level at D by the
// head loss dH. The row carries the loss's slope dH_dQ with the discharge
// through the structure in the discharge correction of U (or of S, the
// discharge below, with `at_d`), so that the sweeps converge on a loss
// that depends strongly on the discharge.
void st_loss_row(const Network& net, ReachValues& seg, const NodeHydraulics& hyd, int S, float dH,
                 float dH_dQ, bool at_d = false);
// Slope 2 dH / Q of a loss dH = c Q|Q|; 0 without discharge.
inline float st_loss_slope(float dH, float Q) { return Q != 0.0f ? 2.0f * dH / Q : 0.0f; }
// Structure row, rating form: r dh_U - dQ_U = res.
void st_rating_row(ReachValues& seg, int S, float r, float res);

// Depth at U = S - 1 whose specific energy beta V^2 / (2 g) + y for the
// discharge Q equals `target` (m above the bed bed_U of U), by bisection
// between `lower` (floored at ST_HMIN) and `upper`. The zone n's of U are
// refreshed by the section evaluations.
float st_ebal(const Sections& sec, NodeHydraulics& hyd, int S, float Q, float grav, float bed_U,
              float upper, float lower, float target, float tol = ST_BISECT_TOL);

// Least specific energy beta V^2 / (2 g) + y with which node U = S - 1
// carries the discharge Q, and the (critical) depth y at which it does, m
// above U's bed, to single precision; both 0 without discharge. U's zone
// n's are left as they are.
struct StLeast {
  float y = 0.0f, E = 0.0f;
};
StLeast st_ebal_least(const Sections& sec, const NodeHydraulics& hyd, int S, float Q, float grav,
                      float bed_U);

// st_ebal for a target specific energy Et with lower bound Lt (the depth at
// U level with the structure's control): the upper bound is Et when Et
// exceeds Lt (or equals it, with upper_at_equal), else 2 Lt.
float st_ebal_target(const Sections& sec, NodeHydraulics& hyd, int S, float Q, float grav,
                     float bed_U, float Et, float Lt, bool upper_at_equal = false);

// Rating slope (Q+ - Q-) / (y+ - y-) of two upstream depths; 100 when the
// two depths are equal.
float st_secant(StQpair q, float ym, float yp);

// Trapezoid of bottom width b and side slope z (horizontal per vertical on
// each side) at depth y: area, top width, hydraulic radius.
float st_trap_area(float y, float b, float z);
float st_trap_width(float y, float b, float z);
float st_trap_rh(float y, float b, float z);
// Critical depth yc of the discharge Q (bisection on [0.01 H, H] below the
// ceiling H) and its velocity head hc = A / (2 T). Returns false when the
// critical depth lies outside [0.01 H, H]: yc and hc are then those of the
// critical depth found on a wider bracket, or 0 without discharge.
bool st_trap_yc(float b, float z, float Q, float& yc, float& hc, float grav, float H,
                float tol = ST_BISECT_TOL);
// Normal depth of Q for Manning n and slope S below the ceiling H. Returns
// false when the normal depth lies outside [0.01 H, H] (y is then the one
// found on a wider bracket) or when there is none (S of 0 or less, no
// discharge: y is left as it was).
bool st_trap_yn(float Q, float n, float S, float b, float z, float H, float manning_k, float& y);

// Set-up check of the structure records against the links that use them:
// more one-node links of a kind than records, an unknown CL_TYPE, a culvert
// length not above its level drop, no barrel, a barrel without size, a
// bridge opening or drop crest without area, an MF law with B <= 0 or
// C <= 0. Ends the run through err_handler naming the table and record.
void st_check(const Network& net, const StructureRecords& st);

}  // namespace kvl
