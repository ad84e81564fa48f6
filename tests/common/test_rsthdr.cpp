// The DEM header reader shared by basinprep and reachmap.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "basinprep/topaz_fixture.hpp"
#include "common/error_handler.hpp"
#include "common/rsthdr.hpp"
#include "fork_run.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

DemHeader read_ok(const std::string& path, ElevStorage elev, std::string* out = nullptr) {
  DemHeader h;
  auto r = kvltest::run_in_child([&] { READ_RSTHDR(path, elev, "basinprep", h); });
  EXPECT_EQ(r.status, 0) << r.out;
  if (out) *out = r.out;
  // The child's values do not come back: read again in this process, now
  // that the run is known to end normally.
  DemHeader again;
  READ_RSTHDR(path, elev, "basinprep", again);
  return again;
}

}  // namespace

TEST(ReadRsthdr, GridconvHeaderReadsSilentlyInBothForms) {
  TempDir d;
  kvltest::write_file(d.file("h.txt"), kvltest::dem_header(267, 274, 568331.0, 5029449.0, 30.0));
  std::string out;
  DemHeader h = read_ok(d.file("h.txt"), ElevStorage::real, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(h.NROWS, 267);
  EXPECT_EQ(h.NCOLS, 274);
  EXPECT_FLOAT_EQ(h.DEM_WEST, 568331.0f);
  EXPECT_FLOAT_EQ(h.DEM_SOUTH, 5029449.0f);
  EXPECT_FLOAT_EQ(h.DEM_NORTH, 5029449.0f + 267 * 30.0f);
  EXPECT_FLOAT_EQ(h.DEM_EAST, 568331.0f + 274 * 30.0f);
  EXPECT_FLOAT_EQ(h.DEM_CELL_SIZE, 30.0f);
  EXPECT_FLOAT_EQ(h.DEM_MAX_ELEV, 9.0f);
  EXPECT_FLOAT_EQ(h.DEM_INDET_ELEV, -1.0f);
  DemHeader t = read_ok(d.file("h.txt"), ElevStorage::truncated, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(t.NROWS, 267);
  EXPECT_EQ(t.DEM_MAX_ELEV_I, 9);
  EXPECT_EQ(t.DEM_INDET_ELEV_I, -1);
}

TEST(ReadRsthdr, GoldenHeaderFromGridconvReadsSilently) {
  // Written by gridconv's header writer; both forms of the reader take it
  // without a message.
  const std::string golden = std::string(KVL_SOURCE_DIR) + "/tests/data/dem_header.golden";
  ASSERT_TRUE(kvltest::file_exists(golden));
  std::string out;
  DemHeader h = read_ok(golden, ElevStorage::real, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(h.NROWS, 3);
  EXPECT_EQ(h.NCOLS, 4);
  EXPECT_FLOAT_EQ(h.DEM_NORTH, 5029539.0f);
  EXPECT_FLOAT_EQ(h.DEM_SOUTH, 5029449.0f);
  EXPECT_FLOAT_EQ(h.DEM_EAST, 568451.0f);
  EXPECT_FLOAT_EQ(h.DEM_WEST, 568331.0f);
  EXPECT_FLOAT_EQ(h.DEM_CELL_SIZE, 30.0f);
  EXPECT_FLOAT_EQ(h.DEM_MIN_ELEV, 262.0f);
  EXPECT_FLOAT_EQ(h.DEM_MAX_ELEV, 969.0f);
  EXPECT_FLOAT_EQ(h.DEM_INDET_ELEV, -1.0f);
  DemHeader t = read_ok(golden, ElevStorage::truncated, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(t.NROWS, 3);
  EXPECT_FLOAT_EQ(t.DEM_CELL_SIZE, 30.0f);
  EXPECT_EQ(t.DEM_MIN_ELEV_I, 262);
  EXPECT_EQ(t.DEM_MAX_ELEV_I, 969);
  EXPECT_EQ(t.DEM_INDET_ELEV_I, -1);
}

TEST(ReadRsthdr, CommentsCutsRepeatsAndValueForms) {
  TempDir d;
  kvltest::write_file(d.file("h.txt"),
                      "\xEF\xBB\xBF"  // an editor's byte-order mark before the first tag
                      "DEM_CELL_SIZE$12.5#remark\n"
                      "# comment\n"
                      "\n"
                      "      \n"
                      "DEM_NUM_ROWS$7 ! rows\n"
                      "DEM_NUM_COLS$ 3 \n"  // blanks around the number
                      "DEM_WEST$-5.25 ! a # b\n"
                      "DEM_SOUTH$1e3\r\n"
                      "DEM_NORTH   $   77\n"  // blanks after the tag are ignored
                      "DEM_MIN_ELEV$-3.7\n"
                      "DEM_MAX_ELEV$250.9\n"
                      "DEM_INDET_ELEV$-9999.5\n"
                      "DEM_EAST$\n"  // no value: 0
                      "   ! only a remark\n");
  std::string out;
  DemHeader h = read_ok(d.file("h.txt"), ElevStorage::real, &out);
  EXPECT_EQ(out, "");
  EXPECT_FLOAT_EQ(h.DEM_CELL_SIZE, 12.5f);
  EXPECT_EQ(h.NROWS, 7);
  EXPECT_EQ(h.NCOLS, 3);
  EXPECT_FLOAT_EQ(h.DEM_WEST, -5.25f);
  EXPECT_FLOAT_EQ(h.DEM_SOUTH, 1000.0f);
  EXPECT_FLOAT_EQ(h.DEM_NORTH, 77.0f);
  EXPECT_FLOAT_EQ(h.DEM_EAST, 0.0f);
  EXPECT_FLOAT_EQ(h.DEM_MIN_ELEV, -3.7f);
  EXPECT_FLOAT_EQ(h.DEM_INDET_ELEV, -9999.5f);
  EXPECT_EQ(h.DEM_MIN_ELEV_I, 0);  // the integer set stays untouched
  // reachmap keeps the integer part, truncated toward zero.
  DemHeader t = read_ok(d.file("h.txt"), ElevStorage::truncated);
  EXPECT_EQ(t.DEM_MIN_ELEV_I, -3);
  EXPECT_EQ(t.DEM_MAX_ELEV_I, 250);
  EXPECT_EQ(t.DEM_INDET_ELEV_I, -9999);
  EXPECT_FLOAT_EQ(t.DEM_MIN_ELEV, 0.0f);
}

// A value is one number and nothing more, and a tag is given once: "30,5"
// must not be read as 30, nor a second DEM_WEST move every node.
TEST(ReadRsthdr, ValueThatIsNotOneNumberOrATagGivenTwiceIsRefused) {
  struct Case {
    std::string text;
    std::string message;  // %f: the file
  } cases[] = {
      {"DEM_CELL_SIZE$30,5\n", "Invalid DEM_CELL_SIZE in header file %f at line    1: 30,5 is not a number"},
      {"DEM_NUM_ROWS$5\nDEM_NUM_COLS$3 cells\n",
       "Invalid DEM_NUM_COLS in header file %f at line    2: 3 cells is not a number"},
      {"DEM_NUM_ROWS$24abc\n", "Invalid DEM_NUM_ROWS in header file %f at line    1: 24abc is not a number"},
      {"DEM_WEST$1000\n! moved\nDEM_SOUTH$0\nDEM_WEST$101000\n",
       "Tag DEM_WEST at line    4 of header file %f was given before at line    1: a tag is given once"},
      {"DEM_INDET_ELEV$-1\nDEM_INDET_ELEV$-9999 # again\n",
       "Tag DEM_INDET_ELEV at line    2 of header file %f was given before at line    1: a tag is given "
       "once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir d;
    const std::string file = d.file("h.txt");
    kvltest::write_file(file, c.text);
    std::string expected = c.message;
    expected.replace(expected.find("%f"), 2, file);
    for (const char* program : {"basinprep", "reachmap"}) {
      auto r = kvltest::run_in_child([&] {
        DemHeader h;
        READ_RSTHDR(file, ElevStorage::real, program, h);
      });
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, std::string(program) + ": [read_rsthdr]: " + expected + "\n");
    }
  }
}

TEST(ReadRsthdr, UnknownTagsWarnAndReadingGoesOn) {
  TempDir d;
  kvltest::write_file(d.file("h.txt"),
                      "dem_num_rows$5\n"
                      " DEM_NUM_COLS$4\n"
                      "no dollar here\n"
                      "DEM_NUM_ROWS$6\n");
  for (const char* prog : {"basinprep", "reachmap"}) {
    DemHeader h;
    auto r = kvltest::run_in_child([&] {
      READ_RSTHDR(d.file("h.txt"), ElevStorage::real, prog, h);
      std::printf("rows %d cols %d\n", h.NROWS, h.NCOLS);
    });
    const std::string w = std::string(prog) + ": (Warning) Unknown tag in DEM header file: ";
    auto pad = [](std::string s) { s.resize(256, ' '); return s; };
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, w + pad("dem_num_rows") + "\n" + w + pad(" DEM_NUM_COLS") + "\n" + w +
                         pad("") + "\n" + "rows 6 cols 0\n");
  }
}

TEST(ReadRsthdr, FatalCasesNameTheFileAndLine) {
  TempDir d;
  kvltest::write_file(d.file("rows.txt"), "!\n\nDEM_NUM_ROWS$12.5\n");
  kvltest::write_file(d.file("cell.txt"), "DEM_CELL_SIZE$abc\n");
  mkdir(d.file("dir.txt").c_str(), 0755);
  struct Case {
    std::string file, program, line;
  } cases[] = {
      {"none.txt", "basinprep",
       "basinprep: [read_rsthdr]: Could not find input file " + d.file("none.txt")},
      {"none.txt", "reachmap",
       "reachmap: [read_rsthdr]: Could not find input file " + d.file("none.txt")},
      {"rows.txt", "basinprep",
       "basinprep: [read_rsthdr]: Invalid DEM_NUM_ROWS in header file " + d.file("rows.txt") +
           " at line    3: 12.5 is not a whole number"},
      {"cell.txt", "reachmap",
       "reachmap: [read_rsthdr]: Invalid DEM_CELL_SIZE in header file " + d.file("cell.txt") +
           " at line    1: abc is not a number"},
      {"dir.txt", "basinprep",
       "basinprep: [read_rsthdr]: Error when reading input file " + d.file("dir.txt") +
           " at line    1"},
  };
  for (const Case& c : cases) {
    auto r = kvltest::run_in_child([&] {
      DemHeader h;
      READ_RSTHDR(d.file(c.file), ElevStorage::real, c.program, h);
    });
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, c.line + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// A real too large for the 4-byte value that holds it would be read as
// infinity: it is refused at its key and line, with the value, in both
// programs and whichever way the elevations are kept.
TEST(ReadRsthdr, RealsBeyondSinglePrecisionAreRefusedAtTheirKey) {
  struct Case {
    std::string text;
    ElevStorage elev;
    const char* program;
    std::string key_line_value;  // empty: read without a word
  } cases[] = {
      {"DEM_NORTH$1e39\n", ElevStorage::real, "basinprep", "DEM_NORTH in header file %f at line    1: 1e39"},
      {"! cell\n\nDEM_CELL_SIZE$ -1E39 \n", ElevStorage::real, "reachmap",
       "DEM_CELL_SIZE in header file %f at line    3: -1E39"},
      {"DEM_NUM_ROWS$5\nDEM_WEST$4e38 # corner\n", ElevStorage::real, "basinprep",
       "DEM_WEST in header file %f at line    2: 4e38"},
      {"DEM_SOUTH$1d400\n", ElevStorage::real, "basinprep", "DEM_SOUTH in header file %f at line    1: 1d400"},
      {"DEM_MAX_ELEV$1e39\n", ElevStorage::truncated, "reachmap",
       "DEM_MAX_ELEV in header file %f at line    1: 1e39"},
      {"DEM_INDET_ELEV$-9e99\n", ElevStorage::real, "basinprep",
       "DEM_INDET_ELEV in header file %f at line    1: -9e99"},
      // The largest 4-byte real, and a value too small to hold, are read.
      {"DEM_EAST$3.4028234e38\nDEM_NORTH$1e-50\n", ElevStorage::real, "basinprep", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir d;
    const std::string file = d.file("h.txt");
    kvltest::write_file(file, c.text);
    if (c.key_line_value.empty()) {
      const DemHeader h = read_ok(file, c.elev);
      EXPECT_EQ(h.DEM_EAST, 3.4028234e38f);
      continue;
    }
    std::string expected = c.key_line_value;
    expected.replace(expected.find("%f"), 2, file);
    auto r = kvltest::run_in_child([&] {
      DemHeader h;
      READ_RSTHDR(file, c.elev, c.program, h);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(c.program) + ": [read_rsthdr]: Invalid " + expected +
                         " is beyond single precision\n");
  }
}

// One file read by both sets of rules: what each takes, passes over and
// notes, line by line.
TEST(ReadDemHeader, TheTwoSetsOfRulesOnOneFile) {
  TempDir d;
  kvltest::write_file(d.file("h.txt"),
                      "dem_num_rows$5\n"       // 1: upper-cased by gridconv only
                      "DEM_NUM_COLS$4 ! n\n"   // 2: a comment after the value
                      "AB$3\n"                 // 3: a tag too short for gridconv
                      "DEM_NODATA_VAL$-7\n"    // 4: gridconv's other name of DEM_INDET_ELEV
                      "DEM_MIN_ELEV$1.5\n"     // 5: the value range, gridconv's to set
                      "DEM_EAST$\n"            // 6: no value
                      "   \n"                  // 7: blanks
                      "DEM_WEST$1D2\n");       // 8: a Fortran exponent
  const DemHeaderRules tools = topaz_tools_rules(ElevStorage::real);
  const DemHeaderRules gridconv = gridconv_rules();

  auto notes = [](const DemHeaderRead& r) {
    std::string s;
    for (const DemHeaderNote& n : r.notes)
      s += std::to_string(n.line) + (n.no_tag ? ":no tag " : ":" + n.tag + " ");
    return s;
  };
  auto lines = [](const DemHeaderRead& r) {
    std::string s;
    for (long long l : r.given) s += std::to_string(l) + " ";
    return s;
  };
  DemHeader t;
  const DemHeaderRead rt = read_dem_header(d.file("h.txt"), tools, t);
  EXPECT_EQ(rt.fault, DemHeaderFault::none);
  EXPECT_EQ(notes(rt), "1:dem_num_rows 3:AB 4:DEM_NODATA_VAL ");  // line 7 is skipped
  // rows cols north south east west cell min max indet
  EXPECT_EQ(lines(rt), "0 2 0 0 6 8 0 5 0 0 ");
  EXPECT_EQ(t.NCOLS, 4);
  EXPECT_FLOAT_EQ(t.DEM_MIN_ELEV, 1.5f);
  EXPECT_FLOAT_EQ(t.DEM_WEST, 100.0f);

  DemHeader g;
  const DemHeaderRead rg = read_dem_header(d.file("h.txt"), gridconv, g);
  EXPECT_EQ(rg.fault, DemHeaderFault::bad_value);  // 1D2 is no number here
  EXPECT_EQ(rg.line, 8);
  EXPECT_EQ(rg.tag, "DEM_WEST");
  EXPECT_EQ(rg.value, "1D2\n");  // a piece keeps its line end
  EXPECT_EQ(notes(rg), "3:no tag 7:no tag ");
  EXPECT_EQ(lines(rg), "1 2 0 0 0 8 0 0 0 4 ");
  EXPECT_EQ(g.NROWS, 5);
  EXPECT_EQ(g.NCOLS, 4);
  EXPECT_EQ(g.DEM_INDET_ELEV_I, -7);
  EXPECT_EQ(g.DEM_MIN_ELEV_I, 0);
}
