// gridconv's command line: usage, type keywords, option checks, and the
// conversion paths chosen by input and output type, run as a user would.
#include <unistd.h>

#include "gc_testing.hpp"

using gctest::run_gc;
using kvltest::read_file;
using kvltest::TempDir;
using kvltest::write_file;

namespace {

const char* kUsage =
    "usage:  gridconv  [options]  -infile <filename>  -intype <filetype>\n"
    "           -outfile <filename>  -outtype <filetype>\n\n"
    "        where options are:\n"
    "           -inheader <filename>\t\tinput header file\n"
    "           -outheader <filename>\toutput header file\n"
    "           -ndvalue <integer>\t\tNo Data value in input raster file\n"
    "           -ndcolor <white | black>\tNo Data color in TIFF image\n"
    "           -tpzunits\t\t\tinput raster is in TOPAZ internal units\n\n"
    "        Input file types:\n"
    "           arc\t\tArc-Info ASCII raster file\n"
    "           grass\tGRASS ASCII raster file\n"
    "           raw\t\tRaw ASCII raster file (no header)\n"
    "           tpzrst\tTOPAZ unformatted raster file (.out)\n"
    "\n"
    "        Output file types:\n"
    "           raw\t\tRaw ASCII raster file (no header)\n"
    "           arc\t\tArc-Info ASCII raster file\n"
    "           tiff\t\tTIFF grayscale image\n"
    "           tif\t\tsame as tiff\n\n"
    "        Notes:\n"
    "           Input files of type 'grass' require also the use of the\n"
    "           \t\t-ndvalue option.\n"
    "           Input files of type 'raw' require also the use of the\n"
    "           \t\t-inheader <filename> option\n"
    "           If -ndvalue is used, its value replaces any value present\n"
    "           \t\tin an eventual header file\n\n"
    "TAVRO - Tavrolab\n"
    "KORVEL - One-Dimensional Flow and Channel Morphology Model\n\n";

// A 2 x 3 grid with a no-data cell, fractions and a negative value.
const std::string kArc = gctest::arc_text(2, 3, "500", "1000", "10", "-9999",
                                          {"1", "12.9", "-3.7", "-9999", "5", "40"});

// Each test gets a fresh temporary directory, so this writes every input a case might name. The
// files are the 2 x 3 Arc grid, a headerless raw grid and its two headers (one without a no-data
// tag, one setting DEM_INDET_ELEV to 5), and a TOPAZ record of the same six values.
void write_inputs(const TempDir& d) {
  write_file(d.file("in.asc"), kArc);
  write_file(d.file("in.raw"), "1 2 3\n4 5 6\n");
  write_file(d.file("nond.hdr"), gctest::header_text(2, 3));
  write_file(d.file("nd.hdr"), gctest::header_text(2, 3, "DEM_INDET_ELEV$5\n"));
  kvltest::write_binary(d.file("in.out"), gctest::topaz_bytes({1, 2, 3, 4, 5, 6}));
}

}  // namespace

// Runs gridconv as a child process for each case and compares only the exit status and the exact
// standard-error text. Standard output must stay empty in every case, including the one that asks
// for usage.
TEST(GridconvCommandLine, MessagesAndExitStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string grass_nd =
      "gridconv: Error: Option -ndvalue must be specified when reading GRASS raster files (-intype=GRASS)\n";
  const std::string raw_hdr =
      "gridconv: Error: Option -inheader must be specified when reading RAW raster files (-intype=RAW)\n";
  const std::string tpz_hdr =
      "gridconv: Error: Option -inheader must be specified when reading Topaz Unformatted raster files "
      "(-intype=TPZRST)\n";
  const std::string no_nd =
      "gridconv: Error: A NO_DATA value must be specified either in the raster header file or through "
      "the -ndvalue command-line option\n";
  // The first six cases end in the full usage text on standard error. This happens for a command
  // line that never reaches the conversion: nothing given, an option name in the wrong case, an
  // unknown option, or a trailing option without its value.
  const Case cases[] = {
      // Usage asked for ends as a success, a command line that is no
      // conversion as a failure.
      {"usage asked for", {"-h"}, 0, kUsage},
      {"no arguments", {}, 1, kUsage},
      {"seven valid arguments", {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype"}, 1, kUsage},
      {"option names are case-sensitive",
       {"-infile", "in.asc", "-INTYPE", "arc", "-outfile", "o", "-outtype", "arc"}, 1, kUsage},
      {"unknown option", {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "arc", "-x"}, 1,
       kUsage},
      {"option value missing at the end",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "arc", "-ndvalue"}, 1, kUsage},
      {"-ndvalue takes a whole number and nothing more",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "arc", "-ndvalue", "1.5"}, 1,
       "gridconv: Error: invalid NoData value for -ndvalue: 1.5 is not a whole number\n"},
      {"-ndvalue of text",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "arc", "-ndvalue", "-9999x"}, 1,
       "gridconv: Error: invalid NoData value for -ndvalue: -9999x is not a number\n"},
      {"invalid input type, printed upper-cased",
       {"-infile", "in.asc", "-intype", "Tiff", "-outfile", "o", "-outtype", "arc"}, 1,
       "gridconv: Error: invalid type TIFF for input file\n"},
      {"GRASS is no output type",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "grass"}, 1,
       "gridconv: Error: invalid type GRASS for output file\n"},
      {"GRASS input needs -ndvalue",
       {"-infile", "in.asc", "-intype", "grass", "-outfile", "o", "-outtype", "arc"}, 1, grass_nd},
      {"RAW input needs -inheader",
       {"-infile", "in.raw", "-intype", "raw", "-outfile", "o", "-outtype", "arc"}, 1, raw_hdr},
      {"TPZRST input needs -inheader",
       {"-infile", "in.out", "-intype", "TpzRst", "-outfile", "o", "-outtype", "arc"}, 1, tpz_hdr},
      {"RAW input without any no-data value",
       {"-infile", "in.raw", "-intype", "raw", "-inheader", "nond.hdr", "-outfile", "o", "-outtype", "arc"}, 1,
       no_nd},
      {"TPZRST input without any no-data value",
       {"-infile", "in.out", "-intype", "tpzrst", "-inheader", "nond.hdr", "-outfile", "o", "-outtype", "arc"},
       1, no_nd},
      {"a missing -outfile is named",
       {"-infile", "in.asc", "-intype", "arc", "-infile", "in.asc", "-outtype", "arc"}, 1,
       "gridconv: Error: Option -outfile must be specified\n"},
      {"a word without a dash ends the options",
       {"-infile", "in.asc", "-intype", "arc", "stray", "-outfile", "o", "-outtype", "arc"}, 1,
       "gridconv: Error: Option -outfile must be specified\n"},
      {"invalid no-data colour is reported and the run goes on",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "tif", "-ndcolor", "red"}, 0,
       "gridconv: Error: invalid NoData color RED. Setting color to white\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_inputs(d);
    auto r = run_gc(c.args, d);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// Arc to Arc writes one value per line and drops the fraction toward zero: 12.9 becomes 12 and
