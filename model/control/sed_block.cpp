// The sediment part of a run. Reads and writes the sediment state, the
// sections and, after the bed change, the accepted node hydraulics and the
// previous-level reach values, so that the next step's flow starts from
// the new beds.
#include "model/control/sed_block.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/control/flow_seam.hpp"
#include "model/control/run_control.hpp"
#include "model/control/status.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/bank.hpp"
#include "model/sediment/sed_budget.hpp"
#include "model/sediment/sed_state.hpp"
#include "model/sediment/sed_step.hpp"
#include "model/sediment/yields.hpp"

namespace kvl {

namespace {

// The sediment budget's error, as a percentage of the sediment that
// entered: beyond the first a warning, beyond the second the run's end
// without its success marker.
constexpr double kSedBudgetWarn = 0.1;
constexpr double kSedBudgetLimit = 1.0;

// Depth of node k above `bed` whose flow area is A0 (at least `dmin`),
// starting from the depth d: Newton's steps on A(d) - A0 with the top width
// as slope, inside the bracket the steps have found, bisecting it where a
// step would leave it. A bed that moved by as much as the whole section
// keeps its shape near the water, so the depth it had is a close start:
// one or two sections to evaluate.
float depth_of_area(ModelState& s, int k, float A0, float d, float bed, float dmin) {
  float nl = 0.0f, nm = 0.0f, nr = 0.0f;
  // Through the kept section values: the last depth tried is the one the
  // node's hydraulics are then taken at.
  auto props = [&](float y) { return xs_props_depth(s.sec, s.xs_memo, k, y, bed, nl, nm, nr); };
  const float start = std::max(d, dmin);
  float lo = 0.0f, hi = INFINITY;
  d = start;
  XsProps p = props(d);
  for (int i = 0; i < 80; ++i) {
    const float e = p.A - A0;
    // Within a unit in the last place of the area: stopping within 1e-6 of
    // it let every step's change of bed make or lose the same way, a third
    // of a per cent of a storm's water over an event at 5 s steps.
    if (std::fabs(e) <= FLT_EPSILON * A0) return d;
    if (e > 0.0f) {
      if (d <= dmin) return dmin;  // the minimum depth holds more already
      hi = d;
    } else {
      lo = d;
    }
    float next = p.T > 0.0f ? d - e / p.T : 0.0f;
    if (!(next > lo && next < hi)) next = std::isfinite(hi) ? 0.5f * (lo + hi) : 2.0f * d;
    next = std::max(next, dmin);
    if (next == d) return d;
    d = next;
    p = props(d);
  }
  // A section whose area does not reach A0 keeps the depth it started from.
  return std::isfinite(hi) ? d : start;
}

// Node k over its new bed, holding the water it held: the depth whose flow
// area over the changed section is the area before the change, at least
// the minimum depth. A bed that scours then lowers the level, one that
// fills raises it. Holding the level instead fills a scoured bed or a
// retreated bank with water that no inflow brought (on steep small basins
// some 6 to 8 per cent of a storm's runoff) and empties a filled one. A
// node whose bed and section points did not change keeps its depth; its
// other hydraulics follow the roughness the step left. The section is
// evaluated at the depth, as the sweeps evaluate it: a level of some
// hundred metres holds only about 1e-5 m in single precision.
void rebed_node(ModelState& s, int k, const NodeArray<float>& bed_before,
                const NodeArray<std::uint64_t>& stamp_before) {
  NodeHydraulics& h = s.hyd;
  const float bed = s.net.ND_THALWEG[k];
  const float A0 = h.ND_AREA[k];
  const bool moved = bed != bed_before[k] || s.sec.CS_STAMP[k] != stamp_before[k];
  if (moved && A0 > 0.0f && std::isfinite(A0))
    h.ND_DEPTH[k] = depth_of_area(s, k, A0, h.ND_DEPTH[k], bed, s.net.ND_HMIN[k]);
  else
    h.ND_DEPTH[k] = std::max(h.ND_DEPTH[k] - (bed - bed_before[k]), s.net.ND_HMIN[k]);
  h.ND_STAGE[k] = h.ND_DEPTH[k] + bed;
  xs_nodehyd_depth(s.sec, s.xs_memo, h, hyd_accepted(h), k, h.ND_Q[k], h.ND_DEPTH[k], bed,
                   s.run.GRAV);
}

// Previous-level reach values of reach i from ND_Q and ND_CONVEY as they
// stand: node i already over its new bed, node i + 1 not yet.
void previous_reach(ModelState& s, int i) {
  const NodeHydraulics& h = s.hyd;
  ReachValues& r = s.seg;
  const ReachVals v =
      reach_values(h.ND_Q[i], h.ND_Q[i + 1], h.ND_CONVEY[i], h.ND_CONVEY[i + 1], r.SEG_WMOM[i]);
  r.SEG_Q_OLD[i] = v.q;
  r.SEG_Q2_OLD[i] = v.q2;
  r.SEG_CONVEY_OLD[i] = v.convey;
}

// The yields of the storm event, node totals and classes, from 0.
void zero_event_yields(ModelState& s) {
  SedimentState& sed = s.sed;
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int i = 1; i <= s.net.ND_COUNT; ++i) {
    sed.ND_SED_YLD_HYDR[i] = sed.ND_UPLAND_SED_YLD_HYDR[i] = sed.ND_BANK_SED_YLD_HYDR[i] = 0.0f;
    for (int k = 1; k <= nc; ++k)
      sed.SZ_SED_YLD_HYDR(i, k) = sed.SZ_UPLAND_SED_YLD_HYDR(i, k) = sed.SZ_BANK_SED_YLD_HYDR(i, k) =
          0.0f;
  }
}

}  // namespace

