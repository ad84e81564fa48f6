// korvel run whole through its passes and storm events: the console lines
// of a run, the status file, the initial-conditions file, the success
// marker, and the set-up refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

const std::string kRule = std::string(78, '=') + "\n";
const std::string kBanner = kRule + " KORVEL  -  version 3.0.3.11\n\n";
const std::string kOk =
    "The presence of this file indicates that the computation that finished at the same time "
    "this file was created had a normal termination\n";

kvltest::RunResult korvel(const TempDir& d) {
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

std::string pad79(std::string s) {
  s.resize(79, ' ');
  return s + "\n";
}

// Two events of a type-3 file, times in minutes: half an hour of 1 to 2
// m3/s at the source node, then an hour at the source and node 2.
const std::string kInflow =
    "# type, sub-type, events\n3\n2\n2\n"
    "# event 1\n2003 6 5 10 30 0\n1\n0\n2 2 1\n30.0\n0\n0\n"
    "0\n1 1.0\n30\n1 2.0\n"
    "# event 2\n2003 12 31 23 0 0\n2\n0\n2 2 1\n60\n0\n0\n"
    "0\n1 2.0\n2 0.5\n60\n1 1.0\n2 0.0\n";

std::string run_lines(int type) {
  static const char* const kType[] = {"KVL_RUN_INIT_COND", "KVL_RUN_IC_AND_SIMUL",
                                      "KVL_RUN_SIMULATION"};
  return std::string("KVL_RUN_TYPE$") + kType[type] +
         "\nKVL_RUN_NUM_STORMEVENTS$2\nKVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
         "KVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$2\n";
}

}  // namespace

TEST(KorvelRun, PassesEventsAndStepsOnTheConsole) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kInflow);
  kvltest::write_project(d.path, kvltest::tiny_network(), run_lines(1));
  auto r = korvel(d);
  ASSERT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));

  // The adjustment period: with a type-3 file 1000 steps of 60 s, no
  // extension; a progress line every 20 steps.
  std::string ic = "INITIAL CONDITION ADJUSTMENT\n\n" +
                   pad79(" Storm Event 1 of 1,  [00/000/   0]    Storm Duration: 16.67 hours;");
  for (int s = 20; s <= 1000; s += 20) {
    char line[100];
    const int t = 60 * s;
    const int pct = static_cast<int>(static_cast<float>(s) / 1000.0f * 100.0f);
    std::snprintf(line, sizeof line, "  Time step = %-8sSimulation Time = %02dh%02dm0.00s     (%3d%%)\n",
                  (std::to_string(s) + ";").c_str(), t / 3600, t / 60 % 60, pct);
    ic += line;
  }
  ic += "End of Hydrograph\n\n";

  const std::string sim =
      "STARTING SIMULATION:\n\n" +
      pad79(" Storm Event 1 of 2,  [05/JUN/2003]    Storm Duration: 0.50 hours;") +
      "  Time step = 20;     Simulation Time = 00h20m0.00s     ( 66%)\n"
      "  Time step = 30;     Simulation Time = 00h30m0.00s     (100%)\n"
      "End of Hydrograph\n\n" +
      pad79(" Storm Event 2 of 2,  [31/DEC/2003]    Storm Duration: 1.00 hours;") +
      "  Time step = 20;     Simulation Time = 00h20m0.00s     ( 33%)\n"
      "  Time step = 40;     Simulation Time = 00h40m0.00s     ( 66%)\n"
      "  Time step = 60;     Simulation Time = 01h00m0.00s     (100%)\n"
      "End of Hydrograph\n\n";

  // Each storm event's water balance before its end: what the inflow file
  // brings in (each step's inflow at its end times the step: 2730 and 6255
  // m3), what left and what the channels gained, and no water made. Taken
  // out of the console to compare the rest.
  std::string out = r.out;
  const double brought[] = {2730.0, 6255.0};
  for (int e = 1; e <= 2; ++e) {
    SCOPED_TRACE(e);
    const std::string lead =
        "  Water balance of storm event " + std::to_string(e) + " (m3):\n    in ";
    const std::size_t at = out.find(lead);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t end = out.find("End of Hydrograph\n", at);
    ASSERT_NE(end, std::string::npos);
    double in = 0, storm = 0, left = 0, gained = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at + lead.size(),
                          "%lf (the storm's own %lf), out at the outlet %lf, stored %lf", &in, &storm,
                          &left, &gained),
              4)
        << out.substr(at, end - at);
    EXPECT_NEAR(in, brought[e - 1], 0.05);
    EXPECT_NEAR(storm, brought[e - 1], 0.05);
    EXPECT_NEAR(left + gained, in, 0.1);
    const std::string made =
        "    made 0.0 m3 (0.000 % of the storm's water), 0.0 of it at nodes held at their "
        "minimum depth\n";
    EXPECT_EQ(out.substr(end - made.size(), made.size()), made) << out.substr(at, end - at);
    out.erase(at, end - at);
  }

  const std::string head = kBanner + "PROCESSING INPUT FILE \n" + ic + sim;
  ASSERT_GE(out.size(), head.size());
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(head.size(), 22), "Approximate CPU time: ");

  EXPECT_EQ(kvltest::read_file(d.file("demo.sta")), "100\nSimulation completed successfully\n");
  EXPECT_EQ(kvltest::read_file(d.file("kvl_ok.txt")), kOk);
  EXPECT_TRUE(kvltest::file_exists(d.file("ic.txt")));
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
}

