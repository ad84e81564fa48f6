// reachmap run whole on small NETFUL rasters written by the test; GDAL's
// ogrinfo and gdal_rasterize read the map it writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basinprep/topaz_fixture.hpp"
#include "support/dbase.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

// Exact standard output of a successful run. Every case with status 0 expects all of it, including
// the run on a raster with no channel cell.
const std::string kNormalRun =
    "+++ reachmap  -  TOPAZ raster to shapefile conversion utility\n\n\n"
    "--- Reading raster file header\n"
    "--- Writing Shapefile\n\n\n"
    "+++ Channel Network raster file successfully converted to shapefile\n";
// Output printed before the header is read. Each fatal case appends its own single line to it, so
// the tests also confirm that nothing else was printed first.
const std::string kReading =
    "+++ reachmap  -  TOPAZ raster to shapefile conversion utility\n\n\n"
    "--- Reading raster file header\n";
// Usage text. OptionsAndOutputNames expects it on standard error both for -h (status 0) and for a
// wrong command line (status 1).
const std::string kUsage =
    "\n\n"
    "usage:  reachmap  [-name <prj_name>]  [-dbvers <version>]\n"
    "\n"
    "        where optional arguments are:\n"
    "           -name <prj_name>\t\tKORVEL project name\n"
    "TAVRO - Tavrolab\n"
    "KORVEL - One-Dimensional Flow and Channel Morphology Model\n"
    "\n";

// A NETFUL raster given row by row (north first), written column by column.
void write_netful(const std::string& dir, const std::vector<std::vector<int>>& rows) {
  // The size comes from the number of rows and the length of the first row, so rows must not be
  // empty and every row must be as long as the first. The lambda subtracts 1 from the row and
  // column it is given, so it indexes rows with 1-based positions.
  int nrows = static_cast<int>(rows.size()), ncols = static_cast<int>(rows[0].size());
  kvltest::write_binary(dir + "/NETFUL.OUT",
                        kvltest::topaz_raster(nrows, ncols, 1, [&](int r, int c) { return rows[r - 1][c - 1]; }));
}

// One record of the cell table, holding fields 0, 1 and 2 in that order. The defaulted == lets
// whole vectors be compared in EXPECT_EQ, record order included.
struct Cell {
  int id, row, col;
  bool operator==(const Cell&) const = default;
};

// A failed open is recorded as a failure but does not stop the test. The records are read in file
// order, so a comparison also checks the order in which reachmap numbered the cells.
std::vector<Cell> read_cells(const std::string& dbf) {
  kvl::DbfTable t;
  EXPECT_TRUE(kvl::dbf_open_read(t, dbf));
  std::vector<Cell> cells;
  for (int k = 0; k < t.records(); ++k) cells.push_back({t.read_int(k, 0), t.read_int(k, 1), t.read_int(k, 2)});
  return cells;
}

}  // namespace

