// Result text files: the files the set-up creates with their headers, the
// rows each step appends, their number formats and the writers' warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/output/mp_setup.hpp"
#include "model/output/mp_text.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;
using kvltest::read_file;

namespace {

const std::string kHead = "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc\tDate\tHour";

// Three nodes with sections of 5, 3 and 2 points, output type 1, prefixes
// "run" (time series, profiles, snapshots), "sec" and "cls" in `dir`.
std::unique_ptr<ModelState> three_nodes(const TempDir& d) {
  auto s = std::make_unique<ModelState>();
  s->net.ND_COUNT = 3;
  s->run.KVL_MP_FILE_TYPE = 1;
  s->run.KVL_MP_TS_FILE_NAME = d.file("run");
  s->run.KVL_MP_CS_FILE_NAME = d.file("sec");
  s->run.KVL_MP_SZ_FILE_NAME = d.file("cls");
  s->run.KVL_MD_FILE_NAME = d.file("chart.dat");
  s->sec.CS_LASTPT[1] = 5;
  s->sec.CS_LASTPT[2] = 8;
  s->sec.CS_LASTPT[3] = 10;
  s->sec.CP_NPTS = 10;
  s->sec.CP_W = {0, 0, 1.5f, 2, 3.25f, 4, 0, 1, 2, 0, 1};
  s->sec.CP_Z = {0, 12, 10.5f, 10, 10.5f, 12, 9, 8, 9, 7, 7.5f};
  s->net.RC_LENGTH[1] = 100.0f;
  s->net.RC_LENGTH[2] = 250.5f;
  s->net.RC_LENGTH[3] = -1.0f;  // the outlet starts no reach
  return s;
}

void setup(ModelState& s, const std::string& chart) {
  kvltest::write_file(s.run.KVL_MD_FILE_NAME, chart);
  mp_setup(s.run, s.net, s.mp);
}

std::set<std::string> files_in(const TempDir& d) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d.path))
    names.insert(e.path().filename().string());
  return names;
}

MpStep step(int event, int s, float dt, bool last = false) {
  MpStep t;
  t.event = event;
  t.step = s;
  t.sim_time = static_cast<float>(s) * dt;
  t.acc_time = t.sim_time + 3600.0f;
  t.last = last;
  t.date = event == 0 ? 0 : 20030605;
  t.hour = event == 0 ? 0.0f : 6.0f + t.sim_time / 3600.0f;
  return t;
}

}  // namespace

TEST(ResultText, SetupCreatesOneFilePerRequestWithItsHeader) {
  TempDir d;
  auto s = three_nodes(d);
  kvltest::write_file(d.file("run_ts-2.txt"), "left from an earlier run\n");
  setup(*s,
        "TS\n4\n1 -1 39 41\n2\n2 3\n3 0\n"
        "CS\n1\n1 1\n"
        "SZ\n2\n45 -5\n1\n2 1\n"
        "PR\n2\n21 4\n3\n3 1\n1\n2\n3\n3 0\n1\n3\n3\n2 1\n2\n3\n");
  EXPECT_TRUE(s->mp.MP_ON);
  EXPECT_TRUE(s->mp.MP_CS_ON);
  EXPECT_TRUE(s->mp.MP_SZ_ON);
  // Node 3's interval of 0 gives it no file; two charts over nodes 1 to 3
  // share one.
  EXPECT_EQ(files_in(d), (std::set<std::string>{"chart.dat", "run_ts-2.txt", "sec_cs-1.txt",
                                                "cls_sz-2.txt", "run_prf-1-3.txt",
                                                "run_prf-2-3.txt"}));
  // A code below 0 has no column; a code with no name shows "???".
  EXPECT_EQ(read_file(d.file("run_ts-2.txt")), kHead + "\tDischarge\t???\tSed_Disch\n");
  EXPECT_EQ(read_file(d.file("sec_cs-1.txt")), kHead + "\n# W_Coord\tZ_Coord\n");
  EXPECT_EQ(read_file(d.file("cls_sz-2.txt")), kHead + "\tSed_Class\tBed_Area_Change\n");
  EXPECT_EQ(read_file(d.file("run_prf-1-3.txt")),
            kHead + "\n# Node\tDistance\tThalweg\tAver_Water_Depth\n");
  // The distances are the summed reach lengths of the listed nodes, a
  // negative length counting as 0.
  EXPECT_EQ(s->mp.MP_PR_DIST(1, 2), 100.0f);
  EXPECT_EQ(s->mp.MP_PR_DIST(1, 3), 350.5f);
  EXPECT_EQ(s->mp.MP_PR_DIST(2, 2), 100.0f);
  EXPECT_EQ(s->mp.MP_PR_DIST(2, 3), 100.0f);
  EXPECT_EQ(s->mp.MP_PR_DIST(3, 2), 250.5f);
}

