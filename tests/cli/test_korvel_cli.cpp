// korvel run whole from its command line: options, banner, standard-error
// file, CPU-time report and the exit statuses a shell sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

const std::string kUsage =
    "usage: korvel [options] input_file\n"
    "       where [options] are:\n"
    "        -h\t\tshows available options\n"
    "        -v\t\tshows program version\n"
    "        -c\t\tshows credits and contact information\n"
    "        -se <file>\tsends the run's error messages to <file> (default kvl_err2.txt)\n";
const std::string kVersion = "This is KORVEL, version 3.0.3.11\nTavrolab - TAVRO\n";
const std::string kRule = std::string(78, '=') + "\n";
const std::string kBanner = kRule + " KORVEL  -  version 3.0.3.11\n\n";

kvltest::RunResult korvel(const TempDir& d, const std::vector<std::string>& args) {
  return kvltest::run_program(KORVEL_EXE, args, d.path);
}

}  // namespace

TEST(KorvelCli, OptionsThatEndBeforeTheRun) {
  // Usage asked for and the version end as a success; a command line that
  // cannot run ends as a failure, so that a script can tell them apart.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"no arguments", {}, 1, "", kUsage},
      {"-h", {"-h"}, 0, "", kUsage},
      {"-v", {"-v"}, 0, kVersion, ""},
      {"-v before -se: no banner, no file", {"-v", "-se", "x", "p.prj"}, 0, kVersion, ""},
      {"options without a project file", {"-q", "-numberofsomething", "3"}, 1, "", kUsage},
      {"-se as the last argument", {"-se"}, 1, "", kUsage},
      {"-se name over 255 characters", {"-se", std::string(256, 'n'), "p.prj"}, 1, "", kUsage},
      {"option names match exactly", {"-hx"}, 1, "", kUsage},  // ignored, then no project file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    auto r = korvel(d, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(kvltest::file_exists(d.file("x")));
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err2.txt")));
  }
}

// A second run in a folder that a run holds would write the same kvl_
// files and results, interleaved: it is refused. The lock goes with the
// process that holds it, so a lock file left behind blocks nothing.
TEST(KorvelCli, SecondRunInAFolderThatARunHoldsIsRefused) {
  TempDir d;
  kvltest::write_project(d.path, kvltest::tiny_network(), "KVL_RUN_TYPE$KVL_RUN_INIT_COND\n");
  const int fd = open(d.file("kvl_run.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  auto r = korvel(d, {"p.prj"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err,
            "korvel: Error: Another korvel run holds this folder (kvl_run.lock): a second run would "
            "mix its files with that run's. Run it when the first has ended, or in another folder.\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err2.txt")));
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
  close(fd);  // as a run that ends, or is killed, lets go
  r = korvel(d, {"p.prj"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

TEST(KorvelCli, CreditsFollowTheVersionAndAnEmptyLine) {
  TempDir d;
  auto r = korvel(d, {"-c"});
  EXPECT_EQ(r.status, 0);
  ASSERT_GT(r.out.size(), kVersion.size() + 2);
  EXPECT_EQ(r.out.substr(0, kVersion.size() + 1), kVersion + "\n");
}

TEST(KorvelCli, MissingProjectFileStopsWithTheParserStatus) {
  TempDir d;
  auto r = korvel(d, {"p.prj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kBanner + "PROCESSING INPUT FILE \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kvltest::read_file(d.file("kvl_err2.txt")), "Error when opening file p.prj\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_cpu.txt")));
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

TEST(KorvelCli, StandardErrorFileNamedWithSe) {
  TempDir d;
  kvltest::write_file(d.file("p.prj"), "# nothing but a comment\n");
  auto r = korvel(d, {"-unknown", "-se", "mine.txt", "-numberofsomething", "12", "p.prj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kvltest::read_file(d.file("mine.txt")),
            "db_pmt_in: Required field PROJECT_BASENAME is missing.\nPlease verify input file.\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err2.txt")));
}

TEST(KorvelCli, UnwritableStandardErrorFileWarnsAndGoesOn) {
  TempDir d;
  auto r = korvel(d, {"-se", "no/such/dir/err.txt", "p.prj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("WARNING: Error redirecting stderr.\n"), std::string::npos);
  EXPECT_EQ(r.err, "Error when opening file p.prj\n");  // standard error still usable
}

TEST(KorvelCli, NormalEndReportsCpuTimeAfterTheRun) {
  TempDir d;
  kvltest::write_project(d.path, kvltest::tiny_network());
  auto r = korvel(d, {"p.prj", "-v"});  // options after the project file are not looked at
  EXPECT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
  const std::string head = kBanner + "PROCESSING INPUT FILE \n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  // The run's own lines, then the CPU time, an empty line and the closing text.
  const std::string tail = "\nEND OF SIMULATION\n" + kRule;
  ASSERT_GT(r.out.size(), head.size() + tail.size());
  ASSERT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  std::string rest = r.out.substr(0, r.out.size() - tail.size());
  std::string cpu_line = rest.substr(rest.rfind('\n', rest.size() - 2) + 1);
  EXPECT_EQ(cpu_line.rfind("Approximate CPU time: ", 0), 0u) << cpu_line;
  EXPECT_EQ(cpu_line.substr(cpu_line.size() - 9), " seconds\n");
  EXPECT_EQ(kvltest::read_file(d.file("kvl_cpu.txt")), cpu_line);
  EXPECT_EQ(kvltest::read_file(d.file("kvl_err2.txt")), "");
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
}
