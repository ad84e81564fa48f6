// Section integrals over the wetted segments of a node's section, and the
// node hydraulics built on them. All arithmetic is in 4-byte reals in the
// order the formulas are written; exponents keep their written decimals.
#include "model/flow/xs_hydraulics.hpp"

#include <cmath>

namespace kvl {

namespace {

// Sums of one zone: area, top width, wetted perimeter and sum p n^1.5.
struct ZoneSums {
  float A = 0.0f, T = 0.0f, P = 0.0f, S = 0.0f;
};

// n^1.5 of the last n met: neighbouring segments mostly share their n, and
// the power is the costliest step of a section evaluation.
struct N15 {
  float n = -1.0f;
  float n15 = 0.0f;
  float of(float v) {
    if (v != n) {
      n = v;
      n15 = std::pow(v, 1.5f);
    }
    return n15;
  }
};

// Adds the counted segments between list entries e0 and e1 (the segment
// from entry e to e + 1 for e0 <= e < e1) at level y. A point exactly at the
// level is the water's edge.
inline void add_segments(const Sections& sec, int e0, int e1, float y, ZoneSums& z, N15& n15) {
  const float* W = sec.CP_W.data();
  const float* Zp = sec.CP_Z.data();
  const float* N = sec.CP_N.data();
  const int* F = sec.CP_FLAG.data();
  for (int e = e0; e < e1; ++e) {
    if (F[e] != 1) continue;
    const float x1 = W[e], z1 = Zp[e], x2 = W[e + 1], z2 = Zp[e + 1];
    float a, t, p;
    if (z1 >= y && z2 < y) {
      // Wet at the right end only. A near-level segment keeps no width.
      const float b = std::fabs(z1 - z2) < 1e-6f ? 0.0f : (y - z2) * (x2 - x1) / (z1 - z2);
      const float d = y - z2;
      a = 0.5f * b * d;
      t = b;
      p = std::sqrt(b * b + d * d);
    } else if (z1 < y && z2 < y) {
      const float dx = x2 - x1;
      const float dz = z1 - z2;
      a = (x2 - x1) * (y - (z1 + z2) / 2.0f);
      t = dx;
      p = std::sqrt(dx * dx + dz * dz);
    } else if (z1 < y && z2 >= y) {
      const float b = std::fabs(z1 - z2) < 1e-6f ? 0.0f : (y - z1) * (x2 - x1) / (z2 - z1);
      const float d = y - z1;
      a = 0.5f * b * d;
      t = b;
      p = std::sqrt(b * b + d * d);
    } else {
      continue;
    }
    z.A += a;
    z.T += t;
    z.P += p;
    z.S += p * n15.of(N[e]);
  }
}

// Composite n of a zone from its sums, or the fallback point's n when the
// zone is dry.
inline float zone_n(const ZoneSums& z, float fallback) {
  return z.P > 1e-5f ? std::pow(z.S / z.P, 2.0f / 3.0f) : fallback;
}

// Manning conveyance of a zone; 0 where it is dry (or its n is not
// positive, which would otherwise give an infinite conveyance).
inline float zone_k(const ZoneSums& z, float n) {
  if (!(z.P > 1e-5f) || !(n > 0.0f)) return 0.0f;
  return std::pow(z.A, 1.66667f) / (n * std::pow(z.P, 0.66667f));
}

// The one computation behind xs_props, xs_convey and xs_zones.
inline XsProps section(const Sections& sec, int k, float y, float* n_out, XsZoneValues* zv,
                       bool coefficients) {
  const int f = sec.first(k);
  const int last = sec.CS_LASTPT[k];
  const int npts = last - f + 1;
  const int lb = sec.CS_LBANK[k];
  const int rb = sec.CS_RBANK[k];
  const float* W = sec.CP_W.data();
  const float* N = sec.CP_N.data();
  const int o = f - 1;  // list entry of local point j is o + j

  ZoneSums zs[3];
  float n[3];
  bool exists[3];
  exists[XS_LOB] = lb > 1 && W[o + lb] > W[o + 1];
  exists[XS_MC] = true;
  exists[XS_ROB] = rb < npts && W[o + rb] < W[o + npts];

  N15 n15;
  if (exists[XS_LOB]) add_segments(sec, o + 1, o + lb, y, zs[XS_LOB], n15);
  add_segments(sec, o + lb, o + rb, y, zs[XS_MC], n15);
  if (exists[XS_ROB]) add_segments(sec, o + rb, o + npts, y, zs[XS_ROB], n15);

  n[XS_LOB] = exists[XS_LOB] ? zone_n(zs[XS_LOB], N[o + lb]) : 0.0f;
  n[XS_MC] = zone_n(zs[XS_MC], N[o + (lb + rb) / 2 + 1]);
  n[XS_ROB] = exists[XS_ROB] ? zone_n(zs[XS_ROB], N[o + rb + 1]) : 0.0f;

  float kz[3];
  for (int z = 0; z < 3; ++z) kz[z] = exists[z] ? zone_k(zs[z], n[z]) : 0.0f;

  XsProps r;
  r.A = zs[XS_LOB].A + zs[XS_MC].A + zs[XS_ROB].A;
  r.T = zs[XS_LOB].T + zs[XS_MC].T + zs[XS_ROB].T;
  r.P = zs[XS_LOB].P + zs[XS_MC].P + zs[XS_ROB].P;
  r.K = kz[XS_LOB] + kz[XS_MC] + kz[XS_ROB];

  if (coefficients && r.K > 1e-6f) {
    float sa = 0.0f, sb = 0.0f;
    for (int z = 0; z < 3; ++z) {
      const float az = zs[z].A;
      if (az > 1e-4f) {
        sa += kz[z] * kz[z] * kz[z] / (az * az);
        sb += kz[z] * kz[z] / az;
      }
    }
    r.alpha = r.A * r.A * sa / (r.K * r.K * r.K);
    r.beta = r.A * sb / (r.K * r.K);
    // A section whose conveyance is just above the threshold while every
    // zone area is still below its own has no zone to sum: uniform flow.
    if (r.alpha == 0.0f) r.alpha = 1.0f;
    if (r.beta == 0.0f) r.beta = 1.0f;
  }

  if (n_out) {
    for (int z = 0; z < 3; ++z)
      if (exists[z]) n_out[z] = n[z];
  }
  if (zv) {
    for (int z = 0; z < 3; ++z) {
      zv->A[z] = zs[z].A;
      zv->T[z] = zs[z].T;
      zv->P[z] = zs[z].P;
      zv->K[z] = kz[z];
    }
  }
  return r;
}

}  // namespace

XsProps xs_props(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob) {
  float n[3] = {n_lob, n_mc, n_rob};
  XsProps r = section(sec, k, y, n, nullptr, true);
  n_lob = n[XS_LOB];
  n_mc = n[XS_MC];
  n_rob = n[XS_ROB];
  return r;
}

float xs_convey(const Sections& sec, int k, float y) {
  return section(sec, k, y, nullptr, nullptr, false).K;
}

XsProps xs_zones(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob,
                 XsZoneValues& zones) {
  zones = XsZoneValues{};
  float n[3] = {n_lob, n_mc, n_rob};
  XsProps r = section(sec, k, y, n, &zones, true);
  n_lob = n[XS_LOB];
  n_mc = n[XS_MC];
  n_rob = n[XS_ROB];
  return r;
}

void xs_bedbank(const Sections& sec, int nd_count, NodeArray<float>& ND_THALWEG) {
  for (int k = 1; k <= nd_count; ++k) {
    const int f = sec.first(k);
    const int last = sec.CS_LASTPT[k];
    if (last < f) continue;  // a node without section points keeps its bed
    float zmin = sec.CP_Z[f];
    for (int e = f + 1; e <= last; ++e)
      if (sec.CP_Z[e] < zmin) zmin = sec.CP_Z[e];
    ND_THALWEG[k] = zmin;
  }
}

HydLevel hyd_accepted(NodeHydraulics& h) {
  return {h.ND_AREA,   h.ND_WIDTH, h.ND_WPERIM,  h.ND_HRADIUS, h.ND_HDEPTH,
          h.ND_CONVEY, h.ND_VEL,   h.ND_FROUDE, h.ND_FSLOPE,  h.ND_EHEAD};
}

HydLevel hyd_new(NodeHydraulics& h) {
  return {h.ND_AREA_NEW,   h.ND_WIDTH_NEW, h.ND_WPERIM_NEW,  h.ND_HRADIUS_NEW, h.ND_HDEPTH_NEW,
          h.ND_CONVEY_NEW, h.ND_VEL_NEW,   h.ND_FROUDE_NEW, h.ND_FSLOPE_NEW,  h.ND_EHEAD_NEW};
}

void xs_nodehyd(const Sections& sec, NodeHydraulics& hyd, const HydLevel& lv, int k, float Q,
                float y, float grav) {
  const XsProps s =
      xs_props(sec, k, y, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k], hyd.ND_MANNING_ROB[k]);
  // A dry or degenerate section leaves the quotients at 0.
  const float R = s.P > 0.0f ? s.A / s.P : 0.0f;
  const float V = s.A > 0.0f ? Q / s.A : 0.0f;
  const float D = s.T > 0.0f ? s.A / s.T : 0.0f;
  const float Fr = D > 0.0f ? V / std::sqrt(grav * D) : 0.0f;
  const float Sf = s.K > 0.0f ? Q * std::fabs(Q) / (s.K * s.K) : 0.0f;
  const float E = y + s.alpha * (V * V) / (2.0f * grav);
  lv.AREA[k] = s.A;
  lv.WIDTH[k] = s.T;
  lv.WPERIM[k] = s.P;
  lv.CONVEY[k] = s.K;
  lv.HRADIUS[k] = R;
  lv.VEL[k] = V;
  lv.HDEPTH[k] = D;
  lv.FROUDE[k] = Fr;
  lv.FSLOPE[k] = Sf;
  lv.EHEAD[k] = E;
  hyd.ND_BETA[k] = s.beta;
}

