// The water balance of every storm event, from the run's own state: the
// water that entered (inflow of every kind, the baseflow the sources are
// held to included), what the outlet passed and the change of the water in
// the channels. What is left over is water the solution made (or lost); it
// is printed with the event's end as a share of the storm's own water (the
// hydrographs of the inflow file), with the part of it made at nodes held
// at their minimum depth. A share beyond kWarnShare is warned about; beyond
// kFailShare the run ends without its success marker.
#include <cmath>
#include <cstdio>
#include <string>

#include "model/control/run_control.hpp"
#include "model/control/status.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

constexpr double kWarnShare = 0.1;  // per cent of the storm's water
constexpr double kFailShare = 1.0;

// "12345.6" with one decimal, or in exponent form beyond what that shows;
// what rounds to 0 is "0.0".
std::string m3(double v) {
  char buf[48];
  if (std::fabs(v) < 0.05) v = 0.0;
  std::snprintf(buf, sizeof buf, std::fabs(v) < 1e12 ? "%.1f" : "%.4g", v);
  return buf;
}

// "+0.123 %" with its sign, "0.000 %" for what rounds to 0.
std::string share_text(double pct) {
  char buf[48];
  if (std::fabs(pct) < 0.0005) return "0.000 %";
  std::snprintf(buf, sizeof buf, "%+.3f %%", pct);
  return buf;
}

}  // namespace

void balance_event_start(const ModelState& s, RunControl& rc) {
  rc.ev_storage0 = channel_storage(s);
  rc.ev_in = rc.ev_storm = rc.ev_out = rc.ev_floor = 0.0;
}

void balance_step(const ModelState& s, RunControl& rc, double lift, double floor_water) {
  const double dt = s.run.RUN_DT;
  double in = 0.0;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) in += s.bc.BC_INFLOW[k];
  rc.ev_in += dt * in;
  rc.ev_storm += dt * (in - lift);
  rc.ev_out += dt * s.hyd.ND_Q[s.net.ND_COUNT];
  rc.ev_floor += floor_water;
}

EventBalance balance_of_event(const ModelState& s, const RunControl& rc) {
  EventBalance b;
  b.in = rc.ev_in;
  b.storm = rc.ev_storm;
  b.out = rc.ev_out;
  b.stored = channel_storage(s) - rc.ev_storage0;
  b.floor = rc.ev_floor;
  b.made = b.out + b.stored - b.in;
  // Without a storm the share is taken of all the water that entered.
  const double base = b.storm > 0.0 ? b.storm : b.in;
  b.share = base > 0.0 ? 100.0 * b.made / base : 0.0;
  return b;
}

void balance_event_end(ModelState& s, RunControl& rc) {
  const EventBalance b = balance_of_event(s, rc);
  std::printf("  Water balance of storm event %d (m3):\n", rc.event);
  std::printf("    in %s (the storm's own %s), out at the outlet %s, stored %s\n", m3(b.in).c_str(),
              m3(b.storm).c_str(), m3(b.out).c_str(), m3(b.stored).c_str());
  std::printf("    made %s m3 (%s of the storm's water), %s of it at nodes held at their minimum "
              "depth\n",
              m3(b.made).c_str(), share_text(b.share).c_str(), m3(b.floor).c_str());
  std::fflush(stdout);
  const double mag = std::fabs(b.share);
  if (mag <= kWarnShare) return;
  char text[160];
  std::snprintf(text, sizeof text, "WARNING: the water balance of storm event %d misses by %+.3f %%",
                rc.event, b.share);
  const bool out = !(mag <= kFailShare);
  std::printf("%s%s\n", text, out ? "; the run will end without kvl_ok.txt, status 3" : "");
  std::fflush(stdout);
  status_update(rc.status, s.run.PROJECT_BASENAME, status_percent(rc.event, rc.nevent, rc.N, rc.N),
                text, true);
  rc.budget_warnings += std::string(rc.budget_warnings.empty() ? " (" : "; ") + text;
  if (out && rc.budget_out.find("water") == std::string::npos)
    rc.budget_out = "its water balance does not close" +
                    (rc.budget_out.empty() ? std::string() : " and " + rc.budget_out);
}

}  // namespace kvl
