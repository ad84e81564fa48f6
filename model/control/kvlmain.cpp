// kvlmain: a korvel run from its project file to its success marker.
//
//   set-up          run_setup.cpp  input, network, initial state, run values
//   passes, events  passes.cpp     initial-condition pass (run types 0, 1),
//                                  simulation pass (run types 1, 2)
//   time step       step.cpp       boundary values, flow solution, maxima
//   clock, status   clock.cpp, status.cpp
//   not built yet   pending.cpp    refused at set-up, stand-ins at their places
#include "model/control/kvlmain.hpp"

#include <memory>

#include "model/control/run_control.hpp"
#include "model/state.hpp"

namespace kvl {

void kvlmain(const std::string& path) {
  // The state is megabytes: it lives on the heap, zeroed, with the presets of
  // its member initialisers.
  auto state = std::make_unique<ModelState>();
  auto rc = std::make_unique<RunControl>();

  run_setup(path, *state, *rc);
  const int type = state->run.KVL_RUN_TYPE;
  if (type == 0 || type == 1) run_pass(*state, *rc, true);
  if (type == 1 || type == 2) run_pass(*state, *rc, false);
  run_end(*state, *rc);
}

}  // namespace kvl
