// Event length and step count, the type-3 inflow of the steps of an event
// up to and past its end, and the small rules of the time step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/control/run_control.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

TEST(EventSteps, LengthAndStepCount) {
  struct Case {
    const char* what;
    float D, dt;
    int type;
    float T;
    int N;
  };
  const Case cases[] = {
      {"adjustment, dt 60 s", 60000.0f, 60.0f, 1, 66000.0f, 1100},
      {"adjustment, dt 0.5 s", 800.0f, 0.5f, 1, 880.0f, 1760},
      {"adjustment, type-3 file", 60000.0f, 60.0f, 3, 60000.0f, 1000},
      {"type-3 event of an hour", 3600.0f, 60.0f, 3, 3600.0f, 60},
      {"type-4 event of an hour", 3600.0f, 60.0f, 4, 3960.0f, 66},
      {"long event: two hours added", 100000.0f, 600.0f, 4, 107200.0f, 179},
      {"a part step counts as a step", 100.0f, 30.0f, 3, 100.0f, 4},
      {"0.1 s over an hour: no remainder in single precision", 3600.0f, 0.1f, 3, 3600.0f, 36000},
      {"no length, no step", 0.0f, 60.0f, 3, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float T = event_length(c.D, c.type);
    EXPECT_EQ(T, c.T);
    EXPECT_EQ(event_steps(T, c.dt), c.N);
  }
  TempDir d;
  auto r = kvltest::run_function([] { event_steps(3.6e6f, 1e-3f); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "korvel: [kvlmain]: Storm event too long for its time step: more than 2000000000 steps\n");
}

namespace {

// A run control and state with a type-3 file of one event open at its
// first two sets, as the event start leaves them. Nodes 1..3.
struct Event {
  TempDir d;
  std::unique_ptr<ModelState> s = std::make_unique<ModelState>();
  std::unique_ptr<RunControl> rc = std::make_unique<RunControl>();

  Event(float duration, float dt, const std::string& sets) {
    kvltest::write_file(d.file("bc.txt"), "3 2 1\n2003 6 5 0 0 0\n1\n0\n1 1 1\n" +
                                              std::to_string(duration) + "\n-\n-\n" + sets);
    s->net.ND_COUNT = 3;
    s->run.KVL_BC_FILE_TYPE = 3;
    BoundaryValues& bc = s->bc;
    bc_open(d.file("bc.txt"), rc->BC_UNIT, 3, bc.BC_SUBTYPE, bc.BC_NSIZE, 1, 0);
    bc_hyd_hdr(rc->BC_UNIT, 3, bc);
    bc_ts_clear(bc);
    bc_ts_in(rc->BC_UNIT, bc, 1, 3);
    bc_ts_in(rc->BC_UNIT, bc, 2, 3);
    rc->T = event_length(bc.BC_DURATION, 3);
    rc->N = event_steps(rc->T, dt);
    dt_ = dt;
  }

  // Inflow at node 2 at every step of the event.
  std::vector<float> inflow() {
    std::vector<float> q;
    for (int step = 1; step <= rc->N; ++step) {
      s->bc.BC_INFLOW[2] = 0.0f;  // the step clears every inflow first
      step_inflow_ts(*s, *rc, static_cast<float>(step) * dt_);
      q.push_back(s->bc.BC_INFLOW[2]);
    }
    return q;
  }
  float dt_;
};

}  // namespace

TEST(EventSteps, TimeSeriesInflowThroughTheEvent) {
  struct Case {
    const char* what;
    float D, dt;
    std::string sets;
    std::vector<float> q;
  };
  const Case cases[] = {
      // Sets every 10 min, steps of 5: halfway values between sets.
      {"sets to the end", 1800.0f, 300.0f, "0\n2 0\n600\n2 6\n1200\n2 12\n1800\n2 0\n",
       {3, 6, 9, 12, 6, 0}},
      // 1000 s in 300 s steps: the fourth step, at 1200 s, lies past the
      // event's end and gets no hydrograph inflow.
      {"last step past the end", 1000.0f, 300.0f, "0\n2 0\n600\n2 6\n1200\n2 12\n",
       {3, 6, 9, 0}},
      // The last set lies exactly at the end; past it the sets would meet
      // at one time: still no inflow and no stop.
      {"last set at the end", 1000.0f, 300.0f, "0\n2 0\n500\n2 5\n1000\n2 10\n",
       {3, 6, 9, 0}},
      // Sets beyond the duration: the inflow runs on to the event's end.
      {"set beyond the end", 1000.0f, 250.0f, "0\n2 0\n800\n2 8\n1600\n2 16\n", {2.5f, 5, 7.5f, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Event e(c.D, c.dt, c.sets);
    const std::vector<float> q = e.inflow();
    ASSERT_EQ(q.size(), c.q.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_FLOAT_EQ(q[i], c.q[i]) << "step " << i + 1;
  }
}

namespace {

// Sets of node 2 at the times given (s) with discharges q(t).
template <class Q>
std::string sets_at(const std::vector<int>& times, Q q) {
  std::string s;
  for (int t : times) s += std::to_string(t) + "\n2 " + std::to_string(q(t)) + "\n";
  return s;
}

// A triangle from 1 m3/s at 0 to 11 at 1800 s and back to 1 at 3600 s.
double triangle(double t) { return 1.0 + 10.0 * (1.0 - std::fabs(t - 1800.0) / 1800.0); }

}  // namespace

TEST(EventSteps, SetsCloserThanAStepAreAllTakenUp) {
  // Every step lies between the two sets kept, so the inflow of a step is
  // the file's own line through its time. One set per step extrapolated
  // from pairs left behind: 28 m3/s at 660 s below for a file that says
  // 10, and for the triangle a peak of 20.67 at 3540 s.
  {
    SCOPED_TRACE("a jump from 1 to 10 within 20 s, steps of 60 s");
    Event e(1200.0f, 60.0f, "0\n2 1\n600\n2 1\n620\n2 10\n1200\n2 10\n");
    const std::vector<float> q = e.inflow();
    ASSERT_EQ(q.size(), 20u);
    for (int step = 1; step <= 20; ++step)
      EXPECT_FLOAT_EQ(q[step - 1], step <= 10 ? 1.0f : 10.0f) << "step " << step;
  }
  {
    SCOPED_TRACE("a triangle of 30 s sets, steps of 60 s");
    std::vector<int> times;
    for (int t = 0; t <= 3600; t += 30) times.push_back(t);
    Event e(3600.0f, 60.0f, sets_at(times, triangle));
    const std::vector<float> q = e.inflow();
    ASSERT_EQ(q.size(), 60u);
    double volume = 0.5 * 60.0 * (1.0 + q.back());  // trapezoids from the start's 1 m3/s
    for (int step = 1; step <= 60; ++step) {
      EXPECT_NEAR(q[step - 1], triangle(60.0 * step), 1e-4) << "step " << step;
      if (step < 60) volume += 60.0 * q[step - 1];
    }
    EXPECT_FLOAT_EQ(*std::max_element(q.begin(), q.end()), 11.0f);
    EXPECT_NEAR(volume, 3600.0 + 0.5 * 3600.0 * 10.0, 1.0);  // 21,600 m3 as the file gives
  }
}

TEST(EventSteps, ASecondEventAfterCloseSetsReadsItsOwnHeader) {
  // The first event's sets come every 20 s; its steps take up every one of
  // them, so the second event's header is read where it begins.
  std::vector<int> times;
  for (int t = 0; t <= 600; t += 20) times.push_back(t);
  const std::string second = "2003 6 6 12 0 0\n1\n0\n1 1 1\n600\n-\n-\n0\n2 4\n600\n2 5\n";
  Event e(600.0f, 60.0f, sets_at(times, [](int t) { return t / 100.0; }) + second);
  auto r = kvltest::run_function(
      [&] {
        const std::vector<float> q = e.inflow();
        BoundaryValues& bc = e.s->bc;
        bc_hyd_hdr(e.rc->BC_UNIT, 3, bc);
        bc_ts_clear(bc);
        bc_ts_in(e.rc->BC_UNIT, bc, 1, 3);
        bc_ts_in(e.rc->BC_UNIT, bc, 2, 3);
        bc_ts_q(300.0f, bc);
        std::printf("last %g; event 2 on %d-%d %d:00, %g s: %g at 300 s\n", q.back(), bc.BC_MONTH,
                    bc.BC_DAY, bc.BC_HOUR, bc.BC_DURATION, bc.BC_INFLOW[2]);
      },
      e.d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "last 6; event 2 on 6-6 12:00, 600 s: 4.5 at 300 s\n");
}

TEST(EventSteps, SetsOutOfOrderAmongCloseSetsAreStillReported) {
  // Taking up several sets in a step stops at one that does not come
  // after the set before, so that the evaluation reports it.
  struct Case {
    const char* what;
    float D, dt;
    std::string sets;
    std::vector<std::string> out;  // pieces of the message, in order
  };
  const Case cases[] = {
      {"a set before the one before", 1200.0f, 60.0f,
       "0\n2 1\n600\n2 1\n620\n2 2\n610\n2 3\n1200\n2 4\n",
       {"korvel: [bc_ts_q]: Error in Boundary Conditions file. Time sets out of order:    "
        "610.0000 (line   15) follows    620.0000 (line   13)\n"}},
      // Both sets at 100 s lie before the first step's end, 300 s.
      {"two sets at one time", 600.0f, 300.0f, "0\n2 1\n100\n2 1\n100\n2 2\n600\n2 3\n",
       {"korvel: [bc_ts_q]: Error in Boundary Conditions file. Two time sets with the same time:",
        "   100.00 (lines   11 and   13)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Event e(c.D, c.dt, c.sets);
    auto r = kvltest::run_function([&] { e.inflow(); }, e.d.path);
    EXPECT_EQ(r.status, 1);
    // The first piece begins the output and the last ends it.
    std::size_t at = 0;
    for (const std::string& piece : c.out) {
      at = r.out.find(piece, at);
      ASSERT_NE(at, std::string::npos) << piece << " in " << r.out;
      if (&piece == &c.out.front()) {
        EXPECT_EQ(at, 0u) << r.out;
      }
      at += piece.size();
    }
    EXPECT_EQ(at, r.out.size()) << r.out;
  }
}

TEST(EventSteps, SetsMissingBeforeTheDurationStopAtTheNextRead) {
  // The event's sets must reach its duration: the reader cannot tell the
  // next event's header from a set, and here the file simply ends.
  Event e(1800.0f, 600.0f, "0\n2 1\n600\n2 1\n");
  auto r = kvltest::run_function([&] { e.inflow(); }, e.d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "korvel: [bc_ts_in]: Error reading Boundary Conditions file. End of file encountered.\n");
}

TEST(EventSteps, BankFailureStepsAndMixingLayer) {
  std::vector<int> due;
  for (int s = 1; s <= 60; ++s)
    if (bank_failure_due(s, 60, 300.0f)) due.push_back(s);
  EXPECT_EQ(due, (std::vector<int>{24, 48, 60}));
  for (float dt : {7200.0f, 9000.0f})  // INT(7200 / dt) of 1 and of 0: every step
    for (int s = 1; s <= 5; ++s) EXPECT_TRUE(bank_failure_due(s, 5, dt)) << dt << " " << s;

  auto st = std::make_unique<ModelState>();
  st->net.ND_COUNT = 2;
  st->sed.ND_MIXLYR_AREA[1] = st->sed.ND_MIXLYR_AREA[2] = 0.3f;
  st->hyd.ND_WIDTH_MC[1] = 6.0f;  // node 2 has no main-channel width
  mixing_layer_thickness(*st);
  EXPECT_FLOAT_EQ(st->hyd.ND_MIXLYR_THICK[1], 0.05f);
  EXPECT_EQ(st->hyd.ND_MIXLYR_THICK[2], 0.0f);
}
