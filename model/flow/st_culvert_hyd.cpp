// Barrel geometry, critical and normal depth, inlet-control headwaters and
// the barrel depth of each culvert flow type.
#include "model/flow/st_culvert_hyd.hpp"

#include <algorithm>
#include <cmath>

#include "model/flow/st_frame.hpp"

namespace kvl {

namespace {

constexpr float kPi = 3.1415927f;

// Inlet-control coefficients by barrel code t and inlet code, as the model
// holds them (row t = 1, inlet 2 has K = 0.0078).
struct CoefRow {
  int t, inlet;
  CulvertCoef c;
};
// Rows are matched on both codes by a linear search in lookup. Pairs absent here, such as barrel 3
// with inlet 3 or barrel 8 with inlet 4, get the all-zero CulvertCoef.
constexpr CoefRow kCoef[] = {
    {1, 1, {0.0098f, 2.0f, 0.0398f, 0.67f, 0.5f}},
    {1, 2, {0.0078f, 2.0f, 0.0292f, 0.74f, 0.5f}},
    {1, 3, {0.0045f, 2.0f, 0.0317f, 0.69f, 0.5f}},
    {2, 1, {0.0078f, 2.0f, 0.0379f, 0.69f, 0.5f}},
    {2, 2, {0.021f, 1.33f, 0.0463f, 0.75f, -0.7f}},
    {2, 3, {0.034f, 1.5f, 0.0553f, 0.54f, 0.5f}},
    {3, 1, {0.0018f, 2.5f, 0.03f, 0.74f, 0.5f}},
    {3, 2, {0.0018f, 2.5f, 0.0243f, 0.83f, 0.5f}},
    {8, 1, {0.026f, 1.0f, 0.0385f, 0.81f, 0.5f}},
    {8, 2, {0.061f, 0.75f, 0.04f, 0.8f, 0.5f}},
    {8, 3, {0.061f, 0.75f, 0.0423f, 0.82f, 0.5f}},
    {9, 1, {0.51f, 0.667f, 0.0309f, 0.8f, 0.5f}},
    {9, 2, {0.486f, 0.667f, 0.0249f, 0.83f, 0.5f}},
    {10, 1, {0.515f, 0.667f, 0.0375f, 0.79f, 0.5f}},
    {10, 2, {0.495f, 0.667f, 0.0314f, 0.82f, 0.5f}},
    {10, 3, {0.486f, 0.667f, 0.0252f, 0.865f, 0.5f}},
    {11, 1, {0.545f, 0.667f, 0.04505f, 0.68f, 0.5f}},
    {11, 2, {0.533f, 0.667f, 0.0425f, 0.705f, 0.5f}},
    {11, 3, {0.522f, 0.667f, 0.0402f, 0.73f, 0.5f}},
    {11, 4, {0.498f, 0.667f, 0.0327f, 0.75f, 0.5f}},
    {12, 1, {0.497f, 0.667f, 0.0339f, 0.803f, 0.5f}},
    {12, 2, {0.493f, 0.667f, 0.0361f, 0.806f, 0.5f}},
    {12, 3, {0.495f, 0.667f, 0.0386f, 0.71f, 0.5f}},
    {13, 1, {0.497f, 0.667f, 0.0302f, 0.835f, 0.5f}},
    {13, 2, {0.495f, 0.667f, 0.0252f, 0.881f, 0.5f}},
    {13, 3, {0.493f, 0.667f, 0.0227f, 0.887f, 0.5f}},
};

// Returns the first row whose barrel and inlet codes both match. With no match it returns default
// zeros, not an error, so unsub1 and submerged then give 0 and a headwater reduces to its Hc term.
CulvertCoef lookup(int t, int inlet) {
  for (const CoefRow& r : kCoef)
    if (r.t == t && r.inlet == inlet) return r.c;
  return {};
}

// Codes 8 to 13 inclusive. st_cl_init uses this test to decide whether a non-circular barrel has a
// box area.
bool box_code(int t) { return t >= 8 && t <= 13; }

// Q' = Ku q / (Af sqrt(D)), the discharge term of the inlet-control forms.
float qprime(float q, float Af, float D, int units_us) {
  // Example: a metric circular barrel of D = 1 has Af ≈ 0.785, so q = 1 gives Q' ≈ 1.8113 / 0.785
  // ≈ 2.31, which lies in the unsubmerged range of blended.
  return st_cl_ku(units_us) * q / (Af * std::sqrt(D));
}

// Unsubmerged form 1 without Hc, D (K Q'^M - Ks S0); form 2, K D Q'^M.
float unsub1(const CulvertCoef& c, float Qp, float S0, float D) {
  // The critical-energy Hc is added by the caller. st_pipe_inlet and code 8 in st_box_inlet add
  // it; the hwu routines return the term alone.
  return D * (c.K * std::pow(Qp, c.M) - c.Ks * S0);
}
// Carries no slope term and no Hc, so for codes 9 to 13 it is the whole unsubmerged headwater.
float unsub2(const CulvertCoef& c, float Qp, float D) { return c.K * D * std::pow(Qp, c.M); }
// Submerged form, D (c Q'^2 + Y - Ks S0).
float submerged(const CulvertCoef& c, float Qp, float S0, float D) {
  return D * (c.c * (Qp * Qp) + c.Y - c.Ks * S0);
}

// Steady headwater by Q': unsubmerged up to 3.5, submerged from 4.0, and a
// straight blend between the two heads at 3.5 and 4.0 in between.
template <class Unsub>
float blended(float Qp, Unsub unsub, const CulvertCoef& c, float S0, float D) {
  // Between the anchors, the head is linear in Qp from unsub(3.5) to submerged(4.0) and meets both
  // forms at the ends. For example, Qp = 3.75 gives their mean.
  if (Qp <= 3.5f) return unsub(Qp);
  if (Qp >= 4.0f) return submerged(c, Qp, S0, D);
  const float U = unsub(3.5f);
  const float S4 = submerged(c, 4.0f, S0, D);
  return U + (Qp - 3.5f) * (S4 - U) / 0.5f;
}

// Critical slope (q n / (k A R^(2/3)))^2 at area A and hydraulic radius R.
float critical_slope(float q, float n, float manning_k, float A, float R) {
  const float x = q * n / (manning_k * A * std::pow(R, 2.0f / 3.0f));
  return x * x;
}

}  // namespace

CulvertCoef st_pipe_coef(int t, int inlet) {
  // Only codes 1 to 3 reach the table, so a box code given to the pipe routines gets zero
  // coefficients.
  return t >= 1 && t <= 3 ? lookup(t, inlet) : CulvertCoef{};
}

CulvertCoef st_box_coef(int t, int inlet) { return box_code(t) ? lookup(t, inlet) : CulvertCoef{}; }

float st_cl_ku(int units_us) { return units_us == 0 ? 1.8113089f : 1.0f; }

// ---------------------------------------------------------------------------
// Circular barrel, radius r = D/2.

float st_pipe_area(float y, float D) {
  const float r = D / 2.0f;
  if (y >= D) return kPi * r * r;
  // A circular segment, for 0 ≤ y < D. At y = 0 it is 0. At y = r it is half the circle; for D = 2
  // that is π/2 ≈ 1.571.
  return (y - r) * std::sqrt(r * r - (y - r) * (y - r)) + r * r * std::acos((r - y) / r);
}

float st_pipe_width(float y, float D) {
  const float r = D / 2.0f;
  // A full pipe has no free surface. For this reason, type2 in the culvert links caps the inlet
  // depth at 0.98 D, and st_pipe_yc switches hc to y/2.
  if (y >= D) return 0.0f;
  return 2.0f * std::sqrt(r * r - (y - r) * (y - r));
}

float st_pipe_perim(float y, float D) {
  const float r = D / 2.0f;
  if (y >= D) return kPi * D;
  // The wetted arc is 0 at y = 0 and πD/2 at y = r.
  return D * (kPi - std::acos((y - r) / r));
}

float st_pipe_rh(float y, float D) { return st_pipe_area(y, D) / st_pipe_perim(y, D); }

BarrelCritical st_pipe_yc(float q, float n, float D, float grav, float manning_k) {
  // Critical flow: A^3 = F0 T with F0 = q^2 / g.
  const float F0 = q * q / grav;
  // The start guess depends only on D and F0. Newton is tried from it only when it lies inside the
  // barrel.
  const float y0 = (1.01f / std::pow(D, 0.26f)) * std::pow(F0, 0.25f);
  // The forward-difference step is y0 · 1e-6, so dA and dT are slopes taken just above y.
  const float h = y0 * 0.0001f / 100.0f;  // step of the difference quotients
  float y = y0;
  bool met = false;
  if (y0 < D) {
    // Up to 9 Newton steps are taken; convergence means a step under 0.0001.
    for (int i = 0; i < 9 && !met; ++i) {
      const float A = st_pipe_area(y, D);
      const float T = st_pipe_width(y, D);
      const float F = A * A * A - F0 * T;
      const float dA = (st_pipe_area(y + h, D) - A) / h;
      const float dT = (st_pipe_width(y + h, D) - T) / h;
      const float yn = y - F / (3.0f * A * A * dA - F0 * dT);
      met = std::fabs(yn - y) < 0.0001f;  // NaN is not met
      y = yn;
    }
  }
  // Reached when Newton was skipped, ran out of steps or produced NaN.
  if (!met) {
    // Halving from mid-barrel: rise while A^3 / T is below F0.
    y = D / 2.0f;
    float s = D / 2.0f;
    auto G = [&](float d) {
      const float A = st_pipe_area(d, D);
      return F0 - A * A * A / st_pipe_width(d, D);
    };
    float g = G(y);
    // Halving stops once the step falls below 0.0001. For D = 1, that takes 13 halvings from s =
    // 0.5.
    for (int halvings = 0; s >= 0.0001f && halvings < 30; ++halvings) {
      s = s / 2.0f;
      y = g >= 0.0f ? y + s : y - s;
      g = G(y);
    }
  }
  BarrelCritical c;
  c.yc = y;
  c.A = st_pipe_area(y, D);
  c.T = st_pipe_width(y, D);
  c.slope = critical_slope(q, n, manning_k, c.A, st_pipe_rh(y, D));
  // At critical flow the velocity head equals A / (2T). Near the crown T tends to 0, so above 0.98
  // D half the depth is used instead.
  c.hc = y < 0.98f * D ? c.A / (2.0f * c.T) : y / 2.0f;
  return c;
}

float st_pipe_yn(float q, float n, float S, float D, float manning_k) {
  // t is the A R^(2/3) that Manning's equation needs for q at slope S.
  const float t = q * n / (std::sqrt(S) * manning_k);
  auto AR = [&](float y) { return st_pipe_area(y, D) * std::pow(st_pipe_rh(y, D), 2.0f / 3.0f); };
  // Beyond what the barrel carries near its greatest conveyance it flows full.
  if (AR(0.938f * D) < t) return D;
  // Starts at mid-range with a step equal to that range. Each pass halves the step and signs it by
  // whether more conveyance is still needed, so y stays below 0.938 D. An exact match sets the
  // step to 0 and ends the loop.
  float y = 0.469f * D;
  float s = 0.469f * D;
  if (std::fabs(s) < 0.001f) return y;
  for (int i = 0; i < 30; ++i) {
    const float e = t - AR(y);
    s = e == 0.0f ? 0.0f : std::copysign(std::fabs(s / 2.0f), e);
    y = y + s;
    if (std::fabs(s) < 0.001f) break;
  }
  return y;
}

float st_pipe_inlet(int t, int inlet, float q, float S0, float D, float yc, float hc,
                    int units_us) {
  const CulvertCoef c = st_pipe_coef(t, inlet);
  // Af is the full bore area, whatever the depth.
  const float Af = kPi * D * D / 4.0f;
  const float Hc = yc + hc;
  auto unsub = [&](float Qp) { return Hc + unsub1(c, Qp, S0, D); };
  return blended(qprime(q, Af, D, units_us), unsub, c, S0, D);
}

// Returns the unsubmerged head without Hc. head_beyond_hc in the culvert links compares forms on
// this basis.
float st_pipe_hwu(int t, int inlet, float q, float S0, float D, int units_us) {
  const CulvertCoef c = st_pipe_coef(t, inlet);
  const float Af = kPi * D * D / 4.0f;
  return unsub1(c, qprime(q, Af, D, units_us), S0, D);
}

// ---------------------------------------------------------------------------
// Box barrel.

float st_box_area(float y, float B, float D) { return B * std::min(y, D); }

// Below the crown the top is open: the wetted perimeter is bed plus two walls. At y ≥ D it is the
// closed rectangle, so it jumps by B at y = D.
float st_box_perim(float y, float B, float D) { return y >= D ? 2.0f * (D + B) : 2.0f * y + B; }

float st_box_rh(float y, float B, float D) { return st_box_area(y, B, D) / st_box_perim(y, B, D); }

BarrelCritical st_box_yc(float q, float n, float B, float D, float grav, float manning_k) {
  BarrelCritical c;
  // Rectangular critical depth, capped at the rise. For example, q = 2, B = 2 and g = 9.81 give yc
  // ≈ 0.467 and hc = yc / 2 ≈ 0.234.
  c.yc = std::min(std::pow(q * q / (grav * B * B), 1.0f / 3.0f), D);
  c.A = B * c.yc;
  c.T = B;
  c.slope = critical_slope(q, n, manning_k, c.A, st_box_rh(c.yc, B, D));
  c.hc = c.A / (2.0f * B);
  return c;
}

float st_box_yn(float q, float n, float S, float B, float D, float manning_k) {
  if (S <= 0.0f) return D;
  // From Manning's equation q = (k/n) B y R^(2/3) √S, the fixed point is y = t R^(-2/3). A level
  // or adverse slope returns a full barrel.
  const float t = q * n / (std::sqrt(S) * manning_k * B);
  // Fixed point y = t R(y)^(-2/3), steadied by the geometric mean.
  float y = D / 2.0f;
  float yf = y;
  for (int i = 0; i < 30; ++i) {
    yf = t * std::pow(st_box_rh(y, B, D), -2.0f / 3.0f);
    y = std::sqrt(y * yf);
    if (std::fabs(yf - y) < 0.001f) break;
  }
  // Returns the last fixed-point value yf, not the damped y, capped at the rise.
  return yf <= D ? yf : D;
}

float st_box_inlet(int t, int inlet, float q, float S0, float B, float D, float yc, float hc,
                   int units_us) {
  const CulvertCoef c = st_box_coef(t, inlet);
  const float Qp = qprime(q, B * D, D, units_us);
  const float Hc = yc + hc;
  // Code 8 uses form 1 plus Hc. Every other code uses form 2, with zero coefficients outside 9 to
  // 13.
  if (t == 8) return blended(Qp, [&](float x) { return Hc + unsub1(c, x, S0, D); }, c, S0, D);
  return blended(Qp, [&](float x) { return unsub2(c, x, D); }, c, S0, D);
}

float st_box_hwu(int t, int inlet, float q, float S0, float B, float D, int units_us) {
  const CulvertCoef c = st_box_coef(t, inlet);
  const float Qp = qprime(q, B * D, D, units_us);
  return t == 8 ? unsub1(c, Qp, S0, D) : unsub2(c, Qp, D);
}

// ---------------------------------------------------------------------------
// Barrel dispatch, the discharge limit and the barrel depth.

float Barrel::area(float y) const { return circular() ? st_pipe_area(y, D) : st_box_area(y, B, D); }
float Barrel::rh(float y) const { return circular() ? st_pipe_rh(y, D) : st_box_rh(y, B, D); }
// A box's top width is its span at every depth, including when full.
float Barrel::width(float y) const { return circular() ? st_pipe_width(y, D) : B; }
BarrelCritical Barrel::critical(float q, float n, float grav, float manning_k) const {
  return circular() ? st_pipe_yc(q, n, D, grav, manning_k) : st_box_yc(q, n, B, D, grav, manning_k);
}
float Barrel::normal(float q, float n, float S, float manning_k) const {
  return circular() ? st_pipe_yn(q, n, S, D, manning_k) : st_box_yn(q, n, S, B, D, manning_k);
}
float Barrel::inlet_head(float q, float S0, float yc, float hc, int units_us) const {
  return circular() ? st_pipe_inlet(t, inlet, q, S0, D, yc, hc, units_us)
                    : st_box_inlet(t, inlet, q, S0, B, D, yc, hc, units_us);
}
CulvertCoef Barrel::coef() const {
  return circular() ? st_pipe_coef(t, inlet) : st_box_coef(t, inlet);
}
float Barrel::hwu(float q, float S0, int units_us) const {
  return circular() ? st_pipe_hwu(t, inlet, q, S0, D, units_us)
                    : st_box_hwu(t, inlet, q, S0, B, D, units_us);
}

Barrel st_barrel(const StructureRecords& st, int k) {
  // The aggregate order must follow the Barrel fields: code, inlet code, rise D, then span B.
  return {st.CL_TYPE[k], st.CL_INLET[k], st.CL_RISE[k], st.CL_SPAN[k]};
}

void st_cl_init(StructureRecords& st, const Network& net, int units_us) {
  const float Ku = st_cl_ku(units_us);
  st_links(net, LK_KIND_CULVERT, st.CL_COUNT, [&](int k, int) {
    const Barrel b = st_barrel(st, k);
    float Af;
    if (b.circular()) Af = kPi * b.D * b.D / 4.0f;
    else if (box_code(b.t)) Af = b.B * b.D;
    else return;  // no barrel geometry: refused by st_check
    // This inverts qprime at Q' = 3.5, the top of the purely unsubmerged range. For example, a
    // metric circular barrel of D = 1 gives about 3.5 · 0.785 / 1.8113 ≈ 1.52 m3/s. st_cl_eq
    // chooses flow type 3 once q reaches this value.
    st.CL_QLIM[k] = 3.5f * Af * std::sqrt(b.D) / Ku;
  });
}

float st_cl_ebal(const Barrel& b, float y0, float E, float q, float ke, float grav) {
  if (y0 < 0.1f) return y0;
  auto v = [&](float y) {
    const float u = q / b.area(y);
    return (1.0f + ke) * (u * u) / (2.0f * grav);
  };
  const float half = E / 2.0f;
  // v is positive, so the balance is positive at y = E. A non-positive value at E/2 therefore
  // brackets a root for st_bisect.
  if (v(half) + half - E <= 0.0f) return st_bisect(half, E, [&](float y) { return v(y) + y - E; });
  return y0;
}

float st_cl_depth(ModelState& s, int k, int S, float q) {
  const StructureRecords& st = s.st;
  const RunSettings& run = s.run;
  const int U = S - 1;
  const Barrel b = st_barrel(st, k);
  const float z_in = st.CL_ZINLET[k];
  // st_cl_eq calls this before re-choosing the type, so the depth follows the previous
  // CL_FLOWTYPE. Type 3 takes the full rise. Type 1 and any other value take the upstream level
  // above the invert.
  switch (st.CL_FLOWTYPE[k]) {
    case 2: return b.critical(q, s.hyd.ND_MANNING_MC[S], run.GRAV, run.MANNING_K).yc;
    case 3: return b.D;
    case 4:
      return st_cl_ebal(b, st_level_above(s.net, s.hyd, U, z_in), st_energy_above(s, U, z_in), q,
                        st.CL_KE[k], run.GRAV);
    default: return st_level_above(s.net, s.hyd, U, z_in);
  }
}

}  // namespace kvl
