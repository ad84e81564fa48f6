// Channel networks laid out in memory for the flow-solution tests: node
// types and links as the network reader leaves them, prismatic trapezoid
// sections (a rectangle with side slope 0) of four points or more, then
// the link table built by
// kvllnk and the beds by xs_bedbank. Header only; the tests that use it
// link the flow library.
#pragma once

#include <cmath>

#include <array>
#include <memory>
#include <vector>

#include "model/flow/xs_hydraulics.hpp"
#include "model/input/kvllnk.hpp"
#include "model/state.hpp"

namespace flowtest {

// Water in the reaches of the links of two or more nodes, m3: each reach's
// length times the mean flow area of its two nodes, less the reach's front
// share (SEG_WFRONT) of the amount by which its upper node's area exceeds
// its lower node's (taken smoothly through 0 within a twentieth of their
// sum): the water a rise running down the reach has not yet brought there.
inline double reach_volume(const kvl::ModelState& m) {
  double v = 0;
  for (int L = 1; L <= m.net.LK_COUNT; ++L) {
    const int J = m.net.ILNCHR(L, 5), N = J + m.net.ILNCHR(L, 1) - 1;
    for (int i = J; i < N; ++i) {
      const double A1 = m.hyd.ND_AREA[i], A2 = m.hyd.ND_AREA[i + 1];
      const double e = A1 - A2, eps = 0.05 * (A1 + A2);
      const double excess = m.seg.SEG_WFRONT[i] > 0.0f ? 0.5 * (e + std::sqrt(e * e + eps * eps)) : 0.0;
      v += double(m.net.RC_LENGTH[i]) * (0.5 * (A1 + A2) - double(m.seg.SEG_WFRONT[i]) * excess);
    }
  }
  return v;
}

struct NetSpec {
  std::vector<int> type;                 // ND_TYPE of nodes 1..n
  std::vector<int> ds;                   // ND_DSID
  std::vector<int> us2;                  // ND_US2ID (empty: all -1)
  std::vector<std::array<int, 2>> links; // first and last node, link order
  std::vector<float> bed;                // bed level of each node, m
  std::vector<float> len;                // RC_LENGTH, m (-1 where no reach)
  float width = 5.0f;                    // bottom width, m
  std::vector<float> widths;             // per node, in place of `width` when given
  float side = 0.0f;                     // side slope, horizontal per vertical
  float height = 10.0f;                  // bank height above the bed, m
  float n = 0.03f;                       // Manning n
  int bed_points = 2;                    // points across the bed, toes included
};

// Builds the state: sections, network arrays, ILNCHR and ND_THALWEG.
inline std::unique_ptr<kvl::ModelState> make_state(const NetSpec& g,
                                                   const kvl::StructureRecords& st = {}) {
  auto s = std::make_unique<kvl::ModelState>();
  kvl::Network& net = s->net;
  kvl::Sections& sec = s->sec;
  const int nn = static_cast<int>(g.type.size());
  const int nb = g.bed_points;
  const int np = nb + 2;  // points per section
  net.ND_COUNT = nn;
  sec.CP_NPTS = np * nn;
  sec.CP_W.assign(static_cast<std::size_t>(np * nn + 1), 0.0f);
  sec.CP_Z.assign(static_cast<std::size_t>(np * nn + 1), 0.0f);
  sec.CP_N.assign(static_cast<std::size_t>(np * nn + 1), 0.0f);
  sec.CP_FLAG.assign(static_cast<std::size_t>(np * nn + 1), 0);
  const float mh = g.side * g.height;
  for (int k = 1; k <= nn; ++k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    net.ND_TYPE[k] = g.type[i];
    net.ND_DSID[k] = g.ds[i];
    net.ND_US2ID[k] = g.us2.empty() ? -1 : g.us2[i];
    net.RC_LENGTH[k] = g.len[i];
    const float b = g.bed[i];
    const float bw = g.widths.empty() ? g.width : g.widths[i];
    // Bank top, the bed points evenly across the bottom width, bank top.
    for (int j = 0; j < np; ++j) {
      const int e = np * (k - 1) + j + 1;
      const bool bank = j == 0 || j == np - 1;
      sec.CP_W[e] = j == 0 ? 0.0f
                   : bank  ? 2.0f * mh + bw
                           : mh + bw * static_cast<float>(j - 1) / static_cast<float>(nb - 1);
      sec.CP_Z[e] = bank ? b + g.height : b;
      sec.CP_N[e] = g.n;
      sec.CP_FLAG[e] = 1;
    }
    sec.CS_LASTPT[k] = np * k;
    sec.CS_LBANK[k] = 1;
    sec.CS_LTOE[k] = 2;
    sec.CS_RTOE[k] = np - 1;
    sec.CS_RBANK[k] = np;
  }
  net.LK_COUNT = static_cast<int>(g.links.size());
  for (int l = 1; l <= net.LK_COUNT; ++l) {
    net.LK_NDUSID[l] = g.links[static_cast<std::size_t>(l - 1)][0];
    net.LK_NDDSID[l] = g.links[static_cast<std::size_t>(l - 1)][1];
    net.LK_TYPE[l] = 1;
  }
  s->st = st;
  kvl::kvllnk(net, s->st);
  kvl::xs_bedbank(sec, nn, net.ND_THALWEG);
  s->run.NNODE = nn;
  s->run.GRAV = 9.81f;
  return s;
}

// One link of n nodes from a source to the outlet, dx apart, the bed
// falling by `slope` per metre to `z_out` at the outlet.
inline NetSpec chain(int n, float dx, float slope, float z_out = 100.0f) {
  NetSpec g;
  for (int k = 1; k <= n; ++k) {
    g.type.push_back(k == 1 ? 0 : (k == n ? 9 : 1));
    g.ds.push_back(k == n ? n : k + 1);
    g.len.push_back(k == n ? -1.0f : dx);
    g.bed.push_back(z_out + slope * dx * static_cast<float>(n - k));
  }
  g.links = {{1, n}};
  return g;
}

// A Y: two source links of n1 and n2 nodes join at junction node J =
// n1 + n2 + 1, whose link of n3 nodes runs to the outlet. The first link's
// end is J's second upstream node, the second link's end is J - 1. Beds
// fall by `slope` per metre along every link; the two ends lie level with J.
inline NetSpec y_network(int n1, int n2, int n3, float dx, float slope, float z_out = 100.0f) {
  NetSpec g;
  const int J = n1 + n2 + 1;
  const int n = J + n3 - 1;
  g.us2.assign(static_cast<std::size_t>(n), -1);
  const float zJ = z_out + slope * dx * static_cast<float>(n3 - 1);
  auto source_link = [&](int first, int count) {
    for (int k = first; k < first + count; ++k) {
      const bool last = k == first + count - 1;
      g.type.push_back(k == first ? 0 : (last ? 3 : 1));
      g.ds.push_back(last ? J : k + 1);
      g.len.push_back(dx);
      g.bed.push_back(zJ + slope * dx * static_cast<float>(first + count - 1 - k));
    }
    g.links.push_back({first, first + count - 1});
  };
  source_link(1, n1);
  source_link(n1 + 1, n2);
  for (int k = J; k <= n; ++k) {
    g.type.push_back(k == J ? 2 : (k == n ? 9 : 1));
    g.ds.push_back(k == n ? n : k + 1);
    g.len.push_back(k == n ? -1.0f : dx);
    g.bed.push_back(z_out + slope * dx * static_cast<float>(n - k));
  }
  g.us2[static_cast<std::size_t>(J - 1)] = n1;
  g.links.push_back({J, n});
  return g;
}

// Sets node k's discharge Q and depth d at both levels (the iterate and
// the accepted one), with its section hydraulics.
inline void set_node(kvl::ModelState& s, int k, float d, float Q) {
  kvl::NodeHydraulics& h = s.hyd;
  const float z = s.net.ND_THALWEG[k] + d;
  h.ND_Q[k] = h.ND_Q_NEW[k] = Q;
  h.ND_DEPTH[k] = h.ND_DEPTH_NEW[k] = d;
  h.ND_STAGE[k] = h.ND_STAGE_NEW[k] = z;
  kvl::xs_nodehyd(s.sec, h, kvl::hyd_accepted(h), k, Q, z, s.run.GRAV);
  kvl::xs_nodehyd(s.sec, h, kvl::hyd_new(h), k, Q, z, s.run.GRAV);
}

}  // namespace flowtest