TEST(ResultText, OutputTypesThatWriteNoTextFiles) {
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    TempDir d;
    auto s = three_nodes(d);
    s->run.KVL_MP_FILE_TYPE = type;
    setup(*s, "PR\n1\n1\n1\n2 1\n1\n2\n");
    EXPECT_TRUE(s->mp.MP_ON);  // the first result write will stop the run
    EXPECT_EQ(files_in(d), std::set<std::string>{"chart.dat"});
  }
}

TEST(ResultText, TimeSeriesRowsAtEachIntervalTheLastStepAndTheAdjustment) {
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "TS\n4\n1 41 -1 2\n1\n2 3\n");
  s->hyd.ND_Q[2] = 1.5f;
  s->hyd.ND_STAGE[2] = 101.25f;
  mp_write(step(0, 0, 0.0f, true), *s);  // end of the adjustment period
  for (int i = 1; i <= 10; ++i) {
    s->hyd.ND_Q[2] = 1.5f * static_cast<float>(i);
    mp_write(step(1, i, 30.0f, i == 10), *s);
  }
  // A class code in a node chart prints 0; a code below 0 prints nothing.
  EXPECT_EQ(read_file(d.file("run_ts-2.txt")),
            kHead + "\tDischarge\tSed_Disch\tStage\n"
                    "0\t0\t0.000000\t3600.000000\t0\t0.000000\t1.50000\t0.00000\t101.250\n"
                    "1\t3\t90.000000\t3690.000000\t20030605\t6.025000\t4.50000\t0.00000\t101.250\n"
                    "1\t6\t180.000000\t3780.000000\t20030605\t6.050000\t9.00000\t0.00000\t101.250\n"
                    "1\t9\t270.000000\t3870.000000\t20030605\t6.075000\t13.5000\t0.00000\t101.250\n"
                    "1\t10\t300.000000\t3900.000000\t20030605\t6.083333\t15.0000\t0.00000\t"
                    "101.250\n");
}

