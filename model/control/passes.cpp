// Passes and storm events: the initial-condition pass runs one adjustment
// period on baseflow alone; the simulation pass runs the storm events of
// the inflow file. Both end each event with "End of Hydrograph".
#include <algorithm>
#include <cstdio>

#include "model/control/clock.hpp"
#include "model/control/run_control.hpp"
#include "model/control/sed_block.hpp"
#include "model/control/status.hpp"
#include "model/error/err_handler.hpp"
#include "model/flow/fl_update.hpp"
#include "model/input/bc_files.hpp"
#include "model/input/bc_param.hpp"
#include "model/input/ic_files.hpp"
#include "model/input/stage_files.hpp"
#include "model/sediment/dredging.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

std::size_t sz(int k) { return static_cast<std::size_t>(k); }

constexpr const char* kResultsIncomplete =
    "Simulation completed, but some result files could not be written";

// The first node of every source link.
template <class F>
void for_each_source(const Network& net, int nlink, F f) {
  for (int l = 1; l <= nlink; ++l)
    if (net.ILNCHR(l, 3) == 0) f(sz(net.ILNCHR(l, 2)));
}

// Simulation pass: the event's header and hydrographs with the inflow at
// its start, and the first two records of a stage series.
void inflow_event_start(ModelState& s, RunControl& rc) {
  const RunSettings& run = s.run;
  BoundaryValues& bc = s.bc;
  const int type = run.KVL_BC_FILE_TYPE;
  bc_hyd_hdr(rc.BC_UNIT, type, bc);
  if (type == 3) {
    if (bc.BC_SUBTYPE != 2)
      err_handler("kvlmain", "Time-Discharge hydrograph files (type = 3) must be of subtype = 2");
    bc_ts_clear(bc);
    bc_ts_in(rc.BC_UNIT, bc, 1, s.net.ND_COUNT);
    bc_ts_in(rc.BC_UNIT, bc, 2, s.net.ND_COUNT);
    bc_ts_q(0.0f, bc);
  } else if (type == 4 || type == 5) {
    bc_param_event_start(s, rc);
  }
  if (type >= 3 && type <= 5)
    for_each_source(s.net, rc.nlink,
                    [&](std::size_t j) { bc.BC_INFLOW[j] = std::max(bc.BC_INFLOW[j], bc.BC_BASEFLOW[j]); });

  if (run.KVL_BCY_METHOD == 1) {
    // The series is read from its start for every event; by_open closes
    // what the event before left open.
    by_open(run.KVL_BCY_FILE_NAME, rc.BY_UNIT, bc.BY_TEND);
    by_ts_in(rc.BY_UNIT, bc.BY_TPREV, bc.BY_ZPREV);
    by_ts_in(rc.BY_UNIT, bc.BY_TNEXT, bc.BY_ZNEXT);
  }
}

}  // namespace

float event_length(float D, int bc_file_type) {
  if (bc_file_type == 3) return D;
  return D + std::min(0.1f * D, 7200.0f);
}

int event_steps(float T, float dt) {
  // A count beyond the integers is no run that could end.
  if (!(T / dt < 2.0e9f))
    err_handler("kvlmain", "Storm event too long for its time step: more than 2000000000 steps");
  // The remainder in the same single precision as the quotient: a library
  // fmod would see 0.1 s steps in 3600 s leave a remainder and add a step.
  const int n = static_cast<int>(T / dt);
  const float rest = T - static_cast<float>(n) * dt;
  return rest > 0.0f ? n + 1 : n;
}

void pass_start(ModelState& s, RunControl& rc, bool ic_pass) {
  RunSettings& run = s.run;
  NodeHydraulics& hyd = s.hyd;
  rc.ic_pass = ic_pass;
  rc.wave_code = ic_pass ? 1 : run.WAVE_CODE;

  if (run.SED_ON) sed_pass_start(s);
  if (ic_pass) {
    for (int k = 1; k <= s.net.ND_COUNT; ++k) {
      hyd.ND_SWPMIN[sz(k)] = -9999.9f;
      s.net.ND_HMIN[sz(k)] = std::max(s.net.ND_HMIN[sz(k)], 0.005f);
    }
    print_heading("INITIAL CONDITION ADJUSTMENT");
    rc.nevent = 1;
  } else {
    bc_open(run.KVL_BC_FILE_NAME, rc.BC_UNIT, run.KVL_BC_FILE_TYPE, s.bc.BC_SUBTYPE, s.bc.BC_NSIZE,
            run.KVL_RUN_NUM_STORMEVENTS, s.net.SW_COUNT);
    print_heading("STARTING SIMULATION:");
    rc.nevent = rc.nevent_run;
  }
  rc.pass_time = 0.0f;
}

