// No program writes over a file it reads: an output named as an input, or
// reached through a link, stops the run before anything is written, with
// exit status 1 and every file of the folder as it was. (gridconv's cases
// are with its command-line tests.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basinprep/topaz_fixture.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

// Every file of the folder with its bytes (through links).
std::map<std::string, std::string> snapshot(const TempDir& d) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(d.path))
    if (std::filesystem::is_regular_file(e.path()))
      files[e.path().filename().string()] = kvltest::read_file(e.path().string());
  return files;
}

void link_to(const TempDir& d, const std::string& target, const std::string& name) {
  ASSERT_EQ(symlink(target.c_str(), d.file(name).c_str()), 0);
}

// A case of basinprep or reachmap: the links made in the folder, the run,
// its refusal, and the folder as it was.
struct Refusal {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> links;  // name -> target
  std::string clash;
};

void expect_refused(const Refusal& c, const TempDir& d, const char* exe, const std::string& program) {
  SCOPED_TRACE(c.what);
  for (const auto& [name, target] : c.links) {
    std::filesystem::remove(d.file(name));
    link_to(d, target, name);
  }
  const auto before = snapshot(d);
  auto r = kvltest::run_program(exe, c.args, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, program + ": Error: " + c.clash + ": it would be overwritten\n");
  EXPECT_EQ(snapshot(d), before);
}

}  // namespace

