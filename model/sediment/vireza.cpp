// VIREZA transport module: capacity of every size class at one node, by
// Laursen-Madden (d <= 0.25 mm), Yang (d <= 2 mm) or Meyer-Peter-Mueller,
// with critical-stress diameters d_c = d (d_g / d)^e around the geometric
// mean diameter d_g of the bed. Concentrations are ppm by weight; the
// capacities leave as mass rates, kg/s.
#include "model/sediment/vireza.hpp"

#include <algorithm>
#include <cmath>

#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

// Laursen-Madden function: log10(u*/w) and log10 f at 23 points.
constexpr int kFPoints = 23;
constexpr float kLogRatio[kFPoints] = {
    -3.5f,     -2.52288f, -2.0f,    -1.0f,    -0.39794f, -0.22185f, -0.09691f, 0.0f,
    0.17609f,  0.30103f,  0.47712f, 1.0f,     1.30103f,  1.47712f,  1.60206f,  1.69897f,
    1.77815f,  1.90309f,  2.0f,     2.30103f, 2.47712f,  3.0f,      4.0f};
constexpr float kLogF[kFPoints] = {
    0.23242f, 0.43136f, 0.53782f, 0.77451f, 0.94448f, 1.02119f, 1.07004f, 1.16879f,
    1.33244f, 1.50515f, 1.8451f,  3.0f,     3.63849f, 3.95424f, 4.12222f, 4.21748f,
    4.29003f, 4.37107f, 4.42325f, 4.5563f,  4.61278f, 4.74819f, 4.89763f};

}  // namespace

WaterProps DENVIS(float temp) {
  const float t = temp;
  WaterProps w;
  w.dens = 999.908f + 0.0488998f * t - 0.0072492f * (t * t) + 0.00003077f * (t * t * t);
  w.visc = (1.79112f - 0.060776f * t + 0.0014458f * (t * t) - 0.0000211935f * (t * t * t) +
            1.3427e-7f * (t * t * t * t)) *
           1e-6f;
  w.spgr = w.dens / 1000.0f;
  return w;
}

float CRSHLD(float re_star) {
  if (re_star < 0.01f) return 0.5f;
  if (re_star < 10.0f) return 0.08f * std::pow(re_star, -0.4f);
  if (re_star < 500.0f) return 0.022f * std::pow(re_star, 0.16f);
  return 0.06f;
}

float INTERP(float ratio) {
  if (ratio <= 0.0f) ratio = 0.0011f;
  if (ratio >= 1e4f) return std::pow(10.0f, kLogF[kFPoints - 1]);
  // Below the first point the first segment is extended.
  return std::pow(10.0f, pl_lookup(kLogRatio, kLogF, std::log10(ratio), PlKnot::starts_segment));
}

float LAURSN(float d, float dc, float w, float spgr, float spgr_water, float ustar, float vel,
             float h, float visc, float grav) {
  if (h <= 0.0f) return 0.0f;
  const float re_star = dc * ustar / visc;
  const float theta_c = CRSHLD(re_star);
  const float tau_c = theta_c * grav * (spgr - spgr_water) * dc;
  // Grain shear of the flow, per unit density.
  const float tau_g = vel * vel / 58.0f * std::pow(d / h, 1.0f / 3.0f);
  const float f = INTERP(ustar / w);
  const float conc = 10000.0f * std::pow(d / h, 7.0f / 6.0f) * (tau_g / tau_c - 1.0f) * f;
  return conc < 5.0f ? 0.0f : conc;
}

float YANGS(float d, float dc, float w, float wc, float ustar, float vel, float slope,
            float visc) {
  // Critical velocity of incipient motion from the critical-diameter
  // Reynolds number; below 1.2 nothing moves.
  const float re_c = ustar * dc / visc;
  float v_cr;
  if (re_c >= 70.0f) {
    v_cr = 2.05f * wc;
  } else if (re_c >= 1.2f) {
    v_cr = (2.5f / (std::log10(re_c) - 0.06f) + 0.66f) * wc;
  } else {
    return 0.0f;
  }
  float a = w * d / visc;
  float b = ustar / w;
  if (a <= 0.0f) a = 1e-5f;
  if (b <= 0.0f) b = 1e-5f;
  const float la = std::log10(a), lb = std::log10(b);
  const float ci = 5.435f - 0.286f * la - 0.457f * lb;
  const float cj = 1.799f - 0.409f * la - 0.314f * lb;
  const float x = (vel - v_cr) * slope / w;
  if (x < 1e-10f) return 0.0f;
  const float conc = std::pow(10.0f, ci + cj * std::log10(x));
  return conc < 5.0f ? 0.0f : conc;
}

