// TOPAZ raster readers: byte layout, element widths and refused records.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "basinprep/topaz_fixture.hpp"
#include "common/rsttpz.hpp"
#include "fork_run.hpp"

using namespace kvl;
using kvltest::TempDir;

TEST(ReadRsttpz, ThreeByTwoRasterRunsDownEachColumn) {
  // Count 24, column 1 rows 1..3, column 2 rows 1..3, count 24.
  const std::vector<unsigned char> bytes = {
      24, 0, 0, 0,                                         //
      11, 0, 0, 0, 21, 0, 0, 0, 31, 0, 0, 0,               // column 1
      12, 0, 0, 0, 22, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff,    // column 2, row 3 = -2
      24, 0, 0, 0};
  TempDir d;
  kvltest::write_binary(d.file("R.OUT"), bytes);
  // The fixture writer used by the other tests lays out the same bytes.
  EXPECT_EQ(kvltest::topaz_raster(3, 2, 4, [](int r, int c) { return r == 3 && c == 2 ? -2 : 10 * r + c; }),
            bytes);
  // Filled with -1 so that an element the reader leaves unwritten stands out from the values read.
  std::vector<std::int32_t> v(6, -1);
  READ_RSTTPZ_I_8D(d.file("R.OUT"), 3, 2, v, "basinprep");
  // at(r, c) turns a 1-based row and column into the column-major index (c - 1) * 3 + (r - 1);
  // at(3, 2) is 1 * 3 + 2 = 5, the last element, whose bytes fe ff ff ff are -2.
  auto at = [&](int r, int c) { return v[static_cast<std::size_t>((c - 1) * 3 + (r - 1))]; };
  EXPECT_EQ(at(1, 1), 11);
  EXPECT_EQ(at(3, 1), 31);
  EXPECT_EQ(at(1, 2), 12);
  EXPECT_EQ(at(2, 2), 22);
  EXPECT_EQ(at(3, 2), -2);
}

TEST(ReadRsttpz, OneByteElementsAreSigned) {
  TempDir d;
  // The leading and trailing counts of 4 give 2 x 2 one-byte elements; the bytes 255 and 128 must
  // come back as -1 and -128.
  kvltest::write_binary(d.file("N.OUT"), {4, 0, 0, 0, 0, 1, 255, 128, 4, 0, 0, 0});
  std::vector<std::int8_t> v(4, 0);
  READ_RSTTPZ_I_2D(d.file("N.OUT"), 2, 2, v, "reachmap");
  EXPECT_EQ(v, (std::vector<std::int8_t>{0, 1, -1, -128}));
}

TEST(ReadRsttpz, BrokenOrShortRecordsAreRefused) {
  TempDir d;
  // A one-row raster of n columns of `width`-byte elements, each cell holding its column number.
  auto raster = [](int n, int width) {
    return kvltest::topaz_raster(1, n, width, [](int, int c) { return c; });
  };
  // 6 x 4 data bytes plus the two 4-byte counts make 32 bytes; cutting 6 removes the trailer and
  // part of the last element.
  std::vector<unsigned char> truncated = raster(6, 4);
  truncated.resize(truncated.size() - 6);
  std::vector<unsigned char> bad_trailer = raster(6, 4);
  // Changes the trailing count's last byte, so it no longer matches the leading count.
  bad_trailer.back() = 1;
  // Even when the record is longer than the 6 elements asked for, its trailer must still match.
  std::vector<unsigned char> longer_bad_trailer = raster(7, 4);
  longer_bad_trailer.back() = 1;
  // 7 x 4 + 8 = 36 bytes; cutting 2 leaves all 28 data bytes but only half the trailer.
  std::vector<unsigned char> longer_cut = raster(7, 4);
  longer_cut.resize(longer_cut.size() - 2);  // its extra element is there, its trailer is not
  kvltest::write_binary(d.file("longer_trailer.out"), longer_bad_trailer);
  kvltest::write_binary(d.file("longer_cut.out"), longer_cut);
  kvltest::write_binary(d.file("shorter.out"), raster(5, 4));
  kvltest::write_binary(d.file("truncated.out"), truncated);
  kvltest::write_binary(d.file("trailer.out"), bad_trailer);
  kvltest::write_binary(d.file("empty.out"), {});
  // The count says 6 bytes, while a 1 x 6 raster of 4-byte elements needs 24.
  kvltest::write_binary(d.file("bytes.out"), raster(6, 1));  // 1-byte raster read as 4-byte
  for (const char* f : {"longer_trailer.out", "longer_cut.out", "shorter.out", "truncated.out",
                        "trailer.out", "empty.out", "bytes.out", "missing.out"}) {
    // A refused record ends the process, so each read runs in a child whose exit status and
    // standard output are checked.
    auto r = kvltest::run_in_child([&] {
      std::vector<std::int32_t> v(6);
      READ_RSTTPZ_I_8D(d.file(f), 1, 6, v, "basinprep");
    });
    // Only the absent file gets the "Could not find" wording; every other refusal shares one
    // message.
    const std::string msg = std::string(f) == "missing.out" ? "Could not find input file "
                                                            : "Error when reading input file ";
    EXPECT_EQ(r.status, 1) << f;
    EXPECT_EQ(r.out, "basinprep: [read_rsttpz]: " + msg + d.file(f) + "\n");
  }
}