void xs_subsec(const Network& net, const Sections& sec, NodeHydraulics& hyd, int lk_count) {
  for (int L = 1; L <= lk_count; ++L) {
    const int count = net.ILNCHR(L, 1);
    if (count == 1) continue;  // one-node links keep their zone values
    const int first = net.ILNCHR(L, 2);
    for (int k = first; k < first + count; ++k) {
      const float y = net.ND_THALWEG[k] + hyd.ND_DEPTH[k];
      XsZoneValues zv;
      const XsProps s = xs_zones(sec, k, y, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k],
                                 hyd.ND_MANNING_ROB[k], zv);
      NodeArray<float>* area[3] = {&hyd.ND_AREA_LOB, &hyd.ND_AREA_MC, &hyd.ND_AREA_ROB};
      NodeArray<float>* width[3] = {&hyd.ND_WIDTH_LOB, &hyd.ND_WIDTH_MC, &hyd.ND_WIDTH_ROB};
      NodeArray<float>* hdepth[3] = {&hyd.ND_HDEPTH_LOB, &hyd.ND_HDEPTH_MC, &hyd.ND_HDEPTH_ROB};
      NodeArray<float>* q[3] = {&hyd.ND_Q_LOB, &hyd.ND_Q_MC, &hyd.ND_Q_ROB};
      for (int z = 0; z < 3; ++z) {
        (*area[z])[k] = zv.A[z];
        (*width[z])[k] = zv.T[z];
        (*hdepth[z])[k] = zv.T[z] > 1e-5f ? zv.A[z] / zv.T[z] : 0.0f;
        (*q[z])[k] = hyd.ND_Q[k] * zv.K[z] / (s.K + 1e-7f);
      }
    }
  }
}

void xs_manning(const Sections& sec, NodeHydraulics& hyd, int nd_count) {
  for (int k = 1; k <= nd_count; ++k) {
    const int o = sec.first(k) - 1;
    const int lt = sec.CS_LTOE[k];
    const int rt = sec.CS_RTOE[k];
    if (rt <= lt + 1) {
      hyd.ND_BED_MANNING[k] = sec.CP_N[o + lt];
      continue;
    }
    ZoneSums z;
    N15 n15;
    add_segments(sec, o + lt, o + rt, hyd.ND_STAGE[k], z, n15);
    hyd.ND_BED_MANNING[k] = zone_n(z, sec.CP_N[o + (lt + rt) / 2 + 1]);
  }
}

}  // namespace kvl
