// Parametric hydrographs: the triangular shape against the closed-form
// volume and mass, the gamma shape, the reader and the step evaluators.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/input/bc_param.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

// One triangular hydrograph at node 1, shaped for time step dt.
std::unique_ptr<BoundaryValues> shaped(float Qb, float Qp, float tp, float tb, float dt,
                                       const ClassMasses& M = {}, int nsize = 0) {
  auto bc = std::make_unique<BoundaryValues>();
  bc->BC_NSIZE = nsize;
  const int k = bc_tr_add(*bc);
  bc->BC_HYD_ID[1] = 1;
  bc->BC_QB[1] = Qb;
  bc->BC_QP[1] = Qp;
  bc->BC_TP[1] = tp;
  bc->BC_TB[1] = tb;
  EXPECT_TRUE(bc_tr_shape(*bc, k, M, dt));
  return bc;
}

// Sediment rates of hydrograph k, class j.
float SP(const BoundaryValues& bc, int k, int j) { return bc.BC_SP[bc.bc_qs(k, j)]; }

// Trapezoid integral of f at the steps 0, dt, ..., up to t_end (a whole
// number of steps), in double.
template <class F>
double step_integral(F f, float dt, float t_end) {
  const int n = static_cast<int>(std::lround(t_end / dt));
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * dt, b = static_cast<float>(i + 1) * dt;
    sum += 0.5 * (static_cast<double>(f(a)) + f(b)) * dt;
  }
  return sum;
}

}  // namespace

TEST(ParametricHydrograph, ShapeKeepsVolumeAndMass) {
  struct Case {
    const char* what;
    float Qb, Qp, tp, tb, dt;
    float tps, tbs, tk;  // expected snapped times and knee time
    bool knee;
  };
  const Case cases[] = {
      {"tp 2.5 steps rounds up; tb 10 steps gives 11", 1, 5, 150, 600, 60, 180, 660, 420, true},
      {"no base flow", 0, 10, 120, 600, 60, 120, 660, 360, true},
      {"tp 1.5 steps rounds away from zero", 0.5f, 8, 90, 1000, 60, 120, 1020, 540, true},
      {"peak below twice the base: no knee", 1, 1.5f, 150, 600, 60, 180, 660, 180, false},
      {"fewer than 3 steps: no knee", 0, 4, 40, 100, 60, 60, 120, 60, false},
      {"odd step sum: knee halfway, remainder dropped", 2, 30, 3600, 10300, 300, 3600, 10500,
       6900, true},
      // A 15-minute triangle at steps of 10 minutes: two steps, no knee.
      {"base time of a step and a half", 0, 6, 300, 900, 600, 600, 1200, 600, false},
      {"time to peak under half a step: the first step", 0, 5, 29, 600, 60, 60, 660, 360, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ClassMasses M = {0, 120.0f, 3000.0f};
    const auto bcp = shaped(c.Qb, c.Qp, c.tp, c.tb, c.dt, M, 2);
    const BoundaryValues& sh = *bcp;
    EXPECT_EQ(sh.BC_TP[1], c.tps);
    EXPECT_EQ(sh.BC_TB[1], c.tbs);
    EXPECT_EQ(sh.BC_TK[1], c.tk);
    EXPECT_EQ(sh.BC_QK[1] == sh.BC_QP[1] && sh.BC_TK[1] == c.tps, !c.knee);

    // The water shape holds the base discharge over the snapped base time
    // and the triangle above it as read, whatever the step: the storm
    // brings the same water at any step. Without a knee the peak is lowered
    // so.
    const double volume =
        double(c.Qb) * c.tbs + (static_cast<double>(c.Qp) - c.Qb) / 2.0 * c.tb;
    const double got = step_integral([&](float t) { return bc_tr_qval(sh, 1, t); }, c.dt, c.tbs);
    EXPECT_NEAR(got, volume, 1e-5 * volume);
    const float peak = c.knee ? c.Qp : c.Qb + (c.Qp - c.Qb) * (c.tb / c.tbs);
    EXPECT_FLOAT_EQ(sh.BC_QP[1], peak);
    // The shape passes through its breakpoints and keeps the base flow after.
    EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, 0.0f), c.Qb);
    EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, c.tps), peak);
    EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, c.tbs), c.Qb);
    EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, c.tbs + 5 * c.dt), c.Qb);

    // Both sediment shapes, knee and plain triangle, hold each class's mass.
    for (int j = 1; j <= 2; ++j) {
      SCOPED_TRACE(j);
      const double mass = M[static_cast<std::size_t>(j)];
      const double knee =
          step_integral([&](float t) { return bc_tr_sval(sh, 1, j, t); }, c.dt, c.tbs);
      const double plain =
          step_integral([&](float t) { return bc_trd_sval(sh, 1, j, t); }, c.dt, c.tbs);
      EXPECT_NEAR(knee, mass, 1e-5 * mass);
      EXPECT_NEAR(plain, mass, 1e-5 * mass);
      EXPECT_EQ(bc_tr_sval(sh, 1, j, c.tbs + c.dt), 0.0f);
    }
  }
}

