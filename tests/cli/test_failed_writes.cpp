// Writes that fail, as on a full disk: a file pointed at /dev/full, which
// refuses every write, or a limit on the size of the files a run may write.
// basinprep and korvel stop with a message naming the file, or, for korvel's
// result text files, end the run without the success marker and with exit
// status 1; never with the closing line of a success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "basinprep/topaz_fixture.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

const std::string kHead =
    "+++ basinprep  -  TOPAZ to KORVEL conversion utility\n\n\n"
    "--- Reading TOPAZ output files\n--- Creating KORVEL database\n"
    "--- Writing KORVEL database files\n";

void to_dev_full(const TempDir& d, const std::string& name) {
  ASSERT_EQ(symlink("/dev/full", d.file(name).c_str()), 0);
}

}  // namespace

TEST(FailedWrites, BasinprepStopsAtTheTableShapefileOrIndexItCouldNotWrite) {
  struct Case {
    const char* blocked;     // pointed at /dev/full; nullptr: a size limit instead
    std::string message;
    const char* written;     // a file of an earlier writer, whole
    const char* not_written; // a file of a later writer
  } cases[] = {
      {"korvel_link.dbf", "write_lk: Unable to write dbf file: korvel_link", "korvel_reach.idx",
       "korvel_chann.dbf"},
      {"korvel_tpzsub.dbf", "write_tw: Unable to write dbf file: korvel_tpzsub", "korvel_incar.dbf",
       "Kvl_ND.txt"},
      {"korvel_nodes.idx", "write_nd: Unable to write index file: korvel_nodes.idx",
       "korvel_nodes.dbf", "korvel_raster.dbf"},
      // Files may hold 2048 bytes: the cell outlines are the first to need more.
      {nullptr, "write_rs: Unable to write shapefile: korvel_raster", "korvel_nodes.shp",
       "korvel_reach.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir d;
    kvltest::write_small_topaz(d.path);
    kvltest::RunResult r;
    if (c.blocked) {
      to_dev_full(d, c.blocked);
      r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
    } else {
      r = kvltest::run_shell("ulimit -f 4; exec '" + std::string(BASINPREP_EXE) + "'",
                             d.path);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kHead + c.message + "\n");
    EXPECT_TRUE(kvltest::file_exists(d.file(c.written)));
    EXPECT_FALSE(kvltest::file_exists(d.file(c.not_written)));
  }
}

namespace {

// Run type 0 on the three-node network: the adjustment period, then the
// initial-conditions file, with the results asked for by `extra`.
kvltest::RunResult korvel_run(const TempDir& d, const std::string& extra) {
  kvltest::write_project(d.path, kvltest::tiny_network(), "KVL_RUN_TYPE$KVL_RUN_INIT_COND\n" + extra);
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

}  // namespace

TEST(FailedWrites, KorvelStopsWhenItsInitialConditionsTableCannotBeWritten) {
  TempDir d;
  to_dev_full(d, "ic.dbf");
  auto r = korvel_run(d, "KVL_IC_FILE_NAME$ic.dbf\nKVL_IC_FILE_TYPE$0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(kvltest::read_file(d.file("kvl_err2.txt")), "db_ic_out: Unable to write dbf file: ic.dbf\n");
  EXPECT_EQ(r.out.find("Approximate CPU time"), std::string::npos);
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));

  // The same table where it can be written: a normal end.
  TempDir e;
  r = korvel_run(e, "KVL_IC_FILE_NAME$ic.dbf\nKVL_IC_FILE_TYPE$0\n");
  EXPECT_EQ(r.status, 0) << kvltest::read_file(e.file("kvl_err2.txt"));
  EXPECT_TRUE(kvltest::file_exists(e.file("ic.dbf")));
  EXPECT_TRUE(kvltest::file_exists(e.file("kvl_ok.txt")));
}

TEST(FailedWrites, KorvelRunWithAnUnwritableResultFileEndsWithoutItsMarker) {
  const std::string results =
      "KVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$2\nKVL_MD_FILE_NAME$charts.txt\n"
      "KVL_MP_FILE_TYPE$1\nKVL_MP_TS_FILE_NAME$res\n";
  const std::string head =
      "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc\tDate\tHour\tDischarge\n";
  TempDir d;
  kvltest::write_file(d.file("charts.txt"), "TS\n1\n1\n2\n1 1\n2 1\n");
  to_dev_full(d, "res_ts-1.txt");
  auto r = korvel_run(d, results);
  EXPECT_EQ(r.status, 1);
  // The warnings where the writes failed, the run to its end, then the
  // reason it is no success.
  EXPECT_NE(r.out.find("mp_ts_hdr: Warning: Error when writing to text file\n"), std::string::npos);
  EXPECT_NE(r.out.find("mp_ts_txt: Warning: Error when writing to text file, day 0, node 1\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("End of Hydrograph\n\nSimulation completed, but some result files could "
                       "not be written: see the warnings above\nApproximate CPU time: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
  EXPECT_EQ(kvltest::read_file(d.file("demo.sta")),
            "100\nSimulation completed, but some result files could not be written\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  // Everything else is written: the other node's series and the
  // initial-conditions file.
  const std::string ts2 = kvltest::read_file(d.file("res_ts-2.txt"));
  EXPECT_EQ(ts2.substr(0, head.size()), head);
  EXPECT_EQ(std::count(ts2.begin(), ts2.end(), '\n'), 2);
  EXPECT_TRUE(kvltest::file_exists(d.file("ic.txt")));

  // A result file that cannot be created counts the same.
  TempDir e;
  kvltest::write_file(e.file("charts.txt"), "TS\n1\n1\n1\n2 1\n");
  std::filesystem::create_directory(e.file("res_ts-2.txt"));
  r = korvel_run(e, results);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(kvltest::read_file(e.file("kvl_err2.txt")),
            "Error when opening output file res_ts-2.txt\n");
  EXPECT_FALSE(kvltest::file_exists(e.file("kvl_ok.txt")));

  // With every result written the run is a success.
  TempDir f;
  kvltest::write_file(f.file("charts.txt"), "TS\n1\n1\n2\n1 1\n2 1\n");
  r = korvel_run(f, results);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(kvltest::file_exists(f.file("kvl_ok.txt")));
  EXPECT_EQ(kvltest::read_file(f.file("demo.sta")), "100\nSimulation completed successfully\n");
}

TEST(FailedWrites, KorvelStopWhoseStandardErrorFileIsFullShowsItsLineOnTheConsole) {
  // The initial-conditions table and the standard-error file on a full disk.
  TempDir d;
  to_dev_full(d, "ic.dbf");
  to_dev_full(d, "kvl_err2.txt");
  auto r = korvel_run(d, "KVL_IC_FILE_NAME$ic.dbf\nKVL_IC_FILE_TYPE$0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\ndb_ic_out: Unable to write dbf file: ic.dbf\n"), std::string::npos) << r.out;
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

TEST(FailedWrites, KorvelStatusAndCpuFilesThatCannotBeWrittenAreToldOnce) {
  // Directories in the way of the status file and the CPU-time file: the
  // run goes on to its normal end, telling each once.
  TempDir d;
  std::filesystem::create_directory(d.file("demo.sta"));
  std::filesystem::create_directory(d.file("kvl_cpu.txt"));
  auto r = korvel_run(d, "");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string sta = "WARNING: Cannot write the status file demo.sta: Is a directory\n";
  const std::string cpu = "WARNING: Cannot write kvl_cpu.txt: Is a directory\n";
  ASSERT_NE(r.out.find(sta), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(sta, r.out.find(sta) + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(cpu), std::string::npos) << r.out;
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
  // The update that could not take the status file's place is not left behind.
  EXPECT_FALSE(kvltest::file_exists(d.file("demo.sta.tmp")));
}
