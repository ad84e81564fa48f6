// Runs of the flow solution for tests: the set-up of an initial-condition
// run on the discharges already in ND_Q, and one time step with a given
// inflow. Header only; the tests that use it link the control library.
#pragma once

#include <algorithm>
#include <functional>

#include "model/control/flow_seam.hpp"
#include "model/flow/bw_profile.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/state.hpp"

namespace flowtest {

// Set-up of an initial-condition run with time step dt: the network check,
// the steady profile and the solver's initial state as a run sets it up;
// then, as the initial-condition pass starts, no lower limit on E/Q.
inline void set_up(kvl::ModelState& s, float dt) {
  using namespace kvl;
  s.run.RUN_DT = s.run.KVL_RUN_TIMESTEP_SECONDS = dt;
  s.run.RUN_PSI = 1.0f;
  fl_netcheck(s);
  bw_profile(s);
  solver_initial_state(s);
  for (int k = 1; k <= s.net.ND_COUNT; ++k) s.hyd.ND_SWPMIN[k] = -9999.9f;
}

// Time step n with wave code `wave` and the inflow q(node, t) at time t;
// the sources keep at least their baseflow.
inline kvl::StepFlowReport step(kvl::ModelState& s, int n, int wave, float t,
                                const std::function<float(int, float)>& q) {
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    s.hyd.ND_RELAX[k] = 1.0f;
    s.bc.BC_INFLOW_OLD[k] = s.bc.BC_INFLOW[k];
    s.bc.BC_INFLOW[k] = q(k, t);
  }
  for (int L = 1; L <= s.net.LK_COUNT; ++L)
    if (s.net.ILNCHR(L, 3) == 0) {
      const int J = s.net.ILNCHR(L, 5);
      s.bc.BC_INFLOW[J] = std::max(s.bc.BC_INFLOW[J], s.bc.BC_BASEFLOW[J]);
    }
  kvl::StepFlowReport r;
  kvl::step_flow(s, n, wave, r);
  return r;
}

}  // namespace flowtest
