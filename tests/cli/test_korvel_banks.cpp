// korvel run whole with bank erosion and failure and dredging on a
// prismatic channel: the banks retreat in the cross-section output, fail at
// the scheduled steps, feed the bank yield, and the dredged node loses the
// volume its rate gives over the storm.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// One link of 11 nodes 100 m apart on a slope of 0.001: a 10 m bed between
// banks of 1.5 to 1, 4 m high (toes at stations 26 and 36), then
// overbanks. The bed exchanges nothing with the flow (bed-exchange flag 0),
// so the sections change only by the banks and by dredging. Every bank is
// erodible (critical shear 2 Pa) and cohesionless with a friction angle of
// 30 degrees, except those of node 6, which neither erode nor fail.
NetworkTables bank_channel() {
  NetworkTables t;
  const int n = 11;
  const double dx = 100.0;
  const double w[6] = {0, 20, 26, 36, 42, 62}, z[6] = {6, 4, 0, 0, 4, 6};
  t.nd_sediment = true;
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    const double sk = k == 6 ? 8 : 7;
    t.nd.push_back({double(k), double(k), type, dx * k, 0, double(k == n ? k : k + 1),
                    double(k - 1), -1, double(k), -1, -1, 5, 0, sk, 0});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
    t.cs.push_back({double(k), 6, 2, 3, 4, 5});
    const double bed = 100.0 + 0.001 * dx * (n - k);
    for (int i = 0; i < 6; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  t.sb = {{5, 0.4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}};
  // Density, critical shear, porosity, shear ratio, cohesion, friction
  // angle (degrees), left then right; the gradation.
  t.sk = {{7, 1800, 2, 0.3, 1, 0, 30, 1800, 2, 0.3, 1, 0, 30, 1, 0},
          {8, 1800, 1e6, 0.3, 1, 1e6, 30, 1800, 1e6, 0.3, 1, 1e6, 30, 1, 0}};
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.65}};
  t.sg = {{1, 1, 1, 0.3}, {2, 1, 2, 0.4}, {3, 1, 3, 0.3}};
  return t;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::vector<double> values(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) v.push_back(std::stod(f));
  return v;
}

// Runs korvel on the bank channel for three hours of 10 m3/s, with banks
// and dredging as given; returns the console.
kvltest::RunResult run(const TempDir& d, bool banks) {
  kvltest::write_file(d.file("bc.txt"),
                      "3\n2\n1\n2003 6 5 0 0 0\n1\n3\n2 1 1\n180\n0\n0\n"
                      "0\n1 10.0 0.0001 0.0001 0.0001\n180\n1 10.0 0.0001 0.0001 0.0001\n");
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 10.0\n");
  // 86.4 m3/day at node 6 from the start of the storm: 0.001 m3/s.
  kvltest::write_file(d.file("dredge.txt"), "1\n0 1\n6 86.4\n");
  kvltest::write_file(d.file("charts.txt"),
                      "TS\n3\n29 34 32\n2\n6 1\n11 180\nCS\n2\n3 180\n6 180\n");
  kvltest::write_project(
      d.path, bank_channel(),
      std::string("KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$1\n"
                  "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
                  "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n"
                  "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\nKVL_SED_EQUATION$4\n"
                  "KVL_RUN_DREDGING$KVL_RUN_DREDGING_ENABLED\nKVL_DG_FILE_NAME$dredge.txt\n"
                  "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_FILE_TYPE$1\nKVL_MP_TS_FILE_NAME$res\n"
                  "KVL_MP_CS_FILE_NAME$res\n") +
          (banks ? "KVL_RUN_BANK$KVL_RUN_BANK_ENABLED\n" : ""));
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

// The section points of the last write of a cross-section file.
std::vector<std::vector<double>> last_section(const TempDir& d, int node) {
  const auto cs = lines_of(kvltest::read_file(d.file("res_cs-" + std::to_string(node) + ".txt")));
  std::vector<std::vector<double>> pts;
  for (std::size_t j = cs.size() - 6; j < cs.size(); ++j) pts.push_back(values(cs[j]));
  return pts;
}

}  // namespace

TEST(KorvelBanks, BanksRetreatFailAndDredgingRemovesRateTimesTime) {
  TempDir d, off;
  const auto r = run(d, true);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto r0 = run(off, false);
  ASSERT_EQ(r0.status, 0) << r0.out;

  // The toes of node 3 went back into both banks; without banks they stay.
  const auto pts = last_section(d, 3), pts0 = last_section(off, 3);
  EXPECT_EQ(pts0[2][0], 26.0);
  EXPECT_EQ(pts0[3][0], 36.0);
  EXPECT_LT(pts[2][0], 25.999);
  EXPECT_GT(pts[3][0], 36.001);
  EXPECT_EQ(pts[2][1], pts0[2][1]);  // along the flat bed
  // The failures laid the bank tops back on the failure plane.
  EXPECT_LT(pts[1][0], 20.0);
  EXPECT_GT(pts[4][0], 42.0);
  // Node 6's banks neither erode nor fail: its dredged bed narrows
  // between them.
  const auto p6 = last_section(d, 6);
  EXPECT_GT(p6[2][0], 26.0);
  EXPECT_EQ(p6[1][0], 20.0);
  EXPECT_EQ(p6[4][0], 42.0);

  // Failure is tested at steps 120 (two hours of 60 s steps) and 180 (the
  // last): the failure lines follow those steps' progress lines only.
  const std::string left3 = std::string(20, ' ') + "Left bank failure at node    3\n";
  const std::size_t storm = r.out.find("STARTING SIMULATION:");
  const std::size_t at120 = r.out.find("  Time step = 120;", storm);
  const std::size_t at140 = r.out.find("  Time step = 140;", storm);
  const std::size_t at180 = r.out.find("  Time step = 180;", storm);
  ASSERT_NE(at120, std::string::npos);
  ASSERT_NE(at180, std::string::npos);
  const std::size_t first = r.out.find(left3, storm);
  EXPECT_GT(first, at120);
  EXPECT_LT(first, at140);
  EXPECT_GT(r.out.find(left3, first + 1), at180);
  EXPECT_EQ(r.out.find("bank failure at node    6"), std::string::npos);
  EXPECT_EQ(r0.out.find("bank failure"), std::string::npos);

  // Node 6 loses the dredged volume alone: 0.001 m3/s over 180 steps of
  // 60 s is 10.8 m3, over the 100 m of channel the node stands for.
  const auto ts6 = lines_of(kvltest::read_file(d.file("res_ts-6.txt")));
  ASSERT_EQ(ts6.size(), 2u + 180u);
  EXPECT_EQ(ts6[0].substr(ts6[0].find("Hour") + 5),
            "Bed_Acc_Area_Change\tBank_Sed_Yld_Acc\tSed_Yld_Acc");
  const double removed = -values(ts6.back())[6] * 100.0;
  EXPECT_NEAR(removed, 0.001 * 180 * 60, 1e-4 * 10.8);
  EXPECT_NEAR(-values(ts6[91])[6] * 100.0, 0.001 * 90 * 60, 1e-4 * 5.4);  // step 90

  // The bank material reaches the outlet's bank yield, and only with banks.
  const auto ts11 = lines_of(kvltest::read_file(d.file("res_ts-11.txt")));
  const auto ts11_off = lines_of(kvltest::read_file(off.file("res_ts-11.txt")));
  EXPECT_GT(values(ts11.back())[7], 0.0);
  EXPECT_EQ(values(ts11_off.back())[7], 0.0);
  EXPECT_GT(values(ts11.back())[8], values(ts11_off.back())[8]);
}
