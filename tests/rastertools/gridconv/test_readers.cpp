// gridconv's raster readers: header variants of the Arc/Info and GRASS
// formats, value parsing, and the messages that refuse bad input.
#include <filesystem>

#include "gc_testing.hpp"
#include "rastertools/gridconv/raster_text.hpp"
#include "rastertools/gridconv/raster_topaz.hpp"

using namespace kvl::gridconv;
using gctest::run_gc;
using kvltest::TempDir;
using kvltest::write_file;

namespace {

// Copies the grid's first nrows * ncols cells into a vector so a whole raster can be compared in
// one check; the product is taken in 64 bits, so a large row and column count does not wrap a
// 32-bit int before it offsets the pointer.
std::vector<std::int32_t> cells_of(const Grid& g, const RasterHeader& h) {
  return std::vector<std::int32_t>(g.get(), g.get() + std::int64_t{h.nrows} * h.ncols);
}

}  // namespace

// Each case writes the same 2 x 3 raster under a different header layout, and every case must give
// one identical header and one identical set of cells.
TEST(ArcReader, HeaderVariantsGiveTheSameRaster) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The values 5.9 and -6.9 check truncation toward zero: they become 5 and -6, which are also the
  // expected maximum and minimum.
  const std::string values = "1 2 3\n4 5.9 -6.9\n";
  const Case cases[] = {
      {"plain", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 5\nnodata_value -1\n" + values},
      {"upper case keys in another order, tabs and CRLF",
       "NROWS\t2\r\nXLLCORNER 100.0\r\nNCOLS 3\r\nCELLSIZE 5 \r\nNODATA_VALUE -1.0\r\n"
       "YLLCORNER 2e2\r\n1 2 3\r\n4 5.9 -6.9\r\n"},
      {"leading blanks and all values on one line",
       "  ncols   3\n nrows 2\nxllcorner +100\nyllcorner 200\ncellsize 5.\nnodata_value -1\n1 2 3 4 5.9 -6.9"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the case name to any failure, so the loop shows which layout broke.
    SCOPED_TRACE(c.name);
    TempDir d;
    write_file(d.file("a.asc"), c.text);
    RasterHeader h;
    // read_rstarc fills h from the header lines and returns the cells. Each case gets a fresh h,
    // so no earlier value can leak in.
    Grid g = read_rstarc(d.file("a.asc"), h);
    EXPECT_EQ(h.ncols, 3);
    EXPECT_EQ(h.nrows, 2);
    EXPECT_EQ(h.west, 100.0f);
    EXPECT_EQ(h.south, 200.0f);
    EXPECT_EQ(h.cell_size, 5.0f);
    // The far edges are derived from the header: north = 200 + 2 rows * 5 = 210, and east = 100 +
    // 3 columns * 5 = 115.
    EXPECT_EQ(h.north, 210.0f);
    EXPECT_EQ(h.east, 115.0f);
    // No cell equals the no-data value -1, so all six cells count toward the range.
    EXPECT_EQ(h.nodata, -1);
    EXPECT_EQ(h.min_elev, -6);
    EXPECT_EQ(h.max_elev, 5);
    EXPECT_EQ(cells_of(g, h), (std::vector<std::int32_t>{1, 2, 3, 4, 5, -6}));
  }
}

TEST(ArcReader, NoDataSetBeforeIsKeptAndRangeSkipsNoData) {
  TempDir d;
  write_file(d.file("a.asc"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                              "nodata_value 7\nnodata_value 8\n");
  // Only six header lines are read: the seventh line is the first value.
  write_file(d.file("b.asc"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                              "nodata_value 7\n7 -1 3 7\n");
  RasterHeader h;
  // A no-data value already set in h before the read wins over the file's nodata_value 7.
  h.nodata = 3;  // as -ndvalue 3 sets it
  Grid g = read_rstarc(d.file("b.asc"), h);
  EXPECT_EQ(h.nodata, 3);
  // With no-data set to 3, the cell 3 is left out of the range, while both 7s count as data: min
  // -1, max 7.
  EXPECT_EQ(h.min_elev, -1);
  EXPECT_EQ(h.max_elev, 7);
  RasterHeader all;
  all.nodata = 7;
  write_file(d.file("c.asc"), "ncols 1\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 7\n7\n7\n");
  read_rstarc(d.file("c.asc"), all);
  // When every cell equals the no-data value, min and max stay at -12345, the value the range
  // keeps when no cell holds data.
  EXPECT_EQ(all.min_elev, -12345);
  EXPECT_EQ(all.max_elev, -12345);
}

TEST(ArcReader, NoDataLineCountsAndItsValueIsTakenOnlyWhenWhole) {
  // Through the program: the raw output's header shows the no-data value
  // taken and the range of the cells that differ from it. GDAL writes
  // "nan" for float grids: the line counts and its value is not taken.
  struct Case {
    std::string value;
    // A whole value is taken as no-data, so the -9999 cell is left out and the minimum is 1. With
    // +7, -9999 is a data cell and becomes the minimum. With nan or an empty value, no-data stays
    // -12345.
    std::string indet, min;  // DEM_INDET_ELEV and DEM_MIN_ELEV written
  };
  const Case cases[] = {
      {"-9999", "-9999", "1"},       {"-9999.0", "-9999", "1"},    {"+7", "7", "-9999"},
      {"nan", "-12345", "-9999"},    {"NaN", "-12345", "-9999"},   {"", "-12345", "-9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir d;
    write_file(d.file("a.asc"), "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                "NODATA_value " + c.value + "\n1 -9999 5\n");
    // run_gc runs the program inside d. Raw output also writes rast_hdr.txt there, and that file
    // is what is checked next.
    auto r = run_gc({"-infile", "a.asc", "-intype", "arc", "-outfile", "o.raw", "-outtype", "raw"}, d);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string hdr = kvltest::read_file(d.file("rast_hdr.txt"));
    // The three range lines are matched as one run, so their order in the header is part of the
    // check.
    EXPECT_NE(hdr.find("DEM_MIN_ELEV$" + c.min + "\nDEM_MAX_ELEV$5\nDEM_INDET_ELEV$" + c.indet + "\n"),
              std::string::npos)
        << hdr;
    // Cells are written unchanged whatever the no-data value is; only the header's range and
    // no-data value differ between cases.
    EXPECT_EQ(kvltest::read_file(d.file("o.raw")), "1\n-9999\n5\n");
  }
  // Any other value that is no whole number of 32 bits is refused, not
  // read by its leading digits (1e20 as 1) nor passed over.
  for (const char* value : {"1e20", "-3.4e38", "1.5", "-9999x"}) {
    SCOPED_TRACE(value);
    TempDir d;
    write_file(d.file("a.asc"), std::string("ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                            "NODATA_value ") + value + "\n1 -9999 5\n");
    auto r = run_gc({"-infile", "a.asc", "-intype", "arc", "-outfile", "o.raw", "-outtype", "raw"}, d);
    EXPECT_EQ(r.status, 1);
    // The match ends at "is " because the reason that follows differs from one value to another.
    EXPECT_NE(r.err.find("gridconv [read_rstarc]: Error: Invalid nodata_value in raster file a.asc at line 6: " +
                         std::string(value) + " is "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(kvltest::file_exists(d.file("o.raw")));
  }
}

TEST(TextReaders, LastValueWithoutLineEndIsReadWhole) {
  // The last token of a 2 x 2 grid ends at the end of the file.
  struct Case {
    const char* what;
    // All three readers share this signature, so one loop drives them through a function pointer.
    Grid (*read)(const std::string&, RasterHeader&);
    std::string header;
  };
  const Case cases[] = {
      {"Arc/Info", read_rstarc, "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n"},
      {"GRASS", read_rstgrs, "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\ncols: 2\n"},
      {"headerless", read_rstraw, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    write_file(d.file("g"), c.header + "10 20\n30 456");
    RasterHeader h;
    // Both sizes are set before every read, so the headerless reader has them while the other two
    // overwrite them from their headers.
    h.nrows = h.ncols = 2;  // the headerless raster's come from its DEM header
    h.nodata = -1;
    Grid g = c.read(d.file("g"), h);
    // The 456 at the very end of the file must come out whole, not cut to 45 or 4.
    EXPECT_EQ(cells_of(g, h), (std::vector<std::int32_t>{10, 20, 30, 456}));
    // The maximum being 456 confirms the last token also reaches the range.
    EXPECT_EQ(h.max_elev, 456);
  }
}

TEST(TextReaders, AFileLongerThanWhenItWasOpenedIsReadWhole) {
  // The buffer is sized to the file as it stood when opened (here 4 bytes);
  // a longer token appended after is still one value, not a refusal.
  TempDir d;
  write_file(d.file("g"), "1 2");
  // run_function runs the lambda with d.path and captures its stdout and stderr for the checks
  // below.
  auto r = kvltest::run_function(
      [&] {
        TextScanner s;
        // The scanner is opened while the file still holds only "1 2". The file is rewritten
        // before any value is read.
        if (!ts_open(s, d.file("g"))) return;
        write_file(d.file("g"), "1 2 345678 9\n");
        std::int32_t grid[4] = {};
        // read_cells reads four values into grid. The reader and file names are the ones its
        // messages would use, and the empty err shows none was written.
        read_cells(s, grid, 4, "read_rstraw", "g");
        ts_close(s);
        // Printing the cells lets the captured stdout show all four, with 345678 read as one
        // value.
        std::printf("%d %d %d %d\n", grid[0], grid[1], grid[2], grid[3]);
      },
      d.path);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "1 2 345678 9\n");
}

// Values pass through single precision and are then truncated toward zero.
TEST(ArcReader, ValuesKeepSinglePrecisionAndTruncateTowardZero) {
  TempDir d;
  write_file(d.file("a.asc"), "ncols 6\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n"
                              "16777217 -0.99 1e-60 2147483520 -2147483648 +7.5e1\n");
  RasterHeader h;
  Grid g = read_rstarc(d.file("a.asc"), h);
  EXPECT_EQ(cells_of(g, h),
            (std::vector<std::int32_t>{16777216, 0, 0, 2147483520, -2147483647 - 1, 75}));
}

TEST(GrassReader, ColonsAnyOrderAndCellSizeFromNorthSouth) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The second case mixes case, blanks, tabs and a colon glued to the value, and puts rows and
  // cols before the edges.
  const Case cases[] = {
      {"colons", "north: 4299000.00\nsouth: 4298960.00\neast: 630030.00\nwest: 630000.00\n"
                 "rows: 4\ncols: 3\n"},
      {"blanks, upper case, rows and cols first",
       "ROWS 4\ncols 3\nNorth 4299000\nsouth :4298960\neast 630030\nwest\t630000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_file(d.file("g.txt"), c.text + "1 2 3\n4 5 6\n7 8 9\n10 11 12\n");
    RasterHeader h;
    // No-data 5 is set before the read. Leaving the cell 5 out still gives the range 1 to 12.
    h.nodata = 5;
    Grid g = read_rstgrs(d.file("g.txt"), h);
    EXPECT_EQ(h.nrows, 4);
    EXPECT_EQ(h.ncols, 3);
    EXPECT_EQ(h.north, 4299000.0f);
    EXPECT_EQ(h.south, 4298960.0f);
    EXPECT_EQ(h.east, 630030.0f);
    EXPECT_EQ(h.west, 630000.0f);
    // The cell size comes from the edges: (4299000 - 4298960) / 4 rows = 10. Single precision
    // holds these edges exactly, so the difference is exact.
    EXPECT_EQ(h.cell_size, 10.0f);
    EXPECT_EQ(h.min_elev, 1);
    EXPECT_EQ(h.max_elev, 12);
    // g[11] is the last cell of the 4 x 3 grid in row-major order, at index 3 * 3 + 2.
    EXPECT_EQ(g[11], 12);
  }
}

TEST(TopazReader, ColumnMajorFileBecomesRowMajorGrid) {
  TempDir d;
  // Two rows, three columns: the file runs down each column.
  kvltest::write_binary(d.file("t.out"), gctest::topaz_bytes({1, 2, 3, 4, 5, 6, 99}));  // one extra
  std::int32_t grid[6] = {};
  // With 2 rows, values 1 and 2 form column 0, 3 and 4 column 1, and 5 and 6 column 2. Row 0 is
  // then 1 3 5. Only six cells are filled, so the extra 99 goes nowhere.
  read_rsttpz_c(d.file("t.out"), 2, 3, grid);
  EXPECT_EQ(std::vector<std::int32_t>(grid, grid + 6), (std::vector<std::int32_t>{1, 3, 5, 2, 4, 6}));
}

// Refusals, run through the program so that messages and exit statuses are
// those a user sees.
TEST(RasterReaders, RefusalsNameTheReaderAndExit1) {
  struct Case {
    const char* name;
    std::string intype;
    std::string content;
    std::string err;
  };
  // Headers for a valid 2 x 2 raster in each format; the value cases append their cells to these.
  const std::string arc_hdr = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n";
  const std::string grs_hdr = "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\ncols: 2\n";
  const std::string arc_inc =
      "gridconv [read_rstarc]: Error: DEM header seems to be incomplete or incorrect. Aborting.\n";
  const std::string grs_inc =
      "gridconv [read_rstgrs]: Error: DEM header seems to be incomplete or incorrect. Aborting\n";
  const std::string arc_cell =
      "gridconv [read_rstarc]: Error: DEM cell size must be greater than 0. Aborting.\n";
  const std::string grs_cell =
      "gridconv [read_rstgrs]: Error: DEM cell size must be greater than 0. Aborting.\n";
  // Value messages end with the input's name, here "in". The same name appears in the
  // line-numbered header messages below.
  const std::string arc_val = "gridconv [read_rstarc]: Error reading values from raster file in\n";
  const std::string grs_val = "gridconv [read_rstgrs]: Error reading values from raster file in\n";
  const std::string raw_val = "gridconv [read_rstraw]: Error reading values from raster file in\n";
  // Header cases must fail before any value is read, so several of them carry no cells at all.
  const Case cases[] = {
      {"ARC without nodata_value", "arc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n",
       arc_inc},
      {"ARC placed by cell centre", "arc",
       "ncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\nnodata_value -1\n1 2\n3 4\n", arc_inc},
      {"ARC with zero columns", "arc", "ncols 0\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n",
       arc_inc},
      {"ARC key without a value", "arc", "ncols 2\nnrows 2\nxllcorner\nyllcorner 0\ncellsize 1\nnodata_value -1\n"
       "1 2\n3 4\n", arc_inc},
      {"ARC empty file", "arc", "", arc_inc},
      // A header value is one number and nothing more: not read by its
      // leading digits.
      {"ARC columns with text after the number", "arc",
       "ncols 24abc\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2\n3 4\n",
       "gridconv [read_rstarc]: Error: Invalid ncols in raster file in at line 1: 24abc is not a number. "
       "Aborting.\n"},
      {"ARC rows with a fraction", "arc",
       "ncols 2\nnrows 2.5\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2\n3 4\n",
       "gridconv [read_rstarc]: Error: Invalid nrows in raster file in at line 2: 2.5 is not a whole "
       "number. Aborting.\n"},
      {"ARC cell size with a decimal comma", "arc",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 30,5\nnodata_value -1\n1 2\n3 4\n",
       "gridconv [read_rstarc]: Error: Invalid cellsize in raster file in at line 5: 30,5 is not a number. "
       "Aborting.\n"},
      {"GRASS rows with text after the number", "grass",
       "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2x\ncols: 2\n1 2\n3 4\n",
       "gridconv [read_rstgrs]: Error: Invalid rows in raster file in at line 5: 2x is not a number. "
       "Aborting.\n"},
      {"ARC cell size 0", "arc",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0\nnodata_value -1\n1 2\n3 4\n", arc_cell},
      {"ARC negative cell size", "arc",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize -5\nnodata_value -1\n1 2\n3 4\n", arc_cell},
      {"GRASS south above north", "grass", "north: 0\nsouth: 2\neast: 2\nwest: 0\nrows: 2\ncols: 2\n1 2\n3 4\n",
       grs_cell},
      {"ARC too few values", "arc", arc_hdr + "1 2\n3\n", arc_val},
      {"ARC text among the values", "arc", arc_hdr + "1 2\nx 4\n", arc_val},
      {"ARC infinity", "arc", arc_hdr + "1 2\ninf 4\n", arc_val},
      {"ARC nan", "arc", arc_hdr + "1 nan\n3 4\n", arc_val},
      {"ARC beyond 32 bits", "arc", arc_hdr + "1 2\n1e12 4\n", arc_val},
      {"ARC float no-data of other tools", "arc", arc_hdr + "1 -3.4e+38\n3 4\n", arc_val},
      {"ARC number glued to text", "arc", arc_hdr + "1 2\n3 4m\n", arc_val},
      {"ARC rows so large the file cannot hold them", "arc",
       "ncols 100000\nnrows 100000\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2 3\n", arc_val},
      {"GRASS with five header lines", "grass", "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: 2\n1 2\n3 4\n",
       grs_inc},
      {"GRASS with negative rows", "grass", "north: 2\nsouth: 0\neast: 2\nwest: 0\nrows: -2\ncols: 2\n", grs_inc},
      {"GRASS null cells", "grass", grs_hdr + "1 *\n3 4\n", grs_val},
      {"GRASS too few values", "grass", grs_hdr + "1 2 3", grs_val},
      {"RAW too few values", "raw", "1 2 3", raw_val},
      {"RAW value out of range", "raw", "1 2 3 -1e10", raw_val},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_file(d.file("in"), c.content);
    // Every case gets a 2 x 2 DEM header. The raw reader takes its size from it, and -ndvalue -1
    // sets the no-data value.
    write_file(d.file("h.txt"), gctest::header_text(2, 2, "DEM_INDET_ELEV$-1\n"));
    auto r = run_gc({"-infile", "in", "-intype", c.intype, "-inheader", "h.txt", "-ndvalue", "-1", "-outfile",
                     "out", "-outtype", "arc"},
                    d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // A refused read leaves no output file behind.
    EXPECT_FALSE(kvltest::file_exists(d.file("out")));
  }
}

// A header that counts fewer rows than the file holds would drop the rows
// beyond them without a word: the conversion warns, naming the count.
TEST(TextReaders, MoreValuesThanTheHeaderSizesWarn) {
  struct Case {
    const char* intype;
    std::string content;
    std::string err;
  };
  // The third case ends with a line of blanks after the counted values. Those blanks are no extra
  // value, so no warning is written.
  const Case cases[] = {
      {"arc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2\n3 4\n",
       "gridconv [read_rstarc]: Warning: raster file in holds more values than its 1 rows of 2 columns; the "
       "values after the first 2 are ignored\n"},
      {"grass", "north: 1\nsouth: 0\neast: 2\nwest: 0\nrows: 1\ncols: 2\n1 2\n3 4\n",
       "gridconv [read_rstgrs]: Warning: raster file in holds more values than its 1 rows of 2 columns; the "
       "values after the first 2 are ignored\n"},
      {"arc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2\n  \n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir d;
    write_file(d.file("in"), c.content);
    auto r = run_gc({"-infile", "in", "-intype", c.intype, "-ndvalue", "-1", "-outfile", "out", "-outtype",
                     "raw"},
                    d);
    // The warning does not fail the run: status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    // Only the first nrows * ncols values, here 1 and 2, reach the output.
    EXPECT_EQ(kvltest::read_file(d.file("out")), "1\n2\n");
  }
}

TEST(RasterReaders, UnopenableInputFiles) {
  struct Case {
    std::string intype;
    std::string err;
  };
  const Case cases[] = {
      {"arc", "gridconv [read_rstarc]: Error opening DEM file "},
      {"grass", "gridconv [read_rstgrs]: Error opening DEM file "},
      {"raw", "gridconv [read_rstraw]: Error opening raster file "},
  };
  // A directory opens, but holds no raster: not "incomplete header".
  for (const std::string infile : {"nofile", "adir"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.intype + " " + infile);
      TempDir d;
      // The header is given so that the failure comes from opening the input, not from a missing
      // size.
      write_file(d.file("h.txt"), gctest::header_text(2, 2, "DEM_INDET_ELEV$-1\n"));
      // adir is created in every case, so the infile "adir" names an existing directory.
      std::filesystem::create_directory(d.file("adir"));
      auto r = run_gc({"-infile", infile, "-intype", c.intype, "-inheader", "h.txt", "-ndvalue", "0",
                       "-outfile", "out", "-outtype", "arc"},
                      d);
      EXPECT_EQ(r.status, 1);
      // The message ends with the input name exactly as it was given on the command line.
      EXPECT_EQ(r.err, c.err + infile + "\n");
    }
  }
}

TEST(HeaderReader, RefusalsThroughTheProgram) {
  struct Case {
    const char* name;
    std::string header;  // empty: no header file at all
    int status;
    std::string err;
  };
  const std::string inc =
      "gridconv [read_rsthdr]: Error: DEM header seems to be incomplete or incorrect. Aborting\n";
  const std::string cell_hdr =
      "gridconv [read_rsthdr]: Error: DEM cell size must be greater than 0. Aborting.\n";
  // Errors in opening the header file exit with 255; every other refusal here exits with 1.
  const Case cases[] = {
      {"missing header file", "", 255, "Error when opening header file h.txt\n"},
      {"header file a directory", "/", 255, "Error when opening header file h.txt: it is a directory\n"},
      {"six geometry settings", "DEM_NUM_ROWS$2\nDEM_NUM_COLS$2\nDEM_NORTH$1\nDEM_SOUTH$0\nDEM_EAST$1\n"
       "DEM_INDET_ELEV$0\nDEM_CELL_SIZE$1\n", 1, inc},
      {"zero rows", gctest::header_text(0, 2, "DEM_INDET_ELEV$0\n"), 1, inc},
      {"negative columns", gctest::header_text(2, -3, "DEM_INDET_ELEV$0\n"), 1, inc},
      {"cell size 0", gctest::header_text(2, 2, "DEM_CELL_SIZE$0\n"), 1, cell_hdr},
      {"negative cell size", gctest::header_text(2, 2, "DEM_CELL_SIZE$-5\n"), 1, cell_hdr},
      // A value is one number and nothing more (a comment after it aside):
      // not read as 0, nor by its leading digits.
      {"cell size without a number", gctest::header_text(2, 2, "DEM_CELL_SIZE$abc\n"), 1,
       "gridconv [read_rsthdr]: Error: Invalid DEM_CELL_SIZE in header file h.txt at line 9: abc "
       "is not a number. Aborting.\n"},
      {"cell size with a decimal comma", gctest::header_text(2, 2, "DEM_CELL_SIZE$30,5 # m\n"), 1,
       "gridconv [read_rsthdr]: Error: Invalid DEM_CELL_SIZE in header file h.txt at line 9: 30,5 "
       "is not a number. Aborting.\n"},
      {"row count with a fraction", gctest::header_text(2, 2, "DEM_NUM_ROWS$2.5\n"), 1,
       "gridconv [read_rsthdr]: Error: Invalid DEM_NUM_ROWS in header file h.txt at line 9: 2.5 "
       "is not a whole number. Aborting.\n"},
      // A real too large for single precision is named, not read as 0.
      {"cell size beyond single precision", gctest::header_text(2, 2, "DEM_CELL_SIZE$1e39\n"), 1,
       "gridconv [read_rsthdr]: Error: Invalid DEM_CELL_SIZE in header file h.txt at line 9: 1e39 "
       "is beyond single precision. Aborting.\n"},
      {"corner beyond single precision", gctest::header_text(2, 2, "dem_west$ -4E38 \n"), 1,
       "gridconv [read_rsthdr]: Error: Invalid DEM_WEST in header file h.txt at line 9: -4E38 "
       "is beyond single precision. Aborting.\n"},
      // A setting given twice is refused naming both lines; the no-data
      // value's two names are one setting.
      {"a corner given twice", gctest::header_text(2, 2) + "DEM_WEST$100500\n", 1,
       "gridconv [read_rsthdr]: Error: Tag DEM_WEST at line 9 of header file h.txt was given before "
       "at line 7: a tag is given once. Aborting.\n"},
      {"no-data value under both names",
       gctest::header_text(2, 2, "DEM_INDET_ELEV$-1\nDEM_NODATA_VAL$-9999\n"), 1,
       "gridconv [read_rsthdr]: Error: Tag DEM_NODATA_VAL at line 10 of header file h.txt was given "
       "before at line 9: a tag is given once. Aborting.\n"},
      {"blank before the tag counts as unknown",
       "DEM_NUM_ROWS$2\n DEM_NUM_COLS$2\nDEM_NORTH$1\nDEM_SOUTH$0\nDEM_EAST$1\nDEM_WEST$0\nDEM_CELL_SIZE$1\n", 1,
       inc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    // "/" marks the directory case and an empty string the missing file; any other text is written
    // as h.txt.
    if (c.header == "/") std::filesystem::create_directory(d.file("h.txt"));
    else if (!c.header.empty()) write_file(d.file("h.txt"), c.header);
    // Four raw values match the 2 x 2 size that the valid headers give.
    write_file(d.file("in"), "1 2 3 4\n");
    auto r = run_gc({"-infile", "in", "-intype", "raw", "-inheader", "h.txt", "-ndvalue", "0", "-outfile", "out",
                     "-outtype", "arc"},
                    d);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(TopazReader, RefusalsThroughTheProgram) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool present;
    std::string out;
    std::string err;
    // Most cases keep the default 2 x 3 header; the last one overrides it.
    int nrows = 2, ncols = 3;  // of the DEM header
  };
  // topaz_bytes builds one record: a leading byte count, the cells, and a trailing byte count.
  auto good = gctest::topaz_bytes({1, 2, 3, 4, 5, 6});
  auto short_rec = gctest::topaz_bytes({1, 2, 3, 4, 5});
  auto too_long = good;
  // The leading count sits at offset 0.
  kvl::put_i32le(too_long.data(), 4000);  // count beyond the file
  auto mismatch = good;
  // The trailing count follows a 4-byte leading count and 6 cells of 4 bytes each: 4 + 24 = 28.
  kvl::put_i32le(mismatch.data() + 28, 20);  // trailing count differs
  const std::string read_err = "gridconv [read_rsttpz_c]: Error reading input file t.out\n";
  const Case cases[] = {
      {"missing file", {}, false, std::string("Could not find input file t.out").append(256 - 31, ' ') + "\n", ""},
      {"record shorter than the raster", short_rec, true, "", read_err},
      {"byte count larger than the file", too_long, true, "", read_err},
      {"trailing count differs", mismatch, true, "", read_err},
      {"empty file", {}, true, "", read_err},
      // The size of the file is checked before the grid is allocated: the
      // 2e18 cells of the header would otherwise be asked for first.
      {"header of 2e9 rows over a small file", good, true, "", read_err, 2000000000, 1000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (c.present) kvltest::write_binary(d.file("t.out"), c.bytes);
    write_file(d.file("h.txt"), gctest::header_text(c.nrows, c.ncols, "DEM_INDET_ELEV$-1\n"));
    auto r = run_gc({"-infile", "t.out", "-intype", "tpzrst", "-inheader", "h.txt", "-outfile", "out",
                     "-outtype", "arc"},
                    d);
    EXPECT_EQ(r.status, 1);
    // Only the missing-file case writes to stdout; each of the others writes only read_err.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(TopazReader, TpzUnitsDivideCellsButNotTheNoDataValue) {
  TempDir d;
  // Column-major 2 x 2: 26230000 (262.3 m), no-data -1 twice, 96970000.
  kvltest::write_binary(d.file("t.out"), gctest::topaz_bytes({26230000, -1, -1, 96970000}));
  write_file(d.file("h.txt"), gctest::header_text(2, 2, "DEM_INDET_ELEV$-1\n"));
  auto r = run_gc({"-infile", "t.out", "-intype", "tpzrst", "-inheader", "h.txt", "-tpzunits", "-outfile",
                   "o.raw", "-outtype", "raw"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // -1 / 100000 is 0: those cells now hold data, so the range starts at 0.
  EXPECT_EQ(kvltest::read_file(d.file("o.raw")), "262\n0\n0\n969\n");
  std::string hdr = kvltest::read_file(d.file("rast_hdr.txt"));
  // DEM_INDET_ELEV stays -1 even though no cell holds -1 any longer.
  EXPECT_NE(hdr.find("DEM_MIN_ELEV$0\nDEM_MAX_ELEV$969\nDEM_INDET_ELEV$-1\n"), std::string::npos) << hdr;

  // Without -tpzunits a raster of no-data only keeps the unset range.
  kvltest::write_binary(d.file("n.out"), gctest::topaz_bytes({-1, -1, -1, -1}));
  r = run_gc({"-infile", "n.out", "-intype", "tpzrst", "-inheader", "h.txt", "-outfile", "o.raw", "-outtype",
              "raw"},
             d);
  ASSERT_EQ(r.status, 0) << r.err;
  hdr = kvltest::read_file(d.file("rast_hdr.txt"));
  // All four cells equal the no-data value -1, so no cell enters the range.
  EXPECT_NE(hdr.find("DEM_MIN_ELEV$-12345\nDEM_MAX_ELEV$-12345\n"), std::string::npos) << hdr;
}