TEST(OutputsOverInputs, KorvelRefusesBeforeAnythingIsWritten) {
  const std::string run0 = "KVL_RUN_TYPE$KVL_RUN_INIT_COND\n";
  const std::string charts = "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_TS_FILE_NAME$res\nKVL_MP_FILE_TYPE$1\n";
  struct Case {
    const char* what;
    std::string extra;                                // project lines
    std::vector<std::string> args;                    // before p.prj
    std::vector<std::pair<std::string, std::string>> links;  // name -> target
    std::string clash;                                // %d: the folder
  };
  const Case cases[] = {
      // A table is named as shapelib names it: "nd" is nd.dbf.
      {"initial-conditions table over the node table", run0 + "KVL_IC_FILE_NAME$nd\nKVL_IC_FILE_TYPE$0\n",
       {}, {},
       "The initial-conditions file of KVL_IC_FILE_NAME nd.dbf is the table of KVL_ND_FILE_NAME %d/nd.dbf"},
      {"initial-conditions text over the chart file",
       run0 + "KVL_IC_FILE_NAME$charts.txt\nKVL_IC_FILE_TYPE$2\n" + charts, {}, {},
       "The initial-conditions file of KVL_IC_FILE_NAME charts.txt is the file of KVL_MD_FILE_NAME "
       "charts.txt"},
      {"standard-error file over the project file", run0, {"-se", "p.prj"}, {},
       "The standard-error file p.prj is the project file p.prj"},
      {"standard-error file linked to a table", run0, {"-se", "err.txt"}, {{"err.txt", "lk.dbf"}},
       "The standard-error file err.txt is the table of KVL_LK_FILE_NAME %d/lk.dbf"},
      {"a result file of the run linked to a table", run0 + charts, {}, {{"res_ts-1.txt", "rc.dbf"}},
       "The result file of KVL_MP_TS_FILE_NAME res_ts-1.txt is the table of KVL_RC_FILE_NAME %d/rc.dbf"},
      {"the baseflow file read under the name of the baseflow report",
       run0 + "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$BASEFLOW.TXT\n", {}, {},
       "The baseflow report BASEFLOW.TXT is the file of KVL_BSF_FILE_NAME BASEFLOW.TXT"},
      {"result table named after the section table",
       run0 + "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_FILE_TYPE$0\nKVL_MP_CS_FILE_NAME$%d/cs\n", {}, {},
       "The result table of KVL_MP_CS_FILE_NAME %d/cs.dbf is the table of KVL_CS_FILE_NAME %d/cs.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    auto in_dir = [&](std::string s) {
      for (std::size_t p; (p = s.find("%d")) != std::string::npos;) s.replace(p, 2, d.path);
      return s;
    };
    kvltest::write_project(d.path, kvltest::tiny_network(), in_dir(c.extra));
    kvltest::write_file(d.file("charts.txt"), "TS\n1\n1\n1\n1 1\n");
    kvltest::write_file(d.file("kvl_ok.txt"), "an earlier run's marker\n");
    for (const auto& [name, target] : c.links) link_to(d, target, name);
    auto before = snapshot(d);
    before.erase("kvl_ok.txt");
    std::vector<std::string> args = c.args;
    args.push_back("p.prj");
    auto r = kvltest::run_program(KORVEL_EXE, args, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvel: Error: " + in_dir(c.clash) + ": it would be overwritten\n");
    EXPECT_EQ(r.out.find("PROCESSING INPUT FILE"), std::string::npos);
    // Nothing written, and no marker left of an earlier run.
    auto after = snapshot(d);
    after.erase("kvl_run.lock");
    EXPECT_EQ(after, before);
  }
}

// A run from an initial-conditions file writes no baseflow report: a file
// of that name is no output of it.
TEST(OutputsOverInputs, KorvelOutputsAreThoseTheRunTypeWrites) {
  TempDir d;
  kvltest::write_project(d.path, kvltest::tiny_network(),
                         "KVL_RUN_TYPE$KVL_RUN_SIMULATION\nKVL_RUN_TIMESTEP_SECONDS$60\n"
                         "KVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\nKVL_BSF_FILE_NAME$BASEFLOW.TXT\n");
  kvltest::write_file(d.file("BASEFLOW.TXT"), "kept\n");
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  EXPECT_EQ(r.err.find("would be overwritten"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("PROCESSING INPUT FILE"), std::string::npos);
  EXPECT_EQ(kvltest::read_file(d.file("BASEFLOW.TXT")), "kept\n");
}

TEST(OutputsOverInputs, BasinprepRefusesBeforeAnythingIsWritten) {
  const Refusal cases[] = {
      {"node table linked to the network table", {}, {{"korvel_nodes.dbf", "NETW.TAB"}},
       "The output file korvel_nodes.dbf is the input file NETW.TAB"},
      {"a text dump linked to a raster", {}, {{"Kvl_RS.txt", "RELIEF.OUT"}},
       "The output file Kvl_RS.txt is the input file RELIEF.OUT"},
      {"the header read under an output's name", {"-inheader", "korvel_nodes.dbf"}, {},
       "The output file korvel_nodes.dbf is the header file korvel_nodes.dbf"},
      {"another project's tables linked to this one's", {"-name", "prj"}, {{"prj_reach.idx", "SBCT.TAB"}},
       "The output file prj_reach.idx is the input file SBCT.TAB"},
  };
  for (const Refusal& c : cases) {
    TempDir d;
    kvltest::write_small_topaz(d.path);
    kvltest::write_file(d.file("korvel_nodes.dbf"), kvltest::read_file(d.file("HEADER.TXT")));
    expect_refused(c, d, BASINPREP_EXE, "basinprep");
  }
}

TEST(OutputsOverInputs, ReachmapRefusesBeforeAnythingIsWritten) {
  const Refusal cases[] = {
      {"the cell table linked to the raster", {}, {{"korvel_netful.dbf", "NETFUL.OUT"}},
       "The dbf file korvel_netful.dbf is the raster file NETFUL.OUT"},
      {"the header read under the shapefile's name", {"-inheader", "korvel_netful.shp"}, {},
       "The shapefile korvel_netful.shp is the header file korvel_netful.shp"},
      // The header is read without its trailing blanks, and checked so.
      {"the shapefile's name with a trailing blank", {"-inheader", "korvel_netful.shp  "}, {},
       "The shapefile korvel_netful.shp is the header file korvel_netful.shp"},
  };
  for (const Refusal& c : cases) {
    TempDir d;
    const std::string header = kvltest::dem_header(1, 2, 0.0, 0.0, 1.0);
    kvltest::write_file(d.file("HEADER.TXT"), header);
    kvltest::write_file(d.file("korvel_netful.shp"), header);
    kvltest::write_binary(d.file("NETFUL.OUT"), kvltest::topaz_raster(1, 2, 1, [](int, int) { return 1; }));
    expect_refused(c, d, REACHMAP_EXE, "reachmap");
  }
}
