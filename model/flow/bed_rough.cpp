// Dune height by van Rijn: 4-byte reals, exponents to four decimals
// (0.3333 for the cube root of the grain-size parameter).
#include "model/flow/bed_rough.hpp"

#include <cmath>

namespace kvl {

namespace {

// Critical Shields parameter by dimensionless grain size; a value on a
// range boundary belongs to the lower range.
float shields_crit(float Ds) {
  if (Ds <= 4.0f) return 0.24f / Ds;
  if (Ds <= 10.0f) return 0.14f * std::pow(Ds, -0.64f);
  if (Ds <= 20.0f) return 0.04f * std::pow(Ds, -0.1f);
  if (Ds <= 150.0f) return 0.013f * std::pow(Ds, 0.29f);
  return 0.055f;
}

}  // namespace

float bed_rough(float s, float D50, float D90, float nu, float g, float A, float Q, float h) {
  if (!(A > 0.0f)) return 0.0f;  // dry main channel: no velocity, no bed forms
  const float V = Q / A;
  const float Ds = D50 * std::pow((s - 1.0f) * g / (nu * nu), 0.3333f);
  const float thc = shields_crit(Ds);
  const float ucr2 = (s - 1.0f) * g * D50 * thc;
  const float C = 18.0f * std::log10(4.0f * h / (D90 + 1e-5f));
  if (C == 0.0f) return 0.0f;  // no grain roughness term to divide by
  const float ug2 = g * (V * V) / (C * C);
  const float T = ug2 / ucr2 - 1.0f;
  if (!(T > 0.0f && T < 25.0f)) return 0.0f;
  const float lambda = 7.3f * h;
  return 0.015f * lambda * std::pow(D50 / h, 0.3f) * (1.0f - std::exp(-0.5f * T)) * (25.0f - T);
}

}  // namespace kvl
