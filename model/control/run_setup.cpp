// Run set-up: the input, the network's preparation, the initial state of
// the run type and the run values that every pass uses.
#include <cstdio>

#include "model/control/flow_seam.hpp"
#include "model/control/run_control.hpp"
#include "model/control/status.hpp"
#include "model/error/err_handler.hpp"
#include "model/flow/bw_profile.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/input/baseflow.hpp"
#include "model/input/db_w_kvl_in.hpp"
#include "model/input/ic_files.hpp"
#include "model/input/kvllnk.hpp"
#include "model/input/stage_files.hpp"
#include "model/output/mp_setup.hpp"
#include "model/sediment/dredging.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// Values no run can go on with: a time step that would give no event
// length in steps, an outlet condition that is none of the four.
void check_run_values(const RunSettings& run) {
  if (!(run.RUN_DT > 0.0f)) err_handler("kvlmain", "Time step must be greater than zero");
  if (run.KVL_BCY_METHOD < 1 || run.KVL_BCY_METHOD > 4)
    err_handler("kvlmain", "Invalid option for the downstream boundary condition");
}

// The outlet's bed level bounds every downstream stage from below: the
// stage series and rating curve refuse a stage under it where they read
// it, and a constant stage under it is refused here.
void outlet_stage_floor(const ModelState& s, RunControl& rc) {
  if (s.net.ND_COUNT < 1) return;
  const float bed = s.net.ND_THALWEG[s.net.ND_COUNT];
  rc.BY_UNIT.bed_level = bed;
  const float z = s.run.KVL_BCY_CONST_ELEVATION;
  if (s.run.KVL_BCY_METHOD == 2 && z < bed)
    err_handler("kvlmain", "KVL_BCY_CONST_ELEVATION " + fmt_g(z) +
                               " below the outlet's bed level " + fmt_g(bed));
}

// Steady initial state of a run with an initial-condition pass: baseflow,
// the outlet stage it starts from, and the backwater profile.
void steady_initial_state(ModelState& s, RunControl& rc) {
  RunSettings& run = s.run;
  BoundaryValues& bc = s.bc;
  bf_main(run, s.net, s.hyd.ND_Q);
  switch (run.KVL_BCY_METHOD) {
    case 1:  // stage series: the stage of its first record
      by_open(run.KVL_BCY_FILE_NAME, rc.BY_UNIT, bc.BY_TEND);
      by_ts_in(rc.BY_UNIT, bc.BY_TPREV, bc.BY_STAGE);
      tr_close(rc.BY_UNIT.in);
      break;
    case 2:  // constant stage
      bc.BY_STAGE = run.KVL_BCY_CONST_ELEVATION;
      break;
    case 3:  // rating curve at the outlet's baseflow
      by_rc_in(run.KVL_BCY_FILE_NAME, bc, rc.BY_UNIT.bed_level);
      bc.BY_STAGE = by_rc_stage(bc, s.hyd.ND_Q[static_cast<std::size_t>(s.net.ND_COUNT)]);
      break;
    default:  // normal depth: the solver computes the outlet stage
      break;
  }
  bw_profile(s);
  rc.ic_pass = true;
  rc.SED_ON_SAVE = run.SED_ON;
  run.SED_ON = false;
}

}  // namespace

void run_setup(const std::string& path, ModelState& s, RunControl& rc) {
  RunSettings& run = s.run;
  Network& net = s.net;
  NodeHydraulics& hyd = s.hyd;
  run.DATE_ON = true;

  std::printf("PROCESSING INPUT FILE \n");
  std::fflush(stdout);
  db_w_kvl_in(path, run, net, s.sec, s.st, s.sed);
  status_update(rc.status, run.PROJECT_BASENAME, 0, "Initializing Simulation Run", true);

  run.NNODE = net.ND_COUNT;
  run.RUN_DT = run.KVL_RUN_TIMESTEP_SECONDS;
  rc.nlink = net.LK_COUNT;
  rc.nevent_run = run.KVL_RUN_NUM_STORMEVENTS;
  check_run_values(run);

  // Network: bed levels, link table, structure order, and whether the
  // solver can take the links as they are.
  xs_bedbank(s.sec, net.ND_COUNT, net.ND_THALWEG);
  kvllnk(net, s.st);
  db_st_order(s.st);
  fl_netcheck(s);
  outlet_stage_floor(s, rc);

  // Initial state by run type.
  if (run.KVL_RUN_TYPE == 0 || run.KVL_RUN_TYPE == 1) {
    steady_initial_state(s, rc);
  } else {
    db_w_ic_in(run.KVL_IC_FILE_NAME, run.KVL_IC_FILE_TYPE, net.ND_COUNT, hyd.ND_DEPTH, hyd.ND_Q);
    // The solver evaluates the rating curve from the first sweep on.
    if (run.KVL_BCY_METHOD == 3) by_rc_in(run.KVL_BCY_FILE_NAME, s.bc, rc.BY_UNIT.bed_level);
  }

  solver_initial_state(s);
  note_initial_state(s, rc);
  if (!mp_setup(s.run, s.net, s.mp)) rc.results_failed = true;

  if (run.DRG_ON) DRG_Initialize(rc.DRG_UNIT, run.DRG_FILE, net.ND_COUNT, s.sed.DRG);
  run.WAVE_CODE = run.KVL_RUN_WAVE == 1 ? 1 : run.KVL_RUN_WAVE == 2 ? 3 : run.KVL_RUN_WAVE;
}

}  // namespace kvl
