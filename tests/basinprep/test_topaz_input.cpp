// Readers of NETW.TAB and SBCT.TAB, run on small tables in a temporary
// working directory.
#include <gtest/gtest.h>

#include <string>

#include "../common/fork_run.hpp"
#include "basinprep/storage.hpp"
#include "basinprep/topaz_fixture.hpp"
#include "basinprep/topaz_input.hpp"

using namespace kvl::bp;
using kvltest::InDir;
using kvltest::netw_line;
using kvltest::TempDir;

namespace {

// The storage the readers fill and the header that bounds it.
TopazStorage TPZ;
// Shared by every test in this file. The helpers below reset them before the readers use them.
kvl::DemHeader DEM;

// Fresh storage sized for NNETW and NSBMAX as they stand.
void fresh_storage(int nnetw, int nsbmax) {
  // Replacing both with fresh values drops arrays and counts left by an earlier test, so
  // ALLO_TOPAZ sizes only from the counts given here.
  TPZ = TopazStorage{};
  DEM = kvl::DemHeader{};
  TPZ.NNETW = nnetw;
  TPZ.NSBMAX = nsbmax;
  ALLO_TOPAZ(DEM, TPZ);
}

// A DEM header of 10 x 10 cells: link numbers up to 100 pass the pre-scan.
void ten_by_ten() {
  DEM = kvl::DemHeader{};
  DEM.NROWS = 10;
  DEM.NCOLS = 10;
}

}  // namespace

// Five record lines give NNETW 4, one less than their count. NSBMAX 9 is the largest link named in
// any U slot, here in the fifth slot of record 2.
TEST(TopazTables, ScanAndReadFiveRecords) {
  TempDir d;
  InDir in(d.path);
  kvltest::write_file(
      "NETW.TAB",
      kvltest::netw_tab({netw_line(1, 1, 10, 11, 12, 13, 14, 15, {4}),
                         netw_line(2, 1, 20, 21, 22, 23, 24, 25, {3, 0, 0, 0, 9}),  // max in slot 5
                         netw_line(3, 2, 30, 31, 32, 33, 34, 35, {2, 0}),
                         netw_line(4, 2, 40, 41, 42, 43, 44, 45, {5}),
                         netw_line(5, 3, 50, 51, 52, 53, 54, 55, {1})}));
  ten_by_ten();
  // The scan must come first: ALLO_TOPAZ sizes NETW and SBCT from the counts it sets, and
  // READ_NETW fills only those slots.
  SCAN_NETW(DEM, TPZ);
  EXPECT_EQ(TPZ.NNETW, 4);
  EXPECT_EQ(TPZ.NSBMAX, 9);
  ALLO_TOPAZ(DEM, TPZ);
  READ_NETW(TPZ);
  // 4 + 2 = 6 slots: slot 0 and records 1 to 5.
  ASSERT_EQ(TPZ.NETW.size(), 6u);
  const NetwRecord& r2 = TPZ.NETW[2];
  EXPECT_EQ(r2.F1, 1);
  EXPECT_EQ(r2.F2, 20);
  EXPECT_EQ(r2.F3, 21);
  EXPECT_EQ(r2.F4, 22);
  EXPECT_EQ(r2.F5, 23);
  EXPECT_EQ(r2.F6, 24);
  EXPECT_EQ(r2.F7, 25);
  // R1 to R3, G1 and G4 come from the fixed columns that netw_line writes into every record.
  EXPECT_FLOAT_EQ(r2.R1, 10.66f);
  EXPECT_FLOAT_EQ(r2.R2, 662.7f);
  EXPECT_FLOAT_EQ(r2.R3, 644.6f);
  EXPECT_EQ(r2.G1, 75);
  EXPECT_EQ(r2.G4, 38);
  EXPECT_EQ(r2.U[1], 3);
  EXPECT_EQ(r2.U[5], 9);
  // netw_line writes 0 for every U slot its list leaves out.
  EXPECT_EQ(r2.U[7], 0);
  EXPECT_EQ(TPZ.NETW[5].F1, 3);
  EXPECT_EQ(TPZ.NETW[5].U[1], 1);

  // SBCT.TAB is read for NNETW lines; the fifth line, whose link number is
  // out of range, is never reached.
  kvltest::write_file("SBCT.TAB", kvltest::sbct_tab({"1 1 4 40 41 42 43 44", "2, 1, 3, 30, 31, 32, 33, 34",
                                                     "3 2 2\n  20 21 22 23 24",  // goes on over two lines
                                                     "4 2 9 90 91 92 93 94", "5 3 77 1 1 1 1 1"}));
  READ_SBCT(TPZ);
  EXPECT_EQ(TPZ.SBCT[4].S3, 40);
  EXPECT_EQ(TPZ.SBCT[4].S1, 41);
  EXPECT_EQ(TPZ.SBCT[4].S2, 42);
  EXPECT_EQ(TPZ.SBCT[4].S0, 43);
  EXPECT_EQ(TPZ.SBCT[4].S4, 44);
  EXPECT_EQ(TPZ.SBCT[2].S4, 24);
  EXPECT_EQ(TPZ.SBCT[9].S3, 90);
  // A link with no line keeps the -1 preset from ALLO_TOPAZ.
  EXPECT_EQ(TPZ.SBCT[1].S4, -1);  // no line for link 1
}

