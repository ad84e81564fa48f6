// Baseflow by the three methods, the junction rule, the baseflow file's
// messages and the report BASEFLOW.TXT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/input/baseflow.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

struct Node {
  int type, dsid, us2id;
  float drarea;
};

std::unique_ptr<Network> make_net(const std::vector<Node>& nodes,
                                  const std::vector<std::pair<int, int>>& channels) {
  auto net = std::make_unique<Network>();
  net->ND_COUNT = static_cast<int>(nodes.size());
  for (int k = 1; k <= net->ND_COUNT; ++k) {
    net->ND_TYPE[k] = nodes[k - 1].type;
    net->ND_DSID[k] = nodes[k - 1].dsid;
    net->ND_US2ID[k] = nodes[k - 1].us2id;
    net->ND_DRAREA[k] = nodes[k - 1].drarea;
  }
  net->CH_COUNT = static_cast<int>(channels.size());
  for (int m = 1; m <= net->CH_COUNT; ++m) {
    net->CH_NDUSID[m] = channels[m - 1].first;
    net->CH_NDDSID[m] = channels[m - 1].second;
  }
  return net;
}

// Two source channels (nodes 1-2 and 3-4) meeting at junction 5, whose
// channel 5-6 ends at the outlet.
std::unique_ptr<Network> two_sources() {
  return make_net({{0, 2, -1, 1e6f},
                   {1, 5, -1, 2e6f},
                   {0, 4, -1, 3e6f},
                   {1, 5, -1, 4e6f},
                   {2, 6, 2, 6e6f},
                   {9, 6, -1, 6.5e6f}},
                  {{1, 2}, {3, 4}, {5, 6}});
}

// bf_main in a child working in `dir`; the report is read afterwards.
kvltest::RunResult run_bf_main(const TempDir& dir, const RunSettings& run, const Network& net) {
  return kvltest::run_function(
      [&] {
        auto q = std::make_unique<NodeArray<float>>();
        bf_main(run, net, *q);
      },
      dir.path);
}

// The discharge column of the report's node lines, in order.
std::vector<double> report_q(const std::string& report) {
  std::vector<double> q;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line))
    if (line.size() == 27) q.push_back(std::strtod(line.c_str() + 15, nullptr));
  return q;
}

std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

}  // namespace

TEST(Baseflow, GoldenReportForTwoSourcesAndAJunction) {
  TempDir d;
  RunSettings run;
  run.KVL_BSF_METHOD = 3;  // 0.01 * area^0.5
  auto net = two_sources();
  auto r = run_bf_main(d, run, *net);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(kvltest::read_file(d.file("BASEFLOW.TXT")),
            "Baseflow discharges computed by method  3\n"
            "CHANNEL:    1\n"
            "    1    0    2    14.14214\n"
            "    2    1    5    14.14214\n"
            "CHANNEL:    2\n"
            "    3    0    4    20.00000\n"
            "    4    1    5    20.00000\n"
            "CHANNEL:    3\n"
            "    5    2    6    34.14214\n"
            "    6    9    6    34.14214\n");
}

TEST(Baseflow, PowerLawAndJunctionSumInProcess) {
  RunSettings run;
  run.KVL_BSF_DRAIN_AREA_COEFF = 0.002f;
  run.KVL_BSF_DRAIN_AREA_POWER = 0.7f;
  auto net = two_sources();
  NodeArray<float> q{};
  bf_wshpwr(run, *net, q);
  const float q1 = 0.002f * std::pow(2e6f, 0.7f), q2 = 0.002f * std::pow(4e6f, 0.7f);
  EXPECT_NEAR(q[1], 0.002 * std::pow(2e6, 0.7), 1e-6 * q[1]);
  EXPECT_EQ(q[1], q1);
  EXPECT_EQ(q[2], q1);
  EXPECT_EQ(q[4], q2);
  EXPECT_EQ(q[5], q[4] + q[2]);
  EXPECT_EQ(q[6], q[5]);
}

