// The run guard: after every accepted step, the state the next step starts
// from must be one a run can go on with. A value that is not finite, a
// discharge far beyond all the water the run has been given or held, or an
// outlet that has passed far more water than that, means the solution has
// broken down; the run stops there, naming the node, the step and the value,
// instead of writing such values into the results and ending as a normal
// run. One pass over the accepted arrays per step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/control/run_control.hpp"
#include "model/error/err_handler.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_links.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// The discharge bound of the guard is this many times the reference.
constexpr float kRunawayFactor = 100.0f;

// The outlet may pass at most this many times the water the run has been
// given. A sound run passes at most what it was given, and a little more
// where its beds scour (the water takes the room the bed gives up: 2.5 % of
// a storm on real terrain); one whose flow makes water soon passes many
// times as much.
constexpr double kMadeWaterFactor = 2.0;

std::string at_node(int k, int step) {
  return " at node " + std::to_string(k) + " in time step " + std::to_string(step);
}

[[noreturn]] void not_finite(const char* what, int k, int step, const std::string& name, float v) {
  err_handler("kvlmain", std::string(what) + " not finite" + at_node(k, step) + ": " + name +
                             " = " + fmt_g(v));
}

// The position 0..n-1 of the first of the n values at p that is not
// finite, or -1. The first scan only ORs a test of the exponent bits of
// every value (all set: infinite or NaN), which vectorises; a state that
// has gone wrong is then searched value by value.
int first_not_finite(const float* p, int n) {
  unsigned any = 0;
  for (int i = 0; i < n; ++i)
    any |= (std::bit_cast<std::uint32_t>(p[i]) & 0x7f800000u) == 0x7f800000u;
  if (any == 0) return -1;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return i;
  return -1;
}

// The first node 1..n whose value in `a` is not finite, or 0.
int first_not_finite(const NodeArray<float>& a, int n) {
  return n < 1 ? 0 : first_not_finite(&a[1], n) + 1;
}

// The same for class `cls`: its nodes lie one after the other.
int first_not_finite(const NodeClassArray<float>& a, int n, int cls) {
  return n < 1 ? 0 : first_not_finite(&a(1, cls), n) + 1;
}

}  // namespace

void note_step_inflow(const ModelState& s, RunControl& rc) {
  float total = 0.0f;
  for (int k = 1; k <= s.net.ND_COUNT; ++k) total += s.bc.BC_INFLOW[k];
  rc.inflow_max = std::max(rc.inflow_max, total);
  rc.water_in += static_cast<double>(s.run.RUN_DT) * total;
}

void note_step_outflow(const ModelState& s, RunControl& rc) {
  rc.water_out += static_cast<double>(s.run.RUN_DT) * s.hyd.ND_Q[s.net.ND_COUNT];
}

double channel_storage(const ModelState& s) {
  // Reach by reach: length times the water its continuity holds per metre.
  double volume = 0.0;
  for_each_reach(s.net, [&](int i) {
    const double w = s.seg.SEG_WCONT[i];
    const double A1 = s.hyd.ND_AREA[i], A2 = s.hyd.ND_AREA[i + 1];
    float d1, d2;
    const double ex = s.seg.SEG_WFRONT[i] > 0.0f
                          ? fl_front_excess(s.hyd.ND_AREA[i], s.hyd.ND_AREA[i + 1], d1, d2)
                          : 0.0f;
    volume += static_cast<double>(s.net.RC_LENGTH[i]) *
              ((1.0 - w) * A1 + w * A2 - s.seg.SEG_WFRONT[i] * ex);
  });
  return volume;
}

double water_given(const RunControl& rc) { return rc.water_held + rc.water_in; }

void note_initial_state(const ModelState& s, RunControl& rc) {
  const NodeHydraulics& h = s.hyd;
  rc.q_init_max = 0.0f;
  for (int k = 1; k <= s.net.ND_COUNT; ++k)
    rc.q_init_max = std::max(rc.q_init_max, std::fabs(h.ND_Q_INIT[k]));
  const double volume = channel_storage(s);
  rc.storage_rate = s.run.RUN_DT > 0.0f ? static_cast<float>(volume / s.run.RUN_DT) : 0.0f;
  rc.water_held = volume;
}

float discharge_bound(const RunControl& rc) {
  return kRunawayFactor * (rc.inflow_max + rc.q_init_max + rc.storage_rate);
}

