// Unsteady equation coefficients of every reach: the time-level terms, the
// lateral inflow and the two linearised rows (continuity and momentum) in
// the corrections of depth and discharge at the reach's two nodes.
//
// Continuity:  (1-tc) dA_i + tc dA_i+1 + a (Q_i+1 - Q_i)          = SEG_CONT_LAT
// (dA the change of a node's area since the previous level, SEG_CONT_LAT
// the previous level's flux term SEG_CONT_OLD with the lateral inflow)
// Momentum, dynamic form:
//   [(1-tc) Q_i/A_i + tc Q_i+1/A_i+1]/g + 0.5 a (b V^2|i+1 - b V^2|i)/g
//   + a (z_i+1 - z_i) + dt psi [(1-th) Sf_i + th Sf_i+1]           = SEG_MOM_OLD
// Momentum, diffusion form: the last two terms alone.
// with a = dt psi / dx, tc = SEG_WCONT, th = SEG_WMOM, Sf = Q|Q|/K^2.
// The rows differentiate with dA/dh = T, dK/dh = ND_DKDH and beta held.
//
// A reach of length 0 (a point) is the limit of these equations as dx goes
// to 0: no storage and no friction, so continuity is Q_i+1 - Q_i = the
// lateral inflow at the point, and momentum the equality of the levels
// (diffusion form) or of the heads z + beta V^2/2g (dynamic form). Its
// previous-level and lateral-inflow terms are discharges, not areas.
#include "model/flow/fl_coef.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/flow/fl_links.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

namespace {

// The dynamic form needs subcritical flow at both ends of the reach, in
// whichever direction it runs: the Froude number carries the discharge's
// sign.
inline bool dynamic_form(int wave_code, float fr1, float fr2) {
  return wave_code == 3 && std::fabs(fr1) < 0.9f && std::fabs(fr2) < 0.9f;
}

// Inflow weight of node k at the end of a reach of its link, in halves: an
// interior node gives half its inflow to each of its two reaches; a node
// with one reach in its link gives it all; a source node gives none (its
// inflow enters as the link's upstream boundary).
inline float first_weight(int code) { return code == 0 ? 0.0f : 2.0f; }

// Rows of a reach of length 0 at the iterate. The first row (the one the
// back substitution solves for the upstream depth correction) ties the two
// nodes' levels, or with the dynamic form their heads H = z + beta Q^2 /
// (2 g A^2); the second is the discharge balance dQ_i+1 - dQ_i = R, with
// R = SEG_CONT_LAT - (Q_i+1 - Q_i). The head row has dQ_i replaced through
// the balance, so neither row asks the elimination to divide by the
// upstream relation's E: both hold when E is 0.
void point_rows(ModelState& s, int i, int wave_code) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float g = s.run.GRAV;
  const float Q1 = h.ND_Q_NEW[i], Q2 = h.ND_Q_NEW[i + 1];
  const float dz = level_rise(s.net, h, i, i + 1);  // z2 - z1
  const float R = r.SEG_CONT_LAT[i] - (Q2 - Q1);
  r.SEG_MOM_DH1[i] = 0.0f;
  r.SEG_MOM_DQ1[i] = -1.0f;
  r.SEG_MOM_DH2[i] = 0.0f;
  r.SEG_MOM_DQ2[i] = 1.0f;
  r.SEG_MOM_RES[i] = R;
  if (dynamic_form(wave_code, h.ND_FROUDE_NEW[i], h.ND_FROUDE_NEW[i + 1])) {
    // dH/dQ = beta Q/(g A^2) and dH/dh = 1 - beta Q^2 T/(g A^3), with beta held.
    const float A1 = h.ND_AREA_NEW[i], A2 = h.ND_AREA_NEW[i + 1];
    const float c1 = h.ND_BETA[i] * Q1 / (g * (A1 * A1));
    const float c2 = h.ND_BETA[i + 1] * Q2 / (g * (A2 * A2));
    const float a1 = 1.0f - c1 * Q1 * h.ND_WIDTH_NEW[i] / A1;
    const float a2 = 1.0f - c2 * Q2 * h.ND_WIDTH_NEW[i + 1] / A2;
    // Subcritical with the velocity head weighted by beta (as the dynamic
    // form asks of the Froude number): beta Fr^2 below 0.81 at both nodes.
    if (a1 > 0.19f && a2 > 0.19f) {
      // H1 - H2 = (z1 - z2) + (0.5 c1 Q1 - 0.5 c2 Q2)
      const float dH = -dz + (0.5f * c1 * Q1 - 0.5f * c2 * Q2);
      r.SEG_CONT_DH1[i] = -a1;
      r.SEG_CONT_DQ1[i] = 0.0f;
      r.SEG_CONT_DH2[i] = a2;
      r.SEG_CONT_DQ2[i] = c2 - c1;
      r.SEG_CONT_RES[i] = dH - c1 * R;
      return;
    }
  }
  r.SEG_CONT_DH1[i] = -1.0f;
  r.SEG_CONT_DQ1[i] = 0.0f;
  r.SEG_CONT_DH2[i] = 1.0f;
  r.SEG_CONT_DQ2[i] = 0.0f;
  r.SEG_CONT_RES[i] = -dz;
}

