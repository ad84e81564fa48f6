// Speed of the flow solution alone: a generated prismatic channel of 1500
// nodes 100 m apart, set up as an initial-condition run does, an adjustment
// period at baseflow (1100 steps of 60 s, diffusion wave), then a 6-hour
// triangular event at the source in 60 s steps, once per wave form.
// Prints the time per step, sweeps per step and the whole-event time. With
// "culvert" the middle node is a culvert (three box barrels 3 m by 2 m)
// between a source link and a link to the outlet, for comparison with the
// plain channel. With "hash" it also prints a hash of the bits of the node
// and reach state after every step of each run (the bit-identity check
// compares it between builds).
//
//   flow_bench [nodes [outlet bed level, m [bed slope [adjustment steps [event steps
//              [culvert] [hash]]]]]]
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

#include "model/control/flow_seam.hpp"
#include "model/flow/bw_profile.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/input/kvllnk.hpp"
#include "model/state.hpp"

using namespace kvl;

namespace {

// One link from a source to the outlet; every node an eight-point section:
// a 6 m wide main channel 1.5 m deep with 1:1 banks between 20 m
// floodplains, walls 4 m above the bed.
std::unique_ptr<ModelState> channel(int n, float datum, float slope, bool culvert) {
  auto s = std::make_unique<ModelState>();
  Network& net = s->net;
  Sections& sec = s->sec;
  net.ND_COUNT = n;
  const float w[8] = {0, 0, 20, 21.5f, 27.5f, 29, 49, 49};
  const float z[8] = {4, 1.5f, 1.5f, 0, 0, 1.5f, 1.5f, 4};
  const float mann[8] = {0.06f, 0.06f, 0.035f, 0.035f, 0.035f, 0.06f, 0.06f, 0.06f};
  sec.CP_NPTS = 8 * n;
  sec.CP_W.assign(8 * n + 1, 0.0f);
  sec.CP_Z.assign(8 * n + 1, 0.0f);
  sec.CP_N.assign(8 * n + 1, 0.0f);
  sec.CP_FLAG.assign(8 * n + 1, 1);
  for (int k = 1; k <= n; ++k) {
    const float bed = datum + 100.0f * slope * static_cast<float>(n - k);
    for (int j = 0; j < 8; ++j) {
      const int e = 8 * (k - 1) + j + 1;
      sec.CP_W[e] = w[j];
      sec.CP_Z[e] = bed + z[j];
      sec.CP_N[e] = mann[j];
    }
    sec.CS_LASTPT[k] = 8 * k;
    sec.CS_LBANK[k] = 3;
    sec.CS_LTOE[k] = 4;
    sec.CS_RTOE[k] = 5;
    sec.CS_RBANK[k] = 6;
    net.ND_TYPE[k] = k == 1 ? 0 : (k == n ? 9 : 1);
    net.ND_DSID[k] = k == n ? n : k + 1;
    net.ND_US2ID[k] = -1;
    net.RC_LENGTH[k] = k == n ? -1.0f : 100.0f;
  }
  net.LK_COUNT = 1;
  net.LK_NDUSID[1] = 1;
  net.LK_NDDSID[1] = n;
  net.LK_TYPE[1] = 1;
  if (culvert) {
    // Node m becomes a one-node culvert link; the barrels run from the bed
    // above it to the bed below it, n 0.013 on its section.
    const int m = n / 2;
    net.ND_TYPE[m] = 12;
    net.ND_TYPE[m + 1] = 10;
    net.RC_LENGTH[m - 1] = net.RC_LENGTH[m] = -1.0f;
    for (int e = sec.first(m); e <= sec.CS_LASTPT[m]; ++e) sec.CP_N[e] = 0.013f;
    net.LK_COUNT = 3;
    const int ends[3][2] = {{1, m - 1}, {m, m}, {m + 1, n}};
    for (int l = 1; l <= 3; ++l) {
      net.LK_NDUSID[l] = ends[l - 1][0];
      net.LK_NDDSID[l] = ends[l - 1][1];
      net.LK_TYPE[l] = 1;
    }
    StructureRecords& st = s->st;
    st.CL_COUNT = 1;
    st.CL_TYPE[1] = 10;
    st.CL_INLET[1] = 1;
    st.CL_KE[1] = 0.5f;
    st.CL_NBARREL[1] = 3;
    st.CL_LENGTH[1] = 20.0f;
    st.CL_RISE[1] = 2.0f;
    st.CL_SPAN[1] = 3.0f;
    st.CL_ZINLET[1] = datum + 100.0f * slope * static_cast<float>(n - m + 1);
    st.CL_ZOUTLET[1] = datum + 100.0f * slope * static_cast<float>(n - m - 1);
  }
  kvllnk(net, s->st);
  xs_bedbank(sec, n, net.ND_THALWEG);
  s->run.NNODE = n;
  s->run.RUN_DT = s->run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
  return s;
}

void set_up(ModelState& s, float q0) {
  for (int k = 1; k <= s.net.ND_COUNT; ++k) s.hyd.ND_Q[k] = q0;
  fl_netcheck(s);
  bw_profile(s);
  solver_initial_state(s);
  for (int k = 1; k <= s.net.ND_COUNT; ++k) s.hyd.ND_SWPMIN[k] = -9999.9f;
}

// FNV-1a over the bits of the accepted node state, the node values the
// sweeps leave behind and the reach values, nodes 1..n.
struct StateHash {
  std::uint64_t h = 14695981039346656037ull;
  void add(const NodeArray<float>& a, int n) {
    for (int k = 1; k <= n; ++k) {
      std::uint32_t bits;
      std::memcpy(&bits, &a[k], sizeof bits);
      for (int b = 0; b < 4; ++b) {
        h ^= (bits >> (8 * b)) & 0xffu;
        h *= 1099511628211ull;
      }
    }
  }
  void add(const ModelState& s) {
    const NodeHydraulics& h = s.hyd;
    const ReachValues& r = s.seg;
    const int n = s.net.ND_COUNT;
    for (const NodeArray<float>* a :
         {&h.ND_Q, &h.ND_DEPTH, &h.ND_STAGE, &h.ND_AREA, &h.ND_WIDTH, &h.ND_WPERIM, &h.ND_HRADIUS,
          &h.ND_HDEPTH, &h.ND_CONVEY, &h.ND_VEL, &h.ND_FROUDE, &h.ND_FSLOPE, &h.ND_EHEAD,
          &h.ND_BETA, &h.ND_MANNING_LOB, &h.ND_MANNING_MC, &h.ND_MANNING_ROB, &h.ND_DKDH,
          &h.ND_SWPE, &h.ND_SWPF, &h.ND_DH, &h.ND_DQ, &r.SEG_Q, &r.SEG_Q2, &r.SEG_CONVEY,
          &r.SEG_WMOM, &r.SEG_CONT_RES, &r.SEG_MOM_RES, &s.net.ND_THALWEG})
      add(*a, n);
  }
};
bool g_hash = false;

struct Totals {
  double seconds = 0;
  long sweeps = 0;
  int steps = 0;
  float peak = 0.0f;  // largest outlet discharge, m3/s
  StateHash hash;  // of the state after every step (with "hash")
};

// Steps 1..count with the source inflow q(t); returns time and sweeps.
template <class Q>
Totals run(ModelState& s, int count, int wave, Q q) {
  Totals t;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    for (int k = 1; k <= s.net.ND_COUNT; ++k) {
      s.hyd.ND_RELAX[k] = 1.0f;
      s.bc.BC_INFLOW_OLD[k] = s.bc.BC_INFLOW[k];
    }
    s.bc.BC_INFLOW[1] = std::max(q(60.0f * static_cast<float>(i)), s.bc.BC_BASEFLOW[1]);
    StepFlowReport r;
    step_flow(s, i, wave, r);
    t.sweeps += r.sweeps;
    t.peak = std::max(t.peak, s.hyd.ND_Q[s.net.ND_COUNT]);
    if (g_hash) t.hash.add(s);
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.steps = count;
  return t;
}

void report(const char* what, const Totals& t, int nodes) {
  std::printf("%-28s %5d steps %8.3f s  %7.1f us/step  %5.2f sweeps/step  %6.1f ns/node-sweep\n",
              what, t.steps, t.seconds, 1e6 * t.seconds / t.steps,
              static_cast<double>(t.sweeps) / t.steps,
              1e9 * t.seconds / (static_cast<double>(t.sweeps) * nodes));
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1500;
  const float datum = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 100.0f;
  const float slope = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.001f;
  const int ic_steps = argc > 4 ? std::atoi(argv[4]) : 1100;
  const int ev_steps = argc > 5 ? std::atoi(argv[5]) : 360;
  bool culvert = false;
  for (int i = 6; i < argc; ++i) {
    culvert = culvert || std::string(argv[i]) == "culvert";
    g_hash = g_hash || std::string(argv[i]) == "hash";
  }
  if (n < 3 || n > IPND) return 1;
  const float q0 = 1.0f, peak = 50.0f;
  auto tri = [&](float t) {
    const float tp = 7200.0f, tb = 21600.0f;
    if (t >= tb) return q0;
    return q0 + (t < tp ? peak * t / tp : peak * (tb - t) / (tb - tp));
  };
  for (int wave : {1, 3}) {
    auto s = channel(n, datum, slope, culvert);
    const auto t0 = std::chrono::steady_clock::now();
    set_up(*s, q0);
    const double setup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s->bc.BC_INFLOW[1] = q0;
    const Totals ic = run(*s, ic_steps, 1, [&](float) { return q0; });
    const Totals ev = run(*s, ev_steps, wave, tri);
    std::printf("wave %d: set-up %.3f s\n", wave, setup);
    report("  adjustment (diffusion)", ic, n);
    report(wave == 1 ? "  event (diffusion)" : "  event (dynamic)", ev, n);
    std::printf("  outlet peak %.3f m3/s; whole run %.3f s\n", ev.peak,
                setup + ic.seconds + ev.seconds);
    if (g_hash)
      std::printf("  state hash: adjustment %016llx, event %016llx\n",
                  static_cast<unsigned long long>(ic.hash.h),
                  static_cast<unsigned long long>(ev.hash.h));
  }
  return 0;
}
