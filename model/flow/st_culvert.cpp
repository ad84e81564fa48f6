// Culvert links: flow-type choice, the rows of each flow type and the
// steady relation. U = S - 1 is the node above the culvert, D = S + 1 the
// node below; q is the discharge of one barrel.
#include "model/flow/st_culvert.hpp"

#include <cmath>

#include "model/flow/st_culvert_hyd.hpp"
#include "model/flow/st_frame.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

namespace {

float limit(float r, float lo, float hi) { return r < lo ? lo : (r > hi ? hi : r); }

// Loss factor of a barrel flowing at hydraulic radius R: entrance, exit, the
// 0.05 of several barrels and friction over the length L.
float loss_factor(const StructureRecords& st, int k, float n, float R, float grav,
                  float manning_k) {
  const float e = st.CL_NBARREL[k] > 1 ? 0.05f : 0.0f;
  const float nk = n / manning_k;
  return 1.0f + st.CL_KE[k] + e +
         2.0f * grav * st.CL_LENGTH[k] * (nk * nk) / std::pow(R, 4.0f / 3.0f);
}

// What one sweep needs of a culvert link.
struct ClLink {
  int k, S, U, D;
  float N;       // barrels
  float QU;      // link discharge at U
  StQpair Q;     // perturbed link discharges
  float q;       // barrel discharge
  StQpair qq;    // perturbed barrel discharges
  float S0;      // barrel slope
  float n;       // Manning n of the barrel
  float z_in;    // inlet invert
  float bed_U;
  Barrel b;
};

// Flow type 1: Manning flow at the upstream depth over the invert; the
// slope follows the normal depths of Q- and Q+.
void type1(ModelState& s, const ClLink& c, float& r, float& Qstar) {
  const RunSettings& run = s.run;
  NodeHydraulics& hyd = s.hyd;
  const float y = st_level_above(s.net, hyd, c.U, c.z_in);
  Qstar = c.N * (run.MANNING_K / c.n) * c.b.area(y) * std::pow(c.b.rh(y), 2.0f / 3.0f) *
          std::sqrt(c.S0);
  float yu[2];
  const float Qs[2] = {c.Q.m, c.Q.p};
  const float qs[2] = {c.qq.m, c.qq.p};
  for (int i = 0; i < 2; ++i) {
    const float yn = c.b.normal(qs[i], c.n, c.S0, run.MANNING_K);
    const float Et = st_vhead(qs[i], c.b.area(yn), run.GRAV) + yn + c.z_in - c.bed_U;
    const float Lt = yn + c.z_in - c.bed_U;
    yu[i] = st_ebal_target(s.sec, hyd, c.S, Qs[i], run.GRAV, c.bed_U, Et, Lt);
  }
  r = limit(st_secant(c.Q, yu[0], yu[1]), 0.1f, 100.0f);
}

// Unsubmerged headwater of barrel discharge q beyond the critical energy
// Hc = yc + hc. The second inlet form (box codes 9 to 13) gives the whole
// headwater, which already holds Hc: taking it whole would put the inlet
// depth of a barrel at its steady headwater near zero instead of at yc.
float head_beyond_hc(const Barrel& b, float q, float S0, int units_us, const BarrelCritical& cr) {
  const float hw = b.hwu(q, S0, units_us);
  return b.form2() ? hw - (cr.yc + cr.hc) : hw;
}

// Flow type 2: critical depth at the inlet below the unsubmerged headwater.
void type2(ModelState& s, const ClLink& c, float& r, float& Qstar) {
  const RunSettings& run = s.run;
  NodeHydraulics& hyd = s.hyd;
  const float g = run.GRAV;
  const BarrelCritical cr = c.b.critical(c.q, c.n, g, run.MANNING_K);
  const float hw = head_beyond_hc(c.b, c.q, c.S0, run.UNITS_US, cr);
  float yi = st_energy_above(s, c.U, c.z_in) - cr.hc - hw;
  if (yi < 0.005f) yi = 0.005f;
  // A full circular barrel has no top width: take its critical flow just
  // below the crown.
  if (c.b.circular() && yi >= c.b.D) yi = 0.98f * c.b.D;
  const float Ai = c.b.area(yi);
  Qstar = c.N * Ai * std::sqrt(g * Ai / c.b.width(yi));
  float yu[2];
  const float Qs[2] = {c.Q.m, c.Q.p};
  const float qs[2] = {c.qq.m, c.qq.p};
  for (int i = 0; i < 2; ++i) {
    const BarrelCritical ci = c.b.critical(qs[i], c.n, g, run.MANNING_K);
    const float hwi = head_beyond_hc(c.b, qs[i], c.S0, run.UNITS_US, ci);
    const float Et = ci.yc + ci.hc + hwi + c.z_in - c.bed_U;
    const float Lt = ci.yc + c.z_in - c.bed_U;
    yu[i] = st_ebal_target(s.sec, hyd, c.S, Qs[i], g, c.bed_U, Et, Lt);
  }
  r = limit(st_secant(c.Q, yu[0], yu[1]), 0.1f, 100.0f);
}

// Flow type 3: the submerged inlet as an orifice; the slope is that of the
// orifice law against the level at U. False when the upstream energy lies
// below the orifice's zero (no real root) or the inlet has no submerged
// coefficient.
bool type3(ModelState& s, const ClLink& c, float& r, float& Qstar) {
  const RunSettings& run = s.run;
  NodeHydraulics& hyd = s.hyd;
  const float g = run.GRAV;
  const CulvertCoef cf = c.b.coef();
  const float Ku = st_cl_ku(run.UNITS_US);
  const float D = c.b.D;
  const float Af = c.b.circular() ? 0.78539824f * D * D : c.b.B * D;
  const float head = st_energy_above(s, c.U, c.z_in) - D * (cf.Y - cf.Ks * c.S0);
  const float arg = head / cf.c;
  if (!(arg >= 0.0f) || !std::isfinite(arg)) return false;
  const float qs = (Af / Ku) * std::sqrt(arg);
  Qstar = c.N * qs;
  const int U = c.U;
  const XsProps p = xs_props_depth(s.sec, U, hyd.ND_DEPTH_NEW[U], c.bed_U, hyd.ND_MANNING_LOB[U],
                                   hyd.ND_MANNING_MC[U], hyd.ND_MANNING_ROB[U]);
  const float V = hyd.ND_VEL_NEW[U];
  const float dd = hyd.ND_DKDH[U] / hyd.ND_CONVEY_NEW[U] - hyd.ND_WIDTH_NEW[U] / hyd.ND_AREA_NEW[U];
  r = c.N * 0.5f * (Af * Af) * (1.0f + V * V * p.alpha * dd / g) / (qs * cf.c * (Ku * Ku));
  r = limit(r, 0.1f, 100.0f);
  return true;
}

// Flow type 4: the loss through the barrel at its depth from the inlet
// energy.
float type4_loss(ModelState& s, const ClLink& c) {
  const RunSettings& run = s.run;
  const StructureRecords& st = s.st;
  const float y4 = st_cl_ebal(c.b, st_level_above(s.net, s.hyd, c.U, c.z_in),
                              st_energy_above(s, c.U, c.z_in), c.q, st.CL_KE[c.k], run.GRAV);
  const float A4 = c.b.area(y4);
  const float F4 = loss_factor(st, c.k, c.n, c.b.rh(y4), run.GRAV, run.MANNING_K);
  const float NA = c.N * A4;
  return F4 * c.QU * std::fabs(c.QU) / (NA * NA * 2.0f * run.GRAV);
}

}  // namespace

