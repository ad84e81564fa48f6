// korvel run whole on a small network: the downstream stage of the run
// set-up, read from a stage series or a rating curve before the steady
// profile.
#include <gtest/gtest.h>

#include <string>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

// Runs the program on the project p.prj in the directory and returns its exit status and console
// text.
kvltest::RunResult korvel(const TempDir& d) {
  return kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
}

// Method 1 reads a stage series, method 3 a rating curve, and methods 2 and 4 read no file.
std::string stage_keys(int method, const std::string& file) {
  return "KVL_BCY_METHOD$" + std::to_string(method) + "\nKVL_BCY_FILE_NAME$" + file + "\n";
}

}  // namespace

TEST(KorvelStage, GoodFilesRunToTheEnd) {
  struct Case {
    const char* what;
    int method;
    std::string file;  // "" writes no file
  };
  // A stage series gives a count, an end time and then time-stage pairs. A rating curve gives a
  // count and then discharge-stage pairs. Both accept "#" comment lines and trailing comments.
  const Case cases[] = {
      {"stage series", 1, "# outlet stage\n1\n3600.\n0 10.3  # start\n1800 10.6\n3600 10.4\n"},
      {"rating curve", 3, "# outlet rating\n3\n0.01 9.85\n# mid\n0.5 10.1\n5.0 10.9\n"},
      // Constant stage and normal depth read no file, even when one is named.
      {"constant stage", 2, ""},
      {"normal depth", 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    if (!c.file.empty()) kvltest::write_file(d.file("stage.txt"), c.file);
    kvltest::write_project(d.path, kvltest::tiny_network(),
                           stage_keys(c.method, "stage.txt") + "KVL_BCY_CONST_ELEVATION$10.2\n");
    auto r = korvel(d);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nEND OF SIMULATION\n"), std::string::npos) << r.out;
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
  }
}

TEST(KorvelStage, FaultyFilesStopTheRun) {
  struct Case {
    const char* what;
    int method;
    std::string file;  // "" writes no file
    std::string line;
  };
  // This shared text ends the lines for files that stop before their header or their count
  // promises.
  const std::string eof = "Error reading Downstream Stage file. End of file encountered.";
  const Case cases[] = {
      {"stage series missing", 1, "",
       "korvel: [by_open]: Error opening Downstream Stage file,stage.txt"},
      {"rating curve missing", 3, "",
       "korvel: [by_rc_in]: Error opening Downstream Stage file,stage.txt"},
      {"stage series without records", 1, "1\n# end time\n3600\n", "korvel: [by_ts_in]: " + eof},
      {"stage series record not a number", 1, "1\n3600\n# first record\n0 high\n",
       "korvel: [by_ts_in]: Error reading Downstream Stage file, at line    4"},
      {"stage series header not a number", 1, "1\nsoon\n",
       "korvel: [by_open]: Error reading Downstream Stage file, at line    2"},
      {"rating curve point with one number", 3, "2\n0.1 9.9\n# c\n5.0\n",
       "korvel: [by_rc_in]: Error reading Downstream Stage file, at line    4"},
      {"rating curve shorter than its count", 3, "3\n0.1 9.9\n5.0 10.9\n",
       "korvel: [by_rc_in]: " + eof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // The missing-file cases write nothing, so the opener fails on the name "stage.txt" that the
    // keys give.
    if (!c.file.empty()) kvltest::write_file(d.file("stage.txt"), c.file);
    kvltest::write_project(d.path, kvltest::tiny_network(), stage_keys(c.method, "stage.txt"));
    auto r = korvel(d);
    EXPECT_EQ(r.status, 1);
    // The stop line must appear as a whole console line. The error file must also start with it,
    // so both outputs carry the same text.
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.line.size()), c.line);
    EXPECT_EQ(r.out.find("END OF SIMULATION"), std::string::npos);
    // The stage is read after the baseflow.
    EXPECT_TRUE(kvltest::file_exists(d.file("BASEFLOW.TXT")));
  }
}
