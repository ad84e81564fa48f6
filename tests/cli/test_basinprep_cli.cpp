// basinprep run whole: options, console lines and the fatal stops of its
// input phase, on the small TOPAZ application of topaz_fixture.hpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basinprep/topaz_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

// Runs the basinprep executable as a child process in a temporary directory that holds the small
// TOPAZ fixture, and compares its exit status, standard output and standard error byte for byte.
// Expected console text is assembled from the banner, the phase lines and the two message builders
// below, so each test adds only the line where a run stops. Option errors and usage go to standard
// error before the banner, while reader and validation stops go to standard output after "---
// Reading TOPAZ output files". Most tests build a fresh TempDir for each case; OptionTable and the
// header test reuse one directory for several runs.
const std::string kBanner = "+++ basinprep  -  TOPAZ to KORVEL conversion utility\n\n\n";
const std::string kReading = "--- Reading TOPAZ output files\n";
const std::string kCreating = "--- Creating KORVEL database\n";
// The whole standard output of a successful run. Tests that expect an extra warning splice it in
// with substr; for example, substr(kBanner.size() + kReading.size()) keeps everything from "---
// Creating KORVEL database" onward.
const std::string kNormalRun = kBanner + kReading + kCreating +
                               "--- Writing KORVEL database files\n\n\n"
                               "+++ Channel Network and Watershed data successfully converted\n";

// Expected on standard error with empty standard output, both for -h (status 0) and for any
// unusable command line (status 1).
const std::string kUsage =
    "\n\n"
    "usage:  basinprep  [-minord <ch_order>]  [-name <prj_name>]  [-dbvers <version>]\n"
    "\n"
    "        where optional arguments are:\n"
    "           -minord <ch_order>\t\tMinimum Strahler Order\n"
    "           -name <prj_name>\t\tKORVEL project name\n"
    "           -inheader <hdr_name>\t\tKORVEL raster header file\n"
    "\n"
    "        Notes:\n"
    "           Minimum channel Strahler order must be a value between '1' and '3'\n"
    "TAVRO - Tavrolab\n"
    "KORVEL - One-Dimensional Flow and Channel Morphology Model\n"
    "\n";

// The rejected value is echoed as given, so "1.9" appears whole rather than as the "1" a numeric
// prefix parse would keep.
std::string order_msg(const std::string& v) {
  return "basinprep: Error: Invalid minimum channel order value (" + v +
         "). Valid values are '1', '2', or '3'\n";
}
std::string version_msg(const std::string& v) {
  return "basinprep: Error: Invalid database version value (" + v +
         "). Current supported values are '0' or '1'\n";
}

// Lists only the top level of the directory, with no recursion. The names are sorted because
// directory_iterator gives no fixed order, and the test compares whole listings.
std::vector<std::string> dir_listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Besides the console text, this test checks the full directory listing. That proves the run adds
// exactly 24 files (8 tables, 3 shapefile pairs, 2 index files and 8 dumps), leaves no stray file
// behind and removes no input.
TEST(BasinprepCli, NormalRunWritesTheTablesShapefilesIndexesAndDumps) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  // Taken before the run, so this listing holds only the fixture's inputs.
  auto expected = dir_listing(d.path);
  for (const char* base : {"korvel_nodes", "korvel_raster", "korvel_reach", "korvel_link",
                           "korvel_chann", "korvel_subwt", "korvel_incar", "korvel_tpzsub"})
    expected.push_back(std::string(base) + ".dbf");
  for (const char* base : {"korvel_nodes", "korvel_raster", "korvel_reach"}) {
    expected.push_back(std::string(base) + ".shp");
    expected.push_back(std::string(base) + ".shx");
  }
  expected.push_back("korvel_nodes.idx");
  expected.push_back("korvel_reach.idx");
  for (const char* t : {"ND", "RS", "RC", "LK", "CH", "SW", "IA", "TW"})
    expected.push_back(std::string("Kvl_") + t + ".txt");
  std::sort(expected.begin(), expected.end());
  // With no arguments, the outputs take the default "korvel" prefix.
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kNormalRun);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_listing(d.path), expected);
}

