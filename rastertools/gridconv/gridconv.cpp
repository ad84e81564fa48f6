// gridconv's entry point.
#include "rastertools/gridconv/gridconv.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rastertools/gridconv/raster_header.hpp"
#include "rastertools/gridconv/raster_text.hpp"
#include "rastertools/gridconv/raster_tiff.hpp"
#include "rastertools/gridconv/raster_topaz.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/output_guard.hpp"

namespace kvl::gridconv {

namespace {

// Options collected from the command line.
struct Options {
  std::string infile, outfile, inheader;
  // Written only for RAW and TIFF output, so this default name is used there unless -outheader
  // replaces it.
  std::string outheader = "rast_hdr.txt";
  // A value below zero means the option was not given; the check after the option loop relies on
  // this.
  int intype = -1;
  int outtype = -1;
  // 255 is white and 0 is black; only the TIFF writer uses it.
  int ndcolor = 255;
  std::int32_t ndvalue = 0;
  // Kept apart from ndvalue because 0 is itself a valid no-data value.
  bool have_ndvalue = false;
  bool have_inheader = false;
  bool tpzunits = false;
};

Options parse_args(int argc, char** argv) {
  // Usage asked for ends the run as a success; a command line that cannot
  // be a conversion ends it as a failure, so that a script can tell them
  // apart.
  if (argc == 2 && std::string(argv[1]) == "-h") gridconv_usage(0);
  // Naming the four required options with their values takes eight arguments; -tpzunits counts as
  // one, so it cannot make up for a missing pair.
  if (argc - 1 < 8) gridconv_usage(1);
  Options o;
  bool have_infile = false, have_outfile = false;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // Parsing stops at the first word without a leading dash: in "-infile a x -intype arc",
    // everything from "x" on is ignored.
    if (opt.empty() || opt[0] != '-') break;  // the rest of the line is not ours
    if (opt == "-tpzunits") {
      o.tpzunits = true;
      continue;
    }
    if (opt != "-infile" && opt != "-intype" && opt != "-outfile" && opt != "-outtype" &&
        opt != "-inheader" && opt != "-outheader" && opt != "-ndcolor" && opt != "-ndvalue")
      gridconv_usage(opt == "-h" ? 0 : 1);
    if (i + 1 >= argc) gridconv_usage(1);  // an option whose value is missing
    // The next word is taken as the value whatever it looks like, so "-ndvalue -9999" sets -9999
    // rather than being read as an option.
    std::string val = argv[++i];
    if (opt == "-infile") {
      o.infile = val;
      have_infile = true;
    } else if (opt == "-outfile") {
      o.outfile = val;
      have_outfile = true;
    } else if (opt == "-inheader") {
      o.inheader = val;
      o.have_inheader = true;
    } else if (opt == "-outheader") {
      o.outheader = val;
    } else if (opt == "-ndvalue") {
      // The value and nothing more: "1.5" or "-9999x" would set another
      // no-data value than the one written.
      const NumberValue st = value_int(val, o.ndvalue);
      if (st != NumberValue::ok)
        gc_fatal(1, "gridconv: Error: invalid NoData value for -ndvalue: %s\n",
                 number_fault(val, st, true).c_str());
      o.have_ndvalue = true;
    } else if (opt == "-intype") {
      // Type names are matched case-insensitively, so "arc" and "Arc" both select IN_ARC.
      str_upper(val);
      if (val == "RAW") o.intype = IN_RAW;
      else if (val == "ARC") o.intype = IN_ARC;
      else if (val == "GRASS") o.intype = IN_GRASS;
      else if (val == "TPZRST") o.intype = IN_TPZRST;
      else gc_fatal(1, "gridconv: Error: invalid type %s for input file\n", val.c_str());
    } else if (opt == "-outtype") {
      str_upper(val);
      if (val == "RAW") o.outtype = OUT_RAW;
      else if (val == "ARC") o.outtype = OUT_ARC;
      else if (val == "TIFF" || val == "TIF") o.outtype = OUT_TIFF;
      else gc_fatal(1, "gridconv: Error: invalid type %s for output file\n", val.c_str());
    } else {  // -ndcolor
      str_upper(val);
      if (val == "WHITE") o.ndcolor = 255;
      else if (val == "BLACK") o.ndcolor = 0;
      else {
        // An unknown color is not fatal: the run goes on with white.
        std::fprintf(stderr, "gridconv: Error: invalid NoData color %s. Setting color to white\n",
                     val.c_str());
        o.ndcolor = 255;
      }
    }
  }
  // Eight arguments need not name all four: never go on without them.
  const char* missing = !have_infile        ? "-infile"
                        : o.intype < 0      ? "-intype"
                        : !have_outfile     ? "-outfile"
                        : o.outtype < 0     ? "-outtype"
                                            : nullptr;
  if (missing) gc_fatal(1, "gridconv: Error: Option %s must be specified\n", missing);
  return o;
}

// The no-data value of a RAW or TOPAZ raster: the command line's, else the
// header's, else none and the run stops.
void take_nodata(const Options& o, RasterHeader& h) {
  // The command line wins over the header; kUnset marks a header that gave no value.
  if (o.have_ndvalue) h.nodata = o.ndvalue;
  else if (h.nodata == kUnset)
    gc_fatal(1,
             "gridconv: Error: A NO_DATA value must be specified either in the raster header file "
             "or through the -ndvalue command-line option\n");
}

// Every input is read whole before the first output is written, so an
// output that is one of the inputs would replace it: refused before
// anything is read.
void refuse_output_over_input(const Options& o) {
  std::vector<RunFile> inputs = {{"input file", o.infile}};
  // A header is read only for RAW and TPZRST input, so an -inheader given with ARC or GRASS input
  // is not guarded.
  if (o.intype == IN_RAW || o.intype == IN_TPZRST) inputs.push_back({"input header file", o.inheader});
  std::vector<RunFile> outputs;
  if (o.outtype == OUT_TIFF) {
    // TIFF output produces two files, a .tif and a .tfw built from the same base name, and each
    // must be checked against the inputs.
    const std::string base = tif_base_name(o.outfile);
    outputs = {{"output file", base + ".tif"}, {"output file", base + ".tfw"}};
  } else {
    outputs = {{"output file", o.outfile}};
  }
  // ARC output writes no separate header, so outheader is checked only for RAW and TIFF.
  if (o.outtype != OUT_ARC) outputs.push_back({"output header file", o.outheader});
  kvl::refuse_output_over_input("gridconv", outputs, inputs);
}

}  // namespace

