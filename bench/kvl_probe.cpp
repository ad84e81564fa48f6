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
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>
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
  long steps = 0, at_limit = 0, unsettled = 0, floor_steps = 0, sweeps = 0, retried = 0;
  double made_settled = 0.0, made_at_limit = 0.0;  // water made by steps that settled and did not
  std::multimap<double, std::pair<int, double>> made_steps;  // the steps that made most water
  float vmax = 0.0f, vfloor = 0.0f;
  std::map<int, long> worst_q, worst_h;
  std::map<int, long> controlled;  // reach-steps at a node's control, by reach  // steps at the limit, by the node that held them there
  int vnode = 0, vstep = 0, fnode = 0, fstep = 0;
  // KVL_TRACE="n1,n2,..[:first-last]": those nodes' discharge, depth, level
  // and reach control after every step of the simulation pass (in the step
  // range), on standard error.
  std::vector<int> trace;
  int trace_from = 1, trace_to = 1 << 30;
  if (const char* t = std::getenv("KVL_TRACE")) {
    std::string spec = t, range;
    if (const auto c = spec.find(':'); c != std::string::npos) {
      range = spec.substr(c + 1);
      spec = spec.substr(0, c);
      std::sscanf(range.c_str(), "%d-%d", &trace_from, &trace_to);
    }
    std::stringstream in(spec);
    for (std::string item; std::getline(in, item, ',');) trace.push_back(std::atoi(item.c_str()));
  }
  const int type = s.run.KVL_RUN_TYPE;
  for (const bool ic_pass : {true, false}) {
    if (ic_pass ? type == 2 : type == 0) continue;
    pass_start(s, *rc, ic_pass);
    for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
      event_start(s, *rc);
      for (int step = 1; step <= rc->N; ++step) {
        const double before = rc->ic_pass ? 0.0 : channel_storage(s);
        const double in0 = rc->ev_in, out0 = rc->ev_out;
        run_step(s, *rc, step);
        if (rc->ic_pass) continue;
        {
          // The water the step made: its storage change and outflow less its inflow.
          const double made = (channel_storage(s) - before) + (rc->ev_out - out0) - (rc->ev_in - in0);
          (rc->flow.unsettled ? made_at_limit : made_settled) += made;
          made_steps.emplace(-std::fabs(made), std::make_pair(step, made));
          if (made_steps.size() > 8) made_steps.erase(std::prev(made_steps.end()));
        }
        if (!trace.empty() && step >= trace_from && step <= trace_to) {
          std::fprintf(stderr, "step %d sweeps %d:", step, rc->flow.sweeps);
          for (const int k : trace)
            if (k >= 1 && k <= s.net.ND_COUNT)
              std::fprintf(stderr, " | %d Q %.4g d %.4g z %.4f in %.3g ctrl %d dq %.3g dh %.3g", k, s.hyd.ND_Q[k],
                           s.hyd.ND_DEPTH[k], s.hyd.ND_STAGE[k], s.bc.BC_INFLOW[k], s.seg.SEG_CTRL[k],
                           s.hyd.ND_DQ[k], s.hyd.ND_DH[k]);
          std::fprintf(stderr, "\n");
        }
        const StepFlowReport& r = rc->flow;
        ++steps;
        sweeps += r.sweeps;
        if (r.diffusion_retry) ++retried;
        if (r.unsettled) {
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
        if (r.unsettled && r.residual > 0.1f) ++unsettled;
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
    std::fprintf(f, "solved again in the diffusion form: %ld steps\n", retried);
    std::fprintf(f, "water made by steps that settled %.1f m3, by steps at the limit %.1f m3\n",
                 made_settled, made_at_limit);
    std::fprintf(f, "water made by step (m3):");
    for (const auto& [key, v] : made_steps) std::fprintf(f, " %d:%.1f", v.first, v.second);
    std::fprintf(f, "\n");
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