// All cases share one directory. Each successful run overwrites the outputs of the one before, and
// every failing case stops in option parsing or in the reading phase.
TEST(BasinprepCli, OptionTable) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  // A 7 by 7 header that matches the fixture's rasters, so running with -inheader other.hdr
  // behaves like a normal run.
  kvltest::write_file(d.file("other.hdr"), kvltest::dem_header(7, 7, 0.0, 0.0, 1.0));
  // A missing -inheader file is reported on standard output after the reading line, not as an
  // option error. The path is opened only in the input phase, not checked while parsing.
  const std::string missing_hdr =
      kBanner + kReading + "basinprep: [read_rsthdr]: Could not find input file nothere.txt\n";
  // Parsing rules the table pins: a repeated option keeps its last value; the first argument
  // without a leading '-' ends parsing; an option's value is taken as is, even "-minord" or
  // "-dbvers"; " +2 " is accepted while "1.9" and "2x" are refused whole; option names are matched
  // exactly, with case and no abbreviation; parsing stops at the first bad value, so a later
  // unknown option is never reached.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"-dbvers", "1"}, 0, kNormalRun, ""},
      {{"-dbvers", "0", "-minord", "3", "-name", "prj"}, 0, kNormalRun, ""},
      {{"-minord", " +2 "}, 0, kNormalRun, ""},
      {{"-inheader", "other.hdr"}, 0, kNormalRun, ""},
      {{"-inheader", "nothere.txt"}, 1, missing_hdr, ""},
      {{"-inheader", "nothere.txt", "-inheader", "other.hdr"}, 0, kNormalRun, ""},  // later wins
      // The first plain argument ends the options: nothing after it counts.
      {{"plain", "-inheader", "nothere.txt"}, 0, kNormalRun, ""},
      {{"-name", "-minord"}, 0, kNormalRun, ""},  // "-minord" is the project name
      {{"-minord", "abc"}, 1, "", order_msg("abc")},
      {{"-minord", "-dbvers"}, 1, "", order_msg("-dbvers")},  // a value may begin with "-"
      {{"-minord", "2", "-minord", "5"}, 1, "", order_msg("5")},
      {{"-minord", "-1"}, 1, "", order_msg("-1")},
      {{"-minord", "4", "-bogus"}, 1, "", order_msg("4")},  // stops before the later argument
      // The value and nothing more: not the digits before a slip.
      {{"-minord", "1.9"}, 1, "", order_msg("1.9")},
      {{"-minord", "2x"}, 1, "", order_msg("2x")},
      {{"-dbvers", "2"}, 1, "", version_msg("2")},
      {{"-dbvers", "-7"}, 1, "", version_msg("-7")},
      {{"-dbvers", "0x"}, 1, "", version_msg("0x")},
      // A wrong command line fails; usage asked for does not.
      {{"-h"}, 0, "", kUsage},
      {{"-bogus"}, 1, "", kUsage},
      {{"-minord", "2", "-Name", "x"}, 1, "", kUsage},  // case matters
      {{"-min", "2"}, 1, "", kUsage},                  // no abbreviations
      {{"-name"}, 1, "", kUsage},                      // an option without its value
      {{"-minord", "2", "-inheader"}, 1, "", kUsage},
  };
  for (const Case& c : cases) {
    auto r = kvltest::run_program(BASINPREP_EXE, c.args, d.path);
    // Labels a failure with the first one or two arguments only. For example, {"-minord", "2",
    // "-minord", "5"} is labelled "-minord 2", so cases that share a prefix are told apart only by
    // the compared values.
    std::string what = c.args.empty() ? "" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

TEST(BasinprepCli, MissingInputStopsAtItsReader) {
  struct Case {
    const char* file;
    const char* routine;
  } cases[] = {
      {"HEADER.TXT", "read_rsthdr"}, {"NETW.TAB", "scan_netw"},     {"SBCT.TAB", "read_sbct"},
      {"RELIEF.OUT", "read_rsttpz"}, {"UPAREA.OUT", "read_rsttpz"}, {"FLOVEC.OUT", "read_rsttpz"},
      {"SUBWTA.OUT", "read_rsttpz"},
  };
  for (const Case& c : cases) {
    TempDir d;
    kvltest::write_small_topaz(d.path);
    std::filesystem::remove(d.file(c.file));
    auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, kBanner + kReading + "basinprep: [" + c.routine +
                         "]: Could not find input file " + c.file + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// Three runs in one directory in sequence: an unknown header tag, which only warns; a header whose
// size disagrees with the rasters; and an unparsable number in NETW.TAB.
TEST(BasinprepCli, HeaderWarningsUnreadableLinesAndShortRasters) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  std::string hdr = kvltest::read_file(d.file("HEADER.TXT"));
  // The lowercase spelling is reported as an unknown tag, while the fixture's own tags are
  // accepted. The warning does not stop the run, so the exit status is 0.
  kvltest::write_file(d.file("HEADER.TXT"), hdr + "dem_cell_size$5\n");
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  // The tag is printed padded with blanks to 256 characters: 13 for "dem_cell_size" plus 243
  // blanks.
  EXPECT_EQ(r.out, kBanner + kReading + "basinprep: (Warning) Unknown tag in DEM header file: " +
                       "dem_cell_size" + std::string(256 - 13, ' ') + "\n" +
                       kNormalRun.substr(kBanner.size() + kReading.size()));

  // A header of 8 rows does not fit the rasters of 7 rows.
  kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(8, 7, 0.0, 0.0, 1.0));
  // The mismatch is caught while reading RELIEF.OUT, the first raster, with status 1.
  r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kReading +
                       "basinprep: [read_rsttpz]: Error when reading input file RELIEF.OUT\n");

  // Rewrites the fixture inputs, which restores HEADER.TXT before the NETW.TAB case.
  kvltest::write_small_topaz(d.path);
  std::string netw = kvltest::read_file(d.file("NETW.TAB"));
  // Only the first "10.66" is changed. The message names the bad token and its place, with the
  // line number right-aligned in four characters ("  28").
  netw.replace(netw.find("10.66"), 5, "10.x6");
  kvltest::write_file(d.file("NETW.TAB"), netw);
  r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kReading +
                       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   "
                       "28, column 9: 10.x6 is not a number\n");
}

