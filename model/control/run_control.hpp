// The phases of a korvel run, as kvlmain strings them together:
//
//   run_setup                 input, network, initial state, run values
//   pass_start .. pass_end    the initial-condition pass (an adjustment
//                             period on baseflow alone, until its flow has
//                             settled) or the simulation pass (the storm
//                             events of the inflow file)
//   event_start .. event_end  one event: its inflow, length and clock
//   run_step                  one time step: status, clock, boundary values,
//                             the flow solution, maxima, sediment, output
//   run_end                   final status and the success marker
//
// RunControl holds what the phases hand each other besides the model state:
// the open input streams, the pass and event counters and the event clock.
#pragma once

#include <cstdint>
#include <string>

#include "model/control/flow_seam.hpp"
#include "model/control/status.hpp"
#include "model/input/bc_files.hpp"
#include "model/input/stage_files.hpp"
#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

struct RunControl {
  int nlink = 0;       // LK_COUNT
  int nevent_run = 0;  // KVL_RUN_NUM_STORMEVENTS

  bool ic_pass = false;      // the pass running is the initial-condition pass
  bool SED_ON_SAVE = false;  // sediment switch, held off during that pass

  StageStream BY_UNIT;  // downstream stage series
  BcStream BC_UNIT;     // boundary-conditions file
  TextReader DRG_UNIT;  // dredging data file (DRG_ON), read one block ahead

  // When the status file was last replaced.
  StatusPace status;

  // A result text file could not be written (its warning was printed): the
  // run goes on, and ends without its success marker and with status 1.
  bool results_failed = false;

  // A storm event's water balance or sediment budget missed by more than
  // its warning limit (the warnings, for the final status), and by more
  // than its limit (what did not close, for the final status: the run goes
  // on, and ends without its success marker and with status 3).
  std::string budget_warnings;
  std::string budget_out;

  // Pass.
  int wave_code = 1;       // 1 in the initial-condition pass, WAVE_CODE after
  int nevent = 0;          // events of the pass
  int event = 0;           // the event running, 1..nevent
  float pass_time = 0.0f;  // seconds simulated in the pass

  // Event.
  float T = 0.0f;                 // event length, s
  int N = 0;                      // step count
  float residual = 99.0f;         // change measure of the last accepted step
  std::int64_t daynum = 0;        // event clock: day number ...
  float hours = 0.0f;             // ... and decimal hours
  std::int64_t start_day = 0;     // the event's start: day number ...
  double start_seconds = 0.0;     // ... and seconds after its midnight

  // Initial-condition pass: the regular length of the adjustment period
  // and the most it may be extended to, in steps; whether the flow had
  // settled at the last test; and the step of the block running at which
  // the storage is taken, with the water in the channels and the inflow of
  // the run so far at that step, m3.
  int period_steps = 0;
  int period_cap = 0;
  bool period_settled = true;
  int probe_step = 0;
  double probe_storage = 0.0;
  double probe_water_in = 0.0;

  // Run guard, m3/s: the largest total inflow of a step so far, the
  // largest discharge of the run's initial state, and the water its
  // channels held then over one time step.
  float inflow_max = 0.0f;
  float q_init_max = 0.0f;
  float storage_rate = 0.0f;
  // Run guard, m3: the water the channels held at the start, the inflow of
  // the run so far and what the outlet has passed.
  double water_held = 0.0;
  double water_in = 0.0;
  double water_out = 0.0;

  // Water balance of the storm event running, m3 (water_balance.cpp): the
  // channels' water at its start, the inflow of every kind, the storm's
  // own part of it (the inflow less what the sources' baseflow floor
  // added), the outflow and the water made at nodes held at their minimum
  // depth. step_lift is the baseflow floor's addition in the step running,
  // m3/s.
  double ev_storage0 = 0.0;
  double ev_in = 0.0;
  double ev_storm = 0.0;
  double ev_out = 0.0;
  double ev_floor = 0.0;
  double step_lift = 0.0;
  StepFlowReport flow;  // what the sweeps of the last step did
};

void run_setup(const std::string& path, ModelState& s, RunControl& rc);
// Sets rc.nevent; pass_end writes the initial-conditions file after the
// initial-condition pass.
void pass_start(ModelState& s, RunControl& rc, bool ic_pass);
void pass_end(ModelState& s, RunControl& rc);
// Sets rc.T and rc.N; event_end releases the event's inflow sets.
void event_start(ModelState& s, RunControl& rc);
void event_end(ModelState& s, RunControl& rc);
void run_step(ModelState& s, RunControl& rc, int step);
// The final status, and the success marker after a normal end. Returns the
// run's exit status: 0 after a normal end, 1 when a result file could not
// be written, 3 when a storm event's water balance or sediment budget did
// not close (kRunBudgetOut).
inline constexpr int kRunBudgetOut = 3;
int run_end(ModelState& s, RunControl& rc);

// Event length T from the base length D: D for an inflow file of type 3,
// otherwise D plus a tenth of D, at most two hours.
float event_length(float D, int bc_file_type);

// Number of steps of dt in T: INT(T / dt), plus one when the remainder
// T - INT(T / dt) dt is positive, all in single precision.
int event_steps(float T, float dt);