void str_upper(std::string& text) { ascii_upper(text); }

void gridconv_usage(int status) {
  // Does not return: the run ends with the given status, 0 for a usage request and 1 for a bad
  // command line.
  fatal_exit(stderr,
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
      "KORVEL - One-Dimensional Flow and Channel Morphology Model\n\n",
      status);
}

int gridconv_main(int argc, char** argv) {
  Options o = parse_args(argc, argv);
  // Runs before any reading, so a clash stops the run with every file untouched.
  refuse_output_over_input(o);
  RasterHeader h;
  Grid grid;

  switch (o.intype) {
    case IN_ARC:
      // Set before the read so that read_rstarc receives the command-line value in h.
      if (o.have_ndvalue) h.nodata = o.ndvalue;
      grid = read_rstarc(o.infile, h);
      break;
    case IN_GRASS:
      // GRASS input takes its no-data value only from the command line, so -ndvalue is required.
      if (!o.have_ndvalue)
        gc_fatal(1,
                 "gridconv: Error: Option -ndvalue must be specified when reading GRASS raster files "
                 "(-intype=GRASS)\n");
      h.nodata = o.ndvalue;
      grid = read_rstgrs(o.infile, h);
      break;
    case IN_RAW:
      if (!o.have_inheader)
        gc_fatal(1,
                 "gridconv: Error: Option -inheader must be specified when reading RAW raster files "
                 "(-intype=RAW)\n");
      // The header comes first because take_nodata and the raw reader both need its fields.
      read_rsthdr(o.inheader, h);
      take_nodata(o, h);
      grid = read_rstraw(o.infile, h);
      break;
    case IN_TPZRST: {
      if (!o.have_inheader)
        gc_fatal(1,
                 "gridconv: Error: Option -inheader must be specified when reading Topaz Unformatted "
                 "raster files (-intype=TPZRST)\n");
      read_rsthdr(o.inheader, h);
      take_nodata(o, h);
      // The file is checked against nrows times ncols before any memory is allocated for the grid.
      check_rsttpz_c_size(h.nrows, h.ncols, o.infile);
      grid = alloc_grid(h.nrows, h.ncols, "gridconv: ");
      read_rsttpz_c(o.infile, h.nrows, h.ncols, grid.get());
      // Widened before multiplying: 50000 rows by 50000 columns gives 2.5e9 cells, more than a
      // 32-bit int holds.
      const std::int64_t cells = std::int64_t{h.nrows} * h.ncols;
      // TOPAZ holds elevations times 100000; no-data cells are divided too,
      // the no-data value itself is not.
      if (o.tpzunits)
        for (std::int64_t k = 0; k < cells; ++k) grid[k] /= 100000;
      // The range is taken after scaling, so min_elev and max_elev are in the converted units,
      // with h.nodata passed in for the no-data cells.
      cell_range(grid.get(), cells, h.nodata, h.min_elev, h.max_elev);
      break;
    }
    default:
      // Status 2 marks a code the parser cannot produce, apart from the user errors that end with
      // 1.
      gc_fatal(2, "gridconv: Error: (internal) unknown input file code %d\n", o.intype);
  }

  switch (o.outtype) {
    case OUT_RAW:
      // The header is written from h as it stands after reading, including the range filled for
      // TOPAZ input.
      write_rsthdr(o.outheader, h);
      write_rstraw(o.outfile, h, grid.get());
      break;
    case OUT_TIFF:
      write_rsthdr(o.outheader, h);
      // ndcolor only matters here; other outputs ignore -ndcolor.
      write_rsttif(o.outfile, h, grid.get(), o.ndcolor);
      break;
    case OUT_ARC:
      // ARC output carries its header inside the file, so outheader is not written.
      write_rstarc(o.outfile, h, grid.get());
      break;
    default:
      gc_fatal(2, "gridconv: Error: (internal) unknown output file code %d\n", o.outtype);
  }
  // Every failure leaves through gc_fatal or gridconv_usage, so reaching here means both reading
  // and writing finished.
  return 0;
}

}  // namespace kvl::gridconv
