// Reach values: discharge, discharge squared and conveyance of every reach,
// weighted between its two nodes by SEG_WMOM.
#include "model/control/flow_seam.hpp"
#include "model/flow/fl_links.hpp"

namespace kvl {

// Weights the two node values by theta, from node 1 at 0 to node 2 at 1; q2 weights the squares,
// not the square of q: Q1 = 2, Q2 = 4 and theta 0.5 give q = 3 and q2 = 10, not 9.
ReachVals reach_values(float Q1, float Q2, float K1, float K2, float theta) {
  ReachVals v;
  v.q = (1.0f - theta) * Q1 + theta * Q2;
  v.q2 = (1.0f - theta) * (Q1 * Q1) + theta * (Q2 * Q2);
  v.convey = (1.0f - theta) * K1 + theta * K2;
  return v;
}

// Reach i takes nodes i and i + 1. Both the current and the _OLD values are set from ND_Q and
// ND_CONVEY, so they start equal.
void seg_values_init(ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    const ReachVals v =
        reach_values(h.ND_Q[i], h.ND_Q[i + 1], h.ND_CONVEY[i], h.ND_CONVEY[i + 1], r.SEG_WMOM[i]);
    r.SEG_Q[i] = r.SEG_Q_OLD[i] = v.q;
    r.SEG_Q2[i] = r.SEG_Q2_OLD[i] = v.q2;
    r.SEG_CONVEY[i] = r.SEG_CONVEY_OLD[i] = v.convey;
  });
}

// Only the current values are set, from the new node level; the _OLD arrays keep what they held.
void seg_values_new(ModelState& s) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  for_each_reach(s.net, [&](int i) {
    const ReachVals v = reach_values(h.ND_Q_NEW[i], h.ND_Q_NEW[i + 1], h.ND_CONVEY_NEW[i],
                                     h.ND_CONVEY_NEW[i + 1], r.SEG_WMOM[i]);
    r.SEG_Q[i] = v.q;
    r.SEG_Q2[i] = v.q2;
    r.SEG_CONVEY[i] = v.convey;
  });
}

}  // namespace kvl