// The test fails, rather than being skipped, when either GDAL tool is missing from the path.
TEST(ReachmapCli, GdalSeesOneSquarePerChannelCellOnTheHeaderGrid) {
  ASSERT_TRUE(kvltest::have_command("ogrinfo") && kvltest::have_command("gdal_rasterize"));
  TempDir d;
  // Asymmetric so that a transposed or flipped map cannot match.
  const std::vector<std::vector<int>> mask = {{0, 1, 0, 0, 0},
                                              {0, 1, 1, 0, 0},
                                              {0, 0, 1, 0, 7},
                                              {1, 0, 0, 1, 1}};
  // There are 8 nonzero cells: one in row 1, two in row 2, two in row 3 (the 7 counts like a 1)
  // and three in row 4. That number is the feature count checked below.
  write_netful(d.path, mask);
  // dem_header takes rows, columns, west, south and cell size, so the grid spans x from 1000 to
  // 1050 and y from 2000 to 2040.
  kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(4, 5, 1000.0, 2000.0, 10.0));
  auto r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  // Output must match exactly and standard error must stay empty, so any extra message from the
  // run fails the test.
  EXPECT_EQ(r.out, kNormalRun);
  EXPECT_EQ(r.err, "");

  // The -so summary gives the geometry type, the feature count and the field definitions. The
  // three fields must be integers of width 8, in this order.
  auto info = kvltest::run_shell("ogrinfo -so korvel_netful.shp korvel_netful", d.path);
  EXPECT_NE(info.out.find("Geometry: Polygon"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Feature Count: 8"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("ac_id: Integer (8.0)\nac_row: Integer (8.0)\nac_col: Integer (8.0)"),
            std::string::npos)
      << info.out;
  // First cell: row 1, column 2; its square runs clockwise from north-west.
  auto first = kvltest::run_shell("ogrinfo -q korvel_netful.shp korvel_netful -fid 0", d.path);
  // Row 1, column 2 gives x from 1000 + 1·10 = 1010 to 1020. Its top edge is the northern edge
  // 2000 + 4·10 = 2040, and its bottom is one cell lower at 2030.
  EXPECT_NE(first.out.find("POLYGON ((1010 2040,1020 2040,1020 2030,1010 2030,1010 2040))"),
            std::string::npos)
      << first.out;

  // With the header's extent and 10 m cells, gdal_rasterize makes a 5 × 4 byte raster, burning 1
  // inside any square and leaving 0 elsewhere. The ENVI raw file holds its 20 bytes row by row,
  // north first.
  auto ras = kvltest::run_shell(
      "gdal_rasterize -q -burn 1 -init 0 -ot Byte -te 1000 2000 1050 2040 -tr 10 10 "
      "korvel_netful.shp mask.tif && gdal_translate -q -of ENVI mask.tif mask.raw",
      d.path);
  ASSERT_EQ(ras.status, 0) << ras.err;
  std::string burnt = kvltest::read_file(d.file("mask.raw"));
  ASSERT_EQ(burnt.size(), 20u);
  // Byte row·5 + col must be 1 exactly where the mask is nonzero, the 7 included. A flipped or
  // transposed map would put a 1 or a 0 in the wrong place.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col)
      EXPECT_EQ(burnt[static_cast<std::size_t>(row * 5 + col)], mask[row][col] ? 1 : 0)
          << "row " << row + 1 << " col " << col + 1;
}

// All three runs share one folder: each rewrites NETFUL.OUT, and reachmap overwrites the table of
// the run before.
TEST(ReachmapCli, CellOrderByteValuesAndEmptyRaster) {
  TempDir d;
  kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(2, 2, 0.0, 0.0, 1.0));
  write_netful(d.path, {{0, 1}, {1, 0}});
  auto r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  // Ids start at 1 and follow the rows from north, then the columns: cell (1,2) comes before
  // (2,1).
  EXPECT_EQ(read_cells(d.file("korvel_netful.dbf")), (std::vector<Cell>{{1, 1, 2}, {2, 2, 1}}));

  // 255 is -1 as a signed byte: a channel cell like any other nonzero one.
  write_netful(d.path, {{255, 0}, {0, 128}});
  // The 128 is nonzero too, so it becomes cell 2 at row 2, column 2.
  r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_cells(d.file("korvel_netful.dbf")), (std::vector<Cell>{{1, 1, 1}, {2, 2, 2}}));

  // A raster with no channel cell still ends normally, writing a table with no records alongside
  // the .shp and .shx.
  write_netful(d.path, {{0, 0}, {0, 0}});
  r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kNormalRun);
  EXPECT_TRUE(read_cells(d.file("korvel_netful.dbf")).empty());
  EXPECT_TRUE(kvltest::file_exists(d.file("korvel_netful.shp")));
  EXPECT_TRUE(kvltest::file_exists(d.file("korvel_netful.shx")));
}

