// korvel run whole through a culvert: its ST and CL tables read, the
// steady profile, the adjustment period and a storm event carried past the
// culvert to the initial-conditions file and the success marker; and a
// culvert record the relations cannot use refused at set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

constexpr int kNodes = 20;
constexpr int kCulvert = 10;  // the culvert node, between nodes 9 and 11

double bed(int k) { return 100.0 + 0.1 * (kNodes - k); }

// A trapezoidal channel of 20 nodes 100 m apart, bed slope 0.001, whose
// node 10 is a culvert of three box barrels 4 m wide and 3 m high from the
// bed of node 9 to the bed of node 11 (a one-node link between a source
// link and a link to the outlet). Identifiers are the node numbers.
NetworkTables channel_with_culvert() {
  NetworkTables t;
  const double w[8] = {0, 40, 44, 50, 60, 66, 70, 110};
  const double z[8] = {3.5, 3.0, 3.0, 0.0, 0.0, 3.0, 3.0, 3.5};
  for (int k = 1; k <= kNodes; ++k) {
    const int type = k == 1 ? 0 : k == kNodes ? 9 : k == kCulvert ? 12 : k == kCulvert + 1 ? 10 : 1;
    const double csid = k == kCulvert ? -1 : k;  // the culvert takes the points above it
    const double stid = k == kCulvert ? 1 : -1;
    // nd_id frmno type xc yc dsid usid us2id csid rsid stid
    t.nd.push_back({double(k), double(k), double(type), 100.0 * k, 0,
                    double(k == kNodes ? k : k + 1), double(k > 1 ? k - 1 : -1), -1, csid, -1,
                    stid});
    if (k < kNodes && k != kCulvert - 1 && k != kCulvert)
      t.rc.push_back({double(k), double(k), double(k + 1), 1, 100});
    if (k == kCulvert) continue;
    t.cs.push_back({double(k), 8, 2, 4, 5, 7});
    for (int i = 0; i < 8; ++i)
      t.cp.push_back(
          {double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed(k) + z[i], 0.035, 1});
  }
  // lk_id cmpseq ndusid nddsid rcusid rcdsid type
  t.lk = {{1, 1, 1, kCulvert - 1, 1, kCulvert - 2, 1},
          {2, 2, kCulvert, kCulvert, -1, -1, 1},
          {3, 3, kCulvert + 1, kNodes, kCulvert + 1, kNodes - 1, 1}};
  t.ch = {{1, 1, kNodes}};
  t.st = {{1, 1, 12, 0, 0}};
  // cl_id stid type inlet ke mann nbarrel length rise span zoutlet zinlet x x
  t.cl = {{1, 1, 8, 1, 0.5, 0.013, 3, 20, 3, 4, bed(kCulvert + 1), bed(kCulvert - 1), 0, 0}};
  return t;
}

// Baseflow 2 m3/s from a baseflow file; one two-hour event at the source
// rising to 20 m3/s at 40 minutes, in sets every 10 minutes.
std::string run_lines(const TempDir& d) {
  kvltest::write_file(d.file("baseflow.txt"), "# channel count, unused, records\n1\n1\n1\n1 2.0\n");
  std::string bc = "3\n2\n1\n2003 6 5 0 0 0\n1\n0\n2 1 1\n120\n0\n0\n";
  for (int minute = 0; minute <= 120; minute += 10) {
    const double q = 2.0 + 18.0 * (minute <= 40 ? minute / 40.0 : (120 - minute) / 80.0);
    bc += std::to_string(minute) + "\n1 " + std::to_string(q) + "\n";
  }
  kvltest::write_file(d.file("bc.txt"), bc);
  return "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$1\n"
         "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\nKVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$"
         "2\n"
         "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n";
}

}  // namespace

