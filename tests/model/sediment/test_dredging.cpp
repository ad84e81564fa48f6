// The dredging module: blocks read one ahead, time units, node rates, the
// messages of a faulty file, and the removal from the bed per node kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/sediment/dredging.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// The dredging file and values the tests read into.
TextReader drg_file;
Dredging drg_values;
const Dredging& drg() { return drg_values; }

// A dredging data file in `d`, named as the project file names it (blank-
// filled to 128 characters).
std::string spec_file(const TempDir& d, const std::string& text) {
  kvltest::write_file(d.file("dredge.txt"), text);
  std::string name = d.file("dredge.txt");
  name.resize(128, ' ');
  return name;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

}  // namespace

TEST(Dredging, BlocksBecomeCurrentInTurnAndTheLastStays) {
  TempDir d;
  // Minutes; block at 0 with two nodes, at 10 with one, at 20 with none.
  const std::string name = spec_file(d,
                                     "2\n"
                                     "0.0 2\n"
                                     "3, 50.0\n"
                                     "5 20\n"
                                     "10 1\n"
                                     "4.9 8.5\n"
                                     "\n"
                                     "20 0\n");
  DRG_Initialize(drg_file, name, 6, drg_values);
  EXPECT_TRUE(drg().DRG_ACTIVE);
  EXPECT_EQ(drg().DRG_TCUR, 0.0f);
  EXPECT_EQ(drg().DRG_TNEXT, 600.0f);
  EXPECT_EQ(drg().DRG_NNEXT, 1);
  ASSERT_EQ(drg().DRG_NODE_RATE.size(), 7u);
  EXPECT_EQ(drg().DRG_NODE_RATE[3], 50.0f);
  EXPECT_EQ(drg().DRG_NODE_RATE[5], 20.0f);
  EXPECT_EQ(drg().DRG_NODE_RATE[4], 0.0f);
  // The run control moves on only once the event time passes the next start.
  EXPECT_FALSE(drg_update_due(drg_values, 600.0f));
  EXPECT_TRUE(drg_update_due(drg_values, 600.5f));

  DRG_UpdateRates(drg_file, drg_values);
  EXPECT_TRUE(drg().DRG_ACTIVE);
  EXPECT_EQ(drg().DRG_TCUR, 600.0f);
  EXPECT_EQ(drg().DRG_TNEXT, 1200.0f);
  EXPECT_EQ(drg().DRG_NODE_RATE[4], 8.5f);  // location 4.9 is node 4
  EXPECT_EQ(drg().DRG_NODE_RATE[3], 0.0f);
  EXPECT_EQ(drg().DRG_NODE_RATE[5], 0.0f);

  // A block without entries stops dredging; no block follows it.
  DRG_UpdateRates(drg_file, drg_values);
  EXPECT_FALSE(drg().DRG_ACTIVE);
  EXPECT_EQ(drg().DRG_TCUR, 1200.0f);
  EXPECT_EQ(drg().DRG_TNEXT, 1200.0f);
  EXPECT_FALSE(drg_update_due(drg_values, 1e9f));
  EXPECT_EQ(drg().DRG_NODE_RATE[4], 0.0f);
  DRG_Deallocate(drg_file, drg_values);
  EXPECT_FALSE(drg().DRG_ACTIVE);
  EXPECT_TRUE(drg().DRG_NODE_RATE.empty());
}

TEST(Dredging, OneBlockAppliesForTheWholeRunAndALaterEntryWins) {
  TempDir d;
  DRG_Initialize(drg_file, spec_file(d, "1\n5 3\n2 10\n2 30\n1 4\n"), 3, drg_values);
  EXPECT_EQ(drg().DRG_TCUR, 5.0f);
  EXPECT_EQ(drg().DRG_TNEXT, drg().DRG_TCUR);
  EXPECT_FALSE(drg_update_due(drg_values, 1e9f));
  EXPECT_EQ(drg().DRG_NODE_RATE[2], 30.0f);
  EXPECT_EQ(drg().DRG_NODE_RATE[1], 4.0f);
  DRG_Deallocate(drg_file, drg_values);
}