TEST(Baseflow, AreaRuleConvergesToItsFixedPoint) {
  // One channel ending at the outlet (its own downstream node): the fixed
  // point of q = 0.01 sqrt(a 0.11 q), a = 9e6 / 900, is 0.11, times 10.
  {
    TempDir d;
    RunSettings run;  // method 2 is the preset
    auto net = make_net({{0, 2, -1, 8e6f}, {1, 3, -1, 8.5e6f}, {9, 3, -1, 9e6f}}, {{1, 3}});
    auto r = run_bf_main(d, run, *net);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string rep = kvltest::read_file(d.file("BASEFLOW.TXT"));
    EXPECT_EQ(rep.substr(0, 42), "Baseflow discharges computed by method  2\n");
    EXPECT_EQ(report_q(rep), (std::vector<double>{1.1, 1.1, 1.1}));
  }
  // Two sources and a junction: each source settles with the junction's
  // discharge below it, the junction carries their sum (all times 10).
  {
    TempDir d;
    RunSettings run;
    auto net = two_sources();
    auto r = run_bf_main(d, run, *net);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto q = report_q(kvltest::read_file(d.file("BASEFLOW.TXT")));
    ASSERT_EQ(q.size(), 6u);
    EXPECT_NEAR(q[4], q[1] + q[3], 2e-5);
    EXPECT_EQ(q[4], q[5]);
    // Fixed point: q_i = 0.01 sqrt(a_i 0.11 Q) with Q = q_1 + q_2 before
    // scaling, so Q = 0.01^2 * 0.11 * (sqrt(a_1) + sqrt(a_2))^2.
    const double a1 = 2e6 / 900, a2 = 4e6 / 900;
    const double Q = 1e-4 * 0.11 * std::pow(std::sqrt(a1) + std::sqrt(a2), 2.0);
    EXPECT_NEAR(q[4], 10 * Q, 1e-4);
    EXPECT_NEAR(q[1], 10 * 0.01 * std::sqrt(a1 * 0.11 * Q), 1e-4);
  }
}

TEST(Baseflow, BaseflowFileAndItsMessages) {
  struct Case {
    const char* what;
    std::string file;
    int status;
    std::string out;
    std::vector<double> q;  // report discharges when the run succeeds
  };
  const std::string head = "# baseflow for two sources\n1\n\n2   # unused\n";
  const Case cases[] = {
      {"junction record ignored with the warning, later record overrides",
       head + "4\n1 0.5\n3, 0.7\n2 0.25   # second source\n#\n1 0.125\n", 0,
       "Baseflow discharge value for Stream number   3 was ignored because the stream is not a "
       "source stream\n",
       {0.125, 0.125, 0.25, 0.25, 0.375, 0.375}},
      {"missing source", head + "1\n1 0.5\n", 1,
       console("bf_stm_in", "Error in baseflow file. Missing baseflow discharge for stream number    2"),
       {}},
      {"unreadable record: lines counted with comments and blanks", head + "3\n1 0.5\n# x\n2 abc\n",
       1, console("bf_stm_in", "Error reading Baseflow file, at line    8, input entry    2"), {}},
      {"record without its discharge", head + "2\n1 0.5\n2\n", 1,
       console("bf_stm_in", "Error reading Baseflow file, at line    7, input entry    2"), {}},
      {"unreadable header", "1\nx\n", 1,
       console("bf_stm_in", "Error reading Baseflow file, at line    2, input entry    0"), {}},
      {"end of file before N records", head + "3\n1 0.5\n2 0.5\n", 1,
       console("bf_stm_in", "Error reading Baseflow file. End of file encountered."), {}},
      {"channel number out of range", head + "1\n4 0.5\n", 1,
       console("bf_stm_in",
               "Error in baseflow file. Invalid stream (channel) number:    4. Maximum valid "
               "value:    3"),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bsf.txt"), c.file);
    RunSettings run;
    run.KVL_BSF_METHOD = 1;
    run.KVL_BSF_FILE_NAME = "bsf.txt" + std::string(121, ' ');  // blank-filled as handed on
    auto net = two_sources();
    auto r = run_bf_main(d, run, *net);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.status == 0) {
      EXPECT_EQ(report_q(kvltest::read_file(d.file("BASEFLOW.TXT"))), c.q);
    } else {
      EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.out.size() - 1),
                c.out.substr(0, c.out.size() - 1));
      EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
    }
  }
}

