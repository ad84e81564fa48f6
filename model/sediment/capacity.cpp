// Transport-capacity formulas 2 to 5: HX, Ackers-White, Engelund-Hansen
// type and formula 5. Each gives the potential capacity of every class at
// one node as a volume rate (m3/s) for the main channel of width W.
//
// Hiding: the exposure of class j in the mixture is
// p_e = sum_k f_k d_j / (d_j + d_k), and the hiding ratio (1 - p_e) / p_e
// raises the critical shear of fine classes and lowers that of coarse ones.
#include "model/sediment/capacity.hpp"

#include <algorithm>
#include <cmath>

#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

// Zeroes every capacity and tells whether the flow can carry anything: a
// positive slope, at least 0.001 m3/s and a wetted section (every formula
// divides by the area or the width).
bool flow_can_carry(float area, float width, float q, float slope, SedClassArray& cap) {
  cap.fill(0.0f);
  if (slope <= 0.0f || q < 0.001f) return false;
  return area > 0.0f && width > 0.0f;
}

// Some bed material in the fractions: the exposure of every class is
// measured against them, so a bed without any has no hiding to compute.
bool has_bed_material(int n, const SedClassArray& frac) {
  float sum = 0.0f;
  for (int k = 1; k <= n; ++k) sum += frac[k];
  return sum > 0.0f;
}

// Exposure p_e of class j.
float exposure(int n, const SedClassArray& frac, const SedClassArray& diam, int j) {
  float pe = 0.0f;
  const float dj = diam[j];
  for (int k = 1; k <= n; ++k) pe += frac[k] * dj / (dj + diam[k]);
  return pe;
}

// The share 1 - p_e of the mixture that hides class j, held above 0 so that
// the hiding ratio stays finite for an over-full fraction column.
float hidden(float pe) {
  const float ph = 1.0f - pe;
  return ph <= 0.0f ? 1e-6f : ph;
}

// Depth corrected for the side walls of a narrow channel.
float corrected_depth(float h, float width) { return h / (1.0f + 0.055f * h / (width * width)); }

// Fall velocity of the HX and form-5 formulas with its lower bound. For
// grains below about 0.5 micrometre the difference of roots cancels to 0
// in single precision, and so does the bound: the caller then gives the
// class no capacity rather than dividing by a zero fall velocity.
float fall_velocity(float visc, float d, float delta) {
  const float a = 13.95f * visc / d;
  const float w = std::sqrt(a * a + 1.09f * delta * d) - a;
  return std::max(w, 0.000832f * std::pow(w, 0.1f));
}

// Critical shear per unit density, m2/s2, with hiding.
float critical_shear(float delta, float d, float ph, float pe) {
  return 0.03f * delta * d * std::pow(ph / pe, 0.6f);
}

// Dimensionless bed load of the HX and form-5 formulas.
float bed_load_phi(float ustar_grain, float tau_c) {
  return 0.0053f * std::pow(std::max(ustar_grain * ustar_grain / tau_c - 1.0f, 0.0f), 2.2f);
}

}  // namespace

void sed_hx(int nclass, const SedClassArray& spgr, float spgr_water, const SedClassArray& frac,
            float d50, float visc, const SedClassArray& diam, float grav, float bed_manning,
            float area, float width, float q, float slope, float hradius, SedClassArray& cap,
            float veget_corr) {
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  if (!flow_can_carry(area, width, q, slope, cap) || !has_bed_material(n, frac)) return;
  if (bed_manning <= 0.0f) return;  // no bed roughness, no grain shear

  const float vel = q / area;
  const float h = area / width;
  const float hc = corrected_depth(h, width);
  const float ustar = std::sqrt(hc * grav * slope);
  const float grain =
      std::max(std::pow(d50, 0.166667f) * veget_corr / (20.0f * bed_manning), 0.0f);
  const float ustar_grain = ustar * std::pow(grain, 0.75f);

  for (int j = 1; j <= n; ++j) {
    const float d = diam[j];
    const float delta = (spgr[j] - spgr_water) * grav;
    if (d <= 0.0f || delta <= 0.0f) continue;
    const float pe = exposure(n, frac, diam, j);
    if (pe <= 0.0f) continue;
    const float tau_c = critical_shear(delta, d, hidden(pe), pe);
    const float phi_b = bed_load_phi(ustar_grain, tau_c);
    const float w = fall_velocity(visc, d, delta);
    if (!(w > 0.0f)) continue;  // suspended load divides by w
    const float phi_s =
        0.0000262f *
        std::pow(std::max(grav * hradius * slope / tau_c - 1.0f, 0.0f) * vel / w, 1.74f);
    cap[j] = (phi_b + phi_s) * std::sqrt(delta * (d * d * d)) * width;
  }
}

