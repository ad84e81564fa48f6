// korvel run whole with results requested: a straight rectangular channel
// at steady uniform flow. The files written, their rows at the intervals, at
// the last step and after the initial-condition adjustment, and the printed
// hydraulics against the closed forms of uniform flow; a flood through a
// trapezoid, its event maximum and hydraulic depth; the result tables of
// output type 0 read back by ogrinfo and the stop at the first result write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::Row;
using kvltest::TempDir;
using kvltest::read_file;

namespace {

constexpr int kNodes = 6;
constexpr double kWidth = 4.0;     // m
constexpr double kSlope = 0.001;   // bed slope
constexpr double kManning = 0.03;
constexpr double kReach = 100.0;   // m

// One link of kNodes nodes kReach apart on a constant slope; every section
// kWidth wide at the bed and 3 m deep, its sides `side` horizontal to 1
// vertical (0: a rectangle with walls); side tops are the banks, side feet
// the toes. One subwatershed of 1 km2 drains to the source.
kvltest::NetworkTables channel(double side) {
  kvltest::NetworkTables t;
  for (int i = 1; i <= kNodes; ++i) {
    const double type = i == 1 ? 0 : i == kNodes ? 9 : 1;
    const double ds = i == kNodes ? i : i + 1, us = i == 1 ? -1 : i - 1;
    t.nd.push_back(
        {double(i), double(i), type, 100.0 * i, 0, ds, us, -1, double(i), double(i), -1});
    if (i < kNodes) t.rc.push_back({double(i), double(i), double(i + 1), 1, kReach});
    const double bed = 10.0 - kSlope * kReach * (i - 1);
    t.cs.push_back({double(i), 4, 1, 2, 3, 4});
    const double w[4] = {0, 3 * side, 3 * side + kWidth, 6 * side + kWidth}, z[4] = {3, 0, 0, 3};
    for (int p = 0; p < 4; ++p)
      t.cp.push_back(
          {double(t.cp.size() + 1), double(i), double(p + 1), w[p], bed + z[p], kManning, 1});
  }
  t.lk = {{1, 1, 1, kNodes, 1, kNodes - 1, 1}};
  t.ch = {{1, 1, kNodes}};
  t.sw = {{1, 1, 1, 1, 1, 1, 200, 1.0e6}};
  t.ia = {{1, 1, 1, 1, 200, 1.0e6}};
  t.tw = {{1, 21, 1}};
  return t;
}

// One storm event of half an hour from 5 June 2003 10:30 whose hydrograph
// stays below the baseflow: the source keeps its baseflow.
const std::string kInflow =
    "3\n2\n1\n"
    "2003 6 5 10 30 0\n1\n0\n2 2 1\n30.0\n0\n0\n"
    "0\n1 0.0\n30\n1 0.0\n";

std::string project_keys(int output_type) {
  return "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_TIMESTEP_SECONDS$60\n"
         "KVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
         "KVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$2\n"
         "KVL_BSF_METHOD$3\nKVL_BSF_DRAIN_AREA_COEFF$0.002\nKVL_BSF_DRAIN_AREA_POWER$0.5\n"
         "KVL_MD_FILE_NAME$chart.dat\nKVL_MP_FILE_TYPE$" + std::to_string(output_type) + "\n"
         "KVL_MP_TS_FILE_NAME$out/run\nKVL_MP_CS_FILE_NAME$out/sec\nKVL_MP_SZ_FILE_NAME$out/cls\n";
}

// Discharge, flow area, hydraulic depth, Froude number and top width at
// node 3 every 7 steps; the outlet's section every 20; a profile of
// discharge and stage along the channel every 15; snapshots every 25.
const std::string kChart =
    "# results of the rectangular channel\n"
    "TS\n5\n1 3 4 5 7\n1\n3 7\n"
    "CS\n1\n6 20\n"
    "PR\n2\n1 2\n1\n6 15\n1\n2\n3\n4\n5\n6\n"
    "SNP\n25\n";

const std::string kHead = "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc\tDate\tHour";

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> v;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) v.push_back(f);
  return v;
}

// Flow area and wetted perimeter at depth h in the channel of side slope `side`.
double area(double h, double side) { return (kWidth + side * h) * h; }
double perimeter(double h, double side) { return kWidth + 2 * h * std::sqrt(1 + side * side); }