// Whether q > 0 is more than fl_node_control(h, i, bed_slope, g).q,
// compared in squares, without roots.
bool beyond_control(const NodeHydraulics& h, int i, float q, float bed_slope, float g) {
  const float A = h.ND_AREA_NEW[i], T = h.ND_WIDTH_NEW[i];
  const float q2 = q * q;
  if (A > 0.0f && T > 0.0f && !(q2 * T > g * (A * A * A))) return false;
  if (!(bed_slope > 0.0f)) return true;
  const float K = h.ND_CONVEY_NEW[i];
  return q2 > (K * K) * bed_slope;
}

}  // namespace

namespace {

// The two depths of the conveyance slope at depth z.
struct SlopeLevels {
  float zp, zm;
};
SlopeLevels slope_levels(float z, float delta) {
  float zp = z + delta;
  float zm = z - delta;
  // Bounded: a non-finite level never makes the two differ.
  for (int n = 0; n < 64 && !(zp - zm > 0.0f); ++n) {
    delta = delta > 0.0f ? 2.0f * delta : std::max(std::fabs(z), 1.0f) * 1e-6f;
    zp = z + delta;
    zm = z - delta;
  }
  return {zp, zm};
}

}  // namespace

NodeControl fl_node_control(const NodeHydraulics& h, int i, float bed_slope, float g) {
  const float A = h.ND_AREA_NEW[i], T = h.ND_WIDTH_NEW[i];
  NodeControl c{0.0f, 0.0f};
  if (A > 0.0f && T > 0.0f) {
    c.q = A * std::sqrt(g * A / T);
    c.dqdh = 1.5f * std::sqrt(g * A * T);
  }
  if (bed_slope > 0.0f) {
    const float root = std::sqrt(bed_slope);
    const float qn = h.ND_CONVEY_NEW[i] * root;
    if (qn > c.q) c = {qn, h.ND_DKDH[i] * root};
  }
  return c;
}

float fl_kslope(const Sections& sec, int k, float d, float bed, float delta) {
  const SlopeLevels l = slope_levels(d, delta);
  return (xs_convey_depth(sec, k, l.zp, bed) - xs_convey_depth(sec, k, l.zm, bed)) /
         (l.zp - l.zm);
}

float fl_kslope(const Sections& sec, XsMemo& memo, int k, float d, float bed, float delta) {
  const SlopeLevels l = slope_levels(d, delta);
  float Kp, Km;
  xs_convey_pair(sec, memo, k, bed, l.zp, l.zm, Kp, Km);
  return (Kp - Km) / (l.zp - l.zm);
}

// Storage is taken as the change of each node's area since the previous
// level, with the water of its depth's remainder: a difference of nearby
// areas is exact, so a flux of any size leaves its mark on the residual (a
// sum of the areas themselves rounds away what moves less than their last
// place: at 1 s steps several litres a second on a reach of 1 km).

float fl_front_excess(float A1, float A2, float& dA1, float& dA2) {
  // 0.5 (e + sqrt(e^2 + eps^2)) with e = A1 - A2 and eps a twentieth of
  // their sum: A1 - A2 where it is well above 0, 0 well below, smooth
  // between (so that the sweeps do not meet a kink where the two areas
  // cross).
  const float e = A1 - A2;
  const float eps = 0.05f * (A1 + A2);
  const float root = std::sqrt(e * e + eps * eps);
  if (!(root > 0.0f)) {
    dA1 = dA2 = 0.0f;
    return 0.0f;
  }
  const float de = 0.5f * (1.0f + e / root);
  const float deps = 0.5f * eps / root * 0.05f;  // d/dA of the eps term, either area
  dA1 = de + deps;
  dA2 = -de + deps;
  return 0.5f * (e + root);
}

