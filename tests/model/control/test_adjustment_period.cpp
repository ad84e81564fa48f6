// The adjustment period of the initial-condition pass runs until the flow
// has settled: a steep channel started from its backwater profile drains
// for longer than the regular period at short steps, and its outlet must
// pass the baseflow when the pass ends, at every step length; a period
// already settled at its regular length keeps it; the extension stops at
// 72 hours of simulated time.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/control/kvlmain.hpp"
#include "model/control/run_control.hpp"
#include "support/unformatted.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// One link of n nodes 100 m apart on bed slope `slope`: a trapezoid of
// 10 m bed and banks 1.5 to 1, n 0.035.
NetworkTables channel(int n, double slope) {
  NetworkTables t;
  const double dx = 100.0, w[6] = {0, 20, 26, 36, 42, 62}, z[6] = {6, 4, 0, 0, 4, 6};
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    t.nd.push_back({double(k), double(k), type, dx * k, 0, double(k == n ? k : k + 1),
                    double(k - 1), -1, double(k), -1, -1});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
    t.cs.push_back({double(k), 6, 2, 3, 4, 5});
    const double bed = 100.0 + slope * dx * (n - k);
    for (int i = 0; i < 6; ++i)
      t.cp.push_back(
          {double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  return t;
}

constexpr int kNodes = 101;
constexpr double kBaseflow = 2.0;

struct Pass {
  int status = -1;
  std::string console;
  int steps = 0;               // the last step of the pass
  std::vector<float> q;        // the initial-conditions file, nodes 1..n
  std::vector<std::string> result_rows;  // the time series' rows of the pass
};

// A run of type 0 (the initial-condition pass alone) on the channel of
// slope `slope` with baseflow kBaseflow, steps of dt s, and the outlet's
// discharge in a time series.
Pass adjust(double slope, int dt) {
  TempDir d;
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 " + std::to_string(kBaseflow) + "\n");
  kvltest::write_file(d.file("charts.txt"), "TS\n1\n1\n1\n" + std::to_string(kNodes) + " 1\n");
  kvltest::write_project(d.path, channel(kNodes, slope),
                         "KVL_RUN_TYPE$KVL_RUN_INIT_COND\nKVL_RUN_NUM_STORMEVENTS$1\n"
                         "KVL_IC_FILE_NAME$ic.unf\nKVL_IC_FILE_TYPE$1\n"
                         "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n"
                         "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_FILE_TYPE$1\n"
                         "KVL_MP_TS_FILE_NAME$res\n"
                         "KVL_RUN_TIMESTEP_SECONDS$" +
                             std::to_string(dt) + "\n");
  const auto r = kvltest::run_function([] { kvlmain("p.prj"); }, d.path);
  Pass p;
  p.status = r.status;
  p.console = r.out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  Time step = ", 0) == 0) p.steps = std::stoi(line.substr(14));
  const std::string ic = kvltest::read_file(d.file("ic.unf"));
  const auto* bytes = reinterpret_cast<const unsigned char*>(ic.data());
  if (ic.size() == 32u + 12u * kNodes)
    for (int k = 1; k <= kNodes; ++k) p.q.push_back(get_f32le(bytes + 36 + 12 * (k - 1)));
  std::istringstream ts(kvltest::read_file(d.file("res_ts-" + std::to_string(kNodes) + ".txt")));
  for (std::string line; std::getline(ts, line);)
    if (line.rfind("0\t0\t", 0) == 0) p.result_rows.push_back(line);
  return p;
}

}  // namespace

TEST(AdjustmentPeriod, EndsWithTheOutletPassingTheBaseflow) {
  // At slope 0.03 the backwater profile is deeper than the flow runs and
  // the channel drains: in the regular 1100 steps of 1 s the outlet still
  // passed 2.50 m3/s. Steps of 10 s and more, or a mild slope, settle
  // within the regular length, which is then kept.
  struct Case {
    double slope;
    int dt;
    bool extended;
  };
  for (const Case c : {Case{0.03, 1, true}, Case{0.03, 10, false}, Case{0.03, 60, false},
                       Case{0.001, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope << ", dt " << c.dt << " s");
    const Pass p = adjust(c.slope, c.dt);
    ASSERT_EQ(p.status, 0) << p.console;
    ASSERT_EQ(p.q.size(), std::size_t(kNodes)) << p.console;
    for (int k = 1; k <= kNodes; ++k)
      ASSERT_NEAR(p.q[k - 1], kBaseflow, 1e-3 * kBaseflow) << "node " << k;
    // Extended in whole blocks of the regular length, and said so once.
    EXPECT_EQ(p.steps % 1100, 0);
    EXPECT_EQ(p.steps > 1100, c.extended);
    const auto at = p.console.find("Adjustment period extended to ");
    ASSERT_EQ(at != std::string::npos, c.extended) << p.console;
    EXPECT_EQ(p.console.rfind("Adjustment period extended to "), at);
    if (c.extended) {
      const std::string said = p.console.substr(at, p.console.find('\n', at) - at);
      char hours[32];
      std::snprintf(hours, sizeof hours, "%.2f", p.steps * c.dt / 3600.0);
      EXPECT_EQ(said, "Adjustment period extended to " + std::string(hours) + " hours (" +
                          std::to_string(p.steps) + " steps) until the flow settled");
    }
    EXPECT_EQ(p.console.find("WARNING"), std::string::npos) << p.console;
    // The pass writes its results once, at its real last step, whose state
    // the initial-conditions file holds too.
    ASSERT_EQ(p.result_rows.size(), 1u);
    const std::string& row = p.result_rows[0];
    EXPECT_NEAR(std::stod(row.substr(row.rfind('\t') + 1)), p.q[kNodes - 1], 1e-4) << row;
  }
}

TEST(AdjustmentPeriod, ExtensionStopsAtSeventyTwoHours) {
  // The blocks end at 72 hours of simulated time, the last one cut short
  // there; a regular period longer than that is kept as it is, and one
  // without inflow has nothing to settle against. An outlet that passes the
  // inflow while the channel still fills (or drains) has not settled. A
  // period that ends unsettled says so.
  struct Case {
    float dt;
    int regular;
    float q_in, q_out;
    float fill;  // m3/s into the storage of the one reach
    int steps;
    const char* said;  // the console before the step count
  };
  const Case cases[] = {
      {60, 1100, 2.0f, 2.5f, 0.0f, 4320,
       "WARNING: The flow has not settled in the adjustment period of 72.00 hours: the outlet "
       "passes 2.5 m3/s of an inflow of 2 m3/s.\n"},
      {60, 1100, 2.0f, 2.001f, 0.0f, 1100, ""},
      {60, 1100, 2.0f, 2.0f, 0.001f, 1100, ""},
      {60, 1100, 2.0f, 2.0f, 0.01f, 4320,
       "WARNING: The flow has not settled in the adjustment period of 72.00 hours: the outlet "
       "passes 2 m3/s of an inflow of 2 m3/s.\n"},
      {60, 1100, 2.0f, 2.0f, -0.01f, 4320,
       "WARNING: The flow has not settled in the adjustment period of 72.00 hours: the outlet "
       "passes 2 m3/s of an inflow of 2 m3/s.\n"},
      {300, 1024, 2.0f, 2.5f, 0.0f, 1024,
       "WARNING: The flow has not settled in the adjustment period of 85.33 hours: the outlet "
       "passes 2.5 m3/s of an inflow of 2 m3/s.\n"},
      {60, 1100, 0.0f, 0.3f, 0.0f, 1100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << ", inflow " << c.q_in << ", outlet "
                                    << c.q_out << ", filling " << c.fill);
    TempDir d;
    const auto r = kvltest::run_function(
        [&] {
          auto s = std::make_unique<ModelState>();
          RunControl rc;
          // One reach of 100 m, 10 m2 of flow area at each end at first.
          s->net.ND_COUNT = 2;
          s->net.LK_COUNT = 1;
          s->net.ILNCHR(1, 1) = 2;
          s->net.ILNCHR(1, 5) = 1;
          s->net.RC_LENGTH[1] = 100.0f;
          s->hyd.ND_AREA[1] = s->hyd.ND_AREA[2] = 10.0f;
          s->run.RUN_DT = c.dt;
          s->bc.BC_INFLOW[1] = c.q_in;
          s->hyd.ND_Q[2] = c.q_out;
          rc.ic_pass = true;
          rc.N = c.regular;
          adjustment_start(*s, rc);
          for (int step = 1; step <= rc.N; ++step) {
            rc.water_in += double(c.dt) * c.q_in;
            for (int k : {1, 2}) s->hyd.ND_AREA[k] += c.fill * c.dt / 100.0f;
            adjustment_step(*s, rc, step);
          }
          adjustment_end(*s, rc);
          std::printf("steps %d\n", rc.N);
        },
        d.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("steps ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(std::stoi(r.out.substr(at + 6)), c.steps);
    EXPECT_EQ(r.out.substr(0, at), c.said);
  }
}
