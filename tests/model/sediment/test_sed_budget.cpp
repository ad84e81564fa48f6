// The sediment budget of the sections: the junction-bed rule's material is
// booked and passes into the junction; an event's budget drawn from the
// section points closes, and shows a point moved without booking.
#include <gtest/gtest.h>

#include <cmath>

#include "model/flow/xs_jnbed.hpp"
#include "model/sediment/dredging.hpp"
#include "model/sediment/sed_budget.hpp"
#include "model/sediment/xs_bedchg.hpp"
#include "sed_network.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;

namespace {

// Sources 1-3 and 4-6 meet at junction 7, whose link runs to the outlet 9
// (trapezoids: bottom 10 m, banks rising 3 m over 6 m; reaches of 100 m).
// The ends 3 and 6 stand 0.5 and 0.3 m above the junction bed at 0; two
// classes, (0.2, 0.8) in the bed of node 3 and (0.6, 0.4) elsewhere; no
// exchange with the beds, so that the transport shows what enters.
std::unique_ptr<ModelState> junction(float first_reach, float below) {
  sedtest::NetSpec g;
  g.bed = {2.0f, 1.0f, 0.5f, 2.0f, 1.0f, 0.3f, 0.0f, below, below - 0.2f};
  g.links = {{1, 3, 0, -1, 3}, {4, 6, 0, -1, 3}, {7, 9, 2, 3, 2}};
  auto s = sedtest::make_network(g);
  s->net.RC_LENGTH[7] = first_reach;
  sedtest::set_flow(*s, 2.0f, 1.0f);
  sedtest::set_sediment(*s, {0.0005f, 0.002f}, {0.00025f, 0.001f, 0.004f}, {0.6f, 0.4f});
  s->sed.SZ_BED_FRCT_TOP(3, 1) = 0.2f;
  s->sed.SZ_BED_FRCT_TOP(3, 2) = 0.8f;
  for (int i = 1; i <= 9; ++i) s->sed.ND_BED_EXCH[i] = 0;
  return s;
}

// Lowering both bottom points of a trapezoid by d takes d times the mean of
// the widths on either side of each: d (16 / 2 + 16 / 2) = 16 d.
double trapezoid_drop(double d) { return 16.0 * d; }

}  // namespace

// The junction takes node 8's bed where it lies at one point with it
// (reach of length 0) and the ends follow it down; over a reach of 100 m
// the ends go down to the junction itself. Each lowering is booked at its
// node as the points show it, and what the ends lost (solids over the
// half reach each stands for) enters with the junction's inflow, by each
// end's bed fractions, and leaves the junction with its transport.
TEST(SedBudget, JunctionBedRuleBooksWhatItTakesAndPassesItIntoTheJunction) {
  struct Case {
    const char* what;
    float first_reach, below;
    double junction_drop;  // m
  };
  const Case cases[] = {
      {"a reach of 100 m below the junction", 100.0f, -0.1f, 0.0},
      {"the junction at one point with node 8", 0.0f, -0.2f, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = junction(c.first_reach, c.below);
    SedimentState& sed = s->sed;
    sed_budget_start(s->net, s->sec, s->hyd, sed);

    xs_jnbed(s->net, s->sec, s->net.LK_COUNT, s->hyd.ND_STAGE, s->hyd.ND_DEPTH);
    const float dt = 60.0f;
    sed_inflow(9, sed.SD_NCLASS, sed.SZ_LAT_INFLOW, s->bc.BC_SED_INFLOW, s->net, 3, 0);
    sed_jnbed_take(s->net, s->sec, sed, dt);

    const double d3 = 0.5 + c.junction_drop, d6 = 0.3 + c.junction_drop;
    EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[3], -trapezoid_drop(d3), 1e-5);
    EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[6], -trapezoid_drop(d6), 1e-5);
    EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[7], -trapezoid_drop(c.junction_drop), 1e-5);
    EXPECT_EQ(s->sec.CS_JNBED_AREA[3], 0.0);
    // Solids over the 50 m each end stands for (the junction at one point
    // stands for none), by each end's fractions.
    const double v3 = trapezoid_drop(d3) * 0.6 * 50.0, v6 = trapezoid_drop(d6) * 0.6 * 50.0;
    EXPECT_NEAR(dt * sed.SZ_JNBED_INFLOW(7, 1), 0.2 * v3 + 0.6 * v6, 1e-5 * v3);
    EXPECT_NEAR(dt * sed.SZ_JNBED_INFLOW(7, 2), 0.8 * v3 + 0.4 * v6, 1e-5 * v3);
    for (int i : {3, 6, 7}) EXPECT_EQ(sed.SZ_LAT_INFLOW(i, 1), 0.0f) << i;

    sedtest::sed_advance(*s, dt);
    sed_budget_step(s->net, s->hyd, s->bc, sed, dt);
    for (int k = 1; k <= 2; ++k)
      EXPECT_NEAR(sed.SZ_SED_DISCH(7, k), sed.SZ_JNBED_INFLOW(7, k), 1e-6 * sed.SZ_JNBED_INFLOW(7, k));
    const SedBudgetFigures b = sed_budget_check(s->net, s->sec, sed);
    EXPECT_NEAR(b.sections, -(v3 + v6), 1e-5 * (v3 + v6));
    EXPECT_NEAR(b.unbooked, 0.0, 1e-9);
  }
}

