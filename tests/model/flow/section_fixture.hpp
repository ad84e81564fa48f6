// Small in-memory sections for the flow tests: node k of the list is the
// k-th section given, its points appended to one point list as the network
// assembly lays them out.
#pragma once

#include <vector>

#include "model/state.hpp"

namespace flowtest {

struct Pt {
  float w, z, n;
  int flag = 1;
};

struct Sec {
  std::vector<Pt> pts;
  int lbank, ltoe, rtoe, rbank;  // local point numbers
};

inline void build_sections(kvl::Sections& s, const std::vector<Sec>& secs) {
  int total = 0;
  for (const auto& c : secs) total += static_cast<int>(c.pts.size());
  s.CP_NPTS = total;
  s.CP_W.assign(total + 1, 0.0f);
  s.CP_Z.assign(total + 1, 0.0f);
  s.CP_N.assign(total + 1, 0.0f);
  s.CP_FLAG.assign(total + 1, 0);
  int e = 0;
  for (std::size_t k = 0; k < secs.size(); ++k) {
    for (const auto& p : secs[k].pts) {
      ++e;
      s.CP_W[e] = p.w;
      s.CP_Z[e] = p.z;
      s.CP_N[e] = p.n;
      s.CP_FLAG[e] = p.flag;
    }
    const int node = static_cast<int>(k) + 1;
    s.CS_LASTPT[node] = e;
    s.CS_LBANK[node] = secs[k].lbank;
    s.CS_LTOE[node] = secs[k].ltoe;
    s.CS_RTOE[node] = secs[k].rtoe;
    s.CS_RBANK[node] = secs[k].rbank;
  }
}

}  // namespace flowtest