namespace {

// fl_continuity_row's body, inlined into fl_coef's loop over the reaches.
[[gnu::always_inline]] inline void continuity_row(ModelState& s, int i) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float a = s.run.RUN_DT * s.run.RUN_PSI / s.net.RC_LENGTH[i];
  const float tc = r.SEG_WCONT[i];
  const float T1 = h.ND_WIDTH_NEW[i], T2 = h.ND_WIDTH_NEW[i + 1];
  const float dA1 = (h.ND_AREA_NEW[i] - h.ND_AREA[i]) +
                    (T1 * h.ND_DEPTH_LO_NEW[i] - h.ND_WIDTH[i] * h.ND_DEPTH_LO[i]);
  const float dA2 = (h.ND_AREA_NEW[i + 1] - h.ND_AREA[i + 1]) +
                    (T2 * h.ND_DEPTH_LO_NEW[i + 1] - h.ND_WIDTH[i + 1] * h.ND_DEPTH_LO[i + 1]);
  float storage = (1.0f - tc) * dA1 + tc * dA2;
  // A front: the share f of the amount by which the upper node's area
  // exceeds the lower's is water the reach does not hold yet (the excess
  // taken smoothly through 0, fl_front_excess).
  const float f = r.SEG_WFRONT[i];
  float front1 = 0.0f, front2 = 0.0f;
  if (f > 0.0f) {
    const float a1 = h.ND_AREA_NEW[i] + T1 * h.ND_DEPTH_LO_NEW[i];
    const float a2 = h.ND_AREA_NEW[i + 1] + T2 * h.ND_DEPTH_LO_NEW[i + 1];
    const float b1 = h.ND_AREA[i] + h.ND_WIDTH[i] * h.ND_DEPTH_LO[i];
    const float b2 = h.ND_AREA[i + 1] + h.ND_WIDTH[i + 1] * h.ND_DEPTH_LO[i + 1];
    float d1 = 0.0f, d2 = 0.0f;
    const float ex_new = fl_front_excess(a1, a2, d1, d2);
    float u1, u2;
    const float ex_old = fl_front_excess(b1, b2, u1, u2);
    storage = storage - f * (ex_new - ex_old);
    front1 = f * d1;
    front2 = f * d2;
  }
  r.SEG_CONT_DH1[i] = (1.0f - tc - front1) * T1;
  r.SEG_CONT_DQ1[i] = -a;
  r.SEG_CONT_DH2[i] = (tc - front2) * T2;
  r.SEG_CONT_DQ2[i] = a;
  r.SEG_CONT_RES[i] = r.SEG_CONT_LAT[i] - storage - a * (h.ND_Q_NEW[i + 1] - h.ND_Q_NEW[i]);
}

}  // namespace

void fl_continuity_row(ModelState& s, int i) { continuity_row(s, i); }

void fl_psidx(ModelState& s) {
  const float psi = s.run.RUN_PSI;
  for_each_reach(s.net, [&](int i) {
    // A point has no 1/dx terms.
    s.seg.SEG_PSIDX[i] = point_reach(s.net, i) ? 0.0f : psi / s.net.RC_LENGTH[i];
  });
}