TEST(TopazTables, ReadNetwContinuesRecordsAndStopsAtItsCount) {
  TempDir d;
  InDir in(d.path);
  // Record 1 runs over three lines with a blank line inside; record 2 is
  // the last one read: the line after it is not a record and stays unread.
  std::string rec1 = netw_line(1, 2, 7, 8, 9, 10, 11, 12, {6, 5});
  // The cuts fall just before R1 and just before U1, so record 1's values are spread over three
  // lines. READ_NETW reads on across lines, and past the blank line, until the record is complete.
  std::size_t cut1 = rec1.find("10.66"), cut2 = rec1.find("  6  5");
  kvltest::write_file("NETW.TAB",
                      kvltest::netw_tab({rec1.substr(0, cut1), "", rec1.substr(cut1, cut2 - cut1),
                                         rec1.substr(cut2), netw_line(2, 1, 1, 1, 1, 1, 1, 1, {3}),
                                         "not a record"},
                                        false));
  // NNETW 1 asks for NNETW + 1 = 2 records, so reading stops after record 2 and "not a record" is
  // never parsed.
  fresh_storage(1, 6);
  READ_NETW(TPZ);
  EXPECT_EQ(TPZ.NETW[1].F1, 2);
  EXPECT_EQ(TPZ.NETW[1].F7, 12);
  EXPECT_EQ(TPZ.NETW[1].U[1], 6);
  EXPECT_EQ(TPZ.NETW[1].U[2], 5);
  EXPECT_EQ(TPZ.NETW[2].U[1], 3);

  // An end of file before the count is not reported; unread records keep
  // their presets.
  kvltest::write_file("NETW.TAB", kvltest::netw_tab({rec1, netw_line(2, 1, 1, 1, 1, 1, 1, 1, {3})}, false));
  // NNETW 4 asks for five records but the file holds two. Slots 3 to 5 keep the ALLO_TOPAZ
  // presets: F1 -1 and every U 0.
  fresh_storage(4, 6);
  READ_NETW(TPZ);
  EXPECT_EQ(TPZ.NETW[2].U[1], 3);
  EXPECT_EQ(TPZ.NETW[3].F1, -1);
  EXPECT_EQ(TPZ.NETW[5].U[1], 0);
}

TEST(TopazTables, ScanEndsAtEndOfFileAndOnEmptyTables) {
  TempDir d;
  InDir in(d.path);
  // The largest link the 10 x 10 raster allows: one per cell.
  kvltest::write_file("NETW.TAB", kvltest::netw_tab({netw_line(1, 1, 1, 1, 1, 1, 1, 1, {100}),
                                                     netw_line(2, 1, 1, 1, 1, 1, 1, 1, {2})},
                                                    false));
  ten_by_ten();
  SCAN_NETW(DEM, TPZ);
  // Two record lines and no end line: the scan stops at end of file with NNETW 2 - 1 = 1. Link 100
  // equals the 10 x 10 cell count and is still accepted.
  EXPECT_EQ(TPZ.NNETW, 1);
  EXPECT_EQ(TPZ.NSBMAX, 100);
  kvltest::write_file("NETW.TAB", kvltest::netw_tab({}));
  SCAN_NETW(DEM, TPZ);
  // With only the heading and the end line there are no records, so NNETW is 0 - 1 = -1 and NSBMAX
  // 0.
  EXPECT_EQ(TPZ.NNETW, -1);
  EXPECT_EQ(TPZ.NSBMAX, 0);
  kvltest::write_file("NETW.TAB", "only\nfour\nheading\nlines\n");
  SCAN_NETW(DEM, TPZ);
  EXPECT_EQ(TPZ.NNETW, -1);
  // Storage for NNETW -1 holds only slot 0. READ_NETW returns without error and leaves it that
  // way.
  fresh_storage(TPZ.NNETW, TPZ.NSBMAX);
  READ_NETW(TPZ);
  EXPECT_EQ(TPZ.NETW.size(), 1u);
}