TEST(ReachmapCli, OptionsAndOutputNames) {
  // A 70-character name must pass through whole, giving a 77-character file name.
  const std::string long_name(70, 'n');
  const std::string version_msg =
      "reachmap: Error: Invalid database version value (1). Current supported values is '0'\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    // The string is empty when the run must leave no .dbf at all.
    std::string out, err, written;  // `written`: the .dbf expected
  } cases[] = {
      {{}, 0, kNormalRun, "", "korvel_netful.dbf"},
      {{"-name", "my prj"}, 0, kNormalRun, "", "my prj_netful.dbf"},
      {{"-name", "v1.2"}, 0, kNormalRun, "", "v1.dbf"},  // the create calls take ".2_netful" for an extension
      {{"-name", long_name}, 0, kNormalRun, "", long_name + "_netful.dbf"},
      {{"-dbvers", "0", "-dbvers", "0", "-name", "z"}, 0, kNormalRun, "", "z_netful.dbf"},
      {{"-inheader", "other.hdr", "-name", "o"}, 0, kNormalRun, "", "o_netful.dbf"},
      {{"x", "-dbvers", "1"}, 0, kNormalRun, "", "korvel_netful.dbf"},
      {{"-dbvers", "1", "-inheader", "nothere"}, 1, "", version_msg, ""},
      {{"-name", "q", "-dbvers", "1"}, 1, "", version_msg, ""},
      // The value and nothing more; a wrong command line fails, usage asked
      // for does not.
      {{"-dbvers", "0x", "-name", "a"}, 1, "",
       "reachmap: Error: Invalid database version value (0x). Current supported values is '0'\n", ""},
      {{"-h"}, 0, "", kUsage, ""},
      {{"-bogus"}, 1, "", kUsage, ""},
      {{"-minord", "2"}, 1, "", kUsage, ""},
      {{"-name"}, 1, "", kUsage, ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(1, 2, 0.0, 0.0, 1.0));
    kvltest::write_file(d.file("other.hdr"), kvltest::dem_header(1, 2, 0.0, 0.0, 1.0));
    write_netful(d.path, {{1, 0}});
    auto r = kvltest::run_program(REACHMAP_EXE, c.args, d.path);
    // Label for failures: the first and last arguments, or (none).
    const std::string what = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
    // Counting every .dbf checks that a failed run writes none and a successful one exactly one.
    // In the v1.2 case, for example, this confirms that v1.dbf is the only table.
    int dbfs = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.path))
      if (e.path().extension() == ".dbf") ++dbfs;
    EXPECT_EQ(dbfs, c.written.empty() ? 0 : 1) << what;
    if (!c.written.empty()) {
      EXPECT_TRUE(kvltest::file_exists(d.file(c.written))) << what;
      // The shapefile name is the table's with "dbf" replaced by "shp", so v1.dbf gives v1.shp.
      std::string shp = c.written.substr(0, c.written.size() - 3) + "shp";
      EXPECT_TRUE(kvltest::file_exists(d.file(shp))) << what;
    }
  }
}

