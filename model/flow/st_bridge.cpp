// Bridge links: regime choice by the contraction limit, Yarnell's loss and
// the energy balance through the opening. U = S - 1 is the node above the
// bridge, D = S + 1 the node below.
#include "model/flow/st_bridge.hpp"

#include <cmath>

#include "model/flow/st_frame.hpp"

namespace kvl {

namespace {

// Yarnell's pier loss factor K (K + 5 Fr^2 - 0.6) (a + 15 a^4) for the pier
// coefficient K, the squared Froude number F2 and the obstruction ratio a.
float yarnell(float K, float F2, float a) {
  const float a4 = a * a * a * a;
  return K * (K + 5.0f * F2 - 0.6f) * (a + 15.0f * a4);
}

}  // namespace

float st_br_xlimit(float Fr) {
  const float F2 = Fr * Fr;
  const float t = 2.0f * F2 + 1.0f;
  const float k = F2 * F2 / (t * t * t);
  if (k == 0.0f) return 0.0f;  // no flow below: no contraction limit
  float x = 2.8516f * std::pow(k, 0.3443413f);
  float last = x;
  float d = 100000.0f;
  for (int i = 0; i < ST_NEWTON_MAX && !(std::fabs(d / x) <= 0.005f); ++i) {
    const float u = 2.0f * x + 1.0f;
    d = (x * x * x * x - k * (u * u * u)) / (4.0f * x * x * x - 6.0f * k * (u * u));
    x = x - d;
    if (std::isfinite(x)) last = x;
  }
  return std::isfinite(x) ? x : last;
}

void st_br_eq(ModelState& s, int sweep) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const float g = s.run.GRAV;
  st_links(s.net, LK_KIND_BRIDGE, st.BR_COUNT, [&](int k, int S) {
    const int U = S - 1, D = S + 1;
    const float QU = hyd.ND_Q_NEW[U];
    const StQpair Q = st_qpert(QU);
    const float b = st.BR_WIDTH[k] - st.BR_WPIER[k];
    const float z = st.BR_SSLOPE[k];
    const float Ao = st_trap_area(hyd.ND_DEPTH_NEW[U], b, z);
    const float a = 1.0f - Ao / hyd.ND_AREA_NEW[U];
    const float Fr = hyd.ND_FROUDE_NEW[D];
    const float F2 = Fr * Fr;

    if (sweep == 1) {
      const float x = st_br_xlimit(Fr);
      st.BR_REGIME[k] = 1.0f - x > a ? 1 : 2;
    }

    st_cont_row(s.seg, hyd, S);
    if (st.BR_REGIME[k] == 1) {
      const float QD = hyd.ND_Q_NEW[D];
      const float AD = hyd.ND_AREA_NEW[D];
      const float K = st.BR_KPIER[k];
      const float QQ = QD * std::fabs(QD) / (g * (AD * AD));
      const float dH = yarnell(K, F2, a) * QQ;
      // Yarnell's loss follows the discharge below, in Q^2 and, through the
      // Froude number there, in Q^4.
      const float a4 = a * a * a * a;
      const float slope =
          st_loss_slope(dH, QD) + st_loss_slope(K * 5.0f * F2 * (a + 15.0f * a4) * QQ, QD);
      st_loss_row(s.net, s.seg, hyd, S, dH, slope, true);
      return;
    }

    // Regime 2: critical depth in the opening under the upstream energy,
    // less the opening's loss C V^2 / (2 g) at the opening area Ao.
    const float C = st.BR_LOSSC[k];
    const float zf = st.BR_ELEV[k];
    const float bed_U = s.net.ND_THALWEG[U];
    auto hl = [&](float q) {
      const float v = q / Ao;
      return C * (v * v) / (2.0f * g);
    };
    const float ceiling = st_energy_above(s, D, s.net.ND_THALWEG[D]);
    float yc, hc;
    st_trap_yc(b, z, QU, yc, hc, g, ceiling);
    float yo = st_energy_above(s, U, zf) - hc - hl(QU);
    if (yo < 0.005f) yo = 0.005f;
    const float A = st_trap_area(yo, b, z);
    const float Qstar = A * std::sqrt(g * A / st_trap_width(yo, b, z));

    float yu[2];
    const float Qs[2] = {Q.m, Q.p};
    for (int i = 0; i < 2; ++i) {
      float yci, hci;
      st_trap_yc(b, z, Qs[i], yci, hci, g, ceiling);
      const float Et = yci + hci + zf + hl(Qs[i]) - bed_U;
      const float Lt = yci + zf - bed_U;
      yu[i] = st_ebal_target(s.sec, hyd, S, Qs[i], g, bed_U, Et, Lt);
    }
    st_rating_row(s.seg, S, st_secant(Q, yu[0], yu[1]), QU - Qstar);
  });
}

void st_br_yarnell(ModelState& s, int k, int S) {
  NodeHydraulics& hyd = s.hyd;
  const StructureRecords& st = s.st;
  const int U = S - 1, D = S + 1;
  const float yD = hyd.ND_DEPTH[D];
  const float b = st.BR_WIDTH[k] - st.BR_WPIER[k];
  const float z = st.BR_SSLOPE[k];
  const float a = 1.0f - yD * (b + z * yD) / hyd.ND_AREA[D];
  const float Fr = hyd.ND_FROUDE[D];
  const float F2 = Fr * Fr;
  const float dH = yarnell(st.BR_KPIER[k], F2, a) * F2 * yD;
  const float depth = hyd.ND_STAGE[D] + dH - s.net.ND_THALWEG[U];
  hyd.ND_DEPTH[U] = depth;
  hyd.ND_DEPTH[S] = depth;
}

}  // namespace kvl
