// The run guard: an accepted state that no step can go on from stops the
// run through err_handler, naming node, step and value; a sound one passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "model/control/run_control.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

const float kNaN = std::nanf("");
const float kInf = HUGE_VALF;

// Three nodes of two points each, wet and finite; three size classes;
// inflow up to 10 m3/s, initial discharge up to 1 m3/s: the discharge
// bound is 1100 m3/s.
void sound_state(ModelState& s, RunControl& rc) {
  s.net.ND_COUNT = 3;
  s.sed.SD_NCLASS = 3;
  s.sec.CP_NPTS = 6;
  s.sec.CP_Z.assign(7, 1.0f);
  for (int k = 1; k <= 3; ++k) {
    s.sec.CS_LASTPT[k] = 2 * k;
    s.hyd.ND_Q[k] = s.hyd.ND_Q_INIT[k] = 0.5f * static_cast<float>(k - 1);
    s.hyd.ND_DEPTH[k] = 1.0f;
  }
  s.bc.BC_INFLOW[1] = 4.0f;
  s.bc.BC_INFLOW[3] = 6.0f;
  note_step_inflow(s, rc);
  s.bc.BC_INFLOW[1] = 1.0f;  // a later, smaller inflow keeps the largest
  note_step_inflow(s, rc);
  note_initial_state(s, rc);
}

// Runs `check` in a child in `d`: it stays silent (prints "silent") or the
// guard stops the run with `message`, status 1 and the error file.
void expect_guard(const TempDir& d, const std::function<void()>& check,
                  const std::string& message) {
  auto r = kvltest::run_function(
      [&] {
        check();
        std::printf("silent\n");
      },
      d.path);
  if (message.empty()) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "silent\n");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message + "\n");
    EXPECT_TRUE(kvltest::file_exists(d.file("kvl_err.txt")));
  }
}

struct Case {
  const char* what;
  std::function<void(ModelState&)> spoil;
  std::string message;  // "" when the guard stays silent
};

// One link of two nodes: a reach of 100 m between flow areas of 2 and
// 4 m2 (300 m3 of water), 60 s steps.
void one_reach(ModelState& s) {
  s.net.ND_COUNT = 2;
  s.net.LK_COUNT = 1;
  s.net.ILNCHR(1, 1) = 2;
  s.net.ILNCHR(1, 5) = 1;
  s.net.RC_LENGTH[1] = 100.0f;
  s.seg.SEG_WCONT[1] = 0.5f;  // as the run's set-up weights storage
  s.hyd.ND_AREA[1] = 2.0f;
  s.hyd.ND_AREA[2] = 4.0f;
  s.run.RUN_DT = 60.0f;
}

}  // namespace

