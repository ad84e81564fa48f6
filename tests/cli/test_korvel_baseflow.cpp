// korvel run whole on small network databases: the baseflow of the run
// set-up and its report BASEFLOW.TXT.
#include <gtest/gtest.h>

#include <string>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// Two source channels (nodes 1-2 and 3-4) meeting at junction 5, whose
// channel 5-6 ends at the outlet; identifiers are the node numbers. Each
// node has a four-point section 1 m deep.
NetworkTables two_sources() {
  NetworkTables t;
  // nd_id frmno type xc yc dsid usid us2id csid rsid stid
  t.nd = {{1, 1, 0, 0, 0, 2, -1, -1, 1, 1, -1}, {2, 2, 1, 0, 0, 5, 1, -1, 2, 2, -1},
          {3, 3, 0, 0, 0, 4, -1, -1, 3, 3, -1}, {4, 4, 1, 0, 0, 5, 3, -1, 4, 4, -1},
          {5, 5, 2, 0, 0, 6, 4, 2, 5, 5, -1},   {6, 6, 9, 0, 0, 6, 5, -1, 6, 6, -1}};
  // rc_id ndusid nddsid order length
  t.rc = {{1, 1, 2, 1, 100}, {2, 3, 4, 1, 100}, {3, 5, 6, 2, 100}};
  // lk_id cmpseq ndusid nddsid rcusid rcdsid type
  t.lk = {{1, 1, 1, 2, 1, 1, 1}, {2, 2, 3, 4, 2, 2, 1}, {3, 3, 5, 6, 3, 3, 1}};
  t.ch = {{1, 1, 2}, {2, 3, 4}, {3, 5, 6}};
  for (int k = 1; k <= 6; ++k) {
    const double bed = 20.0 - k;
    t.cs.push_back({double(k), 4, 1, 2, 3, 4});
    const double w[4] = {0, 2, 6, 8}, z[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.03, 1});
  }
  return t;
}

kvltest::RunResult korvel(const TempDir& d) {
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

std::string report(const TempDir& d) { return kvltest::read_file(d.file("BASEFLOW.TXT")); }

}  // namespace

TEST(KorvelBaseflow, AreaRuleIsThePreset) {
  // One channel of three nodes draining 1 km2: the fixed point of the area
  // rule is 0.01^2 * 0.11 * 1e6 / 900 = 0.0122222 m3/s. The iteration comes
  // down from above in steps rounded to 1e-6 and stops at 0.012223, the
  // first value that repeats; times 10.
  TempDir d;
  kvltest::write_project(d.path, kvltest::tiny_network());
  auto r = korvel(d);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(report(d),
            "Baseflow discharges computed by method  2\n"
            "CHANNEL:    1\n"
            "    1    0    2     0.12223\n"
            "    2    1    3     0.12223\n"
            "    3    9    3     0.12223\n");
}

TEST(KorvelBaseflow, BaseflowFileForTwoSourcesAndAJunction) {
  TempDir d;
  kvltest::write_file(d.file("bsf.txt"),
                      "# source discharges\n0\n0\n3\n1 0.5\n3 9.9   # junction: ignored\n2 0.25\n");
  kvltest::write_project(d.path, two_sources(),
                         "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$bsf.txt\n");
  auto r = korvel(d);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nBaseflow discharge value for Stream number   3 was ignored because the "
                       "stream is not a source stream\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(report(d),
            "Baseflow discharges computed by method  1\n"
            "CHANNEL:    1\n"
            "    1    0    2     0.50000\n"
            "    2    1    5     0.50000\n"
            "CHANNEL:    2\n"
            "    3    0    4     0.25000\n"
            "    4    1    5     0.25000\n"
            "CHANNEL:    3\n"
            "    5    2    6     0.75000\n"
            "    6    9    6     0.75000\n");
}

TEST(KorvelBaseflow, FatalStops) {
  struct Case {
    const char* what;
    std::string extra;
    std::string line;
  };
  const Case cases[] = {
      {"baseflow method 7", "KVL_BSF_METHOD$7\n",
       "korvel: [bf_main]: Invalid option for determination of baseflow"},
      {"baseflow file missing", "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$nofile.txt\n",
       "korvel: [bf_stm_in]: Error opening Baseflow file,nofile.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_project(d.path, two_sources(), c.extra);
    auto r = korvel(d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.line.size()), c.line);
    EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  }
}

TEST(KorvelBaseflow, NoBaseflowInARunFromAnInitialConditionsFile) {
  TempDir d;
  kvltest::write_project(d.path, two_sources(),
                         "KVL_RUN_TYPE$KVL_RUN_SIMULATION\nKVL_RUN_TIMESTEP_SECONDS$60\n"
                         "KVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\n");
  korvel(d);
  EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
}
