// A five-node network around one structure link for the structure tests:
// link 1 runs from the source node 1 to node 2 (U), link 2 is the one-node
// structure link at node 3 (S), link 3 runs from node 4 (D) to the outlet
// node 5. Every section is a rectangle 3 m wide with walls 6 m high and
// n 0.03; the structure node takes its four points from node 2, as the
// network assembly lays them out. Beds fall from 10.2 m at node 1 to 9.3 m
// at node 5; reaches are 100 m long.
#pragma once

#include <cmath>
#include <memory>

#include "model/flow/xs_hydraulics.hpp"
#include "model/state.hpp"
#include "section_fixture.hpp"

namespace sttest {

using flowtest::build_sections;
using flowtest::Sec;

inline constexpr int kU = 2, kS = 3, kD = 4;
inline constexpr float kWidth = 3.0f;

inline Sec rect(float bed, float n = 0.03f) {
  return {{{0, bed + 6, n}, {0, bed, n}, {kWidth, bed, n}, {kWidth, bed + 6, n}}, 1, 2, 3, 4};
}

// The network with link kind `kind` at the structure link (6 culvert, 7
// bridge, 8 or 1 MF, 9 drop); kind 1 makes node 3 the last node.
inline std::unique_ptr<kvl::ModelState> structure_net(int kind) {
  auto s = std::make_unique<kvl::ModelState>();
  kvl::Network& net = s->net;
  const bool outlet = kind == 1;
  const float beds[] = {10.2f, 10.0f, 10.0f, 9.5f, 9.3f};
  const int nodes = outlet ? 3 : 5;
  std::vector<Sec> secs;
  for (int i = 0; i < nodes; ++i) secs.push_back(rect(beds[i]));
  build_sections(s->sec, secs);
  net.ND_COUNT = nodes;
  for (int k = 1; k <= nodes; ++k) net.ND_THALWEG[k] = beds[k - 1];
  net.RC_LENGTH[1] = 100.0f;
  net.RC_LENGTH[2] = -1.0f;
  net.RC_LENGTH[3] = -1.0f;
  net.RC_LENGTH[4] = 100.0f;
  net.RC_LENGTH[5] = -1.0f;
  auto row = [&](int l, int n, int first, int up, int below, int k) {
    net.ILNCHR(l, 1) = n;
    net.ILNCHR(l, 2) = first;
    net.ILNCHR(l, 3) = up;
    net.ILNCHR(l, 4) = -1;
    net.ILNCHR(l, 5) = first;
    net.ILNCHR(l, 6) = below;
    net.ILNCHR(l, 7) = k;
  };
  if (outlet) {
    net.LK_COUNT = 2;
    row(1, 2, 1, 0, 3, 1);
    row(2, 1, 3, 1, 3, 1);
  } else {
    net.LK_COUNT = 3;
    row(1, 2, 1, 0, 3, kind);
    row(2, 1, 3, 1, 4, kind);
    row(3, 2, 4, 1, 5, 2);
  }
  for (int k = 1; k <= nodes; ++k) s->hyd.ND_RELAX[k] = 1.0f;
  return s;
}

// Node k at discharge Q and level z, in both time levels (with its zone n's
// and ND_BETA), and its depth from the bed.
inline void set_node(kvl::ModelState& s, int k, float Q, float z) {
  kvl::NodeHydraulics& h = s.hyd;
  kvl::xs_nodehyd(s.sec, h, kvl::hyd_new(h), k, Q, z, s.run.GRAV);
  kvl::xs_nodehyd(s.sec, h, kvl::hyd_accepted(h), k, Q, z, s.run.GRAV);
  h.ND_Q[k] = h.ND_Q_NEW[k] = Q;
  h.ND_STAGE[k] = h.ND_STAGE_NEW[k] = z;
  h.ND_DEPTH[k] = h.ND_DEPTH_NEW[k] = z - s.net.ND_THALWEG[k];
}

// Specific energy y + (Q / (b y))^2 / (2 g) of a rectangle, in double.
inline double rect_energy(double y, double Q, double b = kWidth, double g = 9.81) {
  const double v = Q / (b * y);
  return y + v * v / (2 * g);
}

// Root of f on [lo, hi] by bisection in double (f changes sign there).
template <class F>
double root(double lo, double hi, F f) {
  double flo = f(lo);
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (lo + hi);
    const double fm = f(m);
    if ((fm < 0) == (flo < 0)) {
      lo = m;
      flo = fm;
    } else {
      hi = m;
    }
  }
  return 0.5 * (lo + hi);
}

}  // namespace sttest
