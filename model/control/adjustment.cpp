// The length of the initial-condition pass's adjustment period. The period
// runs its regular number of steps; where the flow has not settled by then
// (a short time step covers little simulated time, and a long or steep
// network started from its backwater profile still drains), it goes on in
// further blocks of the same number of steps until it has, or until it has
// run kMaxPeriod seconds of simulated time. The test is made at the step
// before a block's last, so that the period's last step, whose state the
// results and the initial-conditions file take, is the step that ends it.
// The storage is compared over the last tenth of the block: the water a
// network drains early in the regular period says nothing of its flow at
// the period's end.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "model/control/run_control.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// The longest adjustment period an extension may reach, s of simulated
// time: a network whose flow has not settled in three days has a fault
// no longer adjustment would mend. A regular period longer than this is
// not shortened.
constexpr double kMaxPeriod = 72.0 * 3600.0;

// The settled flow passes at the outlet what enters, within this part of
// the inflow, and its channels hold the same water.
constexpr double kSettleTolerance = 1.0e-3;

float total_inflow(const ModelState& s) {
  float total = 0.0f;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) total += s.bc.BC_INFLOW[k];
  return total;
}

void take_probe(const ModelState& s, RunControl& rc) {
  rc.probe_storage = channel_storage(s);
  rc.probe_water_in = rc.water_in;
}

// A new block, begun after `step`, ends at step rc.N - 1; its storage is
// taken a tenth of the regular length before that, or at once when the
// block (the last, cut short at the cap) is shorter.
void start_block(const ModelState& s, RunControl& rc, int step) {
  rc.probe_step = std::max(rc.N - 1 - std::max(rc.period_steps / 10, 1), step);
  if (rc.probe_step == step) take_probe(s, rc);
}

std::string hours_text(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", seconds / 3600.0);
  return buf;
}

}  // namespace

bool flow_settled(double q_out, double q_in, double storage_change, double inflow_volume) {
  return std::fabs(q_out - q_in) <= kSettleTolerance * q_in &&
         std::fabs(storage_change) <= kSettleTolerance * inflow_volume;
}

void adjustment_start(const ModelState& s, RunControl& rc) {
  rc.period_steps = rc.N;
  const double cap = std::ceil(kMaxPeriod / static_cast<double>(s.run.RUN_DT));
  rc.period_cap =
      std::max(rc.N, cap < static_cast<double>(INT_MAX) ? static_cast<int>(cap) : INT_MAX);
  rc.period_settled = true;
  start_block(s, rc, 0);
}

void adjustment_step(const ModelState& s, RunControl& rc, int step) {
  if (step == rc.probe_step) take_probe(s, rc);
  if (step != rc.N - 1) return;
  // Without inflow the channels drain for ever: there is no throughput to
  // settle against, and the period keeps its regular length.
  const float q_in = total_inflow(s);
  if (!(q_in > 0.0f)) return;
  rc.period_settled = flow_settled(s.hyd.ND_Q[s.net.ND_COUNT], q_in,
                                   channel_storage(s) - rc.probe_storage,
                                   rc.water_in - rc.probe_water_in);
  if (rc.period_settled || rc.N >= rc.period_cap) return;
  rc.N = rc.N > rc.period_cap - rc.period_steps ? rc.period_cap : rc.N + rc.period_steps;
  start_block(s, rc, step);
}

void adjustment_end(const ModelState& s, const RunControl& rc) {
  const double length = static_cast<double>(rc.N) * s.run.RUN_DT;
  if (!rc.period_settled)
    std::printf("WARNING: The flow has not settled in the adjustment period of %s hours: the "
                "outlet passes %s m3/s of an inflow of %s m3/s.\n",
                hours_text(length).c_str(), fmt_g(s.hyd.ND_Q[s.net.ND_COUNT]).c_str(),
                fmt_g(total_inflow(s)).c_str());
  else if (rc.N > rc.period_steps)
    std::printf("Adjustment period extended to %s hours (%d steps) until the flow settled\n",
                hours_text(length).c_str(), rc.N);
}

}  // namespace kvl