void fl_rhs(ModelState& s, int wave_code) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float dt = s.run.RUN_DT;
  const float psi = s.run.RUN_PSI;
  const float g = s.run.GRAV;
  for_each_reach(s.net, [&](int i) {
    if (point_reach(s.net, i)) {
      // No storage and no time derivative at a point.
      r.SEG_CONT_OLD[i] = 0.0f;
      r.SEG_MOM_OLD[i] = 0.0f;
      return;
    }
    const float dx = s.net.RC_LENGTH[i];
    const float tc = r.SEG_WCONT[i];
    const float th = r.SEG_WMOM[i];
    const float A1 = h.ND_AREA[i], A2 = h.ND_AREA[i + 1];
    const float Q1 = h.ND_Q[i], Q2 = h.ND_Q[i + 1];
    const float z1 = h.ND_STAGE[i], z2 = h.ND_STAGE[i + 1];
    const float Sf1 = h.ND_FSLOPE[i], Sf2 = h.ND_FSLOPE[i + 1];
    // With psi = 1 the difference of the two weights is exactly 0.
    const float wq = r.SEG_PSIDX[i] - 1.0f / dx;

    // The previous level's storage enters the sweeps' residual as the change
    // of each node's area (fl_coef); added here to the flux term, it would
    // round away what a step's flux moves below its last place.
    r.SEG_CONT_OLD[i] = dt * wq * (Q2 - Q1);
    const float friction = dt * (1.0f - psi) * ((1.0f - th) * Sf1 + th * Sf2);
    if (dynamic_form(wave_code, h.ND_FROUDE[i], h.ND_FROUDE[i + 1])) {
      const float V1 = Q1 / A1, V2 = Q2 / A2;
      const float b1 = h.ND_BETA_OLD[i], b2 = h.ND_BETA_OLD[i + 1];
      r.SEG_MOM_OLD[i] = ((1.0f - tc) * Q1 / A1 + tc * Q2 / A2) / g -
                         0.5f * dt * (1.0f - psi) * (b2 * (V2 * V2) - b1 * (V1 * V1)) / (dx * g) -
                         dt * (1.0f - psi) * (z2 - z1) / dx - friction;
    } else {
      r.SEG_MOM_OLD[i] = dt * wq * (z2 - z1) - friction;
    }
  });
}

void fl_latq(ModelState& s, int sweep) {
  const Network& net = s.net;
  const NodeArray<float>& q = s.bc.BC_INFLOW;
  const NodeArray<float>& qo = s.bc.BC_INFLOW_OLD;
  const float dt = s.run.RUN_DT;
  const float psi = s.run.RUN_PSI;
  const float ramp =
      sweep >= 1 && sweep <= 4 ? s.bc.BC_RAMP[static_cast<std::size_t>(sweep)] : 1.0f;
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n < 2) continue;
    const int N = lk.N();
    // Inflow at the nodes of one-node structure links just above a plain
    // start joins the first reach of the link below them.
    float above = 0.0f, above_old = 0.0f;
    if (lk.code == 1)
      for (int k = lk.J - 1; k >= 1 && structure_node_type(net.ND_TYPE[k]); --k) {
        above = above + q[k];
        above_old = above_old + qo[k];
      }
    for (int i = lk.J; i < N; ++i) {
      const float w1 = i == lk.J ? first_weight(lk.code) : 1.0f;
      const float w2 = i + 1 == N ? 2.0f : 1.0f;
      float qs = w1 * q[i] + w2 * q[i + 1];
      float qso = w1 * qo[i] + w2 * qo[i + 1];
      if (i == lk.J && lk.code == 1) {
        qs = qs + 2.0f * above;
        qso = qso + 2.0f * above_old;
      }
      const float lat = psi * 0.5f * qs + (1.0f - psi) * 0.5f * qso;
      // At a point the inflow itself (m3/s) enters the discharge balance.
      s.seg.SEG_CONT_LAT[i] = point_reach(net, i)
                                  ? lat * ramp
                                  : s.seg.SEG_CONT_OLD[i] + lat * dt / net.RC_LENGTH[i] * ramp;
    }
  }
}