float st_cl_slope(const StructureRecords& st, int k) {
  const float dz = st.CL_ZINLET[k] - st.CL_ZOUTLET[k];
  const float L = st.CL_LENGTH[k];
  return std::fabs(dz) / std::sqrt(L * L - dz * dz);
}

void st_cl_eq(ModelState& s, int sweep) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const RunSettings& run = s.run;
  st_links(s.net, LK_KIND_CULVERT, st.CL_COUNT, [&](int k, int S) {
    ClLink c;
    c.k = k;
    c.S = S;
    c.U = S - 1;
    c.D = S + 1;
    c.N = static_cast<float>(st.CL_NBARREL[k]);
    c.QU = hyd.ND_Q_NEW[c.U];
    c.Q = st_qpert(c.QU);
    c.q = c.QU / c.N;
    c.qq = {c.Q.m / c.N, c.Q.p / c.N};
    c.S0 = st_cl_slope(st, k);
    c.n = hyd.ND_MANNING_MC[S];
    c.z_in = st.CL_ZINLET[k];
    c.bed_U = s.net.ND_THALWEG[c.U];
    c.b = st_barrel(st, k);

    if (sweep == 1) {
      float yb = st_cl_depth(s, k, S, c.q);
      if (yb < 0.05f) yb = 0.05f;
      const float F = loss_factor(st, k, c.n, c.b.rh(yb), run.GRAV, run.MANNING_K);
      const float u = c.q / c.b.area(yb);
      const float hf = F * (u * u) / (2.0f * run.GRAV);
      const float dZ = hyd.ND_STAGE_NEW[c.U] - hyd.ND_STAGE_NEW[c.D];
      const float dE = hyd.ND_EHEAD_NEW[c.U] - hyd.ND_EHEAD_NEW[c.D];
      int ft;
      if (yb < 0.1f) ft = 1;
      else if (dZ < 0.0f || dE < 0.025f) ft = 4;
      else if (dZ < hf) ft = 4;
      else if (st.CL_QLIM[k] <= c.q) ft = 3;
      else ft = 2;
      st.CL_FLOWTYPE[k] = ft;
    }

    st_cont_row(s.seg, hyd, S);
    float r = 0.0f, Qstar = 0.0f;
    switch (st.CL_FLOWTYPE[k]) {
      case 4: {
        const float dH = type4_loss(s, c);
        st_loss_row(s.net, s.seg, hyd, S, dH, st_loss_slope(dH, c.QU));
        return;
      }
      case 1: type1(s, c, r, Qstar); break;
      case 3:
        // Without a real root of the orifice law the inlet is taken
        // unsubmerged for this sweep.
        if (!type3(s, c, r, Qstar)) type2(s, c, r, Qstar);
        break;
      default: type2(s, c, r, Qstar); break;
    }
    st_rating_row(s.seg, S, r * hyd.ND_RELAX[S], 0.7f * (c.QU - Qstar));
  });
}

