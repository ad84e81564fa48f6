// DEM header file: the writer against a committed golden file, and
// gridconv's reader on the tagged-line rules it applies.
//
// tests/data/dem_header.golden is what write_rsthdr writes for a raster of
// 3 rows and 4 columns of 30 m cells whose outer edges are north 5029539,
// south 5029449, east 568451 and west 568331, with values from 262 to 969
// and the no-data value -1. basinprep's reader is tested on the same file.
#include <gtest/gtest.h>

#include "rastertools/gridconv/raster_header.hpp"
#include "testutil/testutil.hpp"

using kvl::gridconv::RasterHeader;
using kvl::gridconv::read_rsthdr;
using kvl::gridconv::write_rsthdr;

namespace {

RasterHeader golden_values() {
  RasterHeader h;
  h.nrows = 3;
  h.ncols = 4;
  h.north = 5029539.0f;
  h.south = 5029449.0f;
  h.east = 568451.0f;
  h.west = 568331.0f;
  h.cell_size = 30.0f;
  h.min_elev = 262;
  h.max_elev = 969;
  h.nodata = -1;
  return h;
}

const std::string kGolden = std::string(KVL_TEST_DATA) + "/dem_header.golden";

// Reads `text` as a header file; returns what the reader wrote on stderr.
std::string read_text(const std::string& text, RasterHeader& h) {
  kvltest::TempDir dir;
  kvltest::write_file(dir.file("h.txt"), text);
  testing::internal::CaptureStderr();
  read_rsthdr(dir.file("h.txt"), h);
  return testing::internal::GetCapturedStderr();
}

const char* kFullGeometry =
    "DEM_NUM_ROWS$2\nDEM_NUM_COLS$5\nDEM_NORTH$100\nDEM_SOUTH$80\n"
    "DEM_EAST$60\nDEM_WEST$10\nDEM_CELL_SIZE$10\n";

}  // namespace

TEST(DemHeader, WriterMatchesGoldenFileByteForByte) {
  kvltest::TempDir dir;
  write_rsthdr(dir.file("hdr.txt"), golden_values());
  EXPECT_EQ(kvltest::read_file(dir.file("hdr.txt")), kvltest::read_file(kGolden));
}

TEST(DemHeader, GoldenFileReadsBackWithoutMessage) {
  RasterHeader h;
  h.min_elev = 7;  // the reader leaves the value range to the caller
  h.max_elev = 8;
  testing::internal::CaptureStderr();
  read_rsthdr(kGolden, h);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  RasterHeader g = golden_values();
  EXPECT_EQ(h.nrows, g.nrows);
  EXPECT_EQ(h.ncols, g.ncols);
  EXPECT_EQ(h.north, g.north);
  EXPECT_EQ(h.south, g.south);
  EXPECT_EQ(h.east, g.east);
  EXPECT_EQ(h.west, g.west);
  EXPECT_EQ(h.cell_size, g.cell_size);
  EXPECT_EQ(h.nodata, g.nodata);
  EXPECT_EQ(h.min_elev, 7);
  EXPECT_EQ(h.max_elev, 8);
}

TEST(DemHeader, WriterPrintsSinglePrecisionDigitsAndUnsetValues) {
  kvltest::TempDir dir;
  RasterHeader h;
  h.nrows = 1;
  h.ncols = 1;
  h.west = 568331.3f;  // nearest float is 568331.3125
  h.cell_size = 0.1f;
  write_rsthdr(dir.file("h.txt"), h);
  std::string text = kvltest::read_file(dir.file("h.txt"));
  EXPECT_NE(text.find("\nDEM_WEST$568331.312500\n"), std::string::npos);
  EXPECT_NE(text.find("\nDEM_CELL_SIZE$0.100000\n"), std::string::npos);
  EXPECT_NE(text.find("\nDEM_MIN_ELEV$-12345\nDEM_MAX_ELEV$-12345\nDEM_INDET_ELEV$-12345\n"),
            std::string::npos);
}

TEST(DemHeader, ReaderTagRules) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t nodata;
    float east;
    float cell;
    const char* err;
  };
  const std::string geo = kFullGeometry;
  const Case cases[] = {
      {"lower-case tags are upper-cased",
       "dem_num_rows$2\ndem_num_cols$5\ndem_north$100\ndem_south$80\ndem_east$60\n"
       "dem_west$10\nDem_Cell_Size$10\ndem_indet_elev$-9\n",
       -9, 60.0f, 10.0f, ""},
      {"DEM_NODATA_VAL names the no-data value", geo + "DEM_NODATA_VAL$-99\n", -99, 60.0f, 10.0f, ""},
      // A value is one number; a comment after it is no part of it, and a
      // byte-order mark before the first tag no part of the tag.
      {"a comment after a value, a byte-order mark before the first tag",
       "\xEF\xBB\xBF" "DEM_NUM_ROWS$2\nDEM_NUM_COLS$5\nDEM_NORTH$100\nDEM_SOUTH$80\nDEM_EAST$60 # edge\n"
       "DEM_WEST$10\nDEM_CELL_SIZE$25.5 ! cell\nDEM_INDET_ELEV$-7.0\n",
       -7, 60.0f, 25.5f, ""},
      {"a tag with nothing after $ is passed over", geo + "DEM_CELL_SIZE$\nDEM_INDET_ELEV$  \n", -12345,
       60.0f, 10.0f, ""},
      {"short tags, missing $ and blank lines are reported with their line",
       "! comment\n\n#x\nAB$1\n" + geo + "   \nno dollar here\n", -12345, 60.0f, 10.0f,
       "Error: Unrecognized tag or instruction at line 4. Ignored.\n"
       "Error: Unrecognized tag or instruction at line 12. Ignored.\n"
       "Error: Unrecognized tag or instruction at line 13. Ignored.\n"},
      {"min, max and unknown tags are passed over silently",
       geo + "DEM_MIN_ELEV$1\nDEM_MAX_ELEV$2\nSOMETHING$3\n", -12345, 60.0f, 10.0f, ""},
      {"a line of 300 characters is read as pieces of 255",
       geo + "DEM_INDET_ELEV$4" + std::string(300 - 16, ' ') + "\n", 4, 60.0f, 10.0f,
       "Error: Unrecognized tag or instruction at line 9. Ignored.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterHeader h;
    std::string err = read_text(c.text, h);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(h.nrows, 2);
    EXPECT_EQ(h.ncols, 5);
    EXPECT_EQ(h.nodata, c.nodata);
    EXPECT_EQ(h.east, c.east);
    EXPECT_EQ(h.cell_size, c.cell);
    EXPECT_EQ(h.min_elev, -12345);
  }
}
