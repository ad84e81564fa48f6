// GDAL as an independent reader of what gridconv reads and writes: Arc/Info
// grids, TIFF images with their world files, TOPAZ rasters through a VRT raw
// band, and GRASS ASCII rasters.
#include "gc_testing.hpp"

using gctest::gdal_field;
using gctest::run_gc;
using kvltest::read_file;
using kvltest::run_shell;
using kvltest::TempDir;
using kvltest::write_file;

namespace {

// -checksum makes the report include a "Checksum=" line. The path is single-quoted for the shell.
// A failure is recorded with EXPECT so the caller still gets whatever output there was.
std::string gdalinfo(const std::string& file, const TempDir& d) {
  auto r = run_shell("gdalinfo -checksum '" + file + "'", d.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The cell values GDAL reads from `file`, through its Arc/Info writer.
std::vector<long> gdal_values(const std::string& file, const TempDir& d) {
  // Reading every format through GDAL's AAIGrid writer turns any raster into the same token list.
  // That lets TIFF, VRT and GRASS sources be compared with gridconv's Arc output value by value.
  auto r = run_shell("gdal_translate -q -of AAIGrid '" + file + "' gdal_dump.asc", d.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return gctest::gdal_arc_values(read_file(d.file("gdal_dump.asc")));
}

// A 4 x 5 grid of whole numbers with two no-data cells; not symmetric, so a
// transposition or a flip changes the checksum.
const std::vector<std::string> kCells = {"120", "135", "-9999", "160", "171", "118", "130", "142",
                                         "158", "169", "111", "-7",  "140", "150", "-9999", "100",
                                         "121", "133", "149", "160"};

}  // namespace

// GDAL reads both grids, and size, origin, pixel size, checksum and no-data value must agree. The
// origin is the top-left corner: y = 5029449 + 4 rows x 30 = 5029569.
TEST(GdalOracle, ArcToArcKeepsChecksumSizeAndOrigin) {
  if (!gctest::have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  TempDir d;
  write_file(d.file("in.asc"), gctest::arc_text(4, 5, "568331", "5029449", "30", "-9999", kCells));
  auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "out.asc", "-outtype", "arc"}, d);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string a = gdalinfo("in.asc", d), b = gdalinfo("out.asc", d);
  for (const char* key : {"Size is ", "Origin = ", "Pixel Size = ", "Checksum=", "NoData Value="})
    EXPECT_EQ(gdal_field(b, key), gdal_field(a, key)) << key;
  EXPECT_EQ(gdal_field(b, "Origin = "), "(568331.000000000000000,5029569.000000000000000)");
}

TEST(GdalOracle, ArcToTiffPlacesImageAndGreyLevelsFollowTheFormula) {
  if (!gctest::have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  TempDir d;
  write_file(d.file("in.asc"), gctest::arc_text(4, 5, "568331", "5029449", "30", "-9999", kCells));
  auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "grey", "-outtype", "TIFF"}, d);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string info = gdalinfo("grey.tif", d);
  EXPECT_EQ(gdal_field(info, "Size is "), "5, 4");
  // Origin: west, and south + rows x cell.
  EXPECT_EQ(gdal_field(info, "Origin = "), "(568331.000000000000000,5029569.000000000000000)");
  EXPECT_EQ(gdal_field(info, "Pixel Size = "), "(30.000000000000000,-30.000000000000000)");
  EXPECT_NE(info.find("Type=Byte"), std::string::npos);

  // lo and hi are the smallest and largest data cells of kCells, with -9999 left out. Data maps
  // onto 1..254 and no-data onto 255. For example, 100 gives 1 + floor(107 / 178 x 253) = 1 + 152
  // = 153, and 171 gives 254.
  const double lo = -7, hi = 171;
  std::vector<long> expect;
  for (const auto& s : kCells) {
    long v = std::stol(s);
    if (v == -9999) expect.push_back(255);
    else expect.push_back(1 + static_cast<long>((v - lo) / (hi - lo) * 253.0));
  }
  EXPECT_EQ(gdal_values("grey.tif", d), expect);
}

TEST(GdalOracle, StripHeightSeenByGdal) {
  if (!gctest::have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  // GDAL reports the strip height as the block height when the image has
  // at least that many rows.
  struct Case {
    int ncols, nrows;
    const char* block;
  };
  // The expected strings end in a space so that, for example, "Block=999x8 " cannot match a longer
  // height such as 80.
  const Case cases[] = {{1, 4100, "Block=1x4096 "}, {2, 4100, "Block=2x4096 "}, {999, 9, "Block=999x8 "},
                        {1001, 9, "Block=1001x8 "}, {4096, 3, "Block=4096x2 "}, {4097, 2, "Block=4097x1 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ncols);
    TempDir d;
    std::string text = "ncols " + std::to_string(c.ncols) + "\nnrows " + std::to_string(c.nrows) +
                       "\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n";
    // The cell values only cycle 0..49; these cases are about the image's layout, not its grey
    // levels.
    for (int k = 0; k < c.ncols * c.nrows; ++k) text += std::to_string(k % 50) + "\n";
    write_file(d.file("in.asc"), text);
    auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "s", "-outtype", "tif"}, d);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(gdalinfo("s.tif", d).find(c.block), std::string::npos);
  }
}

TEST(GdalOracle, TopazRasterMatchesVrtRawBand) {
  if (!gctest::have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  TempDir d;
  const int nrows = 3, ncols = 4;
  std::vector<std::int32_t> file_order;
  // Values are 100k + k mod 3 - 50, so all are distinct apart from their order and none is the
  // header's no-data value -99999.
  for (int k = 0; k < nrows * ncols; ++k) file_order.push_back(100 * k + (k % 3) - 50);
  kvltest::write_binary(d.file("RELIEF.OUT"), gctest::topaz_bytes(file_order));
  write_file(d.file("h.txt"), gctest::header_text(nrows, ncols, "DEM_INDET_ELEV$-99999\n"));
  // GDAL steps a column by nrows elements and a row by one element.
  write_file(d.file("relief.vrt"),
             "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n"
             "  <GeoTransform>500, 10, 0, 1030, 0, -10</GeoTransform>\n"
             "  <VRTRasterBand dataType=\"Int32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
             "    <SourceFilename relativeToVRT=\"1\">RELIEF.OUT</SourceFilename>\n"
             "    <ImageOffset>4</ImageOffset><PixelOffset>12</PixelOffset><LineOffset>4</LineOffset>\n"
             "    <ByteOrder>LSB</ByteOrder>\n"
             "  </VRTRasterBand>\n"
             "</VRTDataset>\n");
  auto r = run_gc({"-infile", "RELIEF.OUT", "-intype", "tpzrst", "-inheader", "h.txt", "-outfile", "t.asc",
                   "-outtype", "arc"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<long> ours;
  for (const auto& s : gctest::arc_cells(read_file(d.file("t.asc")))) ours.push_back(std::stol(s));
  // Our Arc cells and GDAL's reading of the VRT must match in order and value, and the checksums
  // must match too.
  EXPECT_EQ(ours, gdal_values("relief.vrt", d));
  EXPECT_EQ(gdal_field(gdalinfo("t.asc", d), "Checksum="), gdal_field(gdalinfo("relief.vrt", d), "Checksum="));
}

TEST(GdalOracle, GrassInputAgreesWithGdalGrassReader) {
  if (!gctest::have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  TempDir d;
  // Bounds give 150 / 5 = 30 by 120 / 4 = 30 cells. Values start at 288 or more, so the required
  // -ndvalue of -1 never matches a cell.
  std::string text = "north: 4299120\nsouth: 4299000\neast: 630150\nwest: 630000\nrows: 4\ncols: 5\n";
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 5; ++c) text += std::to_string(300 + 7 * r - 3 * c + (r * c) % 4) + " ";
    text += "\n";
  }
  write_file(d.file("g.asc"), text);
  auto r = run_gc({"-infile", "g.asc", "-intype", "grass", "-ndvalue", "-1", "-outfile", "o.asc", "-outtype",
                   "arc"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string a = gdalinfo("g.asc", d), b = gdalinfo("o.asc", d);
  // Confirms GDAL opened g.asc with its GRASS ASCII driver, so the comparison really uses an
  // independent GRASS reader.
  ASSERT_NE(a.find("GRASSASCIIGrid"), std::string::npos) << a;
  for (const char* key : {"Size is ", "Origin = ", "Pixel Size = ", "Checksum="})
    EXPECT_EQ(gdal_field(b, key), gdal_field(a, key)) << key;
  EXPECT_EQ(gdal_values("o.asc", d), gdal_values("g.asc", d));
}
