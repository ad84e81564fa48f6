// Channel networks with sediment for the sediment-step tests: trapezoid
// sections (bank tops, toes: a schematised section), links laid out as the
// link table holds them, steady flow set node by node with the section
// hydraulics, and the sediment state after its set-up. Header only.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/capacity.hpp"
#include "model/sediment/sed_state.hpp"
#include "model/sediment/sed_step.hpp"
#include "model/state.hpp"

namespace sedtest {

struct LinkSpec {
  int first, last;
  int conn = 0;   // 0 source, 1 below a one-node link, 2 junction
  int us2 = -1;   // second upstream node of the first node
  int kind = 2;   // link kind (2: to the outlet)
};

struct NetSpec {
  std::vector<float> bed;    // bed level of nodes 1..n, m
  std::vector<int> type;     // ND_TYPE (empty: all 0)
  std::vector<LinkSpec> links;
  float dx = 100.0f;         // reach length inside a link, m
  float bottom = 10.0f;      // bottom width, m
  float side = 2.0f;         // bank run per unit rise
  float bank = 3.0f;         // bank height, m
  float manning = 0.03f;
};

// Network arrays, sections and the link table of `g`; ND_THALWEG from
// the sections.
inline std::unique_ptr<kvl::ModelState> make_network(const NetSpec& g) {
  auto s = std::make_unique<kvl::ModelState>();
  kvl::Network& net = s->net;
  kvl::Sections& sec = s->sec;
  const int nn = static_cast<int>(g.bed.size());
  net.ND_COUNT = nn;
  sec.CP_NPTS = 4 * nn;
  sec.CP_W.assign(4 * nn + 1, 0.0f);
  sec.CP_Z.assign(4 * nn + 1, 0.0f);
  sec.CP_N.assign(4 * nn + 1, g.manning);
  sec.CP_FLAG.assign(4 * nn + 1, 1);
  const float run = g.side * g.bank;
  for (int k = 1; k <= nn; ++k) {
    const float b = g.bed[static_cast<std::size_t>(k - 1)];
    const float w[4] = {0.0f, run, run + g.bottom, 2.0f * run + g.bottom};
    const float z[4] = {b + g.bank, b, b, b + g.bank};
    for (int j = 0; j < 4; ++j) {
      sec.CP_W[4 * (k - 1) + j + 1] = w[j];
      sec.CP_Z[4 * (k - 1) + j + 1] = z[j];
    }
    sec.CS_LASTPT[k] = 4 * k;
    sec.CS_LBANK[k] = 1;
    sec.CS_LTOE[k] = 2;
    sec.CS_RTOE[k] = 3;
    sec.CS_RBANK[k] = 4;
    net.ND_TYPE[k] = g.type.empty() ? 0 : g.type[static_cast<std::size_t>(k - 1)];
    net.RC_LENGTH[k] = -1.0f;
  }
  net.LK_COUNT = static_cast<int>(g.links.size());
  for (int L = 1; L <= net.LK_COUNT; ++L) {
    const LinkSpec& l = g.links[static_cast<std::size_t>(L - 1)];
    net.ILNCHR(L, 1) = l.last - l.first + 1;
    net.ILNCHR(L, 2) = l.first;
    net.ILNCHR(L, 3) = l.conn;
    net.ILNCHR(L, 4) = l.us2;
    net.ILNCHR(L, 5) = l.first;
    net.ILNCHR(L, 6) = l.last + 1;
    net.ILNCHR(L, 7) = l.kind;
    for (int i = l.first; i < l.last; ++i) net.RC_LENGTH[i] = g.dx;
  }
  kvl::xs_bedbank(sec, nn, net.ND_THALWEG);
  s->run.NNODE = nn;
  return s;
}

// Depth (m) at which node `k` carries `q` (m3/s) at `slope` by Manning.
inline float normal_depth(const kvl::ModelState& s, int k, float q, float slope) {
  double lo = 1e-4, hi = 20.0;
  for (int it = 0; it < 80; ++it) {
    const double mid = 0.5 * (lo + hi);
    const float y = s.net.ND_THALWEG[k] + static_cast<float>(mid);
    const double qm = kvl::xs_convey(s.sec, k, y) * std::sqrt(static_cast<double>(slope));
    (qm < q ? lo : hi) = mid;
  }
  return static_cast<float>(0.5 * (lo + hi));
}

// Steady flow `q` at `depth` at every node: the accepted node hydraulics,
// the zone values of every link and the bed n, at both time levels.
inline void set_flow(kvl::ModelState& s, float q, float depth) {
  kvl::NodeHydraulics& h = s.hyd;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    h.ND_Q[k] = q;
    h.ND_DEPTH[k] = depth;
    h.ND_STAGE[k] = s.net.ND_THALWEG[k] + depth;
    kvl::xs_nodehyd(s.sec, h, kvl::hyd_accepted(h), k, q, h.ND_STAGE[k], s.run.GRAV);
  }
  kvl::xs_subsec(s.net, s.sec, h, s.net.LK_COUNT);
  kvl::xs_manning(s.sec, h, s.net.ND_COUNT);
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    h.ND_AREA_MC_OLD[k] = h.ND_AREA_MC[k];
    h.ND_Q_MC_OLD[k] = h.ND_Q_MC[k];
    h.ND_WIDTH_MC_OLD[k] = h.ND_WIDTH_MC[k];
  }
}