TEST(Baseflow, FatalSettingsAndNetworks) {
  struct Case {
    const char* what;
    int method;
    std::unique_ptr<Network> net;
    std::string out;
  };
  Case cases[] = {
      {"method 4", 4, two_sources(),
       console("bf_main", "Invalid option for determination of baseflow")},
      {"method 0", 0, two_sources(),
       console("bf_main", "Invalid option for determination of baseflow")},
      {"channel starting at a plain node, method 2", 2,
       make_net({{0, 2, -1, 1e6f}, {1, 3, -1, 1e6f}, {9, 3, -1, 1e6f}}, {{1, 1}, {2, 3}}),
       console("bf_main", "Logical error defining streams for baseflow")},
      {"channel starting at a plain node, method 3", 3,
       make_net({{0, 2, -1, 1e6f}, {1, 3, -1, 1e6f}, {9, 3, -1, 1e6f}}, {{1, 1}, {2, 3}}),
       console("bf_wshpwr", "Logical error defining streams for baseflow")},
      {"channel end that did not map to a node", 2,
       make_net({{0, 2, -1, 1e6f}, {9, 2, -1, 1e6f}}, {{1, -1}}),
       console("bf_main", "Logical error defining streams for baseflow")},
      {"junction channel starting at node 1: no node before it", 3,
       make_net({{2, 2, 3, 1e6f}, {9, 2, -1, 1e6f}, {0, 1, -1, 1e6f}}, {{3, 3}, {1, 2}}),
       console("bf_wshpwr", "Logical error defining streams for baseflow")},
      {"junction without a second inflow", 3,
       make_net({{0, 2, -1, 1e6f}, {2, 3, -1, 1e6f}, {9, 3, -1, 1e6f}}, {{1, 1}, {2, 3}}),
       console("bf_wshpwr", "Logical error defining streams for baseflow")},
      {"no node below a source channel's end", 2,
       make_net({{0, 2, -1, 1e6f}, {9, -1, -1, 1e6f}}, {{1, 2}}),
       console("bf_main", "Logical error defining streams for baseflow")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    RunSettings run;
    run.KVL_BSF_METHOD = c.method;
    auto r = run_bf_main(d, run, *c.net);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(kvltest::file_exists(d.file("kvl_err.txt")));
  }
}

TEST(Baseflow, AreaRuleStartValueAndStoppingTest) {
  // One channel ending at the outlet, so each pass takes the channel's own
  // discharge of the pass before. The first pass starts from
  // x = 0.01 sqrt(0.11 * 0.3 * a), and the passes stop at the first one
  // that changes the discharge by less than 1.0000001e-6: a change of one
  // unit of 1e-6 does not count. The stop, and so the value left, depends
  // on both (report values are times 10; the fixed points 0.04889 and
  // 0.05011 show where the iteration is heading from above).
  struct Case {
    const char* what;
    float area;  // m2, at the channel's last node
    double q;    // in the report
  };
  const Case cases[] = {
      {"stops two units above the fixed point", 410000.0f, 0.05013},
      {"stops on the fixed point", 400000.0f, 0.04889},
      {"first pass gives one unit: no change from 0, no second pass", 1.5f, 0.00001},
      {"first pass rounds to 0: the passes end there", 0.3f, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    RunSettings run;
    auto net = make_net({{0, 2, -1, c.area}, {1, 3, -1, c.area}, {9, 3, -1, c.area}}, {{1, 3}});
    auto r = run_bf_main(d, run, *net);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(report_q(kvltest::read_file(d.file("BASEFLOW.TXT"))),
              (std::vector<double>{c.q, c.q, c.q}));
  }
}

TEST(Baseflow, AreaRuleGoesOnWhileAnySourceChanges) {
  // Source 1 (0.3 m2) rounds to 0 in the first pass, source 2 (4 km2) does
  // not, so the passes go on for both; in the later ones source 1 takes the
  // junction's discharge below it and carries a flow of its own.
  TempDir d;
  RunSettings run;
  auto net = make_net({{0, 2, -1, 0.3f},
                       {1, 5, -1, 0.3f},
                       {0, 4, -1, 4e6f},
                       {1, 5, -1, 4e6f},
                       {2, 6, 2, 4e6f},
                       {9, 6, -1, 4e6f}},
                      {{1, 2}, {3, 4}, {5, 6}});
  auto r = run_bf_main(d, run, *net);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto q = report_q(kvltest::read_file(d.file("BASEFLOW.TXT")));
  ASSERT_EQ(q.size(), 6u);
  // q1 = 0.01 sqrt(a1 0.11 Q) with Q the junction discharge before scaling.
  const double Q = q[4] / 10.0;
  EXPECT_NEAR(q[0], 10.0 * 0.01 * std::sqrt(0.3 / 900.0 * 0.11 * Q), 2e-5);
  EXPECT_GT(q[0], 0.0001);
}

TEST(Baseflow, JunctionListedBeforeAnInflowTakesZeroForIt) {
  // The junction channel 5-6 comes between its two inflows in the table:
  // it sees source 1 and 0 for source 2, which is reached after it.
  RunSettings run;
  auto net = make_net({{0, 2, -1, 1e6f},
                       {1, 5, -1, 4e6f},
                       {0, 4, -1, 1e6f},
                       {1, 5, -1, 9e6f},
                       {2, 6, 2, 1e7f},
                       {9, 6, -1, 1e7f}},
                      {{1, 2}, {5, 6}, {3, 4}});
  NodeArray<float> q{};
  bf_wshpwr(run, *net, q);
  EXPECT_FLOAT_EQ(q[2], 20.0f);  // 0.01 * sqrt(4e6)
  EXPECT_FLOAT_EQ(q[4], 30.0f);
  EXPECT_EQ(q[5], q[2]);
  EXPECT_EQ(q[6], q[2]);
}