TEST(TopazTables, FatalCasesNameRoutineFileAndLine) {
  const std::string ok1 = netw_line(1, 1, 1, 1, 1, 1, 1, 1, {2});
  const std::string ok2 = netw_line(2, 1, 1, 1, 1, 1, 1, 1, {3});
  // Record 2 with R1 (a real) or F7 (an integer) beyond single precision.
  std::string big_r1 = ok2, big_f7 = ok2;
  // R1 is written as "10.66" in every record; 1e39 exceeds the float range.
  big_r1.replace(big_r1.find("10.66"), 5, "1e39");
  // The first "  1" followed by three blanks is F7, the last integer before R1. It becomes "
  // 1e39", a real where a whole number is expected.
  big_f7.replace(big_f7.find("  1   "), 3, "  1e39");
  const std::string beyond = ": 1e39 beyond single precision";
  // Record 2 with the upstream area of column 13 below -1.
  std::string negative_area = ok2;
  // " 112 " is G2, column 13: K, order and six cells fill columns 1 to 8, R1 to R3 fill 9 to 11,
  // and G1 is column 12.
  negative_area.replace(negative_area.find(" 112 "), 5, " -5 ");
  const std::string count_rule = " (a count is 0 or more, -1 where it does not apply)";
  struct Case {
    const char* what;
    std::string netw, sbct;
    int nnetw, nsbmax;  // storage for the readers; -9: run SCAN_NETW instead
    std::string line;
  } cases[] = {
      {"letter in a record", kvltest::netw_tab({ok1, "  2  1  x"}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   29, column 3: x is "
       "not a whole number"},
      {"letter for K", kvltest::netw_tab({ok1, "  K" + ok2.substr(3)}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   29, column 1: K is "
       "not a whole number"},
      {"short record line", kvltest::netw_tab({ok1.substr(0, 30)}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   28: 9 of the 22 "
       "values of a record"},
      {"blank record line", kvltest::netw_tab({ok1, ""}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   29: 0 of the 22 "
       "values of a record"},
      {"unreadable value", kvltest::netw_tab({ok1, ok2.substr(0, 20) + " 1.5e" + ok2.substr(20)}), "",
       1, 3, "basinprep: [read_netw]: Error when reading input file NETW.TAB at line   29"},
      {"real beyond single precision", kvltest::netw_tab({ok1, big_r1}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   29, column 9" +
           beyond},
      {"real beyond single precision, read", kvltest::netw_tab({ok1, big_r1}), "", 1, 3,
       "basinprep: [read_netw]: Error when reading input file NETW.TAB at line   29" + beyond},
      {"integer field holding 1e39", kvltest::netw_tab({ok1, big_f7}), "", -9, 0,
       "basinprep: [scan_netw]: Error when reading input file NETW.TAB at line   29, column 8: 1e39 "
       "is not a whole number"},
      {"record given twice", kvltest::netw_tab({ok1, ok1, ok2}), "", 1, 3,
       "basinprep: [read_netw]: Record number 1 repeated in input file NETW.TAB at line   29 (first "
       "at line 28)"},
      {"record number too large", kvltest::netw_tab({ok1, netw_line(3, 1, 1, 1, 1, 1, 1, 1, {3})}),
       "", 1, 3, "basinprep: [read_netw]: Record number out of range in input file NETW.TAB at line   29"},
      // Values that size the storage are refused before anything is
      // allocated: a K beyond the record lines, a link beyond the 100 cells.
      {"K beyond the records", kvltest::netw_tab({ok1, netw_line(2000000000, 1, 1, 1, 1, 1, 1, 1, {3}), ok2}),
       "", -9, 0, "basinprep: [scan_netw]: Record number out of range in input file NETW.TAB at line   29"},
      {"K one beyond the records", kvltest::netw_tab({netw_line(3, 1, 1, 1, 1, 1, 1, 1, {3}), ok2}), "",
       -9, 0, "basinprep: [scan_netw]: Record number out of range in input file NETW.TAB at line   28"},
      {"link beyond the raster", kvltest::netw_tab({ok1, netw_line(2, 1, 1, 1, 1, 1, 1, 1, {3, 0, 101})}),
       "", -9, 0, "basinprep: [scan_netw]: Link number out of range in input file NETW.TAB at line   29"},
      {"link above the largest scanned", kvltest::netw_tab({netw_line(1, 1, 1, 1, 1, 1, 1, 1, {2, 4})}), "",
       0, 3, "basinprep: [read_netw]: Link number out of range in input file NETW.TAB at line   28"},
      {"record number 0", kvltest::netw_tab({netw_line(0, 1, 1, 1, 1, 1, 1, 1, {3})}), "", 1, 3,
       "basinprep: [read_netw]: Record number out of range in input file NETW.TAB at line   28"},
      {"end line read as a record", kvltest::netw_tab({ok1}), "", 1, 3,
       "basinprep: [read_netw]: Record number out of range in input file NETW.TAB at line   29"},
      {"negative link", kvltest::netw_tab({netw_line(1, 1, 1, 1, 1, 1, 1, 1, {2, -4})}), "", 0, 3,
       "basinprep: [read_netw]: Negative link number in input file NETW.TAB at line   28"},
      {"link number too large", "", kvltest::sbct_tab({"1 1 2 1 1 1 1 1", "2 1 4 1 1 1 1 1"}), 2, 3,
       "basinprep: [read_sbct]: Link number out of range in input file SBCT.TAB at line   31"},
      {"link number 0", "", kvltest::sbct_tab({"1 1 0 1 1 1 1 1"}), 1, 3,
       "basinprep: [read_sbct]: Link number out of range in input file SBCT.TAB at line   30"},
      {"sbct value", "", kvltest::sbct_tab({"1 1 2 1 1 1 1 1", "2 1 3 1 1 - 1 1"}), 2, 3,
       "basinprep: [read_sbct]: Error when reading input file SBCT.TAB at line   31"},
      // Cell counts: -1 marks a count that does not apply; below it is refused.
      {"NETW cell count below -1", kvltest::netw_tab({ok1, negative_area}), "", 1, 3,
       "basinprep: [read_netw]: Invalid cell count in input file NETW.TAB at line   29, column 13: -5" +
           count_rule},
      {"SBCT TOTAL negative", "", kvltest::sbct_tab({"1 1 2 -1 1 1 1 -188100"}), 1, 3,
       "basinprep: [read_sbct]: Invalid cell count in input file SBCT.TAB at line   30, TOTAL: -188100" +
           count_rule},
      {"SBCT SOURCE below -1", "", kvltest::sbct_tab({"1 1 2 -1 -1 -1 -1 -1", "2 1 3 -2 1 1 1 5"}), 2, 3,
       "basinprep: [read_sbct]: Invalid cell count in input file SBCT.TAB at line   31, SOURCE: -2" +
           count_rule},
      {"SBCT CHANNEL below -1", "", kvltest::sbct_tab({"1 1 2 1 1 1 -7 5"}), 1, 3,
       "basinprep: [read_sbct]: Invalid cell count in input file SBCT.TAB at line   30, CHANNEL: -7" +
           count_rule},
      {"missing NETW.TAB", "", "", -9, 0, "basinprep: [scan_netw]: Could not find input file NETW.TAB"},
      {"missing SBCT.TAB", "", "", 1, 3, "basinprep: [read_sbct]: Could not find input file SBCT.TAB"},
  };
  // A new temporary directory per case keeps the tables of one case from reaching the next.
  for (const Case& c : cases) {
    TempDir d;
    InDir in(d.path);
    // An empty string leaves the file unwritten, which gives the two "Could not find" cases. An
    // empty netw also selects READ_SBCT below.
    if (!c.netw.empty()) kvltest::write_file("NETW.TAB", c.netw);
    if (!c.sbct.empty()) kvltest::write_file("SBCT.TAB", c.sbct);
    auto r = kvltest::run_in_child([&] {
      // SCAN_NETW bounds link numbers by NROWS x NCOLS, so the scan cases need the 10 x 10 header.
      // Link 101 then lies beyond the raster.
      if (c.nnetw == -9) {
        ten_by_ten();
        SCAN_NETW(DEM, TPZ);
        return;
      }
      // Read cases skip the scan and size the storage from their own counts, so READ_NETW catches
      // its own range errors. NNETW 1 holds records 1 and 2 only, so record 3 and the "-1" end
      // line read as a second record are both out of range. NSBMAX 3 refuses link 4.
      fresh_storage(c.nnetw, c.nsbmax);
      if (c.netw.empty()) READ_SBCT(TPZ);
      else READ_NETW(TPZ);
    });
    EXPECT_EQ(r.status, 1) << c.what;
    // The reader ends its message with a newline; the cases leave it out and it is added here.
    EXPECT_EQ(r.out, c.line + "\n") << c.what;
  }
}