TEST(ParametricHydrograph, TheStormsWaterDoesNotDependOnTheStep) {
  // A 15-minute triangle (peak 6 m3/s at 5 minutes, 2700 m3) at steps of 10
  // s to 10 minutes: the inflow a run takes, the value at each step's end
  // times the step, is the triangle's water.
  for (const float dt : {10.0f, 30.0f, 60.0f, 120.0f, 300.0f, 600.0f}) {
    SCOPED_TRACE(dt);
    const auto bcp = shaped(0, 6, 300, 900, dt);
    double water = 0.0;
    for (int n = 1; n <= static_cast<int>(std::lround(3600.0f / dt)); ++n)
      water += double(dt) * bc_tr_qval(*bcp, 1, static_cast<float>(n) * dt);
    EXPECT_NEAR(water, 2700.0, 1e-3 * 2700.0);
  }
}

TEST(ParametricHydrograph, KneeOfTheWorkedExample) {
  // Qb 0, Qp 10, tp 120 s, tb 600 s, dt 60 s: V = 3000 m3, 11 and 2 steps,
  // knee at 360 s with Qk = (6000 - 3600) / 540.
  const auto bcp = shaped(0, 10, 120, 600, 60);
  const BoundaryValues& sh = *bcp;
  EXPECT_EQ(sh.BC_TK[1], 360.0f);
  EXPECT_FLOAT_EQ(sh.BC_QK[1], 2400.0f / 540.0f);
  EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, 240.0f), 10.0f - (10.0f - 2400.0f / 540.0f) * 0.5f);
}

TEST(ParametricHydrograph, PeakOneStepBeforeTheEndHasNoKnee) {
  // The peak lies one step before the snapped end: no knee fits between
  // them, and a knee on the peak would pull the falling limb below 0. The
  // shape falls straight to the base, its peak lowered to keep the water.
  const auto bcp = shaped(1, 10, 600, 600, 60);
  const BoundaryValues& sh = *bcp;
  EXPECT_EQ(sh.BC_TK[1], 600.0f);
  const float peak = 1.0f + 9.0f * (600.0f / 660.0f);
  EXPECT_FLOAT_EQ(sh.BC_QK[1], peak);
  EXPECT_FLOAT_EQ(bc_tr_qval(sh, 1, 630.0f), 0.5f * (peak + 1.0f));
  EXPECT_NEAR(step_integral([&](float t) { return bc_tr_qval(sh, 1, t); }, 60.0f, 660.0f),
              660.0 + 9.0 * 300.0, 1e-3);
}

TEST(ParametricHydrograph, SnappingThatLeavesNoShape) {
  auto bc = std::make_unique<BoundaryValues>();
  const int k = bc_tr_add(*bc);
  bc->BC_QP[1] = 5;
  bc->BC_TP[1] = 600;
  bc->BC_TB[1] = 500;  // 8 + 1 steps: 540 s, before the snapped peak
  EXPECT_FALSE(bc_tr_shape(*bc, k, {}, 60.0f));

  // A base time of 0 gives no hydrograph.
  auto none = shaped(0, 5, 0, 0, 60);
  EXPECT_EQ(none->BC_TP[1], 0.0f);
  bc_tr_q(300.0f, *none);
  EXPECT_EQ(none->BC_INFLOW[1], 0.0f);
}