// Size classes of quartz with their limits, the same bed at every node,
// D50 and D90 from it, the sediment set-up, exchange on, and the step's
// settings: no washload classes, 60 s steps.
inline void set_sediment(kvl::ModelState& s, const std::vector<float>& diam,
                         const std::vector<float>& limits, const std::vector<float>& frac) {
  kvl::SedimentState& sed = s.sed;
  sed.SD_NCLASS = static_cast<int>(diam.size());
  for (int k = 1; k <= sed.SD_NCLASS; ++k) {
    sed.SD_DIAM[k] = diam[static_cast<std::size_t>(k - 1)];
    sed.SD_SPGR[k] = 2.65f;
  }
  for (std::size_t j = 0; j < limits.size(); ++j) sed.SD_DLIM[j + 1] = limits[j];
  for (int i = 1; i <= s.net.ND_COUNT; ++i) {
    kvl::SedClassArray f{};
    for (int k = 1; k <= sed.SD_NCLASS; ++k) {
      f[k] = frac[static_cast<std::size_t>(k - 1)];
      sed.SZ_BED_FRCT_TOP(i, k) = f[k];
    }
    kvl::sed_d50d90(sed.SD_NCLASS, sed.SD_DLIM, f, sed.ND_BED_D50[i], sed.ND_BED_D90[i]);
    sed.ND_BED_EXCH[i] = 1;
  }
  s.run.SED_ON = true;
  s.run.RUN_DT = 60.0f;
  s.run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
  s.run.KVL_SED_METH_WASHLOAD = 1;
  s.run.KVL_SED_WASHLOAD_CLASSES = 0;
  kvl::sed_init(s.net, s.sec, s.hyd, sed, s.net.ND_COUNT, s.net.LK_COUNT,
                s.run.KVL_SED_MIXLAYER_THICKNESS);
}

// One sediment step as the time step makes it with unchanged flow: the
// shift to the previous level, then the network step at time t.
inline void sed_advance(kvl::ModelState& s, float t) {
  kvl::sed_shift(s.net.ND_COUNT, s.sed.SD_NCLASS, s.hyd, s.sed);
  kvl::sed_step(s.run, s.net, s.sec, s.hyd, s.st, s.sed, t);
}

// The capacity of every class at node k as the step computes it.
inline kvl::SedClassArray node_capacity(kvl::ModelState& s, int k) {
  const kvl::NodeHydraulics& h = s.hyd;
  const float R = h.ND_HRADIUS[k];
  kvl::SedFlow flow{.area = h.ND_AREA_MC[k], .width = h.ND_WIDTH_MC[k], .q = h.ND_Q_MC[k],
                    .slope = std::min(h.ND_FSLOPE[k], 0.025f / R), .hradius = R,
                    .hdepth = h.ND_HDEPTH_MC[k], .bed_manning = h.ND_BED_MANNING[k]};
  kvl::SedBed bed{.nclass = s.sed.SD_NCLASS, .diam = s.sed.SD_DIAM, .spgr = s.sed.SD_SPGR,
                  .d50 = s.sed.ND_BED_D50[k], .d90 = s.sed.ND_BED_D90[k]};
  for (int j = 1; j <= s.sed.SD_NCLASS; ++j) bed.frac[j] = s.sed.SZ_BED_FRCT_TOP(k, j);
  kvl::SedClassArray cap{};
  kvl::sed_capacity(s.run.KVL_SED_EQUATION, flow, bed, s.run, cap);
  return cap;
}

}  // namespace sedtest