TEST(Dredging, TimeUnitsOfTheFile) {
  struct Case {
    const char* unit;
    float next;  // start of the second block, s
  };
  const Case cases[] = {{"1", 1.5f}, {"2", 90.0f}, {"3", 5400.0f}, {"7", 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    TempDir d;
    DRG_Initialize(drg_file, spec_file(d, std::string(c.unit) + "\n0.5 1\n1 2\n1.5 0\n"), 1, drg_values);
    EXPECT_EQ(drg().DRG_TNEXT, c.next);
    EXPECT_EQ(drg().DRG_TCUR, c.next / 3);
    DRG_Deallocate(drg_file, drg_values);
  }
}

TEST(Dredging, FaultyFilesStopTheRun) {
  struct Case {
    const char* what;
    const char* text;
    int updates;  // DRG_UpdateRates calls after set-up
    std::string out;
  };
  const std::string order = "Error in dredging data file.  Time must always increase. ";
  const Case cases[] = {
      {"minutes: second block at the first block's time", "2\n10 1\n1 5\n10 1\n1 5\n", 0,
       console("DRG_Initialize", order + "(time = " + blanks(9) + "10.0000)")},
      {"third block before the second, in seconds", "2\n10 1\n1 5\n20 1\n1 5\n15 0\n", 1,
       console("DRG_UpdateRates", order + "(time = " + blanks(10) + "900.00 seconds.)")},
      {"node number 0", "1\n0 1\n0.5 5\n", 0,
       console("DRG_Initialize",
               "Invalid node number in dredging data file (time = " + blanks(10) + "0.0000)")},
      {"node number beyond the network", "1\n0 1\n1 5\n60 1\n5 5\n", 1,
       console("DRG_UpdateRates", "Invalid node number in dredging data file (time = " +
                                      blanks(11) + "60.00 seconds.)")},
      {"file ends inside a block", "1\n0 3\n1 5\n2 5\n", 0,
       console("DRG_Initialize", "Unknown error reading Dredging data file")},
      {"a later block ends early", "1\n0 1\n1 5\n60 2\n1 5\n", 1,
       console("DRG_UpdateRates", "Unknown error reading Dredging data file")},
      {"a header without its count", "1\n0 1\n1 5\n60\n", 0,
       console("DRG_Initialize", "Unknown error reading Dredging data file")},
      {"no first block", "1\n", 0, console("DRG_Initialize", "Unknown error reading Dredging data file")},
      {"a count that is no integer", "1\n0 1.0\n1 5\n", 0,
       console("DRG_Initialize", "Unknown error reading Dredging data file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string name = spec_file(d, c.text);
    auto r = kvltest::run_function(
        [&] {
          DRG_Initialize(drg_file, name, 4, drg_values);
          for (int u = 0; u < c.updates; ++u) DRG_UpdateRates(drg_file, drg_values);
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.out.size() - 1),
              c.out.substr(0, c.out.size() - 1));
  }

  TempDir d;
  auto r = kvltest::run_function([&] { DRG_Initialize(drg_file, d.file("none.txt"), 4, drg_values); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console("DRG_Initialize", "Error opening Dredging data file " + d.file("none.txt")));
}

TEST(Dredging, HugeEntryCountIsNotAllocatedAhead) {
  TempDir d;
  auto r = kvltest::run_function(
      [&] { DRG_Initialize(drg_file, spec_file(d, "1\n0 2000000000\n1 5\n"), 4, drg_values); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console("DRG_Initialize", "Unknown error reading Dredging data file"));
}

TEST(Dredging, RemovalPerNodeKind) {
  // One link of nodes 1..4 with reaches of 100, 300 and 200 m; 86.4 m3/day
  // at every node, a step of 1000 s: 1 m3 per step.
  TempDir d;
  auto m = std::make_unique<ModelState>();
  DRG_Initialize(drg_file, spec_file(d, "1\n0 4\n1 86.4\n2 86.4\n3 86.4\n4 86.4\n"), 4, m->sed.DRG);
  m->run.DRG_ON = true;
  m->run.RUN_DT = 1000.0f;
  m->net.RC_LENGTH[1] = 100.0f, m->net.RC_LENGTH[2] = 300.0f, m->net.RC_LENGTH[3] = 200.0f;
  m->net.RC_LENGTH[4] = -1.0f;
  m->sed.SD_NCLASS = 2;
  struct Case {
    const char* what;
    int node;
    float area;  // 1 m3 over half the reaches beside the node
  };
  const Case cases[] = {
      {"first node: half the first reach", 1, 1.0f / 50.0f},
      {"interior node: half of both reaches", 2, 1.0f / 200.0f},
      {"interior node", 3, 1.0f / 250.0f},
      {"last node: half the last reach", 4, 1.0f / 100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m->sed.SZ_BED_FRCT_TOP(c.node, 1) = 0.25f;
    m->sed.SZ_BED_FRCT_TOP(c.node, 2) = 0.75f;
    m->sed.SZ_BED_AREA_CHANGE(c.node, 1) = 0.5f;
    float step = 0.5f;
    const float DA = drg_bed_removal(m->run, m->net, c.node, 1, 4, m->sed, step);
    EXPECT_NEAR(DA, c.area, 1e-7f);
    EXPECT_NEAR(step, 0.5f - c.area, 1e-7f);
    EXPECT_NEAR(m->sed.SZ_BED_AREA_CHANGE(c.node, 1), 0.5f - 0.25f * c.area, 1e-7f);
    EXPECT_NEAR(m->sed.SZ_BED_AREA_CHANGE(c.node, 2), -0.75f * c.area, 1e-7f);
  }

  // Nodes 1 and 2 at one point (a reach of length 0): node 1 stands for no
  // channel and is not dredged, node 2 takes its rate over half its other
  // reach.
  m->net.RC_LENGTH[1] = 0.0f;
  float at_point = 0.5f;
  EXPECT_EQ(drg_bed_removal(m->run, m->net, 1, 1, 4, m->sed, at_point), 0.0f);
  EXPECT_EQ(at_point, 0.5f);
  EXPECT_NEAR(drg_bed_removal(m->run, m->net, 2, 1, 4, m->sed, at_point), 1.0f / 150.0f, 1e-7f);
  m->net.RC_LENGTH[1] = 100.0f;

  // Dredging off, or a block without entries: nothing is removed.
  float step = 0.5f;
  m->run.DRG_ON = false;
  EXPECT_EQ(drg_bed_removal(m->run, m->net, 2, 1, 4, m->sed, step), 0.0f);
  EXPECT_EQ(step, 0.5f);
  DRG_Deallocate(drg_file, m->sed.DRG);
  DRG_Initialize(drg_file, spec_file(d, "1\n0 0\n"), 4, m->sed.DRG);
  m->run.DRG_ON = true;
  EXPECT_EQ(drg_bed_removal(m->run, m->net, 2, 1, 4, m->sed, step), 0.0f);
  EXPECT_EQ(step, 0.5f);
  DRG_Deallocate(drg_file, m->sed.DRG);
}