TEST(ParametricHydrograph, GammaShape) {
  auto bc = std::make_unique<BoundaryValues>();
  auto add = [&](int node, float Qb, float Qp, float tp, float m) {
    const std::size_t k = static_cast<std::size_t>(bc_tr_add(*bc));
    bc->BC_HYD_ID[k] = node;
    bc->BC_QB[k] = Qb;
    bc->BC_QP[k] = Qp;
    bc->BC_TP[k] = tp;
    bc->BC_TB[k] = m;
  };
  add(2, 0.5f, 8.0f, 1800.0f, 3.0f);
  add(3, 1.0f, 9.0f, 1200.0f, 2.0f);
  add(3, 2.0f, 4.0f, 600.0f, 1.0f);  // same node: this one holds
  bc->BC_INFLOW[2] = 100.0f;  // set, not added
  struct Case {
    float t, q2, q3;
  };
  // Q = Qb + (Qp - Qb) x^m exp(m (1 - x)), x = t / tp.
  const Case cases[] = {
      {0.0f, 0.5f, 2.0f},
      {600.0f, 0.5f + 7.5f * std::pow(1.0f / 3, 3.0f) * std::exp(2.0f), 4.0f},
      {1800.0f, 8.0f, 2.0f + 2.0f * 3.0f * std::exp(-2.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    bc_gm_q(c.t, *bc);
    EXPECT_FLOAT_EQ(bc->BC_INFLOW[2], c.q2);
    EXPECT_FLOAT_EQ(bc->BC_INFLOW[3], c.q3);
  }
}

namespace {

// Four nodes and four subwatersheds: subwatershed 1 drains to nodes 2 and
// 3 with shares 0.25 and 0.75 and has a position whose area reaches no node;
// subwatershed 2 drains to node 4 alone. Subwatersheds 3 and 4 reach no
// node, though their first position keeps its preset share of 1: 3's only
// area sits at position 2, beyond its count, and 4's area reaches no node.
std::unique_ptr<Network> small_net() {
  auto net = std::make_unique<Network>();
  // More nodes than subwatersheds: the two identifiers have their own limits.
  net->ND_COUNT = 6;
  net->SW_COUNT = 4;
  for (int s = 3; s <= 4; ++s) {
    net->SW_NINFL[s] = 1;
    net->SW_INFL_FR(s, 1) = 1.0f;
  }
  net->SW_INFL_ND(4, 1) = -1;
  net->SW_NINFL[1] = 4;
  net->SW_INFL_ND(1, 1) = 2;
  net->SW_INFL_FR(1, 1) = 0.25f;
  net->SW_INFL_ND(1, 2) = -1;  // an area that reaches no node
  net->SW_INFL_FR(1, 2) = 0.0f;
  net->SW_INFL_ND(1, 3) = 3;
  net->SW_INFL_FR(1, 3) = 0.75f;
  // position 4 was never filled: node 0
  net->SW_NINFL[2] = 1;
  net->SW_INFL_ND(2, 1) = 4;
  net->SW_INFL_FR(2, 1) = 1.0f;
  return net;
}

}  // namespace

TEST(ParametricHydrograph, ReadAndEvaluateTriangles) {
  TempDir d;
  // Times in minutes; two sediment classes. The run has one class, so the
  // second is carried but not evaluated.
  kvltest::write_file(d.file("bc.txt"),
                      "# hydrographs of the event\n"
                      "3, 0.0, 10.0, 2.0, 10.0, 500.0, 7.0\n"
                      "\n"
                      "3 1.0 5.0 1.0 6.0 60 0 # second at the same node\n"
                      "1 0.0 4.0 2.0 12.0 0 0\n"
                      "3 0.0 4.0 2.0 12.0 0 0\n"
                      "4 0.0 4.0 2.0 12.0 0 0\n"
                      "next event\n");
  auto net = small_net();
  auto sed = std::make_unique<SedimentState>();
  sed->SD_NCLASS = 1;
  sed->SD_SPGR[1] = 2.5f;

  TextReader in;
  ASSERT_TRUE(tr_open(in, d.file("bc.txt")));
  // The event header: 2 hydrographs of 2 sediment classes, times in minutes.
  auto bc = std::make_unique<BoundaryValues>();
  bc->BC_NHYD = 2;
  bc->BC_NSIZE = 2;
  bc->BC_TUNIT = 2;
  bc->BC_DURATION = 99.0f;
  bc_tr_in(in, 2, *bc, 60.0f, *net);
  ASSERT_EQ(bc_tr_count(*bc), 2);
  EXPECT_EQ(bc->BC_TP[1], 120.0f);
  EXPECT_EQ(bc->BC_TB[1], 660.0f);
  EXPECT_EQ(bc->BC_DURATION, 660.0f);  // the longest snapped base time, not the header's
  EXPECT_FLOAT_EQ(SP(*bc, 1, 1), 2.0f * 500.0f / 660.0f);
  EXPECT_FLOAT_EQ(SP(*bc, 1, 2), 2.0f * 7.0f / 660.0f);

  bc_tr_q(120.0f, *bc);
  bc_tr_qs(120.0f, *sed, *bc);
  // Both hydrographs add at node 3: 10 at the first's peak, and the
  // second's knee-shaped fall from 5 at 60 s.
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[3], 10.0f + bc_tr_qval(*bc, 2, 120.0f));
  EXPECT_FLOAT_EQ(bc->BC_SED_INFLOW(1, 3),
                  (SP(*bc, 1, 1) + bc_tr_sval(*bc, 2, 1, 120.0f)) / 2500.0f);
  EXPECT_EQ(bc->BC_SED_INFLOW(2, 3), 0.0f);

  // The next event: three hydrographs by subwatershed.
  bc->BC_NHYD = 3;
  bc_tr_in(in, 1, *bc, 60.0f, *net);
  EXPECT_EQ(bc->BC_DURATION, 780.0f);
  bc->BC_INFLOW = {};
  bc_trd_q(120.0f, *net, *bc);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[2], 0.25f * 4.0f);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[3], 0.75f * 4.0f);
  EXPECT_EQ(bc->BC_INFLOW[4], 0.0f);
  EXPECT_EQ(bc->BC_INFLOW.v[0], 0.0f);  // positions without a node deliver nothing
  std::string rest;
  ASSERT_TRUE(tr_next_data(in, rest));
  EXPECT_EQ(rest, "next event");
}

