// Transport-capacity formulas 2 to 5 (HX, Ackers-White, Engelund-Hansen
// type and formula 5) and the dispatch over all five by formula code. Each
// formula gives the potential capacity of every class at one node as a
// volume rate (m3/s) for the main channel of width W.
//
// Hiding: the exposure of class j in the mixture is
// p_e = sum_k f_k d_j / (d_j + d_k), and the hiding ratio (1 - p_e) / p_e
// raises the critical shear of fine classes and lowers that of coarse ones.
#include "model/sediment/capacity.hpp"

#include <algorithm>
#include <cmath>

#include "model/sediment/vireza.hpp"
#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

// Whether the flow can carry anything: a positive slope, at least
// 0.001 m3/s and a wetted section (every formula divides by the area or
// the width).
bool flow_can_carry(const SedFlow& f) {
  if (f.slope <= 0.0f || f.q < 0.001f) return false;
  return f.area > 0.0f && f.width > 0.0f;
}

// Some bed material in the fractions: the exposure of every class is
// measured against them, so a bed without any has no hiding to compute.
bool has_bed_material(int n, const SedClassArray& frac) {
  float sum = 0.0f;
  for (int k = 1; k <= n; ++k) sum += frac[k];
  return sum > 0.0f;
}

int class_count(const SedBed& bed) { return std::clamp(bed.nclass, 0, NSIZE_MAX); }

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

// The bed-load part that HX and formula 5 share, for one class.
struct HxClass {
  bool moves = false;  // false: the class gets no capacity
  float d = 0.0f, delta = 0.0f;
  float tau_c = 0.0f;  // critical shear per unit density with hiding, m2/s2
  float phi_b = 0.0f;  // dimensionless bed load
  float scale = 0.0f;  // sqrt(Delta d^3), from dimensionless rates to m2/s
  float w = 0.0f;      // fall velocity with its lower bound, m/s
};

HxClass hx_class(const SedBed& bed, const SedWater& water, int n, int j, float ustar_grain) {
  HxClass c;
  c.d = bed.diam[j];
  c.delta = (bed.spgr[j] - water.spgr) * water.grav;
  if (c.d <= 0.0f || c.delta <= 0.0f) return c;
  const float pe = exposure(n, bed.frac, bed.diam, j);
  if (pe <= 0.0f) return c;
  c.tau_c = 0.03f * c.delta * c.d * std::pow(hidden(pe) / pe, 0.6f);
  c.phi_b = 0.0053f * std::pow(std::max(ustar_grain * ustar_grain / c.tau_c - 1.0f, 0.0f), 2.2f);
  c.scale = std::sqrt(c.delta * (c.d * c.d * c.d));
  c.w = fall_velocity(water.visc, c.d, c.delta);
  // The suspended parts divide by w.
  c.moves = c.w > 0.0f;
  return c;
}

// Grain shear velocity of HX and formula 5 on the side-wall corrected depth:
// u* (D50^0.166667 c_v / (20 n_b))^0.75.
float grain_shear_velocity(const SedFlow& f, const SedBed& bed, float grav, float veget_corr) {
  const float hc = corrected_depth(f.area / f.width, f.width);
  const float ustar = std::sqrt(hc * grav * f.slope);
  const float grain =
      std::max(std::pow(bed.d50, 0.166667f) * veget_corr / (20.0f * f.bed_manning), 0.0f);
  return ustar * std::pow(grain, 0.75f);
}

}  // namespace

SedClassArray sed_hx(const SedFlow& f, const SedBed& bed, const SedWater& water, float veget_corr) {
  SedClassArray cap{};
  const int n = class_count(bed);
  if (!flow_can_carry(f) || !has_bed_material(n, bed.frac)) return cap;
  if (f.bed_manning <= 0.0f) return cap;  // no bed roughness, no grain shear

  const float vel = f.q / f.area;
  const float ustar_grain = grain_shear_velocity(f, bed, water.grav, veget_corr);
  for (int j = 1; j <= n; ++j) {
    const HxClass c = hx_class(bed, water, n, j, ustar_grain);
    if (!c.moves) continue;
    const float phi_s =
        0.0000262f *
        std::pow(std::max(water.grav * f.hradius * f.slope / c.tau_c - 1.0f, 0.0f) * vel / c.w,
                 1.74f);
    cap[j] = (c.phi_b + phi_s) * c.scale * f.width;
  }
  return cap;
}