TEST(ResultText, EveryCodeReadsItsOwnArray) {
  TempDir d;
  auto s = three_nodes(d);
  const int node_codes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 21, 22, 23,
                            24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36};
  const int class_codes[] = {41, 42, 43, 44, 45, 46, 51, 52, 53, 54, 55, 56};
  std::string chart = "TS\n25\n";
  for (int c : node_codes) chart += std::to_string(c) + " ";
  chart += "\n1\n1 1\nSZ\n13\n";
  for (int c : class_codes) chart += std::to_string(c) + " ";
  chart += "7\n1\n3 1\nSNP\n1\n";
  setup(*s, chart);

  // Each array holds its own code at node 3 (class codes: code + class / 10).
  const ResultArrays r{s->net, s->hyd, s->sed};
  for (int c : node_codes) const_cast<NodeArray<float>&>(*mp_node_array(c, r))[3] = float(c);
  s->sed.SD_NCLASS = 2;
  for (int c : class_codes)
    for (int k = 1; k <= 2; ++k)
      const_cast<NodeClassArray<float>&>(*mp_class_array(c, r))(3, k) = float(c) + 0.1f * float(k);
  mp_write(step(2, 4, 60.0f, true), *s);

  std::string row3 = "3";
  for (int c : node_codes) row3 += "\t" + std::to_string(c) + (c < 10 ? ".00000" : ".0000");
  std::string snp = read_file(d.file("run_snp-s2-t4.txt"));
  std::string rows = snp.substr(snp.find('\n') + 1);
  EXPECT_EQ(rows.substr(rows.find("\n3\t") + 1), row3 + "\n");
  // The snapshot header uses the time-series codes.
  EXPECT_EQ(snp.substr(0, snp.find('\n')),
            "# Node\tDischarge\tStage\tFlow_Area\tAver_Water_Depth\tFroude_Number\t"
            "Friction_Slope\tTop_Width\tRoughness\tMax_Disch_Hydr\tMax_Stage_Hydr\tThalweg\t"
            "Sed_Disch\tSed_Conc\tBed_D50\tBed_D90\tBed_MixLyr_Thick\tBed_SbsLyr_Thick\t"
            "Bed_Area_Change\tBed_Acc_Area_Change\tSed_Yld_Hydr\tSed_Yld_Acc\tBank_Sed_Yld_Hydr\t"
            "Bank_Sed_Yld_Acc\tUpland_Sed_Yld_Hydr\tUpland_Sed_Yld_Acc");

  std::string sz = kHead +
                   "\tSed_Class\tSed_Disch\tSed_Conc\tBed_Frct_TopLyr\tBed_Frct_MidLyr\t"
                   "Bed_Area_Change\tBed_Acc_Area_Change\tSed_Yld_Hydr\tSed_Yld_Acc\t"
                   "Bank_Sed_Yld_Hyd\tBank_Sed_Yld_Acc\tUpland_Sed_Yld_Hydr\tUpland_Sed_Yld_Acc\t"
                   "Top_Width\n";
  for (int k = 1; k <= 2; ++k) {
    sz += "2\t4\t240.000000\t3840.000000\t20030605\t6.066667\t" + std::to_string(k);
    for (int c : class_codes) {
      char b[32];
      std::snprintf(b, sizeof b, "\t%#G", double(float(c) + 0.1f * float(k)));
      sz += b;
    }
    sz += "\t0.00000\n";  // a node code in a size-class chart prints 0
  }
  EXPECT_EQ(read_file(d.file("cls_sz-3.txt")), sz);
}

// Sed_Held is what the flow holds per metre of channel as the sediment
// state holds it, Toe_Store the bank material at both toes over the
// classes; code 29 is the section's change as booked, not the sediment
// step's account with the banks' losses.
TEST(ResultText, HeldSedimentToeStoreAndTheSectionsChange) {
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "TS\n4\n37 38 29 23\n1\n2 1\n");
  s->sed.SD_NCLASS = 2;
  s->sed.ND_SED_HELD[2] = 0.007f;
  s->sed.SZ_TOE_STORE(2, 1, 1) = 0.25f;
  s->sed.SZ_TOE_STORE(2, 2, 2) = 0.5f;
  s->sed.SZ_TOE_STORE(2, 3, 2) = 8.0f;  // beyond the classes: not counted
  s->sed.ND_SECT_ACC_AREA_CHANGE[2] = -0.25f;
  s->sed.ND_BED_ACC_AREA_CHANGE[2] = -1.75f;
  s->sed.ND_SED_CONC[2] = 0.002f;
  mp_write(step(1, 1, 60.0f, true), *s);
  EXPECT_EQ(read_file(d.file("run_ts-2.txt")),
            kHead + "\tSed_Held\tToe_Store\tBed_Acc_Area_Change\tSed_Conc\n"
                    "1\t1\t60.000000\t3660.000000\t20030605\t6.016667\t0.00700000\t0.750000\t"
                    "-0.250000\t0.00200000\n");
}