void sed_pass_start(ModelState& s) {
  SedimentState& sed = s.sed;
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  // The pass accumulates its bed changes and yields from 0.
  zero_event_yields(s);
  for (int i = 1; i <= s.net.ND_COUNT; ++i) {
    sed.ND_BED_ACC_AREA_CHANGE[i] = sed.ND_SECT_ACC_AREA_CHANGE[i] = 0.0f;
    sed.ND_SECT_AREA_BOOKED[i] = sed.ND_SECT_SOLID_BOOKED[i] = 0.0;
    // The sections as the pass starts are its reference: what the
    // junction-bed rule did to them at set-up is no material moved, and
    // their material is measured between their end points' stations.
    s.sec.CS_JNBED_AREA[i] = 0.0;
    const int f = s.sec.first(i), l = s.sec.CS_LASTPT[i];
    s.sec.CS_XMAT(i, 1) = l >= f ? s.sec.CP_W[f] : 0.0f;
    s.sec.CS_XMAT(i, 2) = l >= f ? s.sec.CP_W[l] : 0.0f;
    sed.ND_SED_YLD_ACC[i] = sed.ND_UPLAND_SED_YLD_ACC[i] = sed.ND_BANK_SED_YLD_ACC[i] = 0.0f;
    for (int k = 1; k <= nc; ++k) {
      sed.SZ_BED_ACC_AREA_CHANGE(i, k) = 0.0f;
      sed.SZ_SED_YLD_ACC(i, k) = sed.SZ_UPLAND_SED_YLD_ACC(i, k) = sed.SZ_BANK_SED_YLD_ACC(i, k) =
          0.0f;
    }
  }
  for (int i = 1; i <= s.net.ND_COUNT; ++i) {
    SedClassArray frac{};
    for (int k = 1; k <= nc; ++k) frac[k] = sed.SZ_BED_FRCT_TOP(i, k);
    sed_d50d90(nc, sed.SD_DLIM, frac, sed.ND_BED_D50[i], sed.ND_BED_D90[i]);
  }
  for (int i = 1; i <= s.net.ND_COUNT; ++i) sed.ND_BANK_RETREAT[i] = sed.ND_BANK_TAUMAX[i] = 0.0f;
  sed_init(s.net, s.sec, s.hyd, sed, s.net.ND_COUNT, s.net.LK_COUNT,
           s.run.KVL_SED_MIXLAYER_THICKNESS);
}

void sed_event_start(ModelState& s) {
  zero_event_yields(s);
  sed_budget_start(s.net, s.sec, s.hyd, s.sed);
}