// -3.7 becomes -3. The header is rewritten with yllcorner before xllcorner and six decimals.
// rast_hdr.txt is seeded and checked afterwards to show that Arc output does not touch that header
// file.
TEST(GridconvCommandLine, ArcToArcTruncatesValuesAndWritesNoHeaderFile) {
  TempDir d;
  write_inputs(d);
  write_file(d.file("rast_hdr.txt"), "keep me\n");
  auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "out.asc", "-outtype", "ARC"}, d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(d.file("out.asc")),
            "ncols 3\nnrows 2\nyllcorner 1000.000000\nxllcorner 500.000000\ncellsize 10.000000\n"
            "nodata_value -9999\n1\n12\n-3\n-9999\n5\n40\n");
  EXPECT_EQ(read_file(d.file("rast_hdr.txt")), "keep me\n");
}

// -ndvalue comes first on the command line, so option order does not matter. The header's bounds
// come from the grid: north = 1000 + 2 rows x 10 = 1020 and east = 500 + 3 cols x 10 = 530. With 5
// as the no-data value, -9999 counts as data and becomes DEM_MIN_ELEV, while 40 is the maximum.
TEST(GridconvCommandLine, ArcToRawWritesHeaderWithRangeAndNdvalueWins) {
  TempDir d;
  write_inputs(d);
  // -ndvalue replaces the grid's own no-data value: -9999 becomes data.
  auto r = run_gc({"-ndvalue", "5", "-infile", "in.asc", "-intype", "arc", "-outfile", "out.raw", "-outtype",
                   "raw", "-outheader", "h.txt"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(d.file("out.raw")), "1\n12\n-3\n-9999\n5\n40\n");
  std::string hdr = read_file(d.file("h.txt"));
  EXPECT_NE(hdr.find("DEM_NUM_ROWS$2\nDEM_NUM_COLS$3\nDEM_NORTH$1020.000000\nDEM_SOUTH$1000.000000\n"
                     "DEM_EAST$530.000000\nDEM_WEST$500.000000\nDEM_CELL_SIZE$10.000000\n"
                     "DEM_MIN_ELEV$-9999\nDEM_MAX_ELEV$40\nDEM_INDET_ELEV$5\n"),
            std::string::npos)
      << hdr;
}

// A raw output without -outheader leaves its header in rast_hdr.txt, which the second run reads
// back. The round trip arc, raw, arc must give the same file as a direct arc to arc conversion.
TEST(GridconvCommandLine, RawRoundTripThroughItsOwnHeader) {
  TempDir d;
  write_inputs(d);
  auto r1 = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "a.raw", "-outtype", "raw"}, d);
  ASSERT_EQ(r1.status, 0) << r1.err;
  auto r2 = run_gc({"-infile", "a.raw", "-intype", "raw", "-inheader", "rast_hdr.txt", "-outfile", "b.asc",
                    "-outtype", "arc"},
                   d);
  ASSERT_EQ(r2.status, 0) << r2.err;
  EXPECT_EQ(r2.err, "");
  auto r3 = run_gc({"-infile", "in.asc", "-intype", "arc", "-outfile", "c.asc", "-outtype", "arc"}, d);
  ASSERT_EQ(r3.status, 0);
  EXPECT_EQ(read_file(d.file("b.asc")), read_file(d.file("c.asc")));
}