TEST(ResultText, ValueFormats) {
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "TS\n1\n1\n1\n1 1\n");
  const float values[] = {0.0f, -3.25f, 1e-4f, 2e-5f, 100000.0f, 1234567.0f, 0.123456789f};
  for (float v : values) {
    s->hyd.ND_Q[1] = v;
    mp_write(step(1, 1, 0.5f, v == values[6]), *s);
  }
  std::string rows = read_file(d.file("run_ts-1.txt"));
  rows = rows.substr(rows.find('\n') + 1);
  std::string values_seen;
  for (std::size_t p = 0; p < rows.size();) {
    std::size_t e = rows.find('\n', p);
    std::string line = rows.substr(p, e - p);
    values_seen += line.substr(line.rfind('\t') + 1) + " ";
    p = e + 1;
  }
  EXPECT_EQ(values_seen, "0.00000 -3.25000 0.000100000 2.00000E-05 100000. 1.23457E+06 0.123457 ");
  EXPECT_EQ(rows.substr(0, rows.find("\t0.00000")),
            "1\t1\t0.500000\t3600.500000\t20030605\t6.000139");
}

TEST(ResultText, AValueChangedInItsLastBitIsWrittenAnew) {
  // x and the float below it print differently; each node's values come
  // back, change and repeat from step to step, and every line must read
  // what printf makes of the values of its own step and node.
  const float x = 1.000005f, y = std::nextafter(x, 0.0f);
  auto g = [](float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%#G", double(v));
    return std::string(b);
  };
  ASSERT_NE(g(x), g(y));
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "TS\n2\n1 2\n2\n1 1\n2 1\n");
  const float q1[] = {x, y, x, x, y}, q2[] = {y, y, x, y, x}, z1[] = {5, 5, x, 5, 5};
  std::string want1, want2;
  for (int i = 0; i < 5; ++i) {
    s->hyd.ND_Q[1] = q1[i];
    s->hyd.ND_Q[2] = q2[i];
    s->hyd.ND_STAGE[1] = z1[i];
    s->hyd.ND_STAGE[2] = q1[i];
    mp_write(step(1, i + 1, 60.0f, i == 4), *s);
    want1 += g(q1[i]) + " " + g(z1[i]) + " ";
    want2 += g(q2[i]) + " " + g(q1[i]) + " ";
  }
  auto values = [](const std::string& text) {  // the last two fields of every row
    std::string seen;
    std::istringstream in(text.substr(text.find('\n') + 1));
    for (std::string line; std::getline(in, line);) {
      const std::size_t b = line.rfind('\t'), a = line.rfind('\t', b - 1);
      seen += line.substr(a + 1, b - a - 1) + " " + line.substr(b + 1) + " ";
    }
    return seen;
  };
  EXPECT_EQ(values(read_file(d.file("run_ts-1.txt"))), want1);
  EXPECT_EQ(values(read_file(d.file("run_ts-2.txt"))), want2);
}

TEST(ResultText, ProfileBlocksAndTheirIntervals) {
  TempDir d;
  auto s = three_nodes(d);
  // Chart 1 every 2 steps over nodes 1, 3, 2; chart 2 (interval 0) over
  // node 2 to 3 at last steps only.
  setup(*s, "PR\n2\n1 21\n2\n3 2\n1\n3\n2\n2 0\n2\n3\n");
  s->net.RC_LENGTH[3] = 40.0f;
  mp_pr_dist(s->mp, s->net.RC_LENGTH);
  for (int n = 1; n <= 3; ++n) {
    s->hyd.ND_Q[n] = float(n);
    s->net.ND_THALWEG[n] = 100.0f - float(n);
  }
  for (int i = 1; i <= 3; ++i) mp_write(step(1, i, 10.0f, i == 3), *s);
  const std::string block1 = "1\t2\t20.000000\t3620.000000\t20030605\t6.005556\n";
  const std::string block3 = "1\t3\t30.000000\t3630.000000\t20030605\t6.008333\n";
  const std::string nodes =
      "1\t0.000000\t1.00000\t99.0000\n3\t100.000000\t3.00000\t97.0000\n"
      "2\t140.000000\t2.00000\t98.0000\n";
  EXPECT_EQ(read_file(d.file("run_prf-1-2.txt")),
            kHead + "\n# Node\tDistance\tDischarge\tThalweg\n" + block1 + nodes + block3 + nodes);
  EXPECT_EQ(read_file(d.file("run_prf-2-3.txt")),
            kHead + "\n# Node\tDistance\tDischarge\tThalweg\n" + block3 +
                "2\t0.000000\t2.00000\t98.0000\n3\t250.500000\t3.00000\t97.0000\n");
}

