// Drop structure links: crest depth by regime, regime choice, the rows of
// each regime and the steady relation. U = S - 1 is the node above the drop,
// D = S + 1 the node below; crest depths are m above DR_ELEV.
#include "model/flow/st_drop.hpp"

#include <cmath>

#include "model/flow/fl_links.hpp"
#include "model/flow/st_frame.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

float st_dr_ebal(const StructureRecords& st, int k, float y0, float E, float Q, float grav) {
  if (y0 < 0.1f) return y0;
  const float b = st.DR_BWIDTH[k], z = st.DR_SSLOPE[k], C = st.DR_LOSSC[k];
  auto v = [&](float y) {
    const float u = Q / st_trap_area(y, b, z);
    return (1.0f + C) * (u * u) / (2.0f * grav);
  };
  const float half = E / 2.0f;
  if (v(half) + half - E <= 0.0f) return st_bisect(half, E, [&](float y) { return v(y) + y - E; });
  return y0;
}

float st_dr_depth(ModelState& s, int k, int S, float Q) {
  const StructureRecords& st = s.st;
  const float grav = s.run.GRAV;
  const int U = S - 1;
  const float zc = st.DR_ELEV[k];
  switch (st.DR_REGIME[k]) {
    case 2: {
      float yc, hc;
      st_trap_yc(st.DR_BWIDTH[k], st.DR_SSLOPE[k], Q, yc, hc, grav, st_energy_above(s, U, zc));
      return yc;
    }
    case 3:
      return st_dr_ebal(st, k, st_level_above(s.net, s.hyd, U, zc), st_energy_above(s, U, zc), Q,
                        grav);
    default: return st_level_above(s.net, s.hyd, U, zc);
  }
}

float st_dr_wslope(const Network& net, const NodeHydraulics& hyd, int S) {
  const int U = S - 1;
  // The fall from U - 1 to U over the length of that reach, where U ends a
  // link of two or more nodes (RC_LENGTH(U) is the run from U to the drop).
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkRow lk = link_row(net, L);
    if (lk.N() != U) continue;
    const float len = lk.n >= 2 ? net.RC_LENGTH[U - 1] : 0.0f;
    if (!(len > 0.0f)) return 0.0f;
    return std::fabs(level_rise(net, hyd, U - 1, U)) / len;
  }
  return 0.0f;
}

float st_dr_crest_energy(ModelState& s, int k, int S, float Q) {
  const StructureRecords& st = s.st;
  const int U = S - 1;
  const float zc = st.DR_ELEV[k];
  float yc, hc;
  st_trap_yc(st.DR_BWIDTH[k], st.DR_SSLOPE[k], Q, yc, hc, s.run.GRAV, st_energy_above(s, U, zc),
             ST_BISECT_FINE);
  return yc + hc + zc - s.net.ND_THALWEG[U];
}

bool st_dr_depth_rating(ModelState& s, int k, int S) {
  const int U = S - 1;
  const float QU = s.hyd.ND_Q_NEW[U];
  const StLeast least = st_ebal_least(s.sec, s.hyd, S, QU, s.run.GRAV, s.net.ND_THALWEG[U]);
  return s.hyd.ND_DEPTH_NEW[U] < least.y ||
         st_dr_crest_energy(s, k, S, QU) - least.E < ST_DR_SURPLUS;
}

float st_dr_upstream_depth(ModelState& s, int k, int S, float Q) {
  const float g = s.run.GRAV;
  const float bed_U = s.net.ND_THALWEG[S - 1];
  const float Et = st_dr_crest_energy(s, k, S, Q);
  const StLeast least = st_ebal_least(s.sec, s.hyd, S, Q, g, bed_U);
  if (!(Et > least.E)) return least.y;
  // The subcritical depth: above the critical one, below Et. Close to the
  // least energy it moves with the square root of Et's surplus, so both
  // energies and the depth are resolved to single precision.
  return st_ebal(s.sec, s.hyd, S, Q, g, bed_U, Et, least.y, Et, ST_BISECT_FINE);
}

