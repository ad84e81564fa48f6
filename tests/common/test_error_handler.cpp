// The fatal-error line of basinprep and reachmap.
#include <gtest/gtest.h>

#include <string>

#include "common/error_handler.hpp"
#include "fork_run.hpp"

using namespace kvl;

TEST(ErrorHandler, LineIsCutAtNameBlankAndAtLongBlankRun) {
  struct Case {
    std::string rtn, msg, program, line;
  } cases[] = {
      {"read_netw", "Could not find input file NETW.TAB", "basinprep",
       "basinprep: [read_netw]: Could not find input file NETW.TAB"},
      {"read_rsthdr extra", "msg", "reachmap", "reachmap: [read_rsthdr]: msg"},
      // Up to 14 blanks inside a message are kept; 15 end it.
      {"r", "a" + std::string(14, ' ') + "b" + std::string(15, ' ') + "c", "basinprep",
       "basinprep: [r]: a" + std::string(14, ' ') + "b"},
      // A full name and message lose what passes the 280-character field.
      {std::string(40, 'r'), std::string(256, 'm'), "basinprep",
       "basinprep: [" + std::string(40, 'r') + "]: " + std::string(225, 'm')},
  };
  for (const Case& c : cases) EXPECT_EQ(error_console_line(c.program, c.rtn, c.msg), c.line);
}

TEST(ErrorHandler, PrintsOneLineOnStandardOutputAndExitsWithOne) {
  auto r = kvltest::run_in_child(
      [] { ERROR_HANDLER_F("basinprep", "ALLO_TOPAZ", "Error allocating Relief raster array"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "basinprep: [ALLO_TOPAZ]: Error allocating Relief raster array\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(at_line(28), " at line   28");
}