void fl_coef(ModelState& s, int wave_code) {
  NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float dt = s.run.RUN_DT;
  const float psi = s.run.RUN_PSI;
  const float g = s.run.GRAV;

  // Slope of conveyance with level at the iterate; the step is a fortieth
  // of the depth, at most 0.1 m.
  for_each_link_node(s.net, [&](int k) {
    const float delta = std::min(0.025f * h.ND_DEPTH_NEW[k], 0.1f);
    h.ND_DKDH[k] = fl_kslope(s.sec, s.xs_memo, k, h.ND_DEPTH_NEW[k], s.net.ND_THALWEG[k], delta);
  });

  const float b = 2.0f * dt * psi;
  for_each_reach(s.net, [&](int i) {
    if (point_reach(s.net, i)) {
      point_rows(s, i, wave_code);
      return;
    }
    const float dx = s.net.RC_LENGTH[i];
    const float a = dt * psi / dx;
    const float tc = r.SEG_WCONT[i];
    const float th = r.SEG_WMOM[i];
    const float A1 = h.ND_AREA_NEW[i], A2 = h.ND_AREA_NEW[i + 1];
    const float T1 = h.ND_WIDTH_NEW[i], T2 = h.ND_WIDTH_NEW[i + 1];
    const float Q1 = h.ND_Q_NEW[i], Q2 = h.ND_Q_NEW[i + 1];
    const float K1 = h.ND_CONVEY_NEW[i], K2 = h.ND_CONVEY_NEW[i + 1];
    const float Sf1 = h.ND_FSLOPE_NEW[i], Sf2 = h.ND_FSLOPE_NEW[i + 1];
    const float dz = level_rise(s.net, h, i, i + 1);  // z2 - z1
    const float Kp1 = h.ND_DKDH[i], Kp2 = h.ND_DKDH[i + 1];

    continuity_row(s, i);

    // Friction: d(Q|Q|/K^2)/dh = -2 Sf K'/K, d(Q|Q|/K^2)/dQ = 2|Q|/K^2.
    const float fh1 = b * (1.0f - th) * Sf1 * Kp1 / K1;
    const float fq1 = b * (1.0f - th) * std::fabs(Q1) / (K1 * K1);
    const float fh2 = b * th * Sf2 * Kp2 / K2;
    const float fq2 = b * th * std::fabs(Q2) / (K2 * K2);
    const float friction = dt * psi * ((1.0f - th) * Sf1 + th * Sf2);

    if (dynamic_form(wave_code, h.ND_FROUDE_NEW[i], h.ND_FROUDE_NEW[i + 1])) {
      const float b1 = h.ND_BETA[i], b2 = h.ND_BETA[i + 1];
      const float V1 = Q1 / A1, V2 = Q2 / A2;
      r.SEG_MOM_DH1[i] = a * b1 * (Q1 * Q1) * T1 / (g * (A1 * A1 * A1)) -
                         (1.0f - tc) * Q1 * T1 / (g * (A1 * A1)) - a - fh1;
      r.SEG_MOM_DQ1[i] = fq1 + (1.0f - tc) / (g * A1) - a * b1 * Q1 / (g * (A1 * A1));
      r.SEG_MOM_DH2[i] = a - tc * Q2 * T2 / (g * (A2 * A2)) -
                         a * b2 * (Q2 * Q2) * T2 / (g * (A2 * A2 * A2)) - fh2;
      r.SEG_MOM_DQ2[i] = fq2 + tc / (g * A2) + a * b2 * Q2 / (g * (A2 * A2));
      const float FM = ((1.0f - tc) * Q1 / A1 + tc * Q2 / A2) / g +
                       0.5f * a * (b2 * (V2 * V2) - b1 * (V1 * V1)) / g + a * dz +
                       friction;
      r.SEG_MOM_RES[i] = r.SEG_MOM_OLD[i] - FM;
    } else {
      r.SEG_MOM_DH1[i] = -(a + fh1);
      r.SEG_MOM_DQ1[i] = fq1;
      r.SEG_MOM_DH2[i] = a - fh2;
      r.SEG_MOM_DQ2[i] = fq2;
      r.SEG_MOM_RES[i] = r.SEG_MOM_OLD[i] - (a * dz + friction);
    }
  });
  // Control rows: a node can pass more than its control only faster than
  // critical flow, which its Froude number tells at little cost.
  for_each_reach(s.net, [&](int i) {
    if (r.SEG_CTRL[i] != 0 || h.ND_FROUDE_NEW[i] > 1.0f || h.ND_FROUDE_NEW[i + 1] < -1.0f)
      fl_ctrl(s, i);
    fl_floor_row(s, i);
  });
  fl_end_ctrl(s);
}

void fl_floor_row(ModelState& s, int i) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float floor = s.net.ND_HMIN[i];
  if (!(h.ND_DEPTH_NEW[i] <= 1.001f * floor) || point_reach(s.net, i)) return;
  if (!(h.ND_STAGE_NEW[i] > h.ND_STAGE_NEW[i + 1])) return;
  const float dx = s.net.RC_LENGTH[i];
  const NodeControl c =
      fl_node_control(h, i, (s.net.ND_THALWEG[i] - s.net.ND_THALWEG[i + 1]) / dx, s.run.GRAV);
  if (h.ND_Q_NEW[i] > c.q) return;
  r.SEG_MOM_DH1[i] = 1.0f;
  r.SEG_MOM_DQ1[i] = 0.0f;
  r.SEG_MOM_DH2[i] = 0.0f;
  r.SEG_MOM_DQ2[i] = 0.0f;
  r.SEG_MOM_RES[i] = floor - h.ND_DEPTH_NEW[i];
}

