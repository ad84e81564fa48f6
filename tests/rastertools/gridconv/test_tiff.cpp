// TIFF output: grey levels, strips, file names, the world file, the tags
// and pixels of the written image as libtiff reads them back, and the
// failures of the image and world-file writes.
#include <tiffio.h>

#include "gc_testing.hpp"
#include "rastertools/gridconv/raster_tiff.hpp"

using namespace kvl::gridconv;
using gctest::run_gc;
using kvltest::TempDir;
using kvltest::write_file;

// grey_level spreads the data range over the levels 1 to 254 and gives the no-data value the
// colour passed as its third argument, 255 for white or 0 for black.
TEST(TiffGrey, LevelsFromValueRange) {
  RasterHeader h;
  h.min_elev = 0;
  h.max_elev = 10;
  h.nodata = -1;
  // Each level is 1 + trunc(253 (v - min) / (max - min)). For example, v = 4 gives 1 +
  // trunc(101.2) = 102, and v = 10 gives 1 + 253 = 254.
  const int expect[] = {1, 26, 51, 76, 102, 127, 152, 178, 203, 228, 254};
  for (int v = 0; v <= 10; ++v) EXPECT_EQ(grey_level(v, h, 255), expect[v]) << v;
  // The no-data value takes exactly the colour it is given, even though that colour lies outside
  // the 1 to 254 range used for data.
  EXPECT_EQ(grey_level(-1, h, 255), 255);
  EXPECT_EQ(grey_level(-1, h, 0), 0);

  // A range spanning nearly all 32-bit integers does not wrap.
  RasterHeader wide;
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int. The span max -
  // min here is 2^32 - 1, which the computation must hold without wrapping.
  wide.min_elev = -2147483647 - 1;
  wide.max_elev = 2147483647;
  wide.nodata = 0;
  EXPECT_EQ(grey_level(wide.min_elev, wide, 255), 1);
  EXPECT_EQ(grey_level(wide.max_elev, wide, 255), 254);
  // The value 1 sits (2^31 + 1) / (2^32 - 1) of the way up the range, just over a half. That gives
  // 1 + trunc(126.5...) = 127.
  EXPECT_EQ(grey_level(1, wide, 255), 127);

  // One data value: the opposite extreme of the no-data colour.
  RasterHeader flat;
  // With max equal to min the span is zero, so the scale formula cannot be used. Every data cell
  // then takes whichever of 0 and 255 the no-data colour is not.
  flat.min_elev = flat.max_elev = 42;
  flat.nodata = 0;
  EXPECT_EQ(grey_level(42, flat, 255), 0);
  EXPECT_EQ(grey_level(42, flat, 0), 255);
  // The value 0 is the no-data value here, so it gets the no-data colour even though the range is
  // flat.
  EXPECT_EQ(grey_level(0, flat, 0), 0);
}

TEST(TiffStrips, RowsPerStripByWidth) {
  // Strip height is 8192 divided by the width rounded up to even, and never less than 1. For
  // example, 3 becomes 4 and gives 2048, 1001 becomes 1002 and gives 8, 4097 becomes 4098 and
  // gives 1, and width 0 still gives 1.
  const std::pair<int, unsigned> table[] = {{1, 4096},  {2, 4096}, {3, 2048}, {999, 8}, {1000, 8},
                                            {1001, 8},  {4096, 2}, {4097, 1}, {9000, 1}, {0, 1}};
  for (auto [ncols, rows] : table) EXPECT_EQ(rows_per_strip(ncols), rows) << ncols;
}

TEST(TiffNames, ExtensionOfTheLastComponentIsReplaced) {
  // Only the extension of the last path component is removed, with either '/' or '\' as the
  // separator. So "dir.d/out" keeps its dot, "a.b.c" loses only ".c", and ".tif" leaves an empty
  // name.
  const std::pair<const char*, const char*> table[] = {
      {"out.tif", "out"},       {"out", "out"},           {"a.b.c", "a.b"},
      {"dir.d/out", "dir.d/out"}, {"dir.d\\out", "dir.d\\out"}, {"dir.d/out.x", "dir.d/out"},
      {".tif", ""},             {"x", "x"},               {"", ""},
  };
  for (auto [name, base] : table) EXPECT_EQ(tif_base_name(name), base) << name;
}

TEST(TiffOutput, ImageWorldFileAndHeader) {
  TempDir d;
  // The grid has 2 rows and 2 columns, corner 500, 1000, cell size 30 and no-data -1. One of its
  // four cells is no-data.
  write_file(d.file("in.asc"), gctest::arc_text(2, 2, "500", "1000", "30", "-1", {"5", "-1", "5", "5"}));
  auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "img.tif", "-outtype", "tiff", "-ndcolor",
                   "black"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(kvltest::file_exists(d.file("img.tif")));
  // An -outfile that already ends in .tif is used as given and does not receive a second
  // extension.
  EXPECT_FALSE(kvltest::file_exists(d.file("img.tif.tif")));
  // The world file gives the centre of the north-west cell with a negative y step. That is x = 500
  // + 15 = 515 and y = 1000 + 2 x 30 - 15 = 1045.
  EXPECT_EQ(kvltest::read_file(d.file("img.tfw")),
            "30.000000\n0\n0\n-30.000000\n515.000000\n1045.000000\n");
  std::string hdr = kvltest::read_file(d.file("rast_hdr.txt"));
  // The -1 cell is the no-data value, so it is left out of the range and both the minimum and the
  // maximum come out as 5.
  EXPECT_NE(hdr.find("DEM_MIN_ELEV$5\nDEM_MAX_ELEV$5\nDEM_INDET_ELEV$-1\n"), std::string::npos) << hdr;
}

