// The sediment budget of the sections: booking of section changes, the
// junction-bed rule's material, and an event's budget drawn from the
// section points.
#include "model/sediment/sed_budget.hpp"

#include <algorithm>
#include <cmath>

#include "model/flow/xs_hydraulics.hpp"

namespace kvl {
namespace {

// Solid volume per metre at node i's bank toes, m2.
double toe_store(const SedimentState& sed, int i) {
  // Sums both bank toes (sides 1 and 2) over the size classes; the class count is clamped so a bad
  // SD_NCLASS cannot index past NSIZE_MAX.
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  double v = 0.0;
  for (int k = 1; k <= nc; ++k) v += double(sed.SZ_TOE_STORE(i, k, 1)) + sed.SZ_TOE_STORE(i, k, 2);
  return v;
}

// The stores the budget counts besides the sections, m3: the bank toes,
// the flow and what the sections owe of their booked changes.
struct Stores {
  double toes = 0.0, held = 0.0, carry = 0.0;
};

Stores stores(const Network& net, const SedimentState& sed) {
  Stores st;
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  for (int i = 1; i <= nn; ++i) {
    const double L = sed_node_length(net, i);
    // Nodes that stand for no channel (one-node links, nodes in no link) add nothing to any store.
    if (L == 0.0) continue;
    st.toes += L * toe_store(sed, i);
    st.held += L * sed.ND_SED_HELD[i];
    // The bed's carry is an area and becomes solids at the bed's porosity; what the banks owe is
    // subtracted as it stands, since sect_owed divides it by bank porosity to get back to area.
    st.carry += L * ((1.0 - sed.ND_POROSITY[i]) * sed.ND_BED_AREA_CARRY[i] -
                     sed.ND_BANK_OWED(i, 1) - sed.ND_BANK_OWED(i, 2));
  }
  return st;
}

}  // namespace

// Bookings only accumulate and are never reset; the budget works from their differences since
// sed_budget_start.
void sect_book(SedimentState& sed, int i, double area, double solid) {
  sed.ND_SECT_AREA_BOOKED[i] += area;
  sed.ND_SECT_SOLID_BOOKED[i] += solid;
}

double sect_owed(const SedimentState& sed, int i) {
  double owed = sed.ND_BED_AREA_CARRY[i];
  for (int side = 1; side <= 2; ++side) {
    const double solid = 1.0 - sed.SK_POROSITY(i, side);  // a bank of no solids owes none
    // Dividing by the solid share turns the bank's owed solids back into section area at that
    // bank's porosity.
    if (solid > 0.0) owed -= sed.ND_BANK_OWED(i, side) / solid;
  }
  return owed;
}

// Scans the links in order, and the first link whose node range holds i gives the length. For
// example, in a three-node link with reaches of 100 m and 200 m, the nodes get 50, 150 and 100 m.
float sed_node_length(const Network& net, int i) {
  const int nl = std::clamp(net.LK_COUNT, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    const int n = net.ILNCHR(L, 1);
    const int f = net.ILNCHR(L, 5);
    const int l = f + n - 1;
    if (i < f || i > l) continue;
    if (n < 2) return 0.0f;
    return 0.5f * ((i > f ? net.RC_LENGTH[i - 1] : 0.0f) + (i < l ? net.RC_LENGTH[i] : 0.0f));
  }
  return 0.0f;
}

void sed_jnbed_take(const Network& net, Sections& sec, SedimentState& sed, float dt) {
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k)
    for (int i = 1; i <= nn; ++i) sed.SZ_JNBED_INFLOW(i, k) = 0.0f;
  // Books node X's change; what it took enters at node `to` as `into`.
  auto take = [&](int X, int to, NodeClassArray<float>& into) {
    const double area = sec.CS_JNBED_AREA[X];
    if (area == 0.0) return;
    // Zeroed before booking so the same change is never booked or taken twice, including by the
    // lateral-inflow pass below.
    sec.CS_JNBED_AREA[X] = 0.0;
    const double solid = area * (1.0 - sed.ND_POROSITY[X]);
    sect_book(sed, X, area, solid);
    // A lowering (negative area) gives a positive inflow. For example, area -0.2 m2 at porosity
    // 0.4 gives solid -0.12 m2; with L = 50 m and dt = 10 s, the rate is 0.6 m3/s, split by the
    // top-layer fractions.
    const double rate = dt > 0.0f ? -solid * sed_node_length(net, X) / dt : 0.0;
    if (rate == 0.0) return;
    for (int k = 1; k <= nc; ++k)
      into(to, k) += static_cast<float>(rate * sed.SZ_BED_FRCT_TOP(X, k));
  };
  const int nl = std::clamp(net.LK_COUNT, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    // Only junction links of more than one node are handled: their first node J receives from the
    // second upstream node and from the node just above it.
    if (net.ILNCHR(L, 3) != 2 || net.ILNCHR(L, 1) == 1) continue;
    const int J = net.ILNCHR(L, 5), U = net.ILNCHR(L, 4);
    if (J < 2 || J > nn) continue;
    if (U >= 1 && U <= nn) take(U, J, sed.SZ_JNBED_INFLOW);
    take(J - 1, J, sed.SZ_JNBED_INFLOW);
  }
  // Runs after the junction ends, so their changes have already gone to the junction; this pass
  // adds to the lateral inflow already set.
  for (int i = 1; i <= nn; ++i) take(i, i, sed.SZ_LAT_INFLOW);
}