// A change of a section that nothing booked shows in the budget drawn from
// the points: node 8's bottom lowered by 0.1 m behind the bookings' back.
TEST(SedBudget, APointMovedWithoutBookingShowsInTheBudget) {
  auto s = junction(100.0f, -0.1f);
  sed_budget_start(s->net, s->sec, s->hyd, s->sed);
  const int f = s->sec.first(8);
  s->sec.CP_Z[static_cast<std::size_t>(f + 1)] -= 0.1f;
  s->sec.CP_Z[static_cast<std::size_t>(f + 2)] -= 0.1f;
  const SedBudgetFigures b = sed_budget_check(s->net, s->sec, s->sed);
  const double lost = trapezoid_drop(0.1) * 0.6 * 100.0;
  EXPECT_NEAR(b.unbooked, -lost, 1e-4 * lost);
  EXPECT_NEAR(b.error(), lost, 1e-4 * lost);
}

// A bottom too narrow to narrow further is lowered uniformly and uncovers a
// strip of each bank, which goes to the toe stores. Where no bank table
// describes the banks, the strips are the bed's material: what the
// section's points lose, at the bed's porosity, less what lies at the toes,
// is the bed's change that the flow takes, and the budget closes with it.
// Node 8 stands for 100 m; dA = -2 m2 over its 10 m bottom uncovers 0.6 m2
// of each 6 m bank (0.5 |dA| 6 / 10).
TEST(SedBudget, UniformLoweringWithoutABankTableKeepsTheStripsAtTheToes) {
  auto s = junction(100.0f, -0.1f);
  SedimentState& sed = s->sed;
  sed_budget_start(s->net, s->sec, s->hyd, sed);
  const double before = xs_material(s->sec, 8);
  sed.ND_BEDW_MIN[8] = 20.0f;
  sed.ND_BED_AREA_STEP[8] = -2.0f;
  xs_bedchg(8, s->sec, s->net.ND_THALWEG, sed, s->hyd.ND_STAGE[8], s->hyd.ND_WIDTH_MC[8],
            s->hyd.ND_AREA_MC[8]);
  const double shown = xs_material(s->sec, 8) - before;
  ASSERT_NEAR(shown, -2.0 - 2 * 0.6, 1e-4);
  const SedBudgetFigures b = sed_budget_check(s->net, s->sec, sed);
  EXPECT_NEAR(b.sections, 0.6 * 100.0 * shown, 1e-6 * 120.0);
  EXPECT_NEAR(b.toes, 0.6 * 100.0 * 1.2, 1e-4);
  // The flow takes the bed's 2 m2 of solids and pores; nothing else left.
  EXPECT_NEAR(b.sections + b.toes + b.carry, -2.0 * 0.6 * 100.0, 1e-3);
}

// What the flow holds, per metre of the channel each node stands for, as
// the transport equation stores it: Qs / U of the main channel (not of the
// water on the floodplains), each reach by its storage weight. At equal
// weights that is Qs / U itself; a reach whose weight was raised to 1
// (flow too slow to cross it in a step) stores at its lower node alone.
TEST(SedBudget, HeldSedimentIsWhatTheTransportEquationStores) {
  sedtest::NetSpec g;
  g.bed = {1.0f, 0.9f, 0.8f};
  g.links = {{1, 3, 0, -1, 2}};
  auto s = sedtest::make_network(g);
  for (int i = 1; i <= 3; ++i) {
    s->hyd.ND_AREA_MC[i] = 4.0f;
    s->hyd.ND_Q_MC[i] = 2.0f;  // 0.5 m/s
    s->hyd.ND_AREA[i] = 40.0f;
    s->sed.ND_SED_DISCH[i] = 0.001f * static_cast<float>(i);
    s->sed.ND_SED_THETA[i] = 0.5f;
  }
  sed_held(s->net, s->hyd, s->sed);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(s->sed.ND_SED_HELD[i], 0.002f * static_cast<float>(i));
  s->sed.ND_SED_THETA[3] = 1.0f;
  sed_held(s->net, s->hyd, s->sed);
  EXPECT_FLOAT_EQ(s->sed.ND_SED_HELD[1], 0.002f);
  EXPECT_FLOAT_EQ(s->sed.ND_SED_HELD[2], 0.004f * 0.5f);          // 50 of its 100 m
  EXPECT_FLOAT_EQ(s->sed.ND_SED_HELD[3], 0.006f * 2.0f);          // 100 m over its 50
}

// Dredging takes material out of the channel: the section shows it and the
// budget counts it as leaving. 86.4 m3/day at node 2 (half of two 100 m
// reaches) over a step of 60 s: 0.06 m3 of bed, 0.036 m3 of solids.
TEST(SedBudget, DredgedMaterialLeavesTheBudgetAsTheSectionShowsIt) {
  kvltest::TempDir d;
  kvltest::write_file(d.file("dredge.txt"), "1\n0 1\n2 86.4\n");
  std::string name = d.file("dredge.txt");
  name.resize(128, ' ');
  auto s = junction(100.0f, -0.1f);
  TextReader file;
  DRG_Initialize(file, name, 9, s->sed.DRG);
  s->run.DRG_ON = true;
  sed_budget_start(s->net, s->sec, s->hyd, s->sed);
  sedtest::sed_advance(*s, 60.0f);
  sed_budget_step(s->net, s->hyd, s->bc, s->sed, 60.0f);
  DRG_Deallocate(file, s->sed.DRG);
  const SedBudgetFigures b = sed_budget_check(s->net, s->sec, s->sed);
  EXPECT_NEAR(b.dredged, 0.036, 1e-6);
  EXPECT_NEAR(b.sections + b.carry, -0.036, 1e-6);
  EXPECT_NEAR(b.unbooked, 0.0, 1e-9);
  EXPECT_NEAR(b.error(), 0.0, 1e-6);
}
