// korvel with a tally of its storm events, for examining real networks by
// hand: runs a project file as korvel does (same console, same result files)
// and writes kvl_probe.txt beside them: the steps whose sweeps ended at
// their limit and the nodes whose last correction held them there, the
// largest velocity at any node and step, and the largest at a node held at
// its minimum depth. Velocities above 20 m/s are named on standard error
// as they are met, a node at its minimum depth with its neighbours.
// examples/real_terrain.sh runs it in korvel's place when given a build
// directory whose model/korvel is this program.
//
//   kvl_probe project-file
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "model/control/flow_seam.hpp"
#include "model/control/run_control.hpp"
#include "model/flow/fl_links.hpp"
#include "model/state.hpp"

using namespace kvl;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvl_probe project-file\n");
    return 2;
  }
  auto state = std::make_unique<ModelState>();
  auto rc = std::make_unique<RunControl>();
  ModelState& s = *state;
  run_setup(argv[1], s, *rc);
  long steps = 0, at_limit = 0, unsettled = 0, floor_steps = 0, sweeps = 0;
  float vmax = 0.0f, vfloor = 0.0f;
  std::map<int, long> worst_q, worst_h;
  std::map<int, long> controlled;  // reach-steps at a node's control, by reach  // steps at the limit, by the node that held them there
  int vnode = 0, vstep = 0, fnode = 0, fstep = 0;
  const int type = s.run.KVL_RUN_TYPE;
  for (const bool ic_pass : {true, false}) {
    if (ic_pass ? type == 2 : type == 0) continue;
    pass_start(s, *rc, ic_pass);
    for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
      event_start(s, *rc);
      for (int step = 1; step <= rc->N; ++step) {
        run_step(s, *rc, step);
        if (rc->ic_pass) continue;
        const StepFlowReport& r = step_flow_last_report();
        ++steps;
        sweeps += r.sweeps;
        const int limit = step <= 3 ? 31 : 11;
        if (r.sweeps >= limit) {
          ++at_limit;
          // The node whose last correction is largest against its value.
          const NodeHydraulics& h = s.hyd;
          float worst = 0.0f;
          int node = 0;
          bool is_q = false;
          for_each_link_node(s.net, [&](int k) {
            const float rh = h.ND_DEPTH[k] != 0.0f ? std::fabs(h.ND_DH[k] / h.ND_DEPTH[k]) : 0.0f;
            const float rq = h.ND_Q[k] != 0.0f ? std::fabs(h.ND_DQ[k] / h.ND_Q[k]) : 0.0f;
            if (rh > worst) { worst = rh; node = k; is_q = false; }
            if (rq > worst) { worst = rq; node = k; is_q = true; }
          });
          ++(is_q ? worst_q : worst_h)[node];
        }
        if (r.sweeps >= limit && r.residual > 0.1f) ++unsettled;
        const NodeHydraulics& h = s.hyd;
        for_each_reach(s.net, [&](int i) {
          if (s.seg.SEG_CTRL[i] != 0) ++controlled[i];
        });
        for_each_link_node(s.net, [&](int k) {
          if (!(h.ND_AREA[k] > 0.0f)) return;
          const float v = std::fabs(h.ND_Q[k]) / h.ND_AREA[k];
          if (v > vmax) {
            vmax = v; vnode = k; vstep = step;
            if (v > 20.0f)
              std::fprintf(stderr, "probe: %.1f m/s at node %d, step %d: Q %g A %g depth %g\n", v, k,
                           step, h.ND_Q[k], h.ND_AREA[k], h.ND_DEPTH[k]);
          }
          if (h.ND_DEPTH[k] <= 1.001f * s.net.ND_HMIN[k]) {
            ++floor_steps;
            if (v > vfloor) {
              vfloor = v; fnode = k; fstep = step;
              if (v > 20.0f) {
                std::fprintf(stderr, "probe: floor node %d (type %d) step %d: %.1f m/s", k,
                             s.net.ND_TYPE[k], step, v);
                for (int j = k - 1; j <= k + 1; ++j)
                  std::fprintf(stderr, " | %d Q %g d %g bed %g ctrl %d", j, h.ND_Q[j], h.ND_DEPTH[j],
                               s.net.ND_THALWEG[j], s.seg.SEG_CTRL[j]);
                std::fprintf(stderr, "\n");
              }
            }
          }
        });
      }
      event_end(s, *rc);
    }
    pass_end(s, *rc);
  }
  const int status = run_end(s, *rc);
  if (FILE* f = std::fopen("kvl_probe.txt", "w")) {
    std::fprintf(f, "steps %ld sweeps/step %.2f at-limit %ld (%.1f %%) unsettled>0.1 %ld\n", steps,
                 steps ? double(sweeps) / steps : 0.0, at_limit,
                 steps ? 100.0 * at_limit / steps : 0.0, unsettled);
    std::fprintf(f, "largest velocity %.2f m/s node %d step %d\n", vmax, vnode, vstep);
    std::fprintf(f, "floor node-steps %ld largest velocity there %.3f m/s node %d step %d\n",
                 floor_steps, vfloor, fnode, fstep);
    for (const auto* m : {&worst_q, &worst_h, &controlled}) {
      std::fprintf(f, m == &worst_q   ? "held by a discharge:"
                      : m == &worst_h ? "held by a depth:"
                                      : "reaches at a node's control (steps):");
      std::multimap<long, int> by_count;
      for (const auto& [k, n] : *m) by_count.emplace(-n, k);
      int shown = 0;
      for (const auto& [n, k] : by_count) {
        if (++shown > 8) break;
        std::fprintf(f, " %d:%ld", k, -n);
      }
      std::fprintf(f, "\n");
    }
    std::fclose(f);
  }
  return status;
}