float MPMFRM(float spgr, float spgr_water, float dens, float dc, float ustar, float vel,
             float hradius, float slope, float d90, float unit_q, float grav) {
  if (hradius <= 0.0f || unit_q <= 0.0f) return 0.0f;
  const float theta = ustar * ustar / ((spgr - spgr_water) * grav * dc);
  // Share of the flow resistance due to the grains: Strickler n of D90
  // over the Manning n of the flow.
  const float inv_n = vel / (std::pow(hradius, 2.0f / 3.0f) * std::sqrt(slope));
  const float n_flow = 1.0f / inv_n;
  const float n_grain = std::pow(d90, 1.0f / 6.0f) / 26.0f;
  const float r = std::clamp(n_grain / n_flow, 0.6f, 1.0f);
  const float x = std::pow(r, 1.5f) - 0.047f / theta;
  if (x <= 0.0f) return 0.0f;
  const float qb = 8.0f * dens * spgr * ustar * dc * theta * std::pow(x, 1.5f);  // kg/s/m
  const float conc = qb * 1e6f / (unit_q * dens);
  return conc < 5.0f ? 0.0f : conc;
}

SedClassArray SEDPRT(const SedBed& bed, const SedFlow& flow, const SedClassArray& dcrit,
                     const SedClassArray& wfall, const SedClassArray& wfall_crit,
                     const SedWater& water, float dens, float ustar, float vel, float unit_q) {
  SedClassArray conc{};
  const int n = std::clamp(bed.nclass, 0, NSIZE_MAX);
  for (int k = 1; k <= n; ++k) {
    const float d = bed.diam[k];
    if (d <= 0.0f) continue;  // no grain size, no transport
    if (d <= 0.00025f) {
      conc[k] = LAURSN(d, dcrit[k], wfall[k], bed.spgr[k], water.spgr, ustar, vel, flow.hdepth,
                       water.visc, water.grav);
    } else if (d <= 0.002f) {
      conc[k] = YANGS(d, dcrit[k], wfall[k], wfall_crit[k], ustar, vel, flow.slope, water.visc);
    } else {
      conc[k] = MPMFRM(bed.spgr[k], water.spgr, dens, dcrit[k], ustar, vel, flow.hradius,
                       flow.slope, bed.d90, unit_q, water.grav);
    }
  }
  return conc;
}

VirezaResult SEDEVL(int nclass, float dens, float q, const SedClassArray& conc,
                    const SedClassArray& frac) {
  VirezaResult r;
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  const float e = dens / 1e6f;  // ppm by weight to kg per m3 of water
  for (int k = 1; k <= n; ++k) {
    r.cap[k] = e * q * conc[k];
    r.transport[k] = e * q * conc[k] * frac[k];
    r.transport_total += r.transport[k];
  }
  return r;
}

VirezaResult NOSED() { return VirezaResult{}; }

VirezaResult VIREZA(const SedFlow& flow, const SedBed& bed, float& water_dens, float& water_visc,
                    float water_temp, float crit_fact, float grav) {
  const int n = std::clamp(bed.nclass, 0, NSIZE_MAX);
  if (flow.slope <= 0.0f) return NOSED();

  // Geometric mean diameter of the bed, through the phi scale. Classes
  // without a diameter have no logarithm and stay out of the mean.
  float phi_sum = 0.0f, frac_sum = 0.0f;
  for (int k = 1; k <= n; ++k) {
    if (bed.diam[k] <= 0.0f) continue;
    phi_sum += -3.3219f * std::log10(1000.0f * bed.diam[k]) * bed.frac[k];
    frac_sum += bed.frac[k];
  }
  // A node without bed material still sets the water properties and checks
  // the grain densities, then moves nothing.
  const bool has_bed = frac_sum > 0.0f;

  SedClassArray dcrit{};
  if (has_bed) {
    const float phi_m = phi_sum / frac_sum;
    const float dg = std::pow(0.5f, phi_m) * 0.001f;
    for (int k = 1; k <= n; ++k) {
      const float d = bed.diam[k];
      dcrit[k] = d > 0.0f ? d * std::pow(dg / d, crit_fact) : 0.0f;
    }
  } else {
    for (int k = 1; k <= n; ++k) dcrit[k] = bed.diam[k];
  }

  const WaterProps wp = DENVIS(water_temp);
  water_dens = wp.dens;
  water_visc = wp.visc;
  const SedWater water{wp.spgr, wp.visc, grav};

  SedClassArray wfall{}, wfall_crit{};
  for (int k = 1; k <= n; ++k) {
    wfall[k] = setvel(bed.diam[k], water_temp, bed.spgr[k], water.visc, water.spgr);
    wfall_crit[k] = setvel(dcrit[k], water_temp, bed.spgr[k], water.visc, water.spgr);
  }

  // No flow to speak of, or a section without area, width or depth.
  if (flow.q < 0.001f || !has_bed || flow.area <= 0.0f || flow.width <= 0.0f ||
      flow.hdepth <= 0.0f || flow.hradius <= 0.0f)
    return NOSED();

  const float vel = flow.q / flow.area;
  const float ustar = std::sqrt(grav * flow.hradius * flow.slope);
  const float unit_q = flow.q / flow.width;
  const SedClassArray conc =
      SEDPRT(bed, flow, dcrit, wfall, wfall_crit, water, water_dens, ustar, vel, unit_q);
  return SEDEVL(n, water_dens, flow.q, conc, bed.frac);
}

}  // namespace kvl