// Brings the type-3 hydrographs to time t of the event (length T, base
// length D): while t is past the later set the sets shift and the next one
// is read, as long as t is within D (sets closer together than a step are
// all taken up); beyond D the later set is zero at T. Sets BC_INFLOW
// (and, with sediment on, BC_SED_INFLOW) at the hydrograph nodes, except
// past T, where the hydrographs give nothing.
void step_inflow_ts(ModelState& s, RunControl& rc, float t);

// Inflow files of types 4 and 5. At the event start: the event's
// hydrographs from the inflow file (type 5: as many as the larger of the
// subwatershed and TOPAZ-subwatershed counts), BC_INFLOW at time 0 from
// them alone, and no sediment inflow. At a step: the hydrographs' inflow
// at time t added to BC_INFLOW, and with sediment on to BC_SED_INFLOW.
void bc_param_event_start(ModelState& s, RunControl& rc);
void bc_param_step(ModelState& s, float t);

// True when bank failure is computed at `step` of `nstep` with time step
// dt: at the last step and every INT(7200 / dt) steps (every step when
// that is 0).
bool bank_failure_due(int step, int nstep, float dt);

// The mixing-layer thickness handed to the output: the layer's area over
// the main-channel width, 0 where that width is 0.
void mixing_layer_thickness(ModelState& s);

// The adjustment period's length (adjustment.cpp). adjustment_start takes
// the regular length from rc.N at the start of the initial-condition pass.
// run_step calls adjustment_step after the flow of every step of that
// pass; at step rc.N - 1, where the inflow is positive and the flow has not
// settled (flow_settled, the storage compared with its value a tenth of
// the regular length before), rc.N grows by the regular length, up to 72
// hours of simulated time or the regular length when that is longer.
// adjustment_end prints the line of an extended period, or the warning of
// a period that ended unsettled.
void adjustment_start(const ModelState& s, RunControl& rc);
void adjustment_step(const ModelState& s, RunControl& rc, int step);
void adjustment_end(const ModelState& s, const RunControl& rc);

// Settled flow: the outlet discharge q_out within 1e-3 of the total inflow
// q_in (m3/s), and the change of the channel storage over a time within
// 1e-3 of the inflow volume of that time (m3).
bool flow_settled(double q_out, double q_in, double storage_change, double inflow_volume);

// The water in the channels, m3: over every reach its length times the
// mean of the flow areas at its ends.
double channel_storage(const ModelState& s);

// The water balance of a storm event (water_balance.cpp), m3: in, of every
// kind; storm, the inflow file's own part of it; out, at the outlet;
// stored, the change of channel_storage; made = out + stored - in, and its
// share of the storm's water in per cent (of all the inflow where there is
// no storm); floor, the water made at nodes held at their minimum depth.
struct EventBalance {
  double in = 0.0, storm = 0.0, out = 0.0, stored = 0.0, made = 0.0, floor = 0.0, share = 0.0;
};
// At the event's start; after each accepted step with the baseflow floor's
// addition of the step (m3/s) and the water the step made at nodes held at
// their minimum depth (m3); at the event's end, printing the balance and,
// beyond 0.1 % of the storm's water, a warning (console and status file,
// budget_warnings), beyond 1 % the end of the run without its success
// marker (budget_out).
void balance_event_start(const ModelState& s, RunControl& rc);
void balance_step(const ModelState& s, RunControl& rc, double lift, double floor_water);
EventBalance balance_of_event(const ModelState& s, const RunControl& rc);
void balance_event_end(ModelState& s, RunControl& rc);

// The run guard (run_guard.cpp). A solution that has broken down must not
// go on into the results and end as a normal run: after the flow of step
// `step` is accepted, check_flow_state stops the run through err_handler,
// naming the node, the step and the value, when a value of the accepted
// level is not finite, a discharge's magnitude exceeds discharge_bound or
// the outlet has passed more than twice the water the run has been given
// (water_given); after the sediment block, check_sed_state stops it when a
// value of the sediment state or of the section points is not finite.
void check_flow_state(const ModelState& s, const RunControl& rc, int step);
void check_sed_state(const ModelState& s, int step);

// The bound of the discharges: 100 times the sum of the largest total
// inflow of a step so far (note_step_inflow, from BC_INFLOW), the largest
// initial discharge and the initial storage over the time step
// (note_initial_state, from ND_Q_INIT, ND_AREA and RC_LENGTH at set-up).
// The storage counts because the outlet condition may drain or fill the
// channels at rates no inflow bounds (a falling stage series).
void note_step_inflow(const ModelState& s, RunControl& rc);
void note_initial_state(const ModelState& s, RunControl& rc);
float discharge_bound(const RunControl& rc);

// The water a run has been given, m3: what its channels held at the start
// (note_initial_state) and its inflow over the steps so far
// (note_step_inflow, BC_INFLOW times the time step). note_step_outflow
// adds the accepted discharge at the outlet (the last node) times the time
// step to what the outlet has passed.
double water_given(const RunControl& rc);
void note_step_outflow(const ModelState& s, RunControl& rc);

}  // namespace kvl
