// kvlmain: run set-up, initial state, passes and storm events.
#include "model/control/kvlmain.hpp"

#include <cstdio>
#include <memory>

#include "model/flow/xs_hydraulics.hpp"
#include "model/input/baseflow.hpp"
#include "model/input/db_w_kvl_in.hpp"
#include "model/input/kvllnk.hpp"
#include "model/state.hpp"

namespace kvl {

void kvlmain(const std::string& path) {
  // The state is megabytes: it lives on the heap, zeroed, with the presets of
  // its member initialisers.
  auto state = std::make_unique<ModelState>();
  RunSettings& run = state->run;

  // 2. Input.
  std::printf("PROCESSING INPUT FILE \n");
  std::fflush(stdout);

  // 3. Project file and network tables.
  db_w_kvl_in(path, run, state->net, state->sec, state->st, state->sed);

  // 4. Status file.

  // 5. Run values.

  // 6. Bed level and bank points of every section.
  xs_bedbank(state->sec, state->net.ND_COUNT, state->net.ND_THALWEG);

  // 7. Link table, then the structure tables in node order.
  kvllnk(state->net, state->st);
  db_st_order(state->st);

  // 8. Initial state by run type.
  if (run.KVL_RUN_TYPE == 0 || run.KVL_RUN_TYPE == 1) {
    bf_main(run, state->net, state->hyd.ND_Q);
  }

  // The run control that follows is not built yet: no success marker.
}

}  // namespace kvl