void sed_event_budget(ModelState& s, RunControl& rc) {
  const SedBudgetFigures b = sed_budget_check(s.net, s.sec, s.sed);
  const double pct = b.percent();
  std::printf("  Sediment budget of storm event %d (m3 of solids, from the sections):\n", rc.event);
  std::printf("    in from the uplands %.2f, from the banks %.2f; out at the outlet %.2f", b.upland,
              b.banks, b.out);
  if (b.dredged != 0.0) std::printf(", dredged %.2f", b.dredged);
  std::printf("\n    beds and banks %+.2f, at the bank toes %+.2f, in the flow %+.2f\n", b.sections,
              b.toes, b.held + b.carry);
  std::printf("    error %+.2f m3 (%+.2f %% of the sediment that entered)\n", b.error(), pct);
  if (!(std::fabs(pct) > kSedBudgetWarn)) return;
  char text[160];
  std::snprintf(text, sizeof text, "WARNING: the sediment budget of storm event %d misses by %+.2f %%",
                rc.event, pct);
  std::printf("%s%s\n", text,
              std::fabs(pct) > kSedBudgetLimit ? "; the run will end without kvl_ok.txt, status 3"
                                               : "");
  status_update(rc.status, s.run.PROJECT_BASENAME, status_percent(rc.event, rc.nevent, rc.N, rc.N), text,
                true);
  rc.budget_warnings += std::string(rc.budget_warnings.empty() ? " (" : "; ") + text;
  if (std::fabs(pct) > kSedBudgetLimit)
    rc.budget_out += std::string(rc.budget_out.empty() ? "" : " and ") + "its sediment budget does not close";
}

void sed_step_block(ModelState& s, int step, int nstep) {
  const RunSettings& run = s.run;
  Network& net = s.net;
  SedimentState& sed = s.sed;
  const int nn = net.ND_COUNT;
  const int nl = net.LK_COUNT;
  // Bed levels the step starts from: the depths below take their change.
  const NodeArray<float> bed_before = net.ND_THALWEG;
  const NodeArray<std::uint64_t> stamp_before = s.sec.CS_STAMP;

  if (step == 1)
    sed_inflow(nn, sed.SD_NCLASS, sed.SZ_LAT_INFLOW, s.bc.BC_SED_INFLOW, net, nl, s.bc.BC_NSIZE);
  sed_shift(nn, sed.SD_NCLASS, s.hyd, sed);
  xs_subsec(net, s.sec, s.hyd, nl);
  xs_manning(s.sec, s.hyd, nn);
  sed_inflow(nn, sed.SD_NCLASS, sed.SZ_LAT_INFLOW, s.bc.BC_SED_INFLOW, net, nl, s.bc.BC_NSIZE);
  // What the junction-bed rule took from the beds in the step's sweeps
  // enters the flow at its nodes.
  sed_jnbed_take(net, s.sec, sed, run.RUN_DT);
  // The bank supply joins the lateral inflow before the network step.
  if (run.BANK_ON) bk_erosion(net, s.sec, s.hyd, run, sed, nn, nl);
  const float t = static_cast<float>(step) * run.KVL_RUN_TIMESTEP_SECONDS;
  sed_step(s.run, net, s.sec, s.hyd, s.st, sed, t);
  if (run.BANK_ON && bank_failure_due(step, nstep, run.RUN_DT))
    bk_failure(net, s.sec, run.GRAV, sed, nl);
  sed_yield(run.RUN_DT, nn, nl, net, s.bc, sed);
  sed_budget_step(net, s.hyd, s.bc, sed, run.RUN_DT);

  xs_bedbank(s.sec, nn, net.ND_THALWEG);
  for (int L = 1; L <= nl; ++L) {
    const int n = net.ILNCHR(L, 1);
    const int f = net.ILNCHR(L, 5);
    if (n < 2) continue;  // a one-node link keeps its hydraulics
    for (int i = f; i < f + n - 1; ++i) {
      rebed_node(s, i, bed_before, stamp_before);
      previous_reach(s, i);
    }
    rebed_node(s, f + n - 1, bed_before, stamp_before);
  }
  for_each_reach(net, [&](int i) {
    const float len = net.RC_LENGTH[i];
    net.ND_BEDSLOPE[i] = len != 0.0f ? (net.ND_THALWEG[i] - net.ND_THALWEG[i + 1]) / len : 0.0f;
  });
}

}  // namespace kvl