TEST(BasinprepCli, HeaderWithoutARasterSizeOrCellSizeStopsAtItsKey) {
  // Checked once the header is read, rows, columns, cell size, before any
  // TOPAZ file; a tag left out (nullptr) counts as 0.
  struct Case {
    // Header values as text. A nullptr leaves that tag out of the file.
    const char *rows, *cols, *cell;
    std::string message;
  } cases[] = {
      {"0", "7", "10", "DEM_NUM_ROWS in header file HEADER.TXT: 0 (the count must be 1 or more"},
      {"7", "-7", "10", "DEM_NUM_COLS in header file HEADER.TXT: -7 (the count must be 1 or more"},
      {"7", nullptr, "10", "DEM_NUM_COLS in header file HEADER.TXT: 0 (the count must be 1 or more"},
      {"7", "7", "0", "DEM_CELL_SIZE in header file HEADER.TXT: 0 (the cell size must be greater than 0"},
      {"7", "7", "-30", "DEM_CELL_SIZE in header file HEADER.TXT: -30 (the cell size must be greater than 0"},
      {"7", "7", nullptr, "DEM_CELL_SIZE in header file HEADER.TXT: 0 (the cell size must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir d;
    kvltest::write_small_topaz(d.path);
    // DEM_WEST and DEM_SOUTH are always written, so only the three checked keys vary between
    // cases.
    std::string hdr = "DEM_WEST$1000\nDEM_SOUTH$2000\n";
    if (c.rows) hdr += std::string("DEM_NUM_ROWS$") + c.rows + "\n";
    if (c.cols) hdr += std::string("DEM_NUM_COLS$") + c.cols + "\n";
    if (c.cell) hdr += std::string("DEM_CELL_SIZE$") + c.cell + "\n";
    kvltest::write_file(d.file("HEADER.TXT"), hdr);
    // If the header check did not stop the run, scan_netw would report this missing file instead,
    // so the expected message proves the header stop comes first.
    std::filesystem::remove(d.file("NETW.TAB"));  // never reached
    auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kReading + "basinprep: [read_rsthdr]: Invalid " + c.message +
                         "; a missing tag counts as 0)\n");
  }
}

TEST(BasinprepCli, HeaderLargerThanTheRasterFilesStopsBeforeAllocation) {
  // 50000 x 50000 cells would ask for about 32 GB; the rasters hold 7 x 7.
  // A missing raster file is passed over here and reported by its reader.
  struct Case {
    const char* removed;  // nullptr: none
    const char* refused;
  } cases[] = {{nullptr, "RELIEF.OUT"}, {"RELIEF.OUT", "UPAREA.OUT"}};
  // In the second case RELIEF.OUT is gone, so the declared size is refused against the next
  // raster, UPAREA.OUT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    TempDir d;
    kvltest::write_small_topaz(d.path);
    kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(50000, 50000, 0.0, 0.0, 1.0));
    if (c.removed) std::filesystem::remove(d.file(c.removed));
    // Runs with no arguments under a memory limit. An attempt to allocate the declared raster
    // would not end with the expected reader message.
    auto r = kvltest::run_memory_capped(BASINPREP_EXE, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kReading + "basinprep: [read_rsttpz]: Error when reading input file " +
                         c.refused + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(BasinprepCli, RasterTooLargeToHoldStopsAtAllocation) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  // Gives 4e18 cells and leaves out DEM_WEST and DEM_SOUTH.
  kvltest::write_file(d.file("HEADER.TXT"),
                      "DEM_NUM_ROWS$2000000000\nDEM_NUM_COLS$2000000000\nDEM_CELL_SIZE$10\n");
  // With no raster file to measure, the size reaches the allocation.
  for (const char* f : {"RELIEF.OUT", "UPAREA.OUT", "FLOVEC.OUT", "SUBWTA.OUT"})
    std::filesystem::remove(d.file(f));
  // The allocation failure is reported by ALLO_TOPAZ on standard output with status 1, rather than
  // as a crash.
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kReading +
                       "basinprep: [ALLO_TOPAZ]: Error allocating Relief raster array\n");
}