// Normal depth of discharge q in the channel, by bisection on Manning's
// formula with the side friction.
double normal_depth(double q, double side = 0.0) {
  double lo = 1e-6, hi = 3.0;
  for (int i = 0; i < 200; ++i) {
    const double h = 0.5 * (lo + hi), a = area(h, side), p = perimeter(h, side);
    const double qh =
        std::pow(a, 5.0 / 3.0) / (kManning * std::pow(p, 2.0 / 3.0)) * std::sqrt(kSlope);
    (qh < q ? lo : hi) = h;
  }
  return 0.5 * (lo + hi);
}

kvltest::RunResult run_korvel(const TempDir& d, int output_type, double side = 0.0,
                              const std::string& inflow = kInflow,
                              const std::string& chart = kChart) {
  std::filesystem::create_directory(d.file("out"));
  kvltest::write_file(d.file("bc.txt"), inflow);
  kvltest::write_file(d.file("chart.dat"), chart);
  kvltest::write_project(d.path, channel(side), project_keys(output_type));
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

}  // namespace

TEST(KorvelResults, TextFilesOfARunAtUniformFlow) {
  TempDir d;
  auto r = run_korvel(d, 1);
  ASSERT_EQ(r.status, 0) << r.out << read_file(d.file("kvl_err2.txt"));
  ASSERT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));

  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d.file("out")))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"run_ts-3.txt", "run_prf-1-6.txt", "sec_cs-6.txt",
                                          "run_snp-s0-t0.txt", "run_snp-s1-t25.txt",
                                          "run_snp-s1-t30.txt"}));

  // Time series: the adjustment's row, steps 7, 14, 21, 28 and the last, 30.
  const auto ts = lines_of(read_file(d.file("out/run_ts-3.txt")));
  ASSERT_EQ(ts.size(), 7u);
  EXPECT_EQ(ts[0], kHead + "\tDischarge\tFlow_Area\tAver_Water_Depth\tFroude_Number\tTop_Width");
  EXPECT_EQ(ts[1].substr(0, 33), "0\t0\t0.000000\t0.000000\t0\t0.000000\t");
  const int steps[] = {7, 14, 21, 28, 30};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(steps[i]);
    auto f = fields_of(ts[i + 2]);
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[0], "1");
    EXPECT_EQ(f[1], std::to_string(steps[i]));
    EXPECT_EQ(f[2], std::to_string(60 * steps[i]) + ".000000");
    EXPECT_EQ(f[3], f[2]);
    EXPECT_EQ(f[4], "20030605");
    EXPECT_NEAR(std::stod(f[5]), 10.5 + steps[i] / 60.0, 1e-4);  // float clock
  }

  // At uniform flow every row holds the closed forms of its discharge.
  for (std::size_t row = 1; row < ts.size(); ++row) {
    SCOPED_TRACE(ts[row]);
    auto f = fields_of(ts[row]);
    const double q = std::stod(f[6]), h = normal_depth(q);
    EXPECT_NEAR(q, 2.0, 1e-5);  // 0.002 x (1e6 m2)^0.5
    EXPECT_NEAR(std::stod(f[7]), kWidth * h, 1e-4 * kWidth * h);
    EXPECT_NEAR(std::stod(f[8]), h, 1e-4 * h);
    EXPECT_NEAR(std::stod(f[9]), q / (kWidth * h) / std::sqrt(9.81 * h), 1e-4);
    EXPECT_EQ(f[10], "4.00000");
  }

  // Profile blocks: the adjustment's, steps 15 and 30; distances are the
  // summed reach lengths, stages the beds plus the normal depth.
  const auto pr = lines_of(read_file(d.file("out/run_prf-1-6.txt")));
  ASSERT_EQ(pr.size(), 2u + 3u * 7u);
  EXPECT_EQ(pr[0], kHead);
  EXPECT_EQ(pr[1], "# Node\tDistance\tDischarge\tStage");
  EXPECT_EQ(pr[2].substr(0, 5), "0\t0\t0");
  EXPECT_EQ(pr[9].substr(0, 27), "1\t15\t900.000000\t900.000000\t");
  EXPECT_EQ(pr[16].substr(0, 29), "1\t30\t1800.000000\t1800.000000\t");
  for (int b = 0; b < 3; ++b)
    for (int k = 1; k <= kNodes; ++k) {
      auto f = fields_of(pr[2 + 7 * b + k]);
      ASSERT_EQ(f.size(), 4u);
      EXPECT_EQ(f[0], std::to_string(k));
      EXPECT_EQ(f[1], std::to_string(100 * (k - 1)) + ".000000");
      const double h = normal_depth(std::stod(f[2]));
      EXPECT_NEAR(std::stod(f[3]), 10.0 - kSlope * kReach * (k - 1) + h, 2e-4);
    }

  // Cross sections of the outlet: its four points at the adjustment, step
  // 20 and the last step.
  const std::string pts =
      "0.00000\t12.5000\n0.00000\t9.50000\n4.00000\t9.50000\n4.00000\t12.5000\n";
  const auto cs = read_file(d.file("out/sec_cs-6.txt"));
  EXPECT_EQ(cs.substr(0, cs.find("\n", kHead.size() + 1) + 1), kHead + "\n# W_Coord\tZ_Coord\n");
  const auto cl = lines_of(cs);
  ASSERT_EQ(cl.size(), 2u + 3u * 5u);
  EXPECT_EQ(cl[7].substr(0, 29), "1\t20\t1200.000000\t1200.000000\t");
  for (int b = 0; b < 3; ++b) {
    std::string block;
    for (int p = 1; p <= 4; ++p) block += cl[2 + 5 * b + p] + "\n";
    EXPECT_EQ(block, pts);
  }

  // Snapshots: the time-series columns at every node.
  const auto snp = lines_of(read_file(d.file("out/run_snp-s1-t25.txt")));
  ASSERT_EQ(snp.size(), 1u + kNodes);
  EXPECT_EQ(snp[0], "# Node\tDischarge\tFlow_Area\tAver_Water_Depth\tFroude_Number\tTop_Width");
  for (int k = 1; k <= kNodes; ++k) EXPECT_EQ(fields_of(snp[k])[0], std::to_string(k));
}