namespace {
// Bed slope of the reach above end X, in the flow's direction (0 above a
// point: critical flow alone controls there).
float end_slope(const Network& net, int X) {
  const float dx = net.RC_LENGTH[X - 1];
  return dx > 0.0f ? (net.ND_THALWEG[X - 1] - net.ND_THALWEG[X]) / dx : 0.0f;
}

// A junction bed this much or less above an inflowing end's makes no crest.
constexpr float kCrestMin = 0.05f;

// Discharge from an end over the crest of junction bed J (at `crest`)
// when the heads above the crest are hX on the end's side and hJ on the
// junction's: critical flow of the junction's section at two thirds of
// the upper head, reduced where the lower head drowns it (Villemonte's
// factor (1 - r^1.5)^0.385); negative where the junction's water spills
// back toward the end.
float crest_flow(const Sections& sec, int J, float crest, float hX, float hJ, float g) {
  hX = std::max(hX, 0.0f);
  hJ = std::max(hJ, 0.0f);
  const float up = std::max(hX, hJ);
  if (!(up > 0.0f)) return 0.0f;
  float nl = 0.0f, nm = 0.0f, nr = 0.0f;
  const XsProps p = xs_props_depth(sec, J, (2.0f / 3.0f) * up, crest, nl, nm, nr);
  if (!(p.A > 0.0f && p.T > 0.0f)) return 0.0f;
  const float r = std::min(hX, hJ) / up;
  const float drowned = std::pow(std::max(1.0f - r * std::sqrt(r), 0.0f), 0.385f);
  const float q = p.A * std::sqrt(g * p.A / p.T) * drowned;
  return hX >= hJ ? q : -q;
}

// How much the junction's bed at J stands above end X's, where that makes
// X's water pass a crest (0 otherwise).
float crest_height(const Network& net, int X, int J) {
  const float sill = net.ND_THALWEG[J] - net.ND_THALWEG[X];
  return sill > kCrestMin ? sill : 0.0f;
}

// The heads above the crest of junction bed J on end X's side and on the
// junction's, from the depths with their remainders (levels some hundred
// metres above the datum hold a head only to about 1e-4 m).
struct CrestHeads {
  float x, j;
};
CrestHeads crest_heads(const ModelState& s, int X, int J) {
  const NodeHydraulics& h = s.hyd;
  const float sill = s.net.ND_THALWEG[J] - s.net.ND_THALWEG[X];
  return {(h.ND_DEPTH_NEW[X] - sill) + h.ND_DEPTH_LO_NEW[X], h.ND_DEPTH_NEW[J] + h.ND_DEPTH_LO_NEW[J]};
}

}  // namespace

CrestRow fl_crest_row(const ModelState& s, int X, int J) {
  const float crest = s.net.ND_THALWEG[J];
  const CrestHeads hd = crest_heads(s, X, J);
  const float g = s.run.GRAV;
  const float d = std::max(1e-3f * std::max(hd.x, hd.j), 1e-5f);
  CrestRow c;
  c.q = crest_flow(s.sec, J, crest, hd.x, hd.j, g);
  c.a = (crest_flow(s.sec, J, crest, hd.x + d, hd.j, g) -
         crest_flow(s.sec, J, crest, hd.x - d, hd.j, g)) /
        (2.0f * d);
  c.b = (crest_flow(s.sec, J, crest, hd.x, hd.j + d, g) -
         crest_flow(s.sec, J, crest, hd.x, hd.j - d, g)) /
        (2.0f * d);
  return c;
}

NodeControl fl_end_control(const ModelState& s, int X) {
  return fl_node_control(s.hyd, X, end_slope(s.net, X), s.run.GRAV);
}