void st_dr_eq(ModelState& s, int sweep) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const float g = s.run.GRAV;
  const float km = s.run.MANNING_K;
  st_links(s.net, LK_KIND_DROP, st.DR_COUNT, [&](int k, int S) {
    const int U = S - 1, D = S + 1;
    const float QU = hyd.ND_Q_NEW[U];
    const StQpair Q = st_qpert_step(QU, 0.25f);
    const float b = st.DR_BWIDTH[k], z = st.DR_SSLOPE[k];
    const float zc = st.DR_ELEV[k];
    const float n = hyd.ND_MANNING_MC[S];
    const float bed_U = s.net.ND_THALWEG[U];
    const float EU = hyd.ND_EHEAD_NEW[U];
    const float HU = st_energy_above(s, U, zc);  // energy above the crest

    const float y0 = st_dr_depth(s, k, S, QU);
    const float A = st_trap_area(y0, b, z);
    const float R = st_trap_rh(y0, b, z);

    if (sweep == 1) {
      if (EU - hyd.ND_EHEAD_NEW[D] < 0.05f) st.DR_REGIME[k] = 3;
      else st.DR_REGIME[k] = y0 >= 0.1f ? 2 : 1;
    }

    st_cont_row(s.seg, hyd, S);
    const int regime = st.DR_REGIME[k];
    if (regime == 3) {
      const float nk = n / km;
      const float dH = QU * std::fabs(QU) *
                       (2.0f * g * st.DR_LENGTH[k] * (nk * nk) / std::pow(R, 4.0f / 3.0f) +
                        st.DR_LOSSC[k]) /
                       (A * A * 2.0f * g);
      st_loss_row(s.net, s.seg, hyd, S, dH, st_loss_slope(dH, QU));
      return;
    }

    const float Qs[2] = {Q.m, Q.p};
    float yu[2];
    float Qstar;
    if (regime == 1) {
      const float Sw = st_dr_wslope(s.net, hyd, S);
      Qstar = (km / n) * A * std::pow(R, 2.0f / 3.0f) * std::sqrt(Sw);
      for (int i = 0; i < 2; ++i) {
        float yn = y0;  // kept when the water surface is level
        st_trap_yn(Qs[i], n, Sw, b, z, HU, km, yn);
        const float Et = st_vhead(Qs[i], st_trap_area(yn, b, z), g) + yn + zc - bed_U;
        yu[i] = st_ebal_target(s.sec, hyd, S, Qs[i], g, bed_U, Et, yn + zc - bed_U);
      }
    } else if (st_dr_depth_rating(s, k, S)) {
      const float yq[3] = {st_dr_upstream_depth(s, k, S, Q.m), st_dr_upstream_depth(s, k, S, QU),
                           st_dr_upstream_depth(s, k, S, Q.p)};
      const float r = st_secant(Q, yq[0], yq[2]);
      Qstar = QU + r * (hyd.ND_DEPTH_NEW[U] - yq[1]);
      st_rating_row(s.seg, S, r, 0.9f * (QU - Qstar));
      return;
    } else {
      float yc, hc;
      st_trap_yc(b, z, QU, yc, hc, g, HU);
      float yb = HU - hc;
      if (yb < 0.005f) yb = 0.005f;  // energy at or below the crest
      const float Ab = st_trap_area(yb, b, z);
      Qstar = Ab * std::sqrt(g * Ab / st_trap_width(yb, b, z));
      for (int i = 0; i < 2; ++i) {
        st_trap_yc(b, z, Qs[i], yc, hc, g, HU);
        yu[i] =
            st_ebal_target(s.sec, hyd, S, Qs[i], g, bed_U, yc + hc + zc - bed_U, yc + zc - bed_U);
      }
    }
    st_rating_row(s.seg, S, st_secant(Q, yu[0], yu[1]), 0.9f * (QU - Qstar));
  });
}

void st_dr_steady(ModelState& s, int k, int S) {
  NodeHydraulics& hyd = s.hyd;
  const StructureRecords& st = s.st;
  const float g = s.run.GRAV;
  const int U = S - 1, D = S + 1;
  const float b = st.DR_BWIDTH[k], z = st.DR_SSLOPE[k], zc = st.DR_ELEV[k];
  const float QS = hyd.ND_Q[S];

  // Critical depth on the crest: bisection until |f| < 0.001, the result the
  // midpoint of the bounds after the last move. A critical depth outside
  // [0.02, 2 ND_DEPTH(D)] is sought on a wider bracket.
  const float qg = QS / std::sqrt(g);
  auto f = [&](float y) {
    return std::pow(st_trap_area(y, b, z), 1.5f) / std::sqrt(st_trap_width(y, b, z)) - qg;
  };
  float lo = 0.02f, hi = 2.0f * hyd.ND_DEPTH[D];
  if (!(f(lo) <= 0.0f && f(hi) >= 0.0f)) {
    float wlo = lo, whi = hi;
    if (st_widen(wlo, whi, f)) {
      lo = wlo;
      hi = whi;
    }
  }
  float y = (hi + lo) / 2.0f;
  for (int pass = 0; pass < ST_BISECT_MAX; ++pass) {
    const float e = f(y);
    if (e < 0.0f) lo = y;
    else if (e > 0.0f) hi = y;
    if (std::fabs(e) < 0.001f) break;
    y = (hi + lo) / 2.0f;
  }
  const float yc = (hi + lo) / 2.0f;
  const float hc = st_trap_area(yc, b, z) / (2.0f * st_trap_width(yc, b, z));

  const float E = yc + hc + zc;
  const float bed_U = s.net.ND_THALWEG[U];
  hyd.ND_EHEAD[S] = E;
  hyd.ND_EHEAD[U] = E;
  hyd.ND_DEPTH[S] = E - bed_U;

  // Subcritical depth of U with specific energy y0, Newton's method from y0.
  // A crest that needs less energy than U's least for its discharge leaves
  // no such depth: U then flows at its critical depth.
  const float QU = hyd.ND_Q[U];
  const float y0 = E - bed_U;
  const StLeast least = st_ebal_least(s.sec, hyd, S, QU, g, bed_U);
  if (least.E >= y0 && least.y > 0.0f) {
    hyd.ND_DEPTH[U] = least.y;
    return;
  }
  float yu = y0;
  for (int i = 0; i < ST_NEWTON_MAX; ++i) {
    const XsProps p = xs_props(s.sec, U, yu + bed_U, hyd.ND_MANNING_LOB[U], hyd.ND_MANNING_MC[U],
                               hyd.ND_MANNING_ROB[U]);
    const float V = QU / p.A;
    const float F = V * V / (2.0f * g) + yu - y0;
    float yn = yu - F / (1.0f - V * V * p.T / (g * p.A));
    if (!std::isfinite(yn)) break;  // the last finite iterate stands
    if (yn < 0.0001f) yn = 0.0001f;
    const bool met = std::fabs(yn - yu) <= 0.005f * yn;
    yu = yn;
    if (met) break;
  }
  hyd.ND_DEPTH[U] = yu;
}

}  // namespace kvl
