// korvel refusing inputs that used to run to a "normal" end with impossible
// results: a downstream stage below the outlet's bed, an initial-conditions
// depth that is not positive, a negative baseflow, a number beyond single
// precision in a free-format file, and a discharge beyond every bound of
// the run. Each stops with its message, exit status 1 and no success marker
// (an earlier marker is removed as the run starts).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "support/dbase.hpp"
#include "support/table_layouts.hpp"
#include "support/unformatted.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

kvltest::RunResult korvel(const TempDir& d, const std::vector<std::string>& args = {"p.prj"}) {
  return kvltest::run_program(KORVEL_EXE, args, d.path);
}

// A simulation run of the tiny network (outlet bed 9.8 m) from the
// initial-conditions file ic.txt, one event of bc.txt.
const std::string kFromIc =
    "KVL_RUN_TYPE$KVL_RUN_SIMULATION\nKVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\n"
    "KVL_BC_FILE_TYPE$3\nKVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$2\n";
const std::string kIc = "1\n3\n1 0.5 1.5\n2 0.5 1.5\n3 0.5 1.5\n";

// A type-3 inflow file: one event of 30 minutes at node 1, the discharge
// of its first set as given.
std::string type3(const std::string& first_q) {
  return "3\n2\n1\n2003 6 5 10 30 0\n1\n0\n2 2 1\n30.0\n0\n0\n0\n1 " + first_q + "\n30\n1 1.5\n";
}

// A type-4 (sub-type 2) inflow file: one triangle at node 1.
std::string type4(const std::string& peak) {
  return "4\n2\n1\n2003 6 5 10 30 0\n1\n0\n2 2 1\n30.0\n0\n0\n1 1.0 " + peak + " 10 30\n";
}

// The initial-conditions table of the tiny network with node 2's depth
// left blank.
void ic_table_with_blank_depth(const std::string& path) {
  kvl::DbfTable t;
  ASSERT_TRUE(kvl::dbf_create(t, path, kvl::table_layout(kvl::TableCode::IC).fields));
  for (int k = 1; k <= 3; ++k) {
    const int rec = k - 1;
    t.write_int(rec, 0, k);
    t.write_int(rec, 1, k);
    t.write_double(rec, 2, 1.5);
    if (k != 2) t.write_double(rec, 3, 0.5);
  }
}

// The unformatted initial-conditions file (type 1) of three nodes.
void ic_records(const std::string& path, const float depth[3], const float q[3]) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  unsigned char w[4];
  kvl::put_i32le(w, 1);
  kvl::uf_write_record(f, w, 4);
  kvl::put_i32le(w, 3);
  kvl::uf_write_record(f, w, 4);
  unsigned char triples[36];
  for (int k = 0; k < 3; ++k) {
    kvl::put_i32le(triples + 12 * k, k + 1);
    kvl::put_f32le(triples + 12 * k + 4, depth[k]);
    kvl::put_f32le(triples + 12 * k + 8, q[k]);
  }
  kvl::uf_write_record(f, triples, 36);
  std::fclose(f);
}

struct Case {
  const char* what;
  std::string extra;                               // project lines
  std::function<void(const TempDir&)> files;       // the input files
  std::string line;                                // the console's last line
};

void expect_refusals(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("kvl_ok.txt"), "from an earlier run\n");
    c.files(d);
    kvltest::write_project(d.path, kvltest::tiny_network(), c.extra);
    auto r = korvel(d);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.line.size() + 1) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.line.size() - 1), c.line + "\n")
        << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.line.size()), c.line);
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  }
}

auto write(const char* name, std::string text) {
  return [name, text](const TempDir& d) { kvltest::write_file(d.file(name), text); };
}

auto write2(const char* a, std::string ta, const char* b, std::string tb) {
  return [=](const TempDir& d) {
    kvltest::write_file(d.file(a), ta);
    kvltest::write_file(d.file(b), tb);
  };
}

}  // namespace