namespace {

// An image as libtiff reads it back. Each tag is taken only when the file
// carries it (0 otherwise), so that a tag left out is not hidden by
// libtiff's default; SamplesPerPixel is the one tag left at that default.
struct TiffImage {
  // Each field keeps 0 when its tag is absent, because the result of TIFFGetField is not checked.
  std::uint32_t width = 0, length = 0, rows_per_strip = 0;
  std::uint16_t orientation = 0, bits = 0, planar = 0, photometric = 0, compression = 0,
                samples = 0;
  std::vector<std::vector<int>> rows;  // grey levels, northern row first
};

// A file that cannot be opened fails the check without stopping the test and yields an empty
// image. The callers' comparisons then report the mismatch.
TiffImage read_tiff(const std::string& path) {
  TiffImage im;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(t, nullptr) << path;
  if (!t) return im;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.length);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &im.rows_per_strip);
  TIFFGetField(t, TIFFTAG_ORIENTATION, &im.orientation);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &im.bits);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &im.planar);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &im.photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &im.compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &im.samples);
  // Pixels are read only for the 8-bit, one-sample layout that the writer is expected to produce.
  // Any other layout leaves rows empty.
  if (im.bits == 8 && im.samples == 1) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(TIFFScanlineSize(t)));
    for (std::uint32_t r = 0; r < im.length; ++r) {
      EXPECT_EQ(TIFFReadScanline(t, buf.data(), r, 0), 1) << "row " << r;
      // Only the first width bytes of each scanline buffer are kept as that row's grey levels.
      im.rows.emplace_back(buf.begin(), buf.begin() + im.width);
    }
  }
  TIFFClose(t);
  return im;
}

}  // namespace

TEST(TiffOutput, TagsReadBackWithLibtiff) {
  // Odd and even widths: the strip height divides 8192 by the width made even.
  struct Case {
    int nrows, ncols;
    std::uint32_t rows_per_strip;
  } cases[] = {{3, 5, 1365}, {2, 4, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ncols);
    TempDir d;
    std::vector<std::string> cells;
    // Cells hold 0 to n - 1 in file order, so the first cell is the minimum and the last cell is
    // the maximum.
    for (int k = 0; k < c.nrows * c.ncols; ++k) cells.push_back(std::to_string(k));
    write_file(d.file("in.asc"), gctest::arc_text(c.nrows, c.ncols, "0", "0", "1", "-1", cells));
    // An -outfile with no extension gets ".tif" added. "tif" is accepted as the output type just
    // as "tiff" is.
    auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "t", "-outtype", "tif"}, d);
    ASSERT_EQ(r.status, 0) << r.err;
    TiffImage im = read_tiff(d.file("t.tif"));
    EXPECT_EQ(im.width, static_cast<std::uint32_t>(c.ncols));
    EXPECT_EQ(im.length, static_cast<std::uint32_t>(c.nrows));
    EXPECT_EQ(im.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(im.bits, 8);
    EXPECT_EQ(im.samples, 1);
    EXPECT_EQ(im.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(im.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(im.compression, COMPRESSION_NONE);
    EXPECT_EQ(im.rows_per_strip, c.rows_per_strip);
    // Row 0 of the image is the northern row: its first cell holds the
    // smallest value (level 1), the last cell of the last row the largest.
    ASSERT_EQ(im.rows.size(), static_cast<std::size_t>(c.nrows));
    EXPECT_EQ(im.rows.front().front(), 1);
    EXPECT_EQ(im.rows.back().back(), 254);
  }
}

TEST(TiffOutput, NoDataColourInTheWrittenPixels) {
  struct Case {
    const char* name;
    int nrows, ncols;
    std::vector<std::string> cells;  // no-data value -1
    const char* ndcolor;
    std::vector<std::vector<int>> pixels;
  } cases[] = {
      // Values 0 to 10 give the levels 1 + trunc(253 v / 10).
      {"black, values 0 to 10", 3, 4, {"0", "1", "2", "-1", "3", "4", "5", "6", "7", "8", "9", "10"}, "black",
       {{1, 26, 51, 0}, {76, 102, 127, 152}, {178, 203, 228, 254}}},
      {"white, values 0 to 10", 3, 4, {"0", "1", "2", "-1", "3", "4", "5", "6", "7", "8", "9", "10"}, "white",
       {{1, 26, 51, 255}, {76, 102, 127, 152}, {178, 203, 228, 254}}},
      // One data value: the data cells take the extreme opposite the no-data colour.
      {"black, one value", 2, 3, {"42", "-1", "42", "-1", "42", "42"}, "black", {{255, 0, 255}, {0, 255, 255}}},
      {"white, one value", 2, 3, {"42", "-1", "42", "-1", "42", "42"}, "white", {{0, 255, 0}, {255, 0, 0}}},
      {"black, no data at all", 1, 2, {"-1", "-1"}, "black", {{0, 0}}},
  };
  // The first two cases share their cells and differ only in the no-data colour. The 4th cell (-1)
  // becomes 0 or 255, while the data levels stay the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_file(d.file("in.asc"), gctest::arc_text(c.nrows, c.ncols, "0", "0", "1", "-1", c.cells));
    auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "g.tif", "-outtype", "tiff", "-ndcolor",
                     c.ndcolor},
                    d);
    ASSERT_EQ(r.status, 0) << r.err;
    // In the "no data at all" case every cell is no-data, so the whole image takes the no-data
    // colour, 0.
    EXPECT_EQ(read_tiff(d.file("g.tif")).rows, c.pixels);
  }
}