TEST(ReadRsttpz, ALongerRecordIsReadInItsFirstElements) {
  // TOPAZ may write more elements than the header's rows x columns: the
  // raster takes the first ones, the rest is passed over.
  TempDir d;
  // Here the file holds 2 x 4 = 8 elements. Read as 2 x 3 in column order, the first six are rows
  // 1..2 of columns 1..3: 101, 102, 201, 202, 301, 302.
  const auto value = [](int r, int c) { return 100 * c + r; };
  kvltest::write_binary(d.file("R.OUT"), kvltest::topaz_raster(2, 4, 4, value));
  kvltest::write_binary(d.file("N.OUT"), kvltest::topaz_raster(2, 4, 1, value));
  std::vector<std::int32_t> v(6, -1);
  READ_RSTTPZ_I_8D(d.file("R.OUT"), 2, 3, v, "basinprep");  // 8 elements in the file
  EXPECT_EQ(v, (std::vector<std::int32_t>{101, 102, 201, 202, 301, 302}));
  std::vector<std::int8_t> b(3, -1);
  READ_RSTTPZ_I_2D(d.file("N.OUT"), 1, 3, b, "reachmap");
  // 201 does not fit a signed byte, so it is compared through the same conversion to int8_t.
  EXPECT_EQ(b, (std::vector<std::int8_t>{101, 102, static_cast<std::int8_t>(201)}));
}

TEST(ReadRsttpz, EmptyExtentReadsAnEmptyRecord) {
  TempDir d;
  kvltest::write_binary(d.file("E.OUT"), {0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<std::int32_t> v;
  // With -3 rows, raster_cells gives 0 cells, so the zero-count record with no elements is read
  // and v stays empty.
  READ_RSTTPZ_I_8D(d.file("E.OUT"), -3, 5, v, "basinprep");
  EXPECT_EQ(raster_cells(-3, 5), 0);
  // The count is 64-bit: 100000 x 100000 = 10^10 is beyond the int32 range.
  EXPECT_EQ(raster_cells(100000, 100000), 10000000000LL);
}

TEST(CheckRsttpzSize, FileTooSmallForTheHeaderIsRefusedBeforeAnyRead) {
  // The file's size against one record of nrows x ncols elements plus the
  // two 4-byte counts; only the size is looked at, not the bytes.
  struct Case {
    const char* what;
    long file_bytes;  // -1: no such file, -2: a directory
    std::int32_t nrows, ncols;
    // Bytes per element, 4 or 1.
    int width;
    bool refused;
  } cases[] = {
      {"exact, 4-byte", 8 + 24, 2, 3, 4, false},
      {"one byte short, 4-byte", 8 + 23, 2, 3, 4, true},
      {"longer: left to the record check", 8 + 28, 2, 3, 4, false},
      {"exact, 1-byte", 8 + 6, 2, 3, 1, false},
      {"one byte short, 1-byte", 8 + 5, 2, 3, 1, true},
      {"no cells, counts only", 8, 0, 3, 4, false},
      {"no cells, not even the counts", 4, -2, 3, 4, true},
      {"50000 x 50000 header, small file", 8 + 24, 50000, 50000, 4, true},
      {"cells times width beyond 2^64", 8 + 24, 2147483647, 2147483647, 4, true},
      {"missing: left to the reader", -1, 50000, 50000, 4, false},
      {"directory: left to the reader", -2, 50000, 50000, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string f = d.file("R.OUT");
    // The filler byte does not matter; only the size is checked.
    if (c.file_bytes >= 0) kvltest::write_binary(f, std::vector<unsigned char>(c.file_bytes, 7));
    // A directory at the file's path; for -1 nothing is created at all.
    if (c.file_bytes == -2) std::filesystem::create_directory(f);
    auto r = kvltest::run_in_child([&] { check_rsttpz_size(f, c.nrows, c.ncols, c.width, "reachmap"); });
    EXPECT_EQ(r.status, c.refused ? 1 : 0);
    // A size that is accepted prints nothing and exits with status 0.
    EXPECT_EQ(r.out, c.refused ? "reachmap: [read_rsttpz]: Error when reading input file " + f + "\n" : "");
  }
}
