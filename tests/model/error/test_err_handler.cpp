// Fatal error reporting: the 180-character report line, its console copy
// and the exit statuses of both fatal routines.
#include <gtest/gtest.h>

#include <string>

#include "model/error/err_handler.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {
// One error report passed to err_handler, with the console line it must produce.
struct ReportCase {
  const char* what;
  std::string name, message;
  std::string console;  // expected console line (without its newline)
};
}  // namespace

TEST(ErrHandler, ConsoleLineFileLineAndExitStatus) {
  // The name is padded with blanks to 40 characters; the console shows only "bf_main" because a
  // name is shown up to its first blank.
  const std::string pad40 = "bf_main" + std::string(33, ' ');
  const ReportCase cases[] = {
      {"plain message", pad40, "Baseflow iteration did not converge",
       "korvel: [bf_main]: Baseflow iteration did not converge"},
      {"empty message ends at the colon", "kvlmain", "", "korvel: [kvlmain]:"},
      {"fifteen blanks inside the message cut the console copy", "mp_write",
       "node ND01" + std::string(20, ' ') + "at line 7",
       "korvel: [mp_write]: node ND01"},
      {"name shown up to its first blank", "bc open x", "m", "korvel: [bc]: m"},
      {"name longer than 40 is cut", std::string(45, 'a'), "m",
       "korvel: [" + std::string(40, 'a') + "]: m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // Two earlier lines are left in the file so that the 181-byte check below proves the handler
    // replaces the file rather than appending to it.
    kvltest::write_file(d.file("kvl_err.txt"), "an earlier run's line\nsecond\n");
    // The call runs in d.path; r holds its exit status and what it wrote to stdout and stderr.
    auto r = kvltest::run_function([&] { err_handler(c.name, c.message); }, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console + "\n");
    EXPECT_EQ(r.err, "");
    std::string file = kvltest::read_file(d.file("kvl_err.txt"));
    ASSERT_EQ(file.size(), 181u);  // one line of 180 characters, replaced whole
    EXPECT_EQ(file.substr(0, c.console.size()), c.console);
    EXPECT_EQ(file.back(), '\n');
    // The file's line must match err_report_line character for character, padding included.
    EXPECT_EQ(file.substr(0, 180), err_report_line(c.name, c.message));
  }
}

TEST(ErrHandler, MessageLongerThan128IsCutAndLineHolds180) {
  // The prefix "korvel: [kvlmain]: " takes 19 characters, so the last 'x' at index 19 + 127 = 146
  // means exactly 128 of the 200 survive.
  std::string line = err_report_line("kvlmain", std::string(200, 'x'));
  EXPECT_EQ(line.size(), 180u);
  EXPECT_EQ(line.substr(0, 19), "korvel: [kvlmain]: ");
  EXPECT_EQ(line.find_last_of('x'), 19u + 127u);
}

TEST(ErrHandler, UnwritableErrorFileStillReportsAndStops) {
  TempDir d;
  kvltest::run_shell("mkdir kvl_err.txt", d.path);  // a directory cannot be opened as the file
  auto r = kvltest::run_function([] { err_handler("setvel", "boom"); }, d.path);
  EXPECT_EQ(r.status, 1);
  // Even when the file cannot be written, the console copy and status 1 still come out.
  EXPECT_EQ(r.out, "korvel: [setvel]: boom\n");
}

TEST(ErrExit, NameFormatAndStatus) {
  TempDir d;
  // The message is formatted printf-style, prefixed by the name and ": ", sent to stderr, and the
  // status is 255.
  auto r = kvltest::run_function([] { err_exit("db_pmt_in", "value %d of %s", 3, "KEY"); },
                                 d.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "db_pmt_in: value 3 of KEY\n");
  EXPECT_EQ(r.out, "");
  // A null name drops the prefix; err_exit never creates kvl_err.txt.
  r = kvltest::run_function([] { err_exit(nullptr, "%s", "alone"); }, d.path);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "alone\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
}