TEST(TiffOutput, WriteFailuresExit2) {
  // The failures are set up through shell commands, so the whole test is skipped where sh is
  // absent.
  if (!kvltest::have_command("sh")) GTEST_SKIP();
  struct Case {
    const char* name;
    const char* setup;  // shell commands run in the directory first
    const char* prefix;  // shell prefix of the gridconv command
    std::string err;
  };
  const Case cases[] = {
      {"image cannot be created", "", "", "gridconv [write_rsttif]: Error opening TIFF file nodir/img.tif\n"},
      {"world file is a directory", "mkdir img.tfw", "",
       "gridconv [write_rsttif]: Error opening TIFF World file img.tfw\n"},
      {"world file on a full disk", "ln -s /dev/full img.tfw", "",
       "gridconv [write_rsttif]: Error writing TIFF file img.tfw\n"},
      {"image rows beyond the file size limit", "", "ulimit -f 4;",
       "gridconv [write_rsttif]: Error writing TIFF file img.tif\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    // A 100 by 100 grid of values 0 to 96 makes an image of 10000 pixel bytes. That is large
    // enough to pass the small file-size limit of the last case.
    std::vector<std::string> cells(100 * 100);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = std::to_string(i % 97);
    write_file(d.file("in.asc"), gctest::arc_text(100, 100, "0", "0", "1", "-1", cells));
    // An empty setup string means no shell command is run before gridconv.
    if (*c.setup) {
      ASSERT_EQ(kvltest::run_shell(c.setup, d.path).status, 0);
    }
    // Only the first case names a folder that does not exist, which makes creating the image fail.
    std::string out = std::string(c.name) == std::string("image cannot be created") ? "nodir/img" : "img";
    // The executable path is put in single quotes so the shell takes it as one word. The case's
    // prefix, such as a ulimit, runs before it in the same shell.
    auto r = kvltest::run_shell(std::string(c.prefix) + " '" + GRIDCONV_EXE +
                                    "' -infile in.asc -intype arc -outfile " + out + " -outtype tif",
                                d.path);
    // TIFF write failures end with status 2, while the text and raw writers below end with status
    // 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    // The DEM header is written before the image and stays.
    EXPECT_TRUE(kvltest::file_exists(d.file("rast_hdr.txt")));
  }
}

// /dev/full opens but refuses writes, which gives the "Error writing" messages. A path in a
// missing folder fails at open, which gives the "Error opening" messages.
TEST(TextOutput, WriteFailuresAreReported) {
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  const Case cases[] = {
      {{"-outfile", "/dev/full", "-outtype", "arc"},
       "gridconv [write_rstarc]: Error writing output raster file /dev/full\n"},
      {{"-outfile", "nodir/x.asc", "-outtype", "arc"},
       "gridconv [write_rstarc]: Error opening output raster file nodir/x.asc\n"},
      {{"-outfile", "/dev/full", "-outtype", "raw"}, "gridconv [write_rstraw]: Error writing DEM file /dev/full\n"},
      {{"-outfile", "nodir/x.raw", "-outtype", "raw"}, "gridconv [write_rstraw]: Error opening DEM file nodir/x.raw\n"},
      {{"-outfile", "x.raw", "-outtype", "raw", "-outheader", "nodir/h"},
       "gridconv [write_rsthdr]: Error opening output header file nodir/h\n"},
      {{"-outfile", "x.raw", "-outtype", "raw", "-outheader", "/dev/full"},
       "gridconv [write_rsthdr]: Error writing output header file /dev/full\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir d;
    write_file(d.file("in.asc"), gctest::arc_text(1, 2, "0", "0", "1", "-1", {"1", "2"}));
    std::vector<std::string> args = {"-infile", "in.asc", "-intype", "arc"};
    // The common input arguments come first, followed by each case's output options.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run_gc(args, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}