TEST(KorvelStructures, RunThroughACulvert) {
  TempDir d;
  // Discharge and the level codes every 10 steps at the culvert node and
  // at the nodes above and below it.
  kvltest::write_file(d.file("md.txt"), "TS\n8\n1 2 3 4 5 6 7 10\n3\n9 10\n10 10\n11 10\n");
  kvltest::write_project(d.path, channel_with_culvert(),
                         run_lines(d) + "KVL_MD_FILE_NAME$md.txt\nKVL_MP_FILE_TYPE$1\n"
                                        "KVL_MP_TS_FILE_NAME$out\n");
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  ASSERT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt"))) << r.out;

  // The initial-conditions file after the adjustment: the node count, then
  // node, depth and discharge. Every value finite, the baseflow carried
  // through the culvert, the level above it above the level below it.
  std::istringstream ic(kvltest::read_file(d.file("ic.txt")));
  int one = 0, count = 0;
  ic >> one >> count;
  ASSERT_EQ(count, kNodes);
  std::vector<double> depth(kNodes + 1), q(kNodes + 1);
  for (int k = 1; k <= kNodes; ++k) {
    int node = 0;
    std::string dv, qv;
    ic >> node >> dv >> qv;
    ASSERT_EQ(node, k);
    depth[k] = std::stod(dv);
    q[k] = std::stod(qv);
    EXPECT_TRUE(std::isfinite(depth[k]) && std::isfinite(q[k])) << "node " << k;
  }
  for (int k : {kCulvert - 1, kCulvert + 1}) EXPECT_NEAR(q[k], 2.0, 0.01) << "node " << k;
  EXPECT_GT(bed(kCulvert - 1) + depth[kCulvert - 1], bed(kCulvert + 1) + depth[kCulvert + 1]);

  // The culvert node's results are those of the water above it, its
  // headwater: the same lines as node 9's, a level that rises with the
  // storm, and a velocity Q / A of the channel above, not of a flow area
  // left from the initial state.
  const std::string above = kvltest::read_file(d.file("out_ts-9.txt"));
  const std::string at = kvltest::read_file(d.file("out_ts-10.txt"));
  EXPECT_EQ(at, above);
  EXPECT_NE(at, kvltest::read_file(d.file("out_ts-11.txt")));
  std::istringstream lines(at);
  std::string line;
  std::getline(lines, line);  // the header
  double first_stage = 0, top_stage = 0, top_velocity = 0;
  while (std::getline(lines, line)) {
    std::istringstream v(line);
    double col[14];
    for (double& c : col) v >> c;
    const double q = col[6], stage = col[7], area = col[8];
    if (first_stage == 0) first_stage = stage;
    top_stage = std::max(top_stage, stage);
    top_velocity = std::max(top_velocity, q / area);
  }
  EXPECT_GT(top_stage, first_stage + 0.3);
  EXPECT_LT(top_velocity, 3.0);
}

TEST(KorvelStructures, UnusableCulvertRecordIsRefusedAtSetUp) {
  TempDir d;
  NetworkTables t = channel_with_culvert();
  t.cl[0][2] = 5;  // no barrel shape
  kvltest::write_project(d.path, t, run_lines(d));
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  EXPECT_EQ(r.status, 1);
  const std::string line =
      "korvel: [st_check]: CL record 1: unknown CL_TYPE 5 (1 to 3 circular, 8 to 13 box)";
  EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << r.out;
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

// A culvert table made by another tool, its fields named its own way
// (cl_nbarrl, cl_zoutlt) at the layout's positions, runs as the layout's
// names run: the same initial-conditions file after the storm.
TEST(KorvelStructures, CulvertTableWithOtherFieldNamesRunsAsBefore) {
  std::string ic[2];
  for (int other = 0; other < 2; ++other) {
    SCOPED_TRACE(other ? "other names" : "the layout's names");
    TempDir d;
    const NetworkTables t = channel_with_culvert();
    kvltest::write_project(d.path, t, run_lines(d));
    if (other) {
      std::vector<kvl::DbfField> f = kvl::table_layout(kvl::TableCode::CL).fields;
      f[kvl::cl::NBARREL].name = "cl_nbarrl";
      f[kvl::cl::ZOUTLET].name = "cl_zoutlt";
      kvltest::write_dbf(d.file("cl.dbf"), f, t.cl);
    }
    auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
    ASSERT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
    EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
    ic[other] = kvltest::read_file(d.file("ic.txt"));
  }
  EXPECT_EQ(ic[1], ic[0]);
}