void pass_end(ModelState& s, RunControl& rc) {
  RunSettings& run = s.run;
  if (!rc.ic_pass) return;
  // The initial-conditions file is optional: written when it is named.
  if (!trim_blanks(run.KVL_IC_FILE_NAME).empty())
    dbicout(run.KVL_IC_FILE_NAME, run.KVL_IC_FILE_TYPE, s.net.ND_COUNT, s.hyd.ND_DEPTH, s.hyd.ND_Q);
  run.SED_ON = rc.SED_ON_SAVE;
  rc.ic_pass = false;
}

void event_start(ModelState& s, RunControl& rc) {
  const RunSettings& run = s.run;
  BoundaryValues& bc = s.bc;
  NodeHydraulics& hyd = s.hyd;

  if (rc.ic_pass) {
    for_each_source(s.net, rc.nlink, [&](std::size_t j) { bc.BC_INFLOW[j] = bc.BC_BASEFLOW[j]; });
    bc.BC_DURATION = std::max(1000.0f * run.RUN_DT, 800.0f);
  } else {
    inflow_event_start(s, rc);
  }

  const float D = bc.BC_DURATION;
  rc.T = event_length(D, run.KVL_BC_FILE_TYPE);
  rc.N = event_steps(rc.T, run.KVL_RUN_TIMESTEP_SECONDS);
  rc.daynum = tm_daynum(bc.BC_YEAR, bc.BC_MONTH, bc.BC_DAY);
  rc.hours = tm_hours(bc.BC_HOUR, bc.BC_MINUTE, bc.BC_SECOND);
  rc.start_day = rc.daynum;
  rc.start_seconds = 3600.0 * bc.BC_HOUR + 60.0 * bc.BC_MINUTE + static_cast<double>(bc.BC_SECOND);
  std::printf("%s\n", event_line(rc.event, rc.nevent, bc.BC_DAY, bc.BC_MONTH, bc.BC_YEAR, D).c_str());
  if (!rc.ic_pass) {
    // Triangular hydrographs (types 4 and 5, but not gamma curves) end
    // on whole steps.
    const bool triangles = run.KVL_BC_FILE_TYPE == 5 ||
                           (run.KVL_BC_FILE_TYPE == 4 && bc.BC_SUBTYPE != 3);
    const std::string warning =
        storm_step_warning(rc.event, D, run.KVL_RUN_TIMESTEP_SECONDS, triangles);
    if (!warning.empty()) std::printf("%s\n", warning.c_str());
  }
  std::fflush(stdout);

  if (rc.ic_pass) adjustment_start(s, rc);
  else balance_event_start(s, rc);
  if (run.SED_ON) sed_event_start(s);
  for (int k = 1; k <= s.net.ND_COUNT; ++k) {
    hyd.ND_QMAX[sz(k)] = 0.0f;
    hyd.ND_STAGEMAX[sz(k)] = 0.0f;
  }
  rc.residual = 99.0f;
}

void event_end(ModelState& s, RunControl& rc) {
  // A settled simulation event refreshes the conveyance slopes and the
  // lower limits of the network solution.
  if (!rc.ic_pass && rc.residual < 0.005f) fl_dkdh(s);
  if (rc.ic_pass) adjustment_end(s, rc);
  else balance_event_end(s, rc);
  if (!rc.ic_pass && s.run.SED_ON) sed_event_budget(s, rc);
  bc_ts_clear(s.bc);
  bc_tr_clear(s.bc);
  print_heading("End of Hydrograph");
  std::fflush(stdout);
}

int run_end(ModelState& s, RunControl& rc) {
  Sections& sec = s.sec;
  for (auto* v : {&sec.CP_W, &sec.CP_Z, &sec.CP_N}) {
    v->clear();
    v->shrink_to_fit();
  }
  sec.CP_FLAG.clear();
  sec.CP_FLAG.shrink_to_fit();
  if (s.run.DRG_ON) DRG_Deallocate(rc.DRG_UNIT, s.sed.DRG);
  rc.BC_UNIT.bc_close();
  tr_close(rc.BY_UNIT.in);
  // A run whose results are incomplete is no success: the marker would tell
  // a program waiting for it that they are whole.
  if (rc.results_failed) {
    status_update(rc.status, s.run.PROJECT_BASENAME, 100, kResultsIncomplete, true);
    std::printf("%s: see the warnings above\n", kResultsIncomplete);
    return 1;
  }
  // Results that do not hold together are no success either.
  if (!rc.budget_out.empty()) {
    const std::string text = "Simulation completed, but " + rc.budget_out;
    status_update(rc.status, s.run.PROJECT_BASENAME, 100, text, true);
    std::printf("%s: see the balances above\n", text.c_str());
    return kRunBudgetOut;
  }
  // A budget's warnings follow the text a script may look for.
  const std::string& w = rc.budget_warnings;
  status_update(rc.status, s.run.PROJECT_BASENAME, 100,
                "Simulation completed successfully" + (w.empty() ? w : w + ")"), true);
  write_ok_marker();
  return 0;
}

}  // namespace kvl