void st_cl_steady(ModelState& s, int k, int S) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const RunSettings& run = s.run;
  const float g = run.GRAV;
  const int U = S - 1, D = S + 1;
  const float N = static_cast<float>(st.CL_NBARREL[k]);
  const float q = hyd.ND_Q[S] / N;
  const float S0 = st_cl_slope(st, k);
  const Barrel b = st_barrel(st, k);
  const float n = hyd.ND_MANNING_MC[S];
  const float z_in = st.CL_ZINLET[k];
  const float bed_U = s.net.ND_THALWEG[U];

  if (hyd.ND_STAGE[D] < st.CL_ZOUTLET[k] + b.D) {
    // Free outlet: inlet control, or normal depth for a shallow barrel.
    const BarrelCritical c = b.critical(q, n, g, run.MANNING_K);
    if (c.yc > 0.1f) {
      st.CL_FLOWTYPE[k] = 2;
      const float HW = b.inlet_head(q, S0, c.yc, c.hc, run.UNITS_US);
      hyd.ND_EHEAD[S] = z_in + HW;
      hyd.ND_EHEAD[U] = z_in + HW;
      hyd.ND_DEPTH[U] = st_ebal_target(s.sec, hyd, S, hyd.ND_Q[U], g, bed_U, z_in + HW - bed_U,
                                       c.yc + z_in - bed_U);
    } else {
      st.CL_FLOWTYPE[k] = 1;
      const float yn = b.normal(q, n, S0, run.MANNING_K);
      const float Et = st_vhead(q, b.area(yn), g) + yn + z_in - bed_U;
      hyd.ND_DEPTH[U] = st_ebal_target(s.sec, hyd, S, hyd.ND_Q[U], g, bed_U, Et, yn + z_in - bed_U);
    }
  } else {
    // Drowned outlet: the full barrel's losses over the downstream level.
    st.CL_FLOWTYPE[k] = 4;
    const float Af = b.circular() ? 0.78539824f * b.D * b.D : b.B * b.D;
    const float R = b.circular() ? b.D / 4.0f : b.B * b.D / (2.0f * (b.B + b.D));
    const float F = loss_factor(st, k, n, R, g, run.MANNING_K);
    const float u = q / Af;
    hyd.ND_DEPTH[U] = F * (u * u) / (2.0f * g) + hyd.ND_STAGE[D] - bed_U;
  }
  // The culvert node carries the level below it; a depth of 0 there would
  // make the change measure of every step infinite.
  const float dS = hyd.ND_STAGE[D] - s.net.ND_THALWEG[S];
  hyd.ND_DEPTH[S] = dS > ST_HMIN ? dS : ST_HMIN;
}

}  // namespace kvl