TEST(ParametricHydrograph, SubwatershedSedimentFollowsThePlainTriangle) {
  auto net = small_net();
  auto sed = std::make_unique<SedimentState>();
  sed->SD_NCLASS = 1;
  sed->SD_SPGR[1] = 2.0f;
  auto bc = shaped(0, 10, 120, 600, 60, {0, 900.0f}, 1);
  ASSERT_NE(bc->BC_TK[1], bc->BC_TP[1]);
  // Past the knee time the plain triangle and the knee shape differ.
  const float t = 480.0f;
  bc_trd_qs(t, *net, *sed, *bc);
  const float plain = SP(*bc, 1, 1) * (660.0f - t) / (660.0f - 120.0f) / 2000.0f;
  EXPECT_FLOAT_EQ(bc->BC_SED_INFLOW(1, 2), 0.25f * plain);
  EXPECT_FLOAT_EQ(bc->BC_SED_INFLOW(1, 3), 0.75f * plain);
}

TEST(ParametricHydrograph, ReaderMessages) {
  struct Case {
    const char* what;
    std::string file;
    int subtype, nhyd, nsize;
    std::string out;
  };
  auto at = [](const std::string& what, int line, int entry) {
    return what + ", at line" +
           (line < 10 ? "    " : "   ") + std::to_string(line) + ", input entry    " +
           std::to_string(entry);
  };
  const std::string eof = "Error reading Boundary Conditions file. End of file encountered.";
  const Case cases[] = {
      {"value not a number: lines counted with comments", "1 0 1 1 5\n# c\n\n2 0 x 1 5\n", 2, 2,
       0,
       console("bc_tr_in", "Error reading Boundary Conditions file, at line    4, input entry    2")},
      {"a sediment mass missing", "1 0 1 1 5 7\n", 2, 1, 2,
       console("bc_tr_in", "Error reading Boundary Conditions file, at line    1, input entry    1")},
      {"fewer lines than hydrographs", "1 0 1 1 5\n# c\n", 2, 2, 0, console("bc_tr_in", eof)},
      {"node 0", "0 0 1 1 5\n", 2, 1, 0,
       console("bc_tr_in", at("Hydrograph node     0 outside the network", 1, 1))},
      {"node above the node count", "1 0 1 1 5\n7 0 1 1 5\n", 2, 2, 0,
       console("bc_tr_in", at("Hydrograph node     7 outside the network", 2, 2))},
      {"subwatershed above the count, a node number", "5 0 1 1 5\n", 1, 1, 0,
       console("bc_tr_in", at("Hydrograph subwatershed     5 outside the network", 1, 1))},
      {"negative time to peak", "1 0 1 -1 5\n", 2, 1, 0,
       console("bc_tr_in", at("Negative time to peak", 1, 1))},
      {"peak not before the snapped end", "# c\n1 0 4 10 9.9\n", 2, 1, 0,
       console("bc_tr_in", at("Base time not beyond the time to peak", 2, 1))},
      {"gamma with sediment values", "1 0 1 1 2\n", 3, 1, 1,
       console("bc_gm_in",
               "Sediment Transport is not supported if GammaFunction Hydrographs are used")},
      {"gamma node above the count", "9 0 1 1 2\n", 3, 1, 0,
       console("bc_gm_in", at("Hydrograph node     9 outside the network", 1, 1))},
      {"gamma negative exponent", "1 0 1 1 -2\n", 3, 1, 0,
       console("bc_gm_in", at("Negative shape exponent", 1, 1))},
      {"gamma value missing", "1 0 1 1\n", 3, 1, 0,
       console("bc_gm_in", "Error reading Boundary Conditions file, at line    1, input entry    1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // The event's records follow lines the reader has not read itself.
    kvltest::write_file(d.file("bc.txt"), "header 1\nheader 2\n" + c.file);
    auto r = kvltest::run_function(
        [&] {
          auto net = small_net();
          TextReader in;
          std::string skip;
          if (!tr_open(in, "bc.txt") || !tr_next_data(in, skip) || !tr_next_data(in, skip)) return;
          auto bc = std::make_unique<BoundaryValues>();
          bc->BC_NHYD = c.nhyd;
          bc->BC_NSIZE = c.nsize;
          bc->BC_TUNIT = 2;  // minutes; dt one minute
          if (c.subtype == 3) bc_gm_in(in, *bc, *net);
          else bc_tr_in(in, c.subtype, *bc, 60.0f, *net);
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(ParametricHydrograph, NegativeDischargesAreRefusedWithTheirLine) {
  struct Case {
    std::string file;
    int subtype;
    std::string out;  // "" read
  };
  const Case cases[] = {
      {"# c\n1 -0.5 1 1 5\n", 2,
       console("bc_tr_in", "Negative base discharge -0.5, at line    2, input entry    1")},
      {"1 0 -0.25 1 5\n", 1,
       console("bc_tr_in", "Negative peak discharge -0.25, at line    1, input entry    1")},
      {"1 -1 1 1 2\n", 3, console("bc_gm_in", "Negative base discharge -1, at line    1, input entry    1")},
      {"1 0 -2 1 2\n", 3, console("bc_gm_in", "Negative peak discharge -2, at line    1, input entry    1")},
      {"1 0 0 1 5\n", 2, ""},  // a hydrograph of no flow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), "header 1\nheader 2\n" + c.file);
    auto r = kvltest::run_function(
        [&] {
          auto net = small_net();
          TextReader in;
          std::string skip;
          if (!tr_open(in, "bc.txt") || !tr_next_data(in, skip) || !tr_next_data(in, skip)) return;
          auto bc = std::make_unique<BoundaryValues>();
          bc->BC_NHYD = 1;
          bc->BC_NSIZE = 0;
          bc->BC_TUNIT = 2;
          if (c.subtype == 3) bc_gm_in(in, *bc, *net);
          else bc_tr_in(in, c.subtype, *bc, 60.0f, *net);
        },
        d.path);
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
  }
}