TEST(KorvelResults, DatedColumnsKeepTheClockOverADay) {
  // A type-3 event of `minutes` from `start` (year month day hour minute
  // second) whose hydrograph stays at 0: the source keeps its baseflow.
  auto still_event = [](const std::string& start, int minutes) {
    const std::string m = std::to_string(minutes);
    return "3\n2\n1\n" + start + "\n1\n0\n2 2 1\n" + m + "\n0\n0\n0\n1 0.0\n" + m +
           "\n1 0.0\n";
  };
  struct Row {
    const char* file;
    std::size_t line;
    const char* step;
    const char* date;
    const char* hour;
  };
  struct Run {
    const char* what;
    std::string inflow, chart;
    std::vector<Row> rows;
  };
  const Run runs[] = {
      // An event of a day and two minutes from midnight in one-minute
      // steps: node 3 is written at step 1440 (86,400 s), node 4 at step
      // 1441, both at the last step. Midnight starts the next day, and the
      // minutes after it are whole minutes.
      {"a day from midnight", still_event("2003 6 5 0 0 0", 1442), "TS\n1\n1\n2\n3 1440\n4 1441\n",
       {{"out/run_ts-3.txt", 2, "1440", "20030606", "0.000000"},
        {"out/run_ts-3.txt", 3, "1442", "20030606", "0.033333"},
        {"out/run_ts-4.txt", 2, "1441", "20030606", "0.016667"}}},
      // Three minutes from 23:58:45: every step keeps the 45 seconds,
      // 23:59:45 (23 + 59.75 / 60 h), then 00:00:45 and 00:01:45 of the
      // next day (45 / 3600 and 105 / 3600 h).
      {"an event that starts at hh:mm:ss", still_event("2003 6 5 23 58 45", 3),
       "TS\n1\n1\n1\n3 1\n",
       {{"out/run_ts-3.txt", 2, "1", "20030605", "23.995832"},
        {"out/run_ts-3.txt", 3, "2", "20030606", "0.012500"},
        {"out/run_ts-3.txt", 4, "3", "20030606", "0.029167"}}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    TempDir d;
    auto r = run_korvel(d, 1, 0.0, run.inflow, run.chart);
    ASSERT_EQ(r.status, 0) << r.out << read_file(d.file("kvl_err2.txt"));
    for (const Row& w : run.rows) {
      SCOPED_TRACE(std::string(w.file) + " step " + w.step);
      const auto lines = lines_of(read_file(d.file(w.file)));
      ASSERT_GT(lines.size(), w.line);
      const auto f = fields_of(lines[w.line]);
      ASSERT_GE(f.size(), 6u);
      EXPECT_EQ(f[1], w.step);
      EXPECT_EQ(f[4], w.date);
      EXPECT_EQ(f[5], w.hour);
    }
  }
}

TEST(KorvelResults, FloodThroughATrapezoidAtTheOutlet) {
  // Sides 1.5 to 1: the hydraulic depth, area over top width, is well below
  // the depth. A flood of 40 minutes rises from the baseflow to 8 m3/s at
  // ten and falls back by twenty; it passes the outlet within the event.
  constexpr double kSide = 1.5;
  const std::string flood =
      "3\n2\n1\n"
      "2003 6 5 10 30 0\n1\n0\n2 2 1\n40.0\n0\n0\n"
      "0\n1 2.0\n10\n1 8.0\n20\n1 2.0\n40\n1 2.0\n";
  // Discharge, stage, flow area, hydraulic depth, top width and the
  // event's largest discharge at the outlet, every step.
  const std::string chart = "TS\n6\n1 2 3 4 7 9\n1\n6 1\n";
  TempDir d;
  auto r = run_korvel(d, 1, kSide, flood, chart);
  ASSERT_EQ(r.status, 0) << r.out << read_file(d.file("kvl_err2.txt"));

  const auto ts = lines_of(read_file(d.file("out/run_ts-6.txt")));
  ASSERT_EQ(ts.size(), 2u + 40u);  // header, the adjustment's row, 40 steps
  EXPECT_EQ(ts[0], kHead + "\tDischarge\tStage\tFlow_Area\tAver_Water_Depth\tTop_Width"
                           "\tMax_Disch_Hydr");
  const double bed = 10.0 - kSlope * kReach * (kNodes - 1);

  // After the adjustment the channel flows at the normal depth of the
  // baseflow: the column holds area over top width of that depth.
  {
    auto f = fields_of(ts[1]);
    ASSERT_EQ(f.size(), 12u);
    const double h = normal_depth(2.0, kSide);
    EXPECT_NEAR(std::stod(f[9]), area(h, kSide) / (kWidth + 2 * kSide * h), 1e-4);
    EXPECT_NEAR(std::stod(f[7]) - bed, h, 2e-4);
  }

  double peak = 0.0, last = 0.0;
  std::string peak_text;
  for (std::size_t row = 2; row < ts.size(); ++row) {
    SCOPED_TRACE(ts[row]);
    auto f = fields_of(ts[row]);
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[1], std::to_string(row - 1));
    const double q = std::stod(f[6]), depth = std::stod(f[7]) - bed;
    const double a = std::stod(f[8]), hd = std::stod(f[9]), t = std::stod(f[10]);
    // Hydraulic depth, not depth: on this trapezoid they part by a sixth.
    EXPECT_NEAR(hd, a / t, 2e-5 * hd);
    EXPECT_NEAR(t, kWidth + 2 * kSide * depth, 1e-3);
    EXPECT_LT(hd, 0.9 * depth);
    // The largest discharge so far in the event, printed as it was.
    if (q > peak) peak = q, peak_text = f[6];
    EXPECT_EQ(f[11], peak_text);
    last = q;
  }
  // The flood peaked at the outlet and fell again: the maximum is not the
  // last discharge, and well above the baseflow it started from.
  EXPECT_GT(peak, 4.0);
  EXPECT_LT(last, 0.8 * peak);
}

