// kvlmain: run set-up, initial state, passes and storm events.
#include "model/control/kvlmain.hpp"

#include <cstdio>
#include <memory>

#include "model/input/db_pmt_in.hpp"
#include "model/state.hpp"

namespace kvl {

void kvlmain(const std::string& path) {
  // The state is megabytes: it lives on the heap, zeroed, with the presets of
  // its member initialisers.
  auto state = std::make_unique<ModelState>();
  RunSettings& run = state->run;

  std::printf("PROCESSING INPUT FILE \n");
  std::fflush(stdout);
  db_pmt_in(path, run);
}

}  // namespace kvl