void sed_budget_start(const Network& net, const Sections& sec, const NodeHydraulics& hyd,
                      SedimentState& sed) {
  SedimentState::EventBudget& e = sed.SED_EVENT;
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  for (int i = 1; i <= nn; ++i) {
    e.area[i] = xs_material(sec, i);
    e.booked[i] = sed.ND_SECT_AREA_BOOKED[i];
    e.solid[i] = sed.ND_SECT_SOLID_BOOKED[i];
  }
  // ND_SED_HELD is refreshed first so the snapshot holds this moment's flow store.
  sed_held(net, hyd, sed);
  const Stores st = stores(net, sed);
  e.toes = st.toes;
  e.held = st.held;
  e.carry = st.carry;
  // Running totals restart at each event.
  e.upland = e.banks = e.out = e.dredged = 0.0;
}

void sed_held(const Network& net, const NodeHydraulics& hyd, SedimentState& sed) {
  const int nl = std::clamp(net.LK_COUNT, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    const int n = net.ILNCHR(L, 1), f = net.ILNCHR(L, 5), l = f + n - 1;
    if (f < 1 || l > IPND) continue;
    for (int i = f; i <= l; ++i) {
      const float a = hyd.ND_AREA_MC[i], q = hyd.ND_Q_MC[i];
      const double u = a > 0.0f ? double(q) / a : 0.0;
      const double per_u = u > 0.0 ? sed.ND_SED_DISCH[i] / u : 0.0;
      double share = 0.0;  // m of channel
      if (i > f) share += double(sed.ND_SED_THETA[i]) * net.RC_LENGTH[i - 1];
      // Node i takes its reach above at its own weight and its reach below at one minus the lower
      // node's weight. With both weights 0.5 and reaches of 100 m each, share is 100 m, equal to
      // L_i, so held is Qs / U.
      if (i < l) share += (1.0 - sed.ND_SED_THETA[i + 1]) * net.RC_LENGTH[i];
      const double L_i = 0.5 * ((i > f ? double(net.RC_LENGTH[i - 1]) : 0.0) +
                                (i < l ? double(net.RC_LENGTH[i]) : 0.0));
      sed.ND_SED_HELD[i] = n > 1 && L_i > 0.0 ? static_cast<float>(per_u * share / L_i) : 0.0f;
    }
  }
}

void sed_budget_step(const Network& net, const NodeHydraulics& hyd, const BoundaryValues& bc,
                     SedimentState& sed, float dt) {
  SedimentState::EventBudget& e = sed.SED_EVENT;
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  const int nc = std::clamp(std::min(sed.SD_NCLASS, bc.BC_NSIZE), 0, NSIZE_MAX);
  double upland = 0.0, banks = 0.0;
  for (int i = 1; i <= nn; ++i) {
    for (int k = 1; k <= nc; ++k) upland += bc.BC_SED_INFLOW(k, i);
    banks += sed.ND_BANK_SUPPLY[i];
  }
  for (int i = 1; i <= nn; ++i)
    sed.ND_SECT_ACC_AREA_CHANGE[i] = static_cast<float>(sed.ND_SECT_AREA_BOOKED[i] + sect_owed(sed, i));
  sed_held(net, hyd, sed);
  e.upland += double(dt) * upland;
  e.banks += banks;
  // The outlet is taken to be the last node.
  if (nn >= 1) e.out += double(dt) * sed.ND_SED_DISCH[nn];
}

double SedBudgetFigures::percent() const {
  // For example, upland 80, banks 20 and out 90 give ref = 100, so an error of 5 reads as 5%.
  const double ref = std::max(upland + banks, out);
  return ref > 0.0 ? 100.0 * error() / ref : 0.0;
}

SedBudgetFigures sed_budget_check(const Network& net, const Sections& sec,
                                  const SedimentState& sed) {
  const SedimentState::EventBudget& e = sed.SED_EVENT;
  SedBudgetFigures b;
  b.upland = e.upland;
  b.banks = e.banks;
  b.out = e.out;
  b.dredged = e.dredged;
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  for (int i = 1; i <= nn; ++i) {
    const double L = sed_node_length(net, i);
    if (L == 0.0) continue;
    // The change the points show, and what of it the bookings account for.
    const double shown = xs_material(sec, i) - e.area[i];
    const double booked = sed.ND_SECT_AREA_BOOKED[i] - e.booked[i];
    const double solid = sed.ND_SECT_SOLID_BOOKED[i] - e.solid[i];
    // The part of the points' change that no booking explains is counted at the bed's porosity.
    const double unbooked = (1.0 - sed.ND_POROSITY[i]) * (shown - booked);
    b.sections += L * (solid + unbooked);
    b.unbooked += L * unbooked;
  }
  const Stores st = stores(net, sed);
  b.toes = st.toes - e.toes;
  b.held = st.held - e.held;
  b.carry = st.carry - e.carry;
  return b;
}

}  // namespace kvl