// The files a storm appends to stay open, buffered, through the event. A
// run that stops in the middle of one (a dredging block that names a node
// beyond the network, found when it becomes current 10 minutes into the
// storm) keeps every line written before the stop, in every kind of file.
// (exit writes the lines the files hold back and closes them.)
TEST(KorvelResults, AStopInTheMiddleOfAnEventKeepsTheLinesWrittenBeforeIt) {
  TempDir d;
  std::filesystem::create_directory(d.file("out"));
  kvltest::write_file(d.file("bc.txt"), kInflow);
  kvltest::write_file(d.file("chart.dat"), "TS\n1\n1\n2\n3 1\n5 2\nCS\n1\n6 1\n"
                                           "PR\n1\n1\n1\n2 1\n1\n6\n");
  kvltest::write_file(d.file("dredge.txt"), "2\n0 1\n2 10\n10 1\n99 5\n");
  kvltest::write_project(d.path, channel(0.0),
                         project_keys(1) +
                             "KVL_RUN_DREDGING$KVL_RUN_DREDGING_ENABLED\n"
                             "KVL_DG_FILE_NAME$dredge.txt\n");
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("korvel: [DRG_UpdateRates]: Invalid node number"), std::string::npos);
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  // The block becomes current once the storm's time passes 600 s: the stop
  // comes in step 11, before its results. The files hold the adjustment's
  // row and steps 1 to 10 (node 5 every second step).
  struct File {
    const char* name;
    int every;         // interval of the chart
    std::size_t rows;  // lines of one written step
  };
  const File files[] = {{"out/run_ts-3.txt", 1, 1},
                        {"out/run_ts-5.txt", 2, 1},
                        {"out/sec_cs-6.txt", 1, 5},
                        {"out/run_prf-1-6.txt", 1, 3}};
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const auto lines = lines_of(read_file(d.file(f.name)));
    std::vector<std::string> steps;
    for (const std::string& l : lines)
      if (l[0] != '#' && fields_of(l).size() >= 6) steps.push_back(fields_of(l)[1]);
    std::vector<std::string> want = {"0"};
    for (int k = f.every; k <= 10; k += f.every) want.push_back(std::to_string(k));
    EXPECT_EQ(steps, want);
    const std::size_t head = f.rows == 1 ? 1 : 2;
    EXPECT_EQ(lines.size(), head + f.rows * want.size());
  }
}

