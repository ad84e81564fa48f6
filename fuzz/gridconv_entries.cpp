// Harness of gridconv's raster readers: Arc/Info ASCII grids, GRASS ASCII
// rasters, headerless rasters with their DEM header and TOPAZ unformatted
// rasters, each converted as the command line would convert it.
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.hpp"
#include "rastertools/gridconv/gridconv.hpp"

namespace kvl::fuzz {

namespace {

// The first byte picks the conversion: bits 0-1 the input type (RAW, ARC,
// GRASS, TPZRST), bits 2-3 the output type (RAW, ARC, TIFF, RAW), bit 4
// -tpzunits, bit 5 a -ndvalue on the command line. The rest holds the
// raster file, then the DEM header (read for RAW and TPZRST).
void grid(Bytes in) {
  static const char* const kIn[] = {"RAW", "ARC", "GRASS", "TPZRST"};
  static const char* const kOut[] = {"RAW", "ARC", "TIFF", "RAW"};
  const unsigned choice = pick(in, 256);
  const std::vector<std::string> parts = split_parts(after_pick(in), 2);
  put_file("in.grd", parts[0]);
  put_file("in_hdr.txt", parts[1]);

  std::vector<std::string> args = {"gridconv", "-infile",  "in.grd",  "-intype",
                                   kIn[choice & 3], "-outfile", "out.grd", "-outtype",
                                   kOut[(choice >> 2) & 3], "-inheader", "in_hdr.txt",
                                   "-outheader", "out_hdr.txt"};
  if (choice & 16) args.push_back("-tpzunits");
  if (choice & 32) {
    args.push_back("-ndvalue");
    args.push_back("-9999");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gridconv::gridconv_main(static_cast<int>(args.size()), argv.data());
}

}  // namespace

void add_gridconv_entries(std::vector<Entry>& list) { list.push_back({"grid", grid}); }

}  // namespace kvl::fuzz