float form5_log_conc(float x) {
  static constexpr float kX[] = {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  static constexpr float kY[] = {-3.0f, -1.222f, 0.255f, 1.176f, 1.699f, 2.079f};
  return pl_lookup(kX, kY, x, PlKnot::starts_segment);
}

SedClassArray sed_form5(const SedFlow& f, const SedBed& bed, const SedWater& water) {
  SedClassArray cap{};
  const int n = class_count(bed);
  if (!flow_can_carry(f) || !has_bed_material(n, bed.frac)) return cap;
  if (f.bed_manning <= 0.0f) return cap;

  const float vel = f.q / f.area;
  const float h = f.area / f.width;
  const float ustar_grain = grain_shear_velocity(f, bed, water.grav, 1.0f);
  for (int j = 1; j <= n; ++j) {
    const HxClass c = hx_class(bed, water, n, j, ustar_grain);
    if (!c.moves) continue;
    const float x = std::log10(vel * vel * vel / (water.grav * h * c.w));
    const float sv = std::pow(10.0f, form5_log_conc(x)) / 2650.0f;
    const float qb = c.phi_b * c.scale;
    cap[j] = (sv * vel * h + qb) * f.width;
  }
  return cap;
}

SedClassArray sed_ackwhite(const SedFlow& f, const SedBed& bed, const SedWater& water) {
  SedClassArray cap{};
  const int n = class_count(bed);
  if (!flow_can_carry(f)) return cap;

  const float grav = water.grav;
  const float vel = f.q / f.area;
  const float h = f.area / f.width;
  const float ustar = std::sqrt(grav * h * f.slope);
  const float sm = bed.spgr[n / 2 + 1];
  if (bed.d50 <= 0.0f || sm - water.spgr <= 0.0f) return cap;

  // Reference size of the mixture for the hiding factor, from the Shields
  // number of D50.
  const float theta50 = ustar * ustar / ((sm - water.spgr) * grav * bed.d50);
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
  const float d_ref = n == 1 ? bed.d50 : x_ref * bed.d50;

  for (int j = 1; j <= n; ++j) {
    const float d = bed.diam[j];
    const float delta = (bed.spgr[j] - water.spgr) * grav;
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

    const float dgr =
        std::max(d * std::pow(delta, 0.3333f) / std::pow(water.visc, 0.66667f), 0.25f);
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
    cap[j] = g * d * std::pow(vel / ustar, nn) * vel * f.width;
  }
  return cap;
}

SedClassArray sed_enghan(const SedFlow& f, const SedBed& bed, const SedWater& water) {
  SedClassArray cap{};
  const int n = class_count(bed);
  if (!flow_can_carry(f) || !has_bed_material(n, bed.frac)) return cap;

  const float grav = water.grav;
  const float vel = f.q / f.area;
  const float h = f.area / f.width;
  const float hc = corrected_depth(h, f.width);
  const float inv_f = 0.5f * vel * vel / (grav * h * f.slope);  // 1 / friction factor

  for (int j = 1; j <= n; ++j) {
    const float d = bed.diam[j];
    const float delta = (bed.spgr[j] - water.spgr) * grav;
    if (d <= 0.0f || delta <= 0.0f) continue;
    const float pe = exposure(n, bed.frac, bed.diam, j);
    if (pe <= 0.0f) continue;
    const float theta = hc * grav * f.slope * std::pow(pe / hidden(pe), 0.45f) / (delta * d);
    cap[j] = 0.1f * std::pow(theta, 2.5f) * inv_f * std::sqrt(delta * (d * d * d)) * f.width;
  }
  return cap;
}

bool sed_capacity(int code, const SedFlow& flow, const SedBed& bed, RunSettings& run,
                  SedClassArray& cap) {
  // Formulas 2 to 5 see water of specific gravity 1.
  const SedWater water{1.0f, run.WATER_VISC, run.GRAV};
  switch (code) {
    case 1: {
      const VirezaResult v = VIREZA(flow, bed, run.WATER_DENS, run.WATER_VISC, run.WATER_TEMP,
                                    run.KVL_SED_CRIT_STRESS_DIAM_FACT, run.GRAV);
      // Mass rates to volumes with the density VIREZA has just set.
      cap = v.cap;
      for (int k = 1; k <= class_count(bed); ++k)
        cap[k] = cap[k] / (bed.spgr[k] * run.WATER_DENS);
      return true;
    }
    case 2: cap = sed_hx(flow, bed, water, run.KVL_SED_HX_VEGET_CORR); return true;
    case 3: cap = sed_ackwhite(flow, bed, water); return true;
    case 4: cap = sed_enghan(flow, bed, water); return true;
    case 5: cap = sed_form5(flow, bed, water); return true;
    default: return false;
  }
}

}  // namespace kvl