TEST(ResultText, CrossSectionBlocksFollowThePoints) {
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "CS\n2\n1 2\n3 1\n");
  mp_write(step(1, 1, 60.0f), *s);
  s->sec.CP_Z[3] = 10.25f;  // bed change at the first node's middle point
  mp_write(step(1, 2, 60.0f, true), *s);
  const std::string node1 =
      "0.00000\t12.0000\n1.50000\t10.5000\n2.00000\t%Z\n3.25000\t10.5000\n4.00000\t12.0000\n";
  std::string after = node1;
  after.replace(after.find("%Z"), 2, "10.2500");
  EXPECT_EQ(read_file(d.file("sec_cs-1.txt")),
            kHead + "\n# W_Coord\tZ_Coord\n1\t2\t120.000000\t3720.000000\t20030605\t6.033333\n" +
                after);
  EXPECT_EQ(read_file(d.file("sec_cs-3.txt")),
            kHead + "\n# W_Coord\tZ_Coord\n"
                    "1\t1\t60.000000\t3660.000000\t20030605\t6.016667\n"
                    "0.00000\t7.00000\n1.00000\t7.50000\n"
                    "1\t2\t120.000000\t3720.000000\t20030605\t6.033333\n"
                    "0.00000\t7.00000\n1.00000\t7.50000\n");
}

TEST(ResultText, SnapshotsAreNamedByEventAndStepAndAppendedTo) {
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "TS\n1\n7\n1\n1 0\nSNP\n2\n");
  s->hyd.ND_WIDTH[2] = 2.5f;
  mp_write(step(0, 0, 0.0f, true), *s);
  for (int i = 1; i <= 3; ++i) mp_write(step(1, i, 60.0f, i == 3), *s);
  mp_write(step(0, 0, 0.0f, true), *s);  // a second write of the same step appends
  EXPECT_EQ(files_in(d), (std::set<std::string>{"chart.dat", "run_snp-s0-t0.txt",
                                                "run_snp-s1-t2.txt", "run_snp-s1-t3.txt"}));
  const std::string snap = "# Node\tTop_Width\n1\t0.00000\n2\t2.50000\n3\t0.00000\n";
  EXPECT_EQ(read_file(d.file("run_snp-s1-t2.txt")), snap);
  EXPECT_EQ(read_file(d.file("run_snp-s0-t0.txt")), snap + snap);
}

