// Reach values: discharge, discharge squared, conveyance and friction slope
// of every reach, weighted between its two nodes by SEG_WMOM.
#include <cmath>

#include "model/control/flow_seam.hpp"
#include "model/flow/fl_links.hpp"

namespace kvl {

ReachVals reach_values(float Q1, float Q2, float K1, float K2, float theta) {
  ReachVals v;
  v.q = (1.0f - theta) * Q1 + theta * Q2;
  v.q2 = (1.0f - theta) * (Q1 * Q1) + theta * (Q2 * Q2);
  v.convey = (1.0f - theta) * K1 + theta * K2;
  // Magnitudes under the fractional powers: a reverse discharge has no
  // real power of its own.
  const float e1 = 2.0f * (1.0f - theta);
  const float e2 = 2.0f * theta;
  // x^0 is exactly 1 for every x: the weight 0 (or 1) needs no power.
  auto power = [](float x, float e) { return e == 0.0f ? 1.0f : std::pow(x, e); };
  v.sf = power(std::fabs(Q1), e1) * power(std::fabs(Q2), e2) / (power(K1, e1) * power(K2, e2));
  return v;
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
  for_each_reach(s.net, [&](int i) {
    const float th = r.SEG_WMOM[i];
    const ReachVals v =
        reach_values(h.ND_Q_NEW[i], h.ND_Q_NEW[i + 1], h.ND_CONVEY_NEW[i], h.ND_CONVEY_NEW[i + 1], th);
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
