// kvlmain: run set-up, initial state, passes and storm events.
#include "model/control/kvlmain.hpp"

#include <cstdio>
#include <memory>

#include "model/flow/xs_hydraulics.hpp"
#include "model/input/baseflow.hpp"
#include "model/input/db_w_kvl_in.hpp"
#include "model/input/kvllnk.hpp"
#include "model/input/stage_files.hpp"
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

  // The stage-series stream: opened here for the first record and again at
  // the start of every storm event.
  StageStream BY_UNIT;

  // 8. Initial state by run type.
  if (run.KVL_RUN_TYPE == 0 || run.KVL_RUN_TYPE == 1) {
    bf_main(run, state->net, state->hyd.ND_Q);

    // Downstream stage of the steady profile.
    BoundaryValues& bc = state->bc;
    switch (run.KVL_BCY_METHOD) {
      case 1:  // stage series: the stage of its first record
        by_open(run.KVL_BCY_FILE_NAME, BY_UNIT, bc.BY_TEND);
        by_ts_in(BY_UNIT, bc.BY_TPREV, bc.BY_STAGE);
        tr_close(BY_UNIT.in);
        break;
      case 2:  // constant stage
        bc.BY_STAGE = run.KVL_BCY_CONST_ELEVATION;
        break;
      case 3:  // rating curve at the outlet's baseflow
        by_rc_in(run.KVL_BCY_FILE_NAME, bc);
        bc.BY_STAGE = by_rc_stage(bc, state->hyd.ND_Q[state->net.ND_COUNT]);
        break;
      default:  // normal depth: the solver computes the outlet stage
        break;
    }
  }

  // The run control that follows is not built yet: no success marker.
}

}  // namespace kvl
