// Reach values: discharge, discharge squared, conveyance and friction slope
// of every reach, weighted between its two nodes by SEG_WMOM.
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/control/flow_seam.hpp"
#include "model/flow/fl_links.hpp"

namespace kvl {

namespace {

// x^e; x^0 is exactly 1 for every x: the weight 0 (or 1) needs no power.
inline float power(float x, float e) { return e == 0.0f ? 1.0f : std::pow(x, e); }

// The same through a kept power: the same base and exponent give the same
// power, bit for bit.
inline float power(float x, float e, KeptPower& kept) {
  if (e == 0.0f) return 1.0f;
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  if (!kept.set || bits(kept.x) != bits(x) || bits(kept.e) != bits(e))
    kept = {x, e, power(x, e), true};
  return kept.r;
}

// The four powers of a reach's friction slope: |Q1|^e1, |Q2|^e2, K1^e1,
// K2^e2, with e1 = 2 (1 - theta) and e2 = 2 theta. Magnitudes under the
// fractional powers: a reverse discharge has no real power of its own.
struct SfPowers {
  float q1, q2, k1, k2;
};

// The reach values from the powers of their friction slope.
inline ReachVals values_of(float Q1, float Q2, float K1, float K2, float theta,
                           const SfPowers& p) {
  ReachVals v;
  v.q = (1.0f - theta) * Q1 + theta * Q2;
  v.q2 = (1.0f - theta) * (Q1 * Q1) + theta * (Q2 * Q2);
  v.convey = (1.0f - theta) * K1 + theta * K2;
  v.sf = p.q1 * p.q2 / (p.k1 * p.k2);
  return v;
}

}  // namespace

ReachVals reach_values(float Q1, float Q2, float K1, float K2, float theta) {
  const float e1 = 2.0f * (1.0f - theta);
  const float e2 = 2.0f * theta;
  const SfPowers p = {power(std::fabs(Q1), e1), power(std::fabs(Q2), e2), power(K1, e1),
                      power(K2, e2)};
  return values_of(Q1, Q2, K1, K2, theta, p);
}

void seg_values_init(ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    const ReachVals v =
        reach_values(h.ND_Q[i], h.ND_Q[i + 1], h.ND_CONVEY[i], h.ND_CONVEY[i + 1], r.SEG_WMOM[i]);
    r.SEG_Q[i] = r.SEG_Q_OLD[i] = v.q;
    r.SEG_Q2[i] = r.SEG_Q2_OLD[i] = v.q2;
    r.SEG_CONVEY[i] = r.SEG_CONVEY_OLD[i] = v.convey;
    r.SEG_SF[i] = v.sf;
    r.SEG_SF_TW(i, 1) = v.sf;
    r.SEG_SF_TW(i, 2) = v.sf;
  });
}

void seg_values_new(ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const float psi = s.run.RUN_PSI;
  std::vector<std::array<KeptPower, 4>>& kept = s.sf_memo.node;
  for_each_reach(s.net, [&](int i) {
    const float th = r.SEG_WMOM[i];
    const float Q1 = h.ND_Q_NEW[i], Q2 = h.ND_Q_NEW[i + 1];
    const float K1 = h.ND_CONVEY_NEW[i], K2 = h.ND_CONVEY_NEW[i + 1];
    const float e1 = 2.0f * (1.0f - th);
    const float e2 = 2.0f * th;
    auto& up = kept[static_cast<std::size_t>(i)];
    auto& down = kept[static_cast<std::size_t>(i + 1)];
    const SfPowers p = {power(std::fabs(Q1), e1, up[SfMemo::Q_UP]),
                        power(std::fabs(Q2), e2, down[SfMemo::Q_DOWN]),
                        power(K1, e1, up[SfMemo::K_UP]), power(K2, e2, down[SfMemo::K_DOWN])};
    const ReachVals v = values_of(Q1, Q2, K1, K2, th, p);
    r.SEG_Q[i] = v.q;
    r.SEG_Q2[i] = v.q2;
    r.SEG_CONVEY[i] = v.convey;
    r.SEG_SF[i] = v.sf;
    // Time-weighted values; with the full time weight they are the new
    // ones, and so is their friction slope.
    auto tw = [psi](float old_v, float new_v) { return (1.0f - psi) * old_v + psi * new_v; };
    const float q1 = tw(h.ND_Q[i], h.ND_Q_NEW[i]), q2 = tw(h.ND_Q[i + 1], h.ND_Q_NEW[i + 1]);
    const float k1 = tw(h.ND_CONVEY[i], h.ND_CONVEY_NEW[i]);
    const float k2 = tw(h.ND_CONVEY[i + 1], h.ND_CONVEY_NEW[i + 1]);
    const bool same = q1 == h.ND_Q_NEW[i] && q2 == h.ND_Q_NEW[i + 1] && k1 == h.ND_CONVEY_NEW[i] &&
                      k2 == h.ND_CONVEY_NEW[i + 1];
    r.SEG_SF_TW(i, 1) = same ? v.sf : reach_values(q1, q2, k1, k2, th).sf;
  });
}

}  // namespace kvl
