// Run set-up from an initial-conditions file: the state it starts from and
// the values it prepares for the passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "model/control/run_control.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

TEST(RunSetup, SimulationRunStartsFromTheInitialConditionsFile) {
  TempDir d;
  // Node order reversed in the file; depths 0.5, 1.0, 0.25 (no discharge).
  kvltest::write_file(d.file("ic.txt"), "1\n3\n3 0.25 0.0\n2 1.0 2.5\n1 0.5 1.5\n");
  kvltest::write_file(d.file("rc.txt"), "2\n0 9.8\n10 11.0\n");
  kvltest::write_project(d.path, kvltest::tiny_network(),
                         "KVL_RUN_TYPE$KVL_RUN_SIMULATION\nKVL_RUN_NUM_STORMEVENTS$1\n"
                         "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\nKVL_IC_FILE_NAME$ic.txt\n"
                         "KVL_IC_FILE_TYPE$2\nKVL_BCY_METHOD$3\nKVL_BCY_FILE_NAME$rc.txt\n"
                         "KVL_RUN_WAVE$KVL_RUN_WAVE_DYNAMIC\n");
  auto r = kvltest::run_function(
      [] {
        auto s = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        run_setup("p.prj", *s, *rc);
        for (int k = 1; k <= 3; ++k)
          std::printf("%d q=%g h=%g z=%g a=%g qinit=%g\n", k, s->hyd.ND_Q[k], s->hyd.ND_DEPTH[k],
                      k < 3 ? s->hyd.ND_STAGE[k] : 0.0f, s->hyd.ND_AREA[k], s->hyd.ND_Q_INIT[k]);
        std::printf("curve %zu wave %d ramp %g %g %g %g ic %d\n", s->bc.BY_RC_Q.size(),
                    s->run.WAVE_CODE, s->bc.BC_RAMP[1], s->bc.BC_RAMP[2], s->bc.BC_RAMP[3],
                    s->bc.BC_RAMP[4], rc->ic_pass ? 1 : 0);
      },
      d.path);
  ASSERT_EQ(r.status, 0) << r.out;
  // Bed levels 10.0, 9.9, 9.8; a 6 m bed between 1:1 banks: at 0.5 m the
  // area is 6 x 0.5 + 0.5^2 = 3.25 m2, at 1 m 7 m2, at 0.25 m 1.5625 m2.
  EXPECT_EQ(r.out,
            "PROCESSING INPUT FILE \n"
            "1 q=1.5 h=0.5 z=10.5 a=3.25 qinit=1.5\n"
            "2 q=2.5 h=1 z=10.9 a=7 qinit=2.5\n"
            "3 q=0 h=0.25 z=0 a=1.5625 qinit=0\n"
            "curve 2 wave 3 ramp 0.5 0.833333 1 1 ic 0\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
  EXPECT_EQ(kvltest::read_file(d.file("demo.sta")), "  0\nInitializing Simulation Run\n");
}

// An inflowing link whose end lies above the junction's water has its bed
// lowered to the junction: the steady profile lowers the bed level alone,
// the junction beds then lower the section points, and the end must start
// the run with the flow area of its new section, not the dry one.
TEST(RunSetup, LoweredJunctionEndsStartWithTheirNewSections) {
  TempDir d;
  kvltest::write_project(d.path, kvltest::sample_network(), "KVL_RUN_TYPE$KVL_RUN_INIT_COND\n");
  auto r = kvltest::run_function(
      [] {
        auto s = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        run_setup("p.prj", *s, *rc);
        // Nodes 2 and 4 end the two source links above junction node 5.
        for (int k : {2, 4, 5})
          std::printf("%d bed=%g a=%d t=%d\n", k, s->net.ND_THALWEG[k], s->hyd.ND_AREA[k] > 0.0f,
                      s->hyd.ND_WIDTH[k] > 0.0f);
      },
      d.path);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "PROCESSING INPUT FILE \n"
            "2 bed=13 a=1 t=1\n"
            "4 bed=13 a=1 t=1\n"
            "5 bed=13 a=1 t=1\n");
}