// Both runs read the raw grid 1..6 with a header whose no-data value is 5. With -ndvalue -1, the
// header records -1. Without it, the header keeps 5, and min and max stay 1 and 6 because 5 is an
// interior value. Both headers land in the default rast_hdr.txt.
TEST(GridconvCommandLine, RawHeaderNoDataIsReplacedByNdvalue) {
  TempDir d;
  write_inputs(d);
  // The header says 5; -ndvalue -1 makes 5 a data value and the range 1..6.
  auto r = run_gc({"-infile", "in.raw", "-intype", "raw", "-inheader", "nd.hdr", "-ndvalue", "-1", "-outfile",
                   "o.raw", "-outtype", "raw"},
                  d);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string hdr = read_file(d.file("rast_hdr.txt"));
  EXPECT_NE(hdr.find("DEM_MIN_ELEV$1\nDEM_MAX_ELEV$6\nDEM_INDET_ELEV$-1\n"), std::string::npos) << hdr;
  auto r2 = run_gc({"-infile", "in.raw", "-intype", "raw", "-inheader", "nd.hdr", "-outfile", "o.raw",
                    "-outtype", "raw"},
                   d);
  ASSERT_EQ(r2.status, 0) << r2.err;
  hdr = read_file(d.file("rast_hdr.txt"));
  EXPECT_NE(hdr.find("DEM_MIN_ELEV$1\nDEM_MAX_ELEV$6\nDEM_INDET_ELEV$5\n"), std::string::npos) << hdr;
}

// Each case names one file as both an input and an output, directly or through another path. The
// run must fail with status 1 before writing anything.
TEST(GridconvCommandLine, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"same name", {"-infile", "in.asc", "-intype", "arc", "-outfile", "in.asc", "-outtype", "arc"},
       "gridconv: Error: The output file in.asc is the input file in.asc: it would be overwritten\n"},
      {"another name of the same file",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "./in.asc", "-outtype", "arc"},
       "gridconv: Error: The output file ./in.asc is the input file in.asc: it would be overwritten\n"},
      {"a hard link", {"-infile", "in.asc", "-intype", "arc", "-outfile", "link.asc", "-outtype", "arc"},
       "gridconv: Error: The output file link.asc is the input file in.asc: it would be overwritten\n"},
      {"raster over the header it is read with",
       {"-infile", "in.raw", "-intype", "raw", "-inheader", "nd.hdr", "-outfile", "nd.hdr", "-outtype", "raw",
        "-outheader", "h.txt"},
       "gridconv: Error: The output file nd.hdr is the input header file nd.hdr: it would be overwritten\n"},
      {"header over the header read",
       {"-infile", "in.out", "-intype", "tpzrst", "-inheader", "nd.hdr", "-outfile", "o.raw", "-outtype", "raw",
        "-outheader", "nd.hdr"},
       "gridconv: Error: The output header file nd.hdr is the input header file nd.hdr: it would be "
       "overwritten\n"},
      {"header over the raster read",
       {"-infile", "in.asc", "-intype", "arc", "-outfile", "o", "-outtype", "tif", "-outheader", "in.asc"},
       "gridconv: Error: The output header file in.asc is the input file in.asc: it would be overwritten\n"},
      {"image over the raster read",
       {"-infile", "in.tif", "-intype", "arc", "-outfile", "in.asc", "-outtype", "tiff"},
       "gridconv: Error: The output file in.tif is the input file in.tif: it would be overwritten\n"},
  };
  // Every case starts from fresh inputs. in.tif holds the Arc text so it can be read as an Arc
  // input.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    write_inputs(d);
    write_file(d.file("in.tif"), kArc);
    // A hard link gives in.asc a second name with no textual link to the first. The "a hard link"
    // case needs the refusal to recognise the same file through it.
    ASSERT_EQ(link(d.file("in.asc").c_str(), d.file("link.asc").c_str()), 0);
    auto r = run_gc(c.args, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // All inputs must be byte-for-byte unchanged, and the default rast_hdr.txt must not exist.
    // Together these show the refusal happens before any output file is opened.
    EXPECT_EQ(read_file(d.file("in.asc")), kArc);
    EXPECT_EQ(read_file(d.file("nd.hdr")), gctest::header_text(2, 3, "DEM_INDET_ELEV$5\n"));
    EXPECT_EQ(read_file(d.file("in.tif")), kArc);
    EXPECT_FALSE(kvltest::file_exists(d.file("rast_hdr.txt")));
  }
  // An input header that the conversion does not read may be written over.
  TempDir d;
  write_inputs(d);
  // For an Arc input the -inheader file is never read, so writing the output header over it is
  // allowed and the run succeeds.
  auto r = run_gc({"-infile", "in.asc", "-intype", "arc", "-inheader", "nd.hdr", "-outfile", "o.raw", "-outtype",
                   "raw", "-outheader", "nd.hdr"},
                  d);
  EXPECT_EQ(r.status, 0) << r.err;
}