TEST(KorvelRefusals, DownstreamStageBelowTheOutletBed) {
  const std::string stage = "KVL_BCY_FILE_NAME$stage.txt\n";
  expect_refusals({
      {"constant stage left at its default", "KVL_BCY_METHOD$2\n", [](const TempDir&) {},
       "korvel: [kvlmain]: KVL_BCY_CONST_ELEVATION 0 below the outlet's bed level 9.8"},
      {"constant stage a depth", "KVL_BCY_METHOD$2\nKVL_BCY_CONST_ELEVATION$0.6\n",
       [](const TempDir&) {},
       "korvel: [kvlmain]: KVL_BCY_CONST_ELEVATION 0.6 below the outlet's bed level 9.8"},
      {"stage series of depths", "KVL_BCY_METHOD$1\n" + stage,
       write("stage.txt", "1\n3600\n# time, depth\n0 0.5\n3600 0.7\n"),
       "korvel: [by_ts_in]: Stage 0.5 below the outlet's bed level 9.8, at line    4 of "
       "Downstream Stage file stage.txt"},
      {"rating curve of depths", "KVL_BCY_METHOD$3\n" + stage,
       write("stage.txt", "2\n0.01 0.05\n5.0 1.1\n"),
       "korvel: [by_rc_in]: Stage 0.05 below the outlet's bed level 9.8, at line    2 of "
       "Downstream Stage file stage.txt"},
      {"rating curve read for a run from initial conditions", kFromIc + "KVL_BCY_METHOD$3\n" + stage,
       write2("ic.txt", kIc, "stage.txt", "2\n0 9.8\n5.0 9.75\n"),
       "korvel: [by_rc_in]: Stage 9.75 below the outlet's bed level 9.8, at line    3 of "
       "Downstream Stage file stage.txt"},
  });
}

TEST(KorvelRefusals, InitialConditionsBaseflowAndNumbersBeyondSinglePrecision) {
  const std::string ic_end = " of Initial Conditions file ic.txt";
  const std::string bsf = "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$bf.txt\n";
  const std::string bc3 = kFromIc;
  const std::string bc4 = kvltest::project_with(kFromIc, "KVL_BC_FILE_TYPE$4\n");
  expect_refusals({
      {"depth of 0", kFromIc, write("ic.txt", "1\n3\n1 0.5 1.5\n2 0 1.5\n3 0.5 1.5\n"),
       "korvel: [db_w_ic_in]: Depth 0 not above 0 at node    2 (record    2)" + ic_end},
      {"negative depth, records in reverse", kFromIc,
       write("ic.txt", "1\n3\n3 0.5 1.5\n2 0.5 1.5\n1 -0.25 1.5\n"),
       "korvel: [db_w_ic_in]: Depth -0.25 not above 0 at node    1 (record    3)" + ic_end},
      {"blank depth in the table",
       kvltest::project_with(kFromIc, "KVL_IC_FILE_NAME$ic.dbf\nKVL_IC_FILE_TYPE$0\n"),
       [](const TempDir& d) { ic_table_with_blank_depth(d.file("ic.dbf")); },
       "korvel: [db_w_ic_in]: Depth 0 not above 0 at node    2 (record    2) of Initial "
       "Conditions file ic.dbf"},
      {"discharge not a number in the record file",
       kvltest::project_with(kFromIc, "KVL_IC_FILE_NAME$ic.bin\nKVL_IC_FILE_TYPE$1\n"),
       [](const TempDir& d) {
         const float h[3] = {0.5f, 0.5f, 0.5f}, q[3] = {1.5f, 1.5f, std::nanf("")};
         ic_records(d.file("ic.bin"), h, q);
       },
       "korvel: [db_w_ic_in]: Discharge nan not finite at node    3 (record    3) of Initial "
       "Conditions file ic.bin"},
      {"depth beyond single precision", kFromIc,
       write("ic.txt", "1\n3\n1 0.5 1.5\n2 1e39 1.5\n3 0.5 1.5\n"),
       "korvel: [db_ic_txt_in]: Error reading Initial Conditions file, at line    4: 1e39 beyond "
       "single precision"},
      {"negative baseflow", bsf, write("bf.txt", "1\n1\n# one record\n1\n1 -0.5\n"),
       "korvel: [bf_stm_in]: Negative baseflow discharge -0.5 for stream    1, at line    5 of "
       "Baseflow file bf.txt"},
      {"baseflow beyond single precision", bsf, write("bf.txt", "1\n1\n1\n1 1E39\n"),
       "korvel: [bf_stm_in]: Error reading Baseflow file, at line    4, input entry    1: 1E39 "
       "beyond single precision"},
      {"stage beyond single precision", "KVL_BCY_METHOD$1\nKVL_BCY_FILE_NAME$stage.txt\n",
       write("stage.txt", "1\n3600\n0 1d39\n"),
       "korvel: [by_ts_in]: Error reading Downstream Stage file, at line    3: 1d39 beyond single "
       "precision"},
      {"time-set discharge beyond single precision", bc3,
       write2("ic.txt", kIc, "bc.txt", type3("2e39")),
       "korvel: [bc_ts_in]: Error reading Boundary Conditions file, at line   12, input entry    1: "
       "discharge 2e39 beyond single precision"},
      {"storm duration beyond single precision", bc3,
       write2("ic.txt", kIc, "bc.txt", "3\n2\n1\n2003 6 5 10 30 0\n1\n0\n2 2 1\n3e40\n"),
       "korvel: [bc_hyd_hdr]: Error reading Boundary Conditions file, at line    5 of the current "
       "header: 3e40 beyond single precision"},
      {"triangle peak beyond single precision", bc4,
       write2("ic.txt", kIc, "bc.txt", type4("9.9e38")),
       "korvel: [bc_tr_in]: Error reading Boundary Conditions file, at line    1, input entry    "
       "1: 9.9e38 beyond single precision"},
  });
}