void fl_end_ctrl(ModelState& s) {
  const Network& net = s.net;
  NodeHydraulics& h = s.hyd;
  const float g = s.run.GRAV;
  // The last node of every link with a reach (two or more nodes).
  std::array<unsigned char, IPND + 1> ends_reach{};
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.n >= 2 && lk.N() >= 1 && lk.N() <= IPND) ends_reach[static_cast<std::size_t>(lk.N())] = 1;
  }
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.code != 2 || lk.n < 1) continue;
    const int J = lk.J;
    for (const int X : {lk.U, J - 1}) {
      if (X < 2 || X > net.ND_COUNT || !ends_reach[static_cast<std::size_t>(X)]) continue;
      int& ctrl = h.ND_END_CTRL[X];
      if (crest_height(net, X, J) > 0.0f) {
        // A junction bed above the end's: the end's water passes a crest.
        // Levels far apart across it (the lower side's head less than
        // 0.8 of the upper's, or the end below the crest) part them; they
        // are tied again once the heads are within 0.9 of each other.
        const CrestHeads hd = crest_heads(s, X, J);
        const float up = std::max(hd.x, hd.j), low = std::min(hd.x, hd.j);
        const float r = up > 0.0f ? std::max(low, 0.0f) / up : 0.0f;
        ctrl = (ctrl == 2 ? !(r > 0.9f) : r < 0.8f) ? 2 : 0;
        continue;
      }
      if (ctrl != 0) {
        // Drowned: the junction's water has risen to the end's level.
        if (!(h.ND_STAGE_NEW[X] > h.ND_STAGE_NEW[J])) ctrl = 0;
        continue;
      }
      const float Q = h.ND_Q_NEW[X];
      if (Q > 0.0f && beyond_control(h, X, Q, end_slope(net, X), g)) ctrl = 1;
    }
  }
}

void fl_ctrl_start(ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    const int mode = r.SEG_CTRL[i];
    if (mode == 0) return;
    // Released where the water below has risen to the node's level: the
    // reach is drowned and its momentum holds the node up again.
    const float fall = h.ND_STAGE[i] - h.ND_STAGE[i + 1];
    if (mode == 1 ? !(fall > 0.0f) : !(fall < 0.0f)) r.SEG_CTRL[i] = 0;
  });
}

void fl_wfront(ModelState& s) {
  const Network& net = s.net;
  const Sections& sec = s.sec;
  const float dt = s.run.KVL_RUN_TIMESTEP_SECONDS;
  ReachValues& r = s.seg;
  for (int k = 1; k <= net.ND_COUNT; ++k) r.SEG_WFRONT[k] = 0.0f;
  for_each_reach(net, [&](int i) {
    const float dx = net.RC_LENGTH[i];
    const float S0 = dx > 0.0f ? (net.ND_THALWEG[i] - net.ND_THALWEG[i + 1]) / dx : 0.0f;
    if (!(S0 > 0.0f) || !(dt > 0.0f)) return;
    // The upper node's section full to its lower bank (1 m where the banks
    // do not stand above the bed), normal flow on the reach's bed slope.
    const int o = sec.first(i) - 1;
    const float bed = net.ND_THALWEG[i];
    float full = std::min(sec.CP_Z[static_cast<std::size_t>(o + sec.CS_LBANK[i])],
                          sec.CP_Z[static_cast<std::size_t>(o + sec.CS_RBANK[i])]) -
                 bed;
    if (!(full > 0.0f)) full = 1.0f;
    float nl = 0.0f, nm = 0.0f, nr = 0.0f;
    const XsProps p = xs_props_depth(sec, i, full, bed, nl, nm, nr);
    if (!(p.A > 0.0f && p.K > 0.0f)) return;
    const float V = p.K * std::sqrt(S0) / p.A;
    // The kinematic wave number S0 L g / V^2 of that flow: where it is
    // large, friction and the bed's fall hold the flow to its normal depth
    // all along the reach, and a rise runs down it as a kinematic wave (not
    // below about 5; fully from 20).
    const float kinematic = std::clamp((S0 * dx * s.run.GRAV / (V * V) - 5.0f) / 15.0f, 0.0f, 1.0f);
    // Centred storage keeps such a wave from drawing water up the reach
    // where it crosses half the reach or more in a step (Courant number of
    // 0.5 or more). The wave's speed is 5/3 of that velocity; a rise from
    // low flow runs slower (the wave between two flows travels at their
    // difference over the difference of their areas), so the share is
    // half of 1 - Cr: 0.25 at a Courant number of 0.5, all 0.5 as it
    // falls to 0.
    const float courant = 1.66667f * V * dt / dx;
    r.SEG_WFRONT[i] = 0.5f * std::clamp(1.0f - courant, 0.0f, 1.0f) * kinematic;
  });
}

