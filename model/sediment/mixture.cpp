// Properties of a bed-material mixture: its D50 and D90 from the class
// fractions, and the bed porosity.
#include <algorithm>
#include <cmath>

#include "model/sediment/sed_state.hpp"
#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

// Diameter at which the cumulative curve `cum` (cum[1] = 0, cum[j + 1] the
// fraction finer than the upper limit of class j) reaches `p`: the first
// class whose upper end lies strictly above p, interpolated in log10 of the
// class limits. A class with a lower limit of 0 (clay down to nothing) has
// no logarithm there and is interpolated linearly in diameter. When the
// curve never passes p, the upper limit of the last class. `log_dlim`, when
// given, holds log10 of the positive limits.
float percentile(int n, const SedClassLimits& dlim, const SedClassLimits* log_dlim,
                 const float* cum, float p) {
  for (int j = 1; j <= n; ++j) {
    if (cum[j + 1] > p) {
      if (dlim[j] <= 0.0f || dlim[j + 1] <= 0.0f)
        return pl_lerp(cum[j], dlim[j], cum[j + 1], dlim[j + 1], p);
      const float x0 = log_dlim ? (*log_dlim)[j] : std::log10(dlim[j]);
      const float x1 = log_dlim ? (*log_dlim)[j + 1] : std::log10(dlim[j + 1]);
      return std::pow(10.0f, pl_lerp(cum[j], x0, cum[j + 1], x1, p));
    }
  }
  return dlim[n + 1];
}

void d50d90(int nclass, const SedClassLimits& dlim, const SedClassLimits* log_dlim,
            const SedClassArray& frac, float& d50, float& d90) {
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  float cum[NSIZE_MAX + 2] = {};
  cum[1] = 0.0f;
  for (int j = 1; j <= n; ++j) cum[j + 1] = cum[j] + frac[j];
  d50 = percentile(n, dlim, log_dlim, cum, 0.5f);
  d90 = percentile(n, dlim, log_dlim, cum, 0.9f);
}

}  // namespace

void sed_d50d90(int nclass, const SedClassLimits& dlim, const SedClassArray& frac, float& d50,
                float& d90) {
  d50d90(nclass, dlim, nullptr, frac, d50, d90);
}

SedClassLimits sed_log_limits(int nclass, const SedClassLimits& dlim) {
  SedClassLimits lg{};
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  for (int j = 1; j <= n + 1; ++j) lg[j] = dlim[j] > 0.0f ? std::log10(dlim[j]) : 0.0f;
  return lg;
}

void sed_d50d90(int nclass, const SedClassLimits& dlim, const SedClassLimits& log_dlim,
                const SedClassArray& frac, float& d50, float& d90) {
  d50d90(nclass, dlim, &log_dlim, frac, d50, d90);
}

float sed_porosity(int nclass, const SedClassArray& frac, float bed_porosity, float d50,
                   const SedClassArray& diam, int method, float porosity) {
  switch (method) {
    case 1:
      return bed_porosity;
    case 2:
      return 0.245f + 0.0864f / std::pow(100.0f * d50, 0.21f);
    case 3: {
      // Dry density of each class relative to the grain density, summed as
      // a harmonic mean over the mixture. Absent classes add nothing (and a
      // zero diameter would otherwise give 0 / 0).
      const int n = std::clamp(nclass, 0, NSIZE_MAX);
      float sum = 0.0f;
      for (int k = 1; k <= n; ++k) {
        if (frac[k] <= 0.0f) continue;
        const float dk = 1000.0f * diam[k];  // mm
        float ratio;
        if (dk < 1.0f) {
          const float q = dk / (dk + 0.0016f);
          ratio = 0.525f * (q * q * q);
        } else {
          ratio = 0.7f - 0.175f * std::exp(-0.095f * (dk - 1.0f));
        }
        sum += frac[k] / ratio;
      }
      // A node without bed material keeps its porosity.
      return sum > 0.0f ? 1.0f - 1.0f / sum : porosity;
    }
    default:
      return porosity;
  }
}

}  // namespace kvl