TEST(RunGuard, StopsOnAStateNoStepCanGoOnFrom) {
  const std::string flow = "korvel: [kvlmain]: Flow solution not finite at node ";
  const std::string sed = "korvel: [kvlmain]: Sediment state not finite at node ";
  const std::string bound = " beyond the run's bound of 1100 m3/s";
  const Case cases[] = {
      {"sound state", [](ModelState&) {}, ""},
      {"depth not a number", [](ModelState& s) { s.hyd.ND_DEPTH[2] = kNaN; },
       flow + "2 in time step 7: ND_DEPTH = nan"},
      {"infinite energy head", [](ModelState& s) { s.hyd.ND_EHEAD[3] = kInf; },
       flow + "3 in time step 7: ND_EHEAD = inf"},
      {"stage not a number", [](ModelState& s) { s.hyd.ND_STAGE[1] = -kNaN; },
       flow + "1 in time step 7: ND_STAGE = nan"},
      {"area not a number", [](ModelState& s) { s.hyd.ND_AREA[3] = kNaN; },
       flow + "3 in time step 7: ND_AREA = nan"},
      {"discharge at the bound", [](ModelState& s) { s.hyd.ND_Q[2] = 1100.0f; }, ""},
      {"discharge above the bound", [](ModelState& s) { s.hyd.ND_Q[2] = 1101.0f; },
       "korvel: [kvlmain]: Discharge 1101 m3/s at node 2 in time step 7" + bound},
      {"reverse discharge above the bound", [](ModelState& s) { s.hyd.ND_Q[3] = -9.7e9f; },
       "korvel: [kvlmain]: Discharge -9.7e+09 m3/s at node 3 in time step 7" + bound},
      {"class concentration not a number",
       [](ModelState& s) { s.sed.SZ_SED_CONC(3, 2) = kNaN; },
       sed + "3 in time step 7: SZ_SED_CONC(class 2) = nan"},
      {"top fraction not a number", [](ModelState& s) { s.sed.SZ_BED_FRCT_TOP(1, 3) = kNaN; },
       sed + "1 in time step 7: SZ_BED_FRCT_TOP(class 3) = nan"},
      {"mixing layer not a number", [](ModelState& s) { s.sed.ND_MIXLYR_AREA[2] = kNaN; },
       sed + "2 in time step 7: ND_MIXLYR_AREA = nan"},
      {"accumulated yield infinite", [](ModelState& s) { s.sed.ND_SED_YLD_ACC[2] = -kInf; },
       sed + "2 in time step 7: ND_SED_YLD_ACC = -inf"},
      {"section point not a number", [](ModelState& s) { s.sec.CP_Z[4] = kNaN; },
       sed + "2 in time step 7: CP_Z(point 2) = nan"},
      {"a class the run does not have", [](ModelState& s) { s.sed.SZ_SED_CONC(1, 4) = kNaN; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    expect_guard(
        d,
        [&] {
          auto s = std::make_unique<ModelState>();
          auto rc = std::make_unique<RunControl>();
          sound_state(*s, *rc);
          c.spoil(*s);
          check_flow_state(*s, *rc, 7);
          check_sed_state(*s, 7);
        },
        c.message);
  }
}

// The bound follows the largest inflow of the run, not the current one, and
// counts the water the channels held at the start.
TEST(RunGuard, DischargeBoundFromInflowInitialFlowAndStorage) {
  auto s = std::make_unique<ModelState>();
  RunControl rc;
  s->net.ND_COUNT = 2;
  EXPECT_EQ(discharge_bound(rc), 0.0f);
  s->hyd.ND_Q_INIT[1] = -3.0f;
  s->hyd.ND_Q_INIT[2] = 2.0f;
  note_initial_state(*s, rc);
  EXPECT_FLOAT_EQ(discharge_bound(rc), 300.0f);
  // One reach of 100 m between areas of 2 and 4 m2: 300 m3, over 60 s.
  one_reach(*s);
  note_initial_state(*s, rc);
  EXPECT_FLOAT_EQ(discharge_bound(rc), 800.0f);
  s->bc.BC_INFLOW[1] = 5.0f;
  s->bc.BC_INFLOW[2] = 2.0f;
  note_step_inflow(*s, rc);
  EXPECT_FLOAT_EQ(discharge_bound(rc), 1500.0f);
  s->bc.BC_INFLOW[1] = 0.0f;
  note_step_inflow(*s, rc);
  EXPECT_FLOAT_EQ(discharge_bound(rc), 1500.0f);
}

// The outlet may pass at most twice the water the run has been given: here
// the 300 m3 its reach held at the start and 60 m3 of inflow a step. An
// outlet passing the inflow, or twice it, leaves the run alone; one passing
// three times the inflow makes water and stops the run at the first step
// where it has passed more than twice the water given (step 11: 1980 m3
// against twice 960).
TEST(RunGuard, StopsWhenTheOutletPassesFarMoreWaterThanTheRunWasGiven) {
  const struct {
    float q_out;
    std::string message;
  } cases[] = {
      {1.0f, ""},
      {2.0f, ""},
      {3.0f,
       "korvel: [kvlmain]: Outflow 1980 m3 at node 2 by time step 11 is over twice the inflow "
       "and initial storage (960 m3): water made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q_out);
    TempDir d;
    expect_guard(
        d,
        [&] {
          auto s = std::make_unique<ModelState>();
          RunControl rc;
          one_reach(*s);
          note_initial_state(*s, rc);
          for (int step = 1; step <= 30; ++step) {
            s->bc.BC_INFLOW[1] = 1.0f;
            note_step_inflow(*s, rc);
            s->hyd.ND_Q[1] = 1.0f;
            s->hyd.ND_Q[2] = c.q_out;
            note_step_outflow(*s, rc);
            check_flow_state(*s, rc, step);
          }
        },
        c.message);
  }
}