void fl_ctrl(ModelState& s, int i) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float dx = s.net.RC_LENGTH[i];
  if (!(dx > 0.0f)) return;
  const float g = s.run.GRAV;
  const float bed_fall = s.net.ND_THALWEG[i] - s.net.ND_THALWEG[i + 1];
  // Taken when the node at the reach's head in the flow's direction passes
  // more than its depth can at control, and kept for the rest of the step.
  if (r.SEG_CTRL[i] == 0) {
    const float Q1 = h.ND_Q_NEW[i], Q2 = h.ND_Q_NEW[i + 1];
    if (Q1 > 0.0f && beyond_control(h, i, Q1, bed_fall / dx, g))
      r.SEG_CTRL[i] = 1;
    else if (Q2 < 0.0f && h.ND_STAGE_NEW[i + 1] > h.ND_STAGE_NEW[i] &&
             beyond_control(h, i + 1, -Q2, -bed_fall / dx, g))
      r.SEG_CTRL[i] = 2;
    else
      return;
  } else if (r.SEG_CTRL[i] == 2 && !(h.ND_STAGE_NEW[i + 1] > h.ND_STAGE_NEW[i])) {
    // Flow up the reach needs a water surface that rises towards its upper
    // node's: where it no longer does, the momentum row governs again (the
    // control bounds the flow up the reach, it does not drive it).
    r.SEG_CTRL[i] = 0;
  }
  // Water drawn up the reach through its lower node beyond what that node
  // carries: the lower node's control holds instead (the reach fills from
  // above, not through a node at its floor).
  if (r.SEG_CTRL[i] == 1) {
    const float Q2 = h.ND_Q_NEW[i + 1];
    if (Q2 < 0.0f && h.ND_STAGE_NEW[i + 1] > h.ND_STAGE_NEW[i] &&
        beyond_control(h, i + 1, -Q2, -bed_fall / dx, g))
      r.SEG_CTRL[i] = 2;
  }
  if (r.SEG_CTRL[i] == 0) return;
  if (r.SEG_CTRL[i] == 1) {
    // dQ_i - Qc' dh_i = Qc - Q_i: with the upstream relation, this row
    // fixes the node's depth; continuity hands its outflow on down.
    const NodeControl c = fl_node_control(h, i, bed_fall / dx, g);
    if (!(c.dqdh > 0.0f)) return;
    r.SEG_MOM_DH1[i] = -c.dqdh;
    r.SEG_MOM_DQ1[i] = 1.0f;
    r.SEG_MOM_DH2[i] = 0.0f;
    r.SEG_MOM_DQ2[i] = 0.0f;
    r.SEG_MOM_RES[i] = c.q - h.ND_Q_NEW[i];
  } else {
    // Flow up the reach: dQ_i+1 + Qc' dh_i+1 = -Qc - Q_i+1 at its lower node.
    const NodeControl c = fl_node_control(h, i + 1, -bed_fall / dx, g);
    if (!(c.dqdh > 0.0f)) return;
    r.SEG_MOM_DH1[i] = 0.0f;
    r.SEG_MOM_DQ1[i] = 0.0f;
    r.SEG_MOM_DH2[i] = c.dqdh;
    r.SEG_MOM_DQ2[i] = 1.0f;
    r.SEG_MOM_RES[i] = -c.q - h.ND_Q_NEW[i + 1];
  }
}

float fl_chain_weight(const Network& net, const NodeArray<float>& depth) {
  float sum = 0.0f;
  int count = 0;
  for (int c = 1; c <= net.LK_NCHAIN; ++c) {
    for (int L = net.LK_CHAIN(c, 1); L <= net.LK_CHAIN(c, 2); ++L) {
      const int n = net.ILNCHR(L, 1);
      const int J = net.ILNCHR(L, 5);
      for (int k = J; k < J + n - 1; ++k) {
        sum = sum + depth[k];
        ++count;
      }
    }
  }
  // No chain reach: no depth to average; the weight takes its cap.
  if (count == 0) return 0.5f;
  const float mean = sum / static_cast<float>(count);
  return std::min(0.7f * std::pow(mean, 0.75f), 0.5f);
}

float fl_theta_weight(const ModelState& s, const NodeArray<float>& depth) {
  switch (s.run.KVL_RUN_SMALLDEPTH) {
    case 1: return fl_chain_weight(s.net, depth);
    case 2: return 0.0f;
    default: return 0.5f;
  }
}

void fl_theta(ModelState& s) {
  const float theta = fl_theta_weight(s, s.hyd.ND_DEPTH_NEW);
  for_each_reach(s.net, [&](int i) { s.seg.SEG_WMOM[i] = theta; });
}

}  // namespace kvl