TEST(ResultText, WriteWithAnOutputTypeOtherThanTextStopsTheRun) {
  TempDir d;
  for (int type : {0, 7}) {
    SCOPED_TRACE(type);
    auto r = kvltest::run_function(
        [&] {
          auto s = three_nodes(d);
          s->run.KVL_MP_FILE_TYPE = type;
          mp_write(MpStep{}, *s);
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "korvel: []: Invalid type code for output files:  " + std::to_string(type) +
                         "\n");
  }
}

TEST(ResultText, FailedOpensAndWritesWarnAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::string chart;
    const char* blocked;  // the file made unwritable
    bool full;            // a file on a full device, else a directory in its place
    std::string out, err;
  };
  const Case cases[] = {
      {"a time-series line", "TS\n1\n1\n1\n2 1\n", "run_ts-2.txt", true,
       "mp_ts_txt: Warning: Error when writing to text file, day 1, node 2\n", ""},
      {"a time-series file that cannot be opened stops that step's series",
       "TS\n1\n1\n2\n1 1\n2 1\n", "run_ts-1.txt", false,
       "Warning: Error when opening output file %D/run_ts-1.txt\n", ""},
      {"a cross-section block", "CS\n1\n3 1\n", "sec_cs-3.txt", true,
       "mp_cs_txt: Warning: Error when writing to text file, day 1, node 3\n", ""},
      {"a cross-section file that cannot be opened", "CS\n1\n3 1\n", "sec_cs-3.txt", false, "",
       "Error when opening output file %D/sec_cs-3.txt\n"},
      {"a size-class block", "SZ\n1\n41\n1\n1 1\n", "cls_sz-1.txt", true,
       "mp_sz_txt: Warning: Error when writing to text file,                          day 1, "
       "node 1\n",
       ""},
      {"a profile block", "PR\n1\n1\n1\n2 1\n3\n1\n", "run_prf-3-1.txt", true,
       "mp_pr_txt: Warning: Error when writing to text file, day 1, node 1\n", ""},
      {"a profile file that cannot be opened skips that chart only",
       "PR\n1\n1\n2\n1 1\n3\n1 1\n2\n", "run_prf-3-3.txt", false, "",
       "Error when opening output file %D/run_prf-3-3.txt\n"},
      {"a snapshot", "TS\n1\n1\n1\n1 0\nSNP\n1\n", "run_snp-s1-t1.txt", true,
       "mp_snp_txt: Warning: Error when writing to text file %D/run_snp-s1-t1.txt, node 3\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    auto sub = [&](std::string s) {
      for (std::size_t p; (p = s.find("%D")) != std::string::npos;) s.replace(p, 2, d.path);
      return s;
    };
    auto s = three_nodes(d);
    s->sed.SD_NCLASS = 1;
    setup(*s, c.chart);
    std::filesystem::remove(d.file(c.blocked));
    if (c.full) {
      ASSERT_EQ(symlink("/dev/full", d.file(c.blocked).c_str()), 0);
    } else {
      std::filesystem::create_directory(d.file(c.blocked));
    }
    // The step's other files are written; the write reports the failure.
    auto r = kvltest::run_function(
        [&] {
          const bool written = mp_write(step(1, 1, 1.0f, true), *s);
          std::fflush(stdout);
          std::fflush(stderr);
          std::_Exit(written ? 0 : 4);
        },
        d.path);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, sub(c.out));
    EXPECT_EQ(r.err, sub(c.err));
  }
  // What the unblocked files still received.
  TempDir d;
  auto s = three_nodes(d);
  setup(*s, "PR\n1\n1\n2\n1 1\n3\n1 1\n2\n");
  std::filesystem::remove(d.file("run_prf-3-3.txt"));
  std::filesystem::create_directory(d.file("run_prf-3-3.txt"));
  kvltest::run_function([&] { mp_write(step(1, 1, 1.0f, true), *s); }, d.path);
  EXPECT_NE(read_file(d.file("run_prf-2-2.txt")).find("\n2\t0.000000\t"), std::string::npos);
  // Where every file takes its lines the write reports so.
  TempDir e;
  auto t = three_nodes(e);
  setup(*t, "TS\n1\n1\n1\n1 1\nSNP\n1\n");
  EXPECT_TRUE(mp_write(step(1, 1, 1.0f, true), *t));
}