// With fewer descriptors than result files, the files beyond those the
// process can hold open are opened and closed for each line, and every file
// is written whole, the same to the byte as in a run that holds them all.
TEST(KorvelResults, FilesBeyondTheDescriptorLimitAreWrittenTheSame) {
  // Time series and cross sections of all six nodes and 30 profile charts,
  // one for each ordered pair of nodes: 42 files every step.
  std::string chart = "TS\n2\n1 2\n6\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n"
                      "CS\n6\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n"
                      "PR\n1\n1\n30\n";
  for (int i = 1; i <= kNodes; ++i)
    for (int j = 1; j <= kNodes; ++j)
      if (i != j) chart += "2 1\n" + std::to_string(i) + "\n" + std::to_string(j) + "\n";
  TempDir all, few;
  for (const TempDir* d : {&all, &few}) {
    std::filesystem::create_directory(d->file("out"));
    kvltest::write_file(d->file("bc.txt"), kInflow);
    kvltest::write_file(d->file("chart.dat"), chart);
    kvltest::write_project(d->path, channel(0.0), project_keys(1));
  }
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, all.path);
  ASSERT_EQ(r.status, 0) << r.out;
  // 40 descriptors, 32 of them kept for the model's own files: 8 result
  // files held, 34 opened for each line.
  r = kvltest::run_shell("ulimit -n 40 && exec '" + std::string(KORVEL_EXE) + "' p.prj", few.path);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(kvltest::file_exists(few.file("kvl_ok.txt")));
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(all.file("out"))) {
    const std::string name = "out/" + e.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(few.file(name)), read_file(all.file(name)));
    ++n;
  }
  EXPECT_EQ(n, 42u);
}

TEST(KorvelResults, TablesOfOutputTypeZeroAndTheStopAtTheFirstWrite) {
  TempDir d;
  auto r = run_korvel(d, 0);
  EXPECT_EQ(r.status, 1);
  const std::string stop = "korvel: []: Invalid type code for output files:  0\n";
  ASSERT_GE(r.out.size(), stop.size());
  EXPECT_EQ(r.out.substr(r.out.size() - stop.size()), stop);
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  if (!kvltest::have_command("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string lead =
      "MP_ID: Integer (8.0)\nMP_FRMNO: Integer (8.0)\nMP_DAY: Integer (8.0)\n"
      "MP_TSTEP: Integer (8.0)\nMP_SIMTM: Real (15.2)\nMP_YMD: Integer (8.0)\n"
      "MP_DHR: Real (15.8)\n";
  struct Table {
    const char* file;
    std::string fields;
  };
  const Table tables[] = {
      {"out/run.dbf",
       lead + "MP_VAR_1: Real (16.6)\nMP_VAR_3: Real (16.6)\nMP_VAR_4: Real (16.6)\n"
              "MP_VAR_5: Real (16.6)\nMP_VAR_7: Real (16.6)\n"},
      {"out/sec.dbf",
       lead + "MP_POSIDX: Integer (8.0)\nMP_CS_W: Real (15.4)\nMP_CS_Z: Real (15.4)\n"},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.file);
    auto o = kvltest::run_shell(std::string("ogrinfo -ro -al -so ") + t.file, d.path);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("Feature Count: 0\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(t.fields), std::string::npos) << o.out;
  }
  EXPECT_FALSE(kvltest::file_exists(d.file("out/cls.dbf")));
}