TEST(KorvelRun, InitialConditionRunReadsNoInflowFile) {
  TempDir d;  // bc.txt is named but not there
  kvltest::write_project(d.path, kvltest::tiny_network(), run_lines(0));
  auto r = korvel(d);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("STARTING SIMULATION:"), std::string::npos);
  EXPECT_NE(r.out.find("\nEnd of Hydrograph\n\nApproximate CPU time: "), std::string::npos);
  // Three nodes: the count, then node, depth and discharge per line.
  const std::string ic = kvltest::read_file(d.file("ic.txt"));
  EXPECT_EQ(ic.substr(0, 12), "    1\n    3\n");
  EXPECT_EQ(ic.size(), 12u + 3u * 36u);
  EXPECT_EQ(kvltest::read_file(d.file("kvl_ok.txt")), kOk);
  EXPECT_EQ(kvltest::read_file(d.file("demo.sta")), "100\nSimulation completed successfully\n");

  // Short steps: the adjustment lasts at least 800 s (then a tenth more).
  TempDir e;
  kvltest::write_project(e.path, kvltest::tiny_network(), "KVL_RUN_TIMESTEP_SECONDS$0.5\n");
  r = korvel(e);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(pad79(" Storm Event 1 of 1,  [00/000/   0]    Storm Duration: 0.22 hours;")),
            std::string::npos);
  EXPECT_NE(r.out.find("\n  Time step = 1760;   Simulation Time = 00h14m40.00s    (100%)\nEnd"),
            std::string::npos)
      << r.out;
}

TEST(KorvelRun, SetUpRefusals) {
  struct Case {
    const char* what;
    std::string extra;
    std::string line;
  };
  const Case cases[] = {
      {"time step of 0", "KVL_RUN_TIMESTEP_SECONDS$0\n", "Time step must be greater than zero"},
      {"negative time step", "KVL_RUN_TIMESTEP_SECONDS$-5\n", "Time step must be greater than zero"},
      {"outlet method 5", "KVL_BCY_METHOD$5\n", "Invalid option for the downstream boundary condition"},
      {"outlet method 0", "KVL_BCY_METHOD$0\n", "Invalid option for the downstream boundary condition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("kvl_ok.txt"), "from an earlier run\n");
    kvltest::write_project(d.path, kvltest::tiny_network(), c.extra);
    auto r = korvel(d);
    const std::string line = "korvel: [kvlmain]: " + c.line;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "PROCESSING INPUT FILE \n" + line + "\n");
    // Refused before the baseflow; the status file shows where it stopped
    // and an older success marker is gone: it was removed as the run began.
    EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
    EXPECT_EQ(kvltest::read_file(d.file("demo.sta")), "  0\nInitializing Simulation Run\n");
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  }
}

TEST(KorvelRun, DredgingFileReadAtSetUpAndInTheStorms) {
  // Minutes; the second block starts 10 minutes into each storm.
  struct Case {
    const char* what;
    std::string file;
    int status;
    std::string last_line;  // the console's last line before the CPU time, or the fatal line
  };
  const Case cases[] = {
      {"two blocks", "2\n0 1\n2 10\n10 1\n3 5\n", 0, "End of Hydrograph"},
      {"second block at a node beyond the network: found in the storm", "2\n0 1\n2 10\n10 1\n4 5\n",
       1,
       "korvel: [DRG_UpdateRates]: Invalid node number in dredging data file (time =" +
           std::string(11, ' ') + "600.00 seconds.)"},
      {"block times out of order: found at set-up", "2\n10 1\n2 10\n5 1\n3 5\n", 1,
       "korvel: [DRG_Initialize]: Error in dredging data file.  Time must always "
       "increase. (time =" +
           std::string(11, ' ') + "5.0000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), kInflow);
    kvltest::write_file(d.file("dredge.txt"), c.file);
    kvltest::write_project(
        d.path, kvltest::tiny_network(),
        run_lines(1) + "KVL_RUN_DREDGING$KVL_RUN_DREDGING_ENABLED\nKVL_DG_FILE_NAME$dredge.txt\n");
    auto r = korvel(d);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(c.last_line + "\n\nApproximate CPU time: "), std::string::npos) << r.out;
      EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
    } else {
      ASSERT_GE(r.out.size(), c.last_line.size() + 1);
      EXPECT_EQ(r.out.substr(r.out.size() - c.last_line.size() - 1), c.last_line + "\n");
    }
  }
}