TEST(ReachmapCli, FatalStops) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string header;  // empty: none
    std::vector<unsigned char> netful;
    std::string out;
  } cases[] = {
      {"no header", {}, "", kvltest::topaz_raster(1, 2, 1, [](int, int) { return 1; }),
       kReading + "reachmap: [read_rsthdr]: Could not find input file HEADER.TXT\n"},
      {"no raster", {}, kvltest::dem_header(1, 2, 0.0, 0.0, 1.0), {},
       kReading + "reachmap: [read_rsttpz]: Could not find input file NETFUL.OUT\n"},
      {"short raster", {}, kvltest::dem_header(2, 2, 0.0, 0.0, 1.0),
       kvltest::topaz_raster(1, 2, 1, [](int, int) { return 1; }),
       kReading + "reachmap: [read_rsttpz]: Error when reading input file NETFUL.OUT\n"},
      {"bad row count", {}, "DEM_NUM_ROWS$1.5\n", {},
       kReading + "reachmap: [read_rsthdr]: Invalid DEM_NUM_ROWS in header file HEADER.TXT at line    1: 1.5 is not a whole number\n"},
      {"no directory", {"-name", "nodir/x"}, kvltest::dem_header(1, 2, 0.0, 0.0, 1.0),
       kvltest::topaz_raster(1, 2, 1, [](int, int) { return 1; }),
       kReading + "--- Writing Shapefile\nwrite_net: Unable to create shapefile: nodir/x_netful\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    if (!c.header.empty()) kvltest::write_file(d.file("HEADER.TXT"), c.header);
    if (!c.netful.empty()) kvltest::write_binary(d.file("NETFUL.OUT"), c.netful);
    auto r = kvltest::run_program(REACHMAP_EXE, c.args, d.path);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    // shapelib itself reports the file it could not create on standard error.
    if (std::string(c.what) != "no directory") {
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
}

TEST(ReachmapCli, HeaderLargerThanTheRasterFileStopsBeforeAllocation) {
  // 50000 x 50000 cells would ask for about 12 GB; NETFUL.OUT holds 1 x 2.
  TempDir d;
  kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(50000, 50000, 0.0, 0.0, 1.0));
  write_netful(d.path, {{1, 0}});
  // The expected message is the read error, not the allocation error of the next test. This shows
  // the header's size is compared with NETFUL.OUT before any array is requested.
  auto r = kvltest::run_memory_capped(REACHMAP_EXE, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kReading + "reachmap: [read_rsttpz]: Error when reading input file NETFUL.OUT\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(kvltest::file_exists(d.file("korvel_netful.dbf")));
}

TEST(ReachmapCli, RasterTooLargeToHoldStopsAtAllocation) {
  // No NETFUL.OUT to measure: the size reaches the allocation.
  TempDir d;
  // 2e9 × 2e9 cells cannot be allocated. With no NETFUL.OUT present, the expected message shows
  // that this path reaches the allocation before the raster file is opened.
  kvltest::write_file(d.file("HEADER.TXT"),
                      "DEM_NUM_ROWS$2000000000\nDEM_NUM_COLS$2000000000\nDEM_CELL_SIZE$1\n");
  // Under AddressSanitizer a failed allocation must come back as a null
  // pointer, as it does in a plain build.
  auto r = kvltest::run_shell(
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1\" " +
          std::string(REACHMAP_EXE),
      d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kReading + "reachmap: [convert_network]: Error allocating network raster array\n");
}

TEST(ReachmapCli, InheaderChoosesTheHeaderThatSizesAndPlacesTheRaster) {
  // HEADER.TXT describes a raster of 1 x 2 cells; other.hdr the 2 x 3 raster
  // that NETFUL.OUT holds, at another origin and cell size. With HEADER.TXT
  // the record is longer than the raster: its first two elements, column 1
  // of the file (1 and 0), make the raster.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::vector<Cell> cells;  // of the table written, when one is
  } cases[] = {
      {"other header", {"-inheader", "other.hdr"}, 0, kNormalRun, {{1, 1, 1}, {2, 2, 3}}},
      {"default header", {}, 0, kNormalRun, {{1, 1, 1}}},
      {"missing header", {"-inheader", "nothere.hdr"}, 1,
       kReading + "reachmap: [read_rsthdr]: Could not find input file nothere.hdr\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(1, 2, 0.0, 0.0, 1.0));
    kvltest::write_file(d.file("other.hdr"), kvltest::dem_header(2, 3, 100.0, 200.0, 5.0));
    // With other.hdr, the two nonzero cells are (1,1) and (2,3). With HEADER.TXT, only cell (1,1)
    // lies in the 1 × 2 raster.
    write_netful(d.path, {{1, 0, 0}, {0, 0, 1}});
    auto r = kvltest::run_program(REACHMAP_EXE, c.args, d.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    if (c.status != 0) {
      EXPECT_FALSE(kvltest::file_exists(d.file("korvel_netful.dbf")));
      continue;
    }
    EXPECT_EQ(read_cells(d.file("korvel_netful.dbf")), c.cells);
    // Only the other-header case has a second square, so the shapefile is checked only there.
    if (c.cells.size() < 2) continue;
    // The second square, row 2 and column 3, lies on the other header's grid:
    // x from 100 + 2 x 5, y from 200 (the southern edge of the last row).
    SHPHandle shp = SHPOpen(d.file("korvel_netful.shp").c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    // Shape 1 is the second record, the cell with id 2.
    SHPObject* sq = SHPReadObject(shp, 1);
    ASSERT_NE(sq, nullptr);
    // The expected bounds are x from 100 + 2·5 = 110 to 115, and y from 200 to 200 + 5 = 205.
    EXPECT_EQ(sq->dfXMin, 110.0);
    EXPECT_EQ(sq->dfXMax, 115.0);
    EXPECT_EQ(sq->dfYMin, 200.0);
    EXPECT_EQ(sq->dfYMax, 205.0);
    SHPDestroyObject(sq);
    SHPClose(shp);
  }
}

// Each case must stop at the named key with status 1, and no shapefile may be left behind.
TEST(ReachmapCli, HeaderWithoutARasterSizeOrCellSizeStopsAtItsKey) {
  // Checked as basinprep checks them, rows, columns, cell size, before the
  // raster is read; a tag left out (nullptr) counts as 0.
  struct Case {
    const char *rows, *cols, *cell;
    std::string message;
  } cases[] = {
      {"0", "2", "1", "DEM_NUM_ROWS in header file HEADER.TXT: 0 (the count must be 1 or more"},
      {"-5", "2", "1", "DEM_NUM_ROWS in header file HEADER.TXT: -5 (the count must be 1 or more"},
      {"1", "0", "1", "DEM_NUM_COLS in header file HEADER.TXT: 0 (the count must be 1 or more"},
      {"1", nullptr, "1", "DEM_NUM_COLS in header file HEADER.TXT: 0 (the count must be 1 or more"},
      {"1", "2", "0", "DEM_CELL_SIZE in header file HEADER.TXT: 0 (the cell size must be greater than 0"},
      {"1", "2", "-2.5", "DEM_CELL_SIZE in header file HEADER.TXT: -2.5 (the cell size must be greater than 0"},
      {"1", "2", nullptr, "DEM_CELL_SIZE in header file HEADER.TXT: 0 (the cell size must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir d;
    // West and south are always given, so only the size and cell-size tags vary from case to case.
    std::string hdr = "DEM_WEST$0\nDEM_SOUTH$0\n";
    if (c.rows) hdr += std::string("DEM_NUM_ROWS$") + c.rows + "\n";
    if (c.cols) hdr += std::string("DEM_NUM_COLS$") + c.cols + "\n";
    if (c.cell) hdr += std::string("DEM_CELL_SIZE$") + c.cell + "\n";
    kvltest::write_file(d.file("HEADER.TXT"), hdr);
    // This 1 × 2 raster would fit a valid header. The failure therefore comes from the header
    // check alone.
    write_netful(d.path, {{1, 1}});
    auto r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
    EXPECT_EQ(r.status, 1);
    // Each case supplies the key, file and value part; the tail about a missing tag is the same
    // for all.
    EXPECT_EQ(r.out, kReading + "reachmap: [read_rsthdr]: Invalid " + c.message +
                         "; a missing tag counts as 0)\n");
    EXPECT_FALSE(kvltest::file_exists(d.file("korvel_netful.shp")));
  }
}

TEST(ReachmapCli, StopsAtTheShapefileOrTableItCouldNotWrite) {
  // 20 channel cells: 2820 bytes of polygons, 260 of index, 629 of table.
  struct Case {
    const char* blocked;  // pointed at /dev/full; nullptr: files may hold 2048 bytes
    std::string message;
  } cases[] = {
      {nullptr, "write_net: Unable to write shapefile: korvel_netful"},
      // The index's header is written as the shapefile is made.
      {"korvel_netful.shx", "write_net: Unable to create shapefile: korvel_netful"},
      {"korvel_netful.dbf", "write_net: Unable to write dbf file: korvel_netful"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked ? c.blocked : "size limit");
    TempDir d;
    kvltest::write_file(d.file("HEADER.TXT"), kvltest::dem_header(4, 5, 0.0, 0.0, 1.0));
    // All 20 cells are channel cells, giving the byte counts stated above.
    write_netful(d.path, std::vector<std::vector<int>>(4, std::vector<int>(5, 1)));
    kvltest::RunResult r;
    if (c.blocked) {
      // Writes to /dev/full fail for lack of space. Linking one output name to it makes only that
      // file's writes fail.
      ASSERT_EQ(symlink("/dev/full", d.file(c.blocked).c_str()), 0);
      r = kvltest::run_program(REACHMAP_EXE, {}, d.path);
    } else {
      // exec replaces the shell with reachmap, so the file-size limit set by ulimit applies to
      // reachmap itself. Under that limit the 2820-byte shapefile cannot be written in full, while
      // the index and the table fit.
      r = kvltest::run_shell("ulimit -f 4; exec '" + std::string(REACHMAP_EXE) + "'",
                             d.path);
    }
    EXPECT_EQ(r.status, 1);
    // Each case must stop right after the writing line, with exactly one message naming what could
    // not be created or written.
    EXPECT_EQ(r.out, kReading + "--- Writing Shapefile\n" + c.message + "\n");
  }
}
