// kvlmain: a korvel run from its project file to its success marker.
//
//   set-up          run_setup.cpp  input, network, initial state, run values
//   passes, events  passes.cpp     pass and event starts and ends
//   time step       step.cpp       boundary values, flow solution, maxima
//   clock, status   clock.cpp, status.cpp
#include "model/control/kvlmain.hpp"

#include <memory>

#include "model/control/run_control.hpp"
#include "model/state.hpp"

namespace kvl {

int kvlmain(const std::string& path) {
  // The state is megabytes: it lives on the heap, zeroed, with the presets of
  // its member initialisers.
  auto state = std::make_unique<ModelState>();
  auto rc = std::make_unique<RunControl>();
  ModelState& s = *state;

  run_setup(path, s, *rc);
  // Run type 0: the initial-condition pass; 1: that pass, then the
  // simulation pass; 2: the simulation pass from an initial-conditions file.
  const int type = s.run.KVL_RUN_TYPE;
  for (const bool ic_pass : {true, false}) {
    if (ic_pass ? type == 2 : type == 0) continue;
    pass_start(s, *rc, ic_pass);
    for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
      event_start(s, *rc);
      for (int step = 1; step <= rc->N; ++step) run_step(s, *rc, step);
      event_end(s, *rc);
    }
    pass_end(s, *rc);
  }
  return run_end(s, *rc);
}

}  // namespace kvl