// An outlet stage a kilometre above the bed of a 3 m channel drives, in
// the first step, a discharge that neither the inflow nor the water held
// at the start can supply: the run stops there.
TEST(KorvelRefusals, DischargeBeyondTheRunsBound) {
  TempDir d;
  kvltest::write_file(d.file("kvl_ok.txt"), "from an earlier run\n");
  kvltest::write_file(d.file("ic.txt"), kIc);
  kvltest::write_file(d.file("bc.txt"), type3("1.5"));
  kvltest::write_project(d.path, kvltest::tiny_network(),
                         kFromIc + "KVL_BCY_METHOD$2\nKVL_BCY_CONST_ELEVATION$1000\n");
  auto r = korvel(d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nkorvel: [kvlmain]: Discharge "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" in time step 1 beyond the run's bound of "), std::string::npos);
  EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos);
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

// The success marker belongs to the last run: a run removes an earlier one
// before it writes anything; the version text is no run and keeps it; a
// marker that cannot be removed stops the run.
TEST(KorvelRefusals, StaleSuccessMarker) {
  TempDir d;
  kvltest::write_file(d.file("kvl_ok.txt"), "from an earlier run\n");
  auto r = korvel(d, {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(kvltest::read_file(d.file("kvl_ok.txt")), "from an earlier run\n");

  kvltest::write_project(d.path, kvltest::tiny_network());
  r = korvel(d);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(kvltest::read_file(d.file("kvl_ok.txt")), "from an earlier run\n");

  TempDir e;
  kvltest::write_project(e.path, kvltest::tiny_network());
  ASSERT_EQ(mkdir(e.file("kvl_ok.txt").c_str(), 0755), 0);
  kvltest::write_file(e.file("kvl_ok.txt/keep"), "x");
  r = korvel(e);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nkorvel: [korvel_main]: Cannot remove kvl_ok.txt of an earlier run: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("PROCESSING INPUT FILE"), std::string::npos);
}