float form5_log_conc(float x) {
  static constexpr float kX[] = {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  static constexpr float kY[] = {-3.0f, -1.222f, 0.255f, 1.176f, 1.699f, 2.079f};
  return pl_lookup(kX, kY, x, PlKnot::starts_segment);
}

void sed_form5(int nclass, const SedClassArray& spgr, float spgr_water, const SedClassArray& frac,
               float d50, float visc, const SedClassArray& diam, float grav, float bed_manning,
               float area, float width, float q, float slope, SedClassArray& cap) {
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  if (!flow_can_carry(area, width, q, slope, cap) || !has_bed_material(n, frac)) return;
  if (bed_manning <= 0.0f) return;

  const float vel = q / area;
  const float h = area / width;
  const float hc = corrected_depth(h, width);
  const float ustar = std::sqrt(hc * grav * slope);
  const float ustar_grain =
      ustar * std::pow(std::pow(d50, 0.166667f) / (20.0f * bed_manning), 0.75f);

  for (int j = 1; j <= n; ++j) {
    const float d = diam[j];
    const float delta = (spgr[j] - spgr_water) * grav;
    if (d <= 0.0f || delta <= 0.0f) continue;
    const float pe = exposure(n, frac, diam, j);
    if (pe <= 0.0f) continue;
    const float tau_c = critical_shear(delta, d, hidden(pe), pe);
    const float qb = bed_load_phi(ustar_grain, tau_c) * std::sqrt(delta * (d * d * d));
    const float w = fall_velocity(visc, d, delta);
    if (!(w > 0.0f)) continue;  // the stream-power measure divides by w
    const float x = std::log10(vel * vel * vel / (grav * h * w));
    const float sv = std::pow(10.0f, form5_log_conc(x)) / 2650.0f;
    cap[j] = (sv * vel * h + qb) * width;
  }
}

void sed_ackwhite(int nclass, const SedClassArray& spgr, float spgr_water,
                  const SedClassArray& /*frac*/, float d50, float visc, const SedClassArray& diam,
                  float grav, float area, float width, float q, float slope, SedClassArray& cap) {
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  if (!flow_can_carry(area, width, q, slope, cap)) return;

  const float vel = q / area;
  const float h = area / width;
  const float ustar = std::sqrt(grav * h * slope);
  const float sm = spgr[n / 2 + 1];
  if (d50 <= 0.0f || sm - spgr_water <= 0.0f) return;

  // Reference size of the mixture for the hiding factor, from the Shields
  // number of D50.
  const float theta50 = ustar * ustar / ((sm - spgr_water) * grav * d50);
  float x_ref;
  if (theta50 > 0.096f) {
    x_ref = 0.44f;
  } else if (theta50 > 0.045f) {
    x_ref = 1.38f - 9.8f * theta50;
  } else if (theta50 > 0.039f) {
    x_ref = 1.84f - 20.0f * theta50;
  } else {
    x_ref = 1.06f;
  }
  const float d_ref = n == 1 ? d50 : x_ref * d50;

  for (int j = 1; j <= n; ++j) {
    const float d = diam[j];
    const float delta = (spgr[j] - spgr_water) * grav;
    if (d <= 0.0f || delta <= 0.0f) continue;
    // The log-law velocity term needs a depth above a tenth of the grain.
    const float log_depth = std::log10(10.0f * h / d);
    if (log_depth <= 0.0f) continue;

    const float r = d / d_ref;
    float hiding;
    if (r > 3.7f) {
      hiding = 1.3f;
    } else if (r > 0.075f) {
      hiding = 1.0f + 0.53f * std::log10(r);
    } else {
      hiding = 0.4f;
    }

    const float dgr = std::max(d * std::pow(delta, 0.3333f) / std::pow(visc, 0.66667f), 0.25f);
    float c, nn, a, m;
    if (dgr > 60.0f) {
      c = 0.025f;
      nn = 0.0f;
      a = 0.17f;
      m = 1.78f;
    } else {
      const float l = std::log10(dgr);
      c = std::pow(10.0f, 2.79f * l - 0.98f * (l * l) - 3.46f);
      nn = dgr > 1.0f ? 1.0f - 0.56f * l : 1.0f;
      a = 0.23f / std::sqrt(dgr) + 0.14f;
      m = 6.83f / dgr + 1.67f;
    }

    const float fgr = std::pow(ustar, nn) / std::sqrt(delta * d) *
                      std::pow(0.1768f * vel / log_depth, 1.0f - nn);
    const float g = c * std::pow(std::max(hiding * fgr / a - 1.0f, 0.0f), m);
    cap[j] = g * d * std::pow(vel / ustar, nn) * vel * width;
  }
}

void sed_enghan(int nclass, const SedClassArray& spgr, float spgr_water,
                const SedClassArray& frac, const SedClassArray& diam, float grav, float area,
                float width, float q, float slope, SedClassArray& cap) {
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  if (!flow_can_carry(area, width, q, slope, cap) || !has_bed_material(n, frac)) return;

  const float vel = q / area;
  const float h = area / width;
  const float hc = corrected_depth(h, width);
  const float inv_f = 0.5f * vel * vel / (grav * h * slope);  // 1 / friction factor

  for (int j = 1; j <= n; ++j) {
    const float d = diam[j];
    const float delta = (spgr[j] - spgr_water) * grav;
    if (d <= 0.0f || delta <= 0.0f) continue;
    const float pe = exposure(n, frac, diam, j);
    if (pe <= 0.0f) continue;
    const float theta = hc * grav * slope * std::pow(pe / hidden(pe), 0.45f) / (delta * d);
    cap[j] = 0.1f * std::pow(theta, 2.5f) * inv_f * std::sqrt(delta * (d * d * d)) * width;
  }
}

}  // namespace kvl