TEST(BasinprepCli, NegativeCellCountStopsBeforeAnyTableIsWritten) {
  // A TOTAL of -188100 cells would be a drainage area of -18810000 m2.
  TempDir d;
  kvltest::write_small_topaz(d.path);
  std::string sbct = kvltest::read_file(d.file("SBCT.TAB"));
  const std::string line = "    2     1      5     3     1     0     1     5";
  sbct.replace(sbct.find(line), line.size(), "    2     1      5     3     1     0     1 -188100");
  kvltest::write_file(d.file("SBCT.TAB"), sbct);
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kReading +
                       "basinprep: [read_sbct]: Invalid cell count in input file SBCT.TAB at line   "
                       "31, TOTAL: -188100 (a count is 0 or more, -1 where it does not apply)\n");
  // The run stops in read_sbct, during the reading phase, so no table file exists afterward.
  EXPECT_FALSE(kvltest::file_exists(d.file("korvel_subwt.dbf")));
}

// SBCT.TAB a line short, a line copied, or a source part of -1 ("does not
// apply") where it applies would give negative drainage areas, which korvel
// turns into water taken away: refused naming the link and the line, before
// any table is written.
TEST(BasinprepCli, NegativeDrainageAreaStopsNamingTheLinkAndTheLine) {
  const std::string link5 = "    2     1      5     3     1     0     1     5\n";
  const std::string link4 = "    1     1      4     2     2     1     1     6\n";
  struct Case {
    const char* what;
    std::string from, to;
    std::string message;
  } cases[] = {
      {"the line of link 5 left out", link5, "",
       "basinprep: [make_sw]: Negative drainage area of TOPAZ link 5: TOTAL -1 (input file SBCT.TAB "
       "has no line for the link)"},
      {"the line of link 5 copied", link5, link5 + link5,
       "basinprep: [read_sbct]: Link 5 given twice in input file SBCT.TAB at line   32 (first at line   "
       "31)"},
      {"the source part of source link 4 given as -1", link4,
       "    1     1      4    -1     2     1     1     6\n",
       "basinprep: [make_sw]: Negative drainage area of TOPAZ link 4: SOURCE -1 in input file SBCT.TAB at "
       "line   30"},
  };
  // A dropped line is not caught while reading: make_sw sees the link's TOTAL as -1. A duplicated
  // line is caught in read_sbct, which reports both line numbers, 32 and 31.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_small_topaz(d.path);
    std::string sbct = kvltest::read_file(d.file("SBCT.TAB"));
    sbct.replace(sbct.find(c.from), c.from.size(), c.to);
    kvltest::write_file(d.file("SBCT.TAB"), sbct);
    auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
    EXPECT_EQ(r.status, 1);
    // Checks only that the message appears somewhere in standard output, because the stops come in
    // different phases and the lines before them are not pinned.
    EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << r.out;
    EXPECT_FALSE(kvltest::file_exists(d.file("korvel_nodes.dbf")));
    EXPECT_FALSE(kvltest::file_exists(d.file("korvel_subwt.dbf")));
  }
}

TEST(BasinprepCli, ProjectNameLongerThanItsFortyCharactersIsCutWithAWarning) {
  // The longest name that passes without a warning.
  const std::string forty(40, 'p');
  struct Case {
    std::string name;
    bool warned;
    std::string nodes;  // the node table written
  } cases[] = {
      {forty + std::string(260, 'q'), true, forty + "_nodes.dbf"},
      {forty + "q", true, forty + "_nodes.dbf"},
      {forty, false, forty + "_nodes.dbf"},
      // Cut at its first blank, the name needs no more than 40.
      {"short " + std::string(60, 'w'), false, "short_nodes.dbf"},
      {forty + " and more", false, forty + "_nodes.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    kvltest::write_small_topaz(d.path);
    // The name is passed as one argument, even when it contains blanks.
    auto r = kvltest::run_program(BASINPREP_EXE, {"-name", c.name}, d.path);
    EXPECT_EQ(r.status, 0);
    const std::string warning =
        "basinprep: (Warning) Project name longer than 40 characters; the output files are named "
        "after its first 40: " + forty + "\n";
    // The warning comes right after the banner and before the reading line. substr(kBanner.size())
    // keeps the rest of the normal output.
    EXPECT_EQ(r.out, kBanner + (c.warned ? warning : "") + kNormalRun.substr(kBanner.size()));
    EXPECT_TRUE(kvltest::file_exists(d.file(c.nodes)));
  }
}