// A snapshot of more lines than one buffer holds, on a full device: each
// line whose write fails (when the buffer fills) is reported, and the
// close, which finds the last buffer unwritten too, adds no more. The lines
// that fail come from writing the same lines to the full device here.
TEST(ResultText, ASnapshotOnAFullDeviceWarnsOncePerFailedLine) {
  TempDir d;
  auto s = three_nodes(d);
  s->net.ND_COUNT = 1000;
  setup(*s, "TS\n1\n1\n1\n1 0\nSNP\n1\n");
  const std::string name = "run_snp-s1-t1.txt";
  ASSERT_TRUE(mp_write(step(1, 1, 1.0f, true), *s));
  std::vector<std::string> lines;
  {
    std::istringstream in(read_file(d.file(name)));
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  }
  ASSERT_EQ(lines.size(), 1001u);

  std::FILE* full = std::fopen("/dev/full", "a");
  ASSERT_NE(full, nullptr);
  std::vector<int> failed_nodes;  // line k > 0 is node k's
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const bool failed = std::fputs(lines[k].c_str(), full) == EOF;
    ASSERT_FALSE(failed && k == 0) << "the header fits in the buffer";
    if (failed) failed_nodes.push_back(static_cast<int>(k));
  }
  EXPECT_NE(std::fclose(full), 0);  // the last buffer is lost at the close
  ASSERT_FALSE(failed_nodes.empty()) << "more than one buffer of lines";

  std::filesystem::remove(d.file(name));
  ASSERT_EQ(symlink("/dev/full", d.file(name).c_str()), 0);
  auto r = kvltest::run_function(
      [&] {
        const bool written = mp_write(step(1, 1, 1.0f, true), *s);
        std::fflush(stdout);
        std::_Exit(written ? 0 : 4);
      },
      d.path);
  EXPECT_EQ(r.status, 4);
  // One warning line per failed line, naming the file and the node.
  std::vector<int> warned;
  std::istringstream out(r.out);
  for (std::string l; std::getline(out, l);) {
    EXPECT_NE(l.find(d.file(name)), std::string::npos) << l;
    const std::size_t at = l.rfind("node ");
    ASSERT_NE(at, std::string::npos) << l;
    warned.push_back(std::stoi(l.substr(at + 5)));
  }
  EXPECT_EQ(warned, failed_nodes) << r.out;
}

TEST(ResultText, HeaderFailures) {
  TempDir d;
  auto s = three_nodes(d);
  ASSERT_EQ(symlink("/dev/full", d.file("run_ts-1.txt").c_str()), 0);
  auto r = kvltest::run_function(
      [&] {
        kvltest::write_file(s->run.KVL_MD_FILE_NAME, "TS\n1\n1\n2\n1 1\n2 1\n");
        const bool written = mp_setup(s->run, s->net, s->mp);
        std::fflush(stdout);
        std::_Exit(written ? 0 : 4);
      },
      d.path);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "mp_ts_hdr: Warning: Error when writing to text file\n");
  EXPECT_EQ(read_file(d.file("run_ts-2.txt")), kHead + "\tDischarge\n");

  // A header file that cannot be created ends the creation of its kind.
  s->run.KVL_MP_CS_FILE_NAME = d.file("no/such/dir");
  r = kvltest::run_function([&] { setup(*s, "CS\n2\n1 1\n2 1\n"); }, d.path);
  EXPECT_EQ(r.err, "Error when opening output file " + d.file("no/such/dir_cs-1.txt") + "\n");
}

TEST(ResultText, CodesBetweenTheNamedRangesHaveNoName) {
  for (int code : {0, 11, 20, 39, 40, 47, 50, 57, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(mp_var_name(code), "???");
  }
}

TEST(ResultText, AProfileChartCutShortByTheEndOfTheChartFile) {
  TempDir d;
  auto s = three_nodes(d);
  // Three nodes announced, one read: the missing entries are node 0.
  setup(*s, "PR\n1\n1\n1\n3 1\n2\n");
  s->hyd.ND_Q[2] = 2.0f;
  mp_write(step(1, 1, 10.0f, true), *s);
  EXPECT_EQ(read_file(d.file("run_prf-2-0.txt")),
            kHead + "\n# Node\tDistance\tDischarge\n1\t1\t10.000000\t3610.000000\t20030605\t"
                    "6.002778\n2\t0.000000\t2.00000\n0\t250.500000\t0.00000\n"
                    "0\t250.500000\t0.00000\n");
}