TEST(KorvelRun, InflowEventRefusals) {
  struct Case {
    const char* what;
    std::string bc;
    std::string line;
  };
  const Case cases[] = {
      {"type-3 file of sub-type 1", "3 1 2\n2003 6 5 0 0 0\n1\n0\n1 1 1\n60\n0\n0\n0\n1 1\n60\n1 1\n",
       "korvel: [kvlmain]: Time-Discharge hydrograph files (type = 3) must be of subtype = 2"},
      {"fewer events than the run", "3 2 1\n",
       "korvel: [bc_open]: Boundary Conditions file contains    1 storm events, while "
       "KVL_RUN_NUM_STORMEVENTS asks for    2"},
      {"hydrograph at a node beyond the network",
       "3 2 2\n2003 6 5 0 0 0\n1\n0\n1 1 1\n60\n0\n0\n0\n4 1\n",
       "korvel: [bc_ts_in]: Hydrograph node     4 outside the network, at time     0.00, input entry    1, "
       "at line   10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), c.bc);
    kvltest::write_project(d.path, kvltest::tiny_network(), run_lines(2));
    kvltest::write_file(d.file("ic.txt"), "1\n3\n1 0.5 1\n2 0.5 1\n3 0.5 1\n");
    auto r = korvel(d);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.line.size() + 1) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.line.size() - 1), c.line + "\n") << r.out;
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  }
}

TEST(KorvelRun, SimulationRunNeedsItsInitialConditionsFile) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kInflow);
  kvltest::write_project(d.path, kvltest::tiny_network(), run_lines(2));
  auto r = korvel(d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("korvel: [db_ic_txt_in]: Error opening Initial Conditions file,ic.txt\n"),
            std::string::npos)
      << r.out;
  kvltest::write_file(d.file("ic.txt"), "1\n3\n3 0.5 0.1\n2 0.5 0.1\n1 0.5 0.1\n");
  r = korvel(d);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("INITIAL CONDITION ADJUSTMENT"), std::string::npos);
  EXPECT_NE(r.out.find("STARTING SIMULATION:"), std::string::npos);
  EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));  // no baseflow in a type-2 run
}

TEST(KorvelRun, KeyGivenTwiceStopsTheParserNamingBothLines) {
  // The project file's time step of 60 s at line 2, and an edit appended
  // below it at line 22: neither is taken, and no run starts.
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kInflow);
  kvltest::write_file(d.file("kvl_ok.txt"), "from an earlier run\n");
  const std::string prj = kvltest::write_project(d.path, kvltest::tiny_network(), run_lines(1));
  kvltest::write_file(prj, kvltest::read_file(prj) + "KVL_RUN_TIMESTEP_SECONDS$99999\n");
  auto r = korvel(d);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kBanner + "PROCESSING INPUT FILE \n");
  EXPECT_EQ(kvltest::read_file(d.file("kvl_err2.txt")),
            "db_pmt_in: Tag KVL_RUN_TIMESTEP_SECONDS at line 22 was given before at line 2: a "
            "key is given once.\n\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  EXPECT_FALSE(kvltest::file_exists(d.file("demo.sta")));
  EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
}

TEST(KorvelRun, StormShorterThanItsStepIsToldAndTheRunGoesOn) {
  // A time step of 3000 s (50 minutes): longer than the first event's
  // storm of 30 minutes, no longer than the second's hour.
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kInflow);
  kvltest::write_project(d.path, kvltest::tiny_network(),
                         run_lines(1) + "KVL_RUN_TIMESTEP_SECONDS$3000\n");
  auto r = korvel(d);
  ASSERT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
  EXPECT_EQ(r.out.substr(0, r.out.find("INITIAL CONDITION ADJUSTMENT")),
            kBanner + "PROCESSING INPUT FILE \n");
  const std::string storm =
      pad79(" Storm Event 1 of 2,  [05/JUN/2003]    Storm Duration: 0.50 hours;") +
      "WARNING: The time step of 3000 s is longer than the storm of event 1 (1800 s): its "
      "hydrographs pass in one step.\n";
  EXPECT_NE(r.out.find(storm), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("longer than the storm of event 2"), std::string::npos) << r.out;
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));

  // A triangle (type 4) peaks at a whole step, at least the first, and
  // ends on a whole step after its peak: a base time of 1 minute makes a
  // storm of two 3000 s steps.
  TempDir e;
  kvltest::write_file(e.file("bc.txt"),
                      "4\n2\n1\n2003 6 5 10 30 0\n1\n0\n2 2 1\n30\n0\n0\n1 0 1 0.5 1\n");
  kvltest::write_project(e.path, kvltest::tiny_network(),
                         "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$1\n"
                         "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$4\n"
                         "KVL_RUN_TIMESTEP_SECONDS$3000\n");
  r = korvel(e);
  ASSERT_EQ(r.status, 0) << r.out << kvltest::read_file(e.file("kvl_err2.txt"));
  // Its peak is lowered so that the step carries its water.
  EXPECT_NE(r.out.find("\nWARNING: Time steps of 3000 s are too long for the shape of 1 hydrograph "
                       "of this event: its peak is lowered by up to 99 % to keep its volume.\n"),
            std::string::npos)
      << r.out;
}