void check_flow_state(const ModelState& s, const RunControl& rc, int step) {
  const NodeHydraulics& h = s.hyd;
  const int n = s.net.ND_COUNT;
  struct Named {
    const char* name;
    const NodeArray<float>* a;
  };
  // The accepted level: every _NEW twin of the next step starts from it.
  const Named arrays[] = {
      {"ND_Q", &h.ND_Q},           {"ND_DEPTH", &h.ND_DEPTH},     {"ND_STAGE", &h.ND_STAGE},
      {"ND_AREA", &h.ND_AREA},     {"ND_WIDTH", &h.ND_WIDTH},     {"ND_WPERIM", &h.ND_WPERIM},
      {"ND_HRADIUS", &h.ND_HRADIUS}, {"ND_HDEPTH", &h.ND_HDEPTH}, {"ND_CONVEY", &h.ND_CONVEY},
      {"ND_VEL", &h.ND_VEL},       {"ND_FROUDE", &h.ND_FROUDE},   {"ND_FSLOPE", &h.ND_FSLOPE},
      {"ND_EHEAD", &h.ND_EHEAD},
  };
  for (const Named& a : arrays)
    if (const int k = first_not_finite(*a.a, n)) not_finite("Flow solution", k, step, a.name, (*a.a)[k]);

  const float bound = discharge_bound(rc);
  unsigned any = 0;
  for (int k = 1; k <= n; ++k) any |= std::fabs(h.ND_Q[k]) > bound;
  if (any != 0)
    for (int k = 1; k <= n; ++k)
      if (std::fabs(h.ND_Q[k]) > bound)
        err_handler("kvlmain", "Discharge " + fmt_g(h.ND_Q[k]) + " m3/s" + at_node(k, step) +
                                   " beyond the run's bound of " + fmt_g(bound) + " m3/s");

  const double given = water_given(rc);
  if (rc.water_out > kMadeWaterFactor * given)
    err_handler("kvlmain", "Outflow " + fmt_g(rc.water_out) + " m3 at node " + std::to_string(n) +
                               " by time step " + std::to_string(step) +
                               " is over twice the inflow and initial storage (" + fmt_g(given) +
                               " m3): water made");
}

void check_sed_state(const ModelState& s, int step) {
  const SedimentState& sed = s.sed;
  const Sections& sec = s.sec;
  const int n = s.net.ND_COUNT;
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  struct Named {
    const char* name;
    const NodeArray<float>* a;
  };
  const Named nodes[] = {
      {"ND_THALWEG", &s.net.ND_THALWEG},
      {"ND_MIXLYR_AREA", &sed.ND_MIXLYR_AREA},
      {"ND_SBSLYR_AREA", &sed.ND_SBSLYR_AREA},
      {"ND_SED_DISCH", &sed.ND_SED_DISCH},
      {"ND_SED_CONC", &sed.ND_SED_CONC},
      {"ND_BED_D50", &sed.ND_BED_D50},
      {"ND_BED_D90", &sed.ND_BED_D90},
      {"ND_POROSITY", &sed.ND_POROSITY},
      {"ND_BED_ACC_AREA_CHANGE", &sed.ND_BED_ACC_AREA_CHANGE},
      {"ND_SED_YLD_ACC", &sed.ND_SED_YLD_ACC},
      {"ND_UPLAND_SED_YLD_ACC", &sed.ND_UPLAND_SED_YLD_ACC},
      {"ND_BANK_SED_YLD_ACC", &sed.ND_BANK_SED_YLD_ACC},
  };
  for (const Named& a : nodes)
    if (const int k = first_not_finite(*a.a, n)) not_finite("Sediment state", k, step, a.name, (*a.a)[k]);

  struct NamedClass {
    const char* name;
    const NodeClassArray<float>* a;
  };
  const NamedClass classes[] = {
      {"SZ_BED_FRCT_TOP", &sed.SZ_BED_FRCT_TOP},
      {"SZ_BED_FRCT_MID", &sed.SZ_BED_FRCT_MID},
      {"SZ_SED_DISCH", &sed.SZ_SED_DISCH},
      {"SZ_SED_CONC", &sed.SZ_SED_CONC},
  };
  for (const NamedClass& a : classes)
    for (int j = 1; j <= nc; ++j)
      if (const int k = first_not_finite(*a.a, n, j))
        not_finite("Sediment state", k, step,
                   std::string(a.name) + "(class " + std::to_string(j) + ")", (*a.a)(k, j));

  // The section points the bed change moved.
  for (int k = 1; k <= n; ++k) {
    const int first = sec.first(k);
    const int p = sec.CS_LASTPT[k] >= first
                      ? first_not_finite(&sec.CP_Z[static_cast<std::size_t>(first)],
                                         sec.CS_LASTPT[k] - first + 1)
                      : -1;
    if (p >= 0)
      not_finite("Sediment state", k, step, "CP_Z(point " + std::to_string(p + 1) + ")",
                 sec.CP_Z[static_cast<std::size_t>(first + p)]);
  }
}

}  // namespace kvl
