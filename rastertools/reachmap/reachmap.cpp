// Command line and conversion flow of reachmap.
#include "rastertools/reachmap/reachmap.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error_handler.hpp"
#include "common/rsthdr.hpp"
#include "common/rsttpz.hpp"
#include "rastertools/reachmap/write_net.hpp"
#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/number_value.hpp"
#include "support/output_guard.hpp"

namespace kvl::rm {

namespace {

constexpr std::string_view kProgram = "reachmap";
const std::string kNetfulFile = "NETFUL.OUT";

// A raster of n cells owned by convert_network and released when it ends.
template <class T>
struct Raster {
  T* cells = nullptr;
  std::size_t n = 0;
  Raster() = default;
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;
  ~Raster() { std::free(cells); }
  std::span<T> span() const { return {cells, n}; }
};

// Allocates and presets the raster; false when the memory cannot be had.
template <class T>
bool alloc_raster(Raster<T>& r, std::int64_t n, T preset) {
  if (n < 0 || static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T)) return false;
  const std::size_t count = static_cast<std::size_t>(n);
  r.cells = static_cast<T*>(std::malloc((count > 0 ? count : 1) * sizeof(T)));
  if (!r.cells) return false;
  r.n = count;
  std::fill_n(r.cells, count, preset);
  return true;
}

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
}

}  // namespace

void reachmap_usage(int status) {
  fatal_exit(stderr,
      "\n\n"
      "usage:  reachmap  [-name <prj_name>]  [-dbvers <version>]\n"
      "\n        where optional arguments are:\n"
      "           -name <prj_name>\t\tKORVEL project name\n"
      "TAVRO - Tavrolab\n"
      "KORVEL - One-Dimensional Flow and Channel Morphology Model\n\n",
      status);
}

void reachmap_main(int argc, char** argv) {
  std::string name = "korvel";
  std::string header = "HEADER.TXT";
  std::int32_t dbvers = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') break;  // the first plain argument ends the options
    const bool known = std::strcmp(arg, "-name") == 0 || std::strcmp(arg, "-dbvers") == 0 ||
                       std::strcmp(arg, "-inheader") == 0;
    // Usage asked for ends the run as a success; an unknown option or one
    // without its value ends it as a failure.
    if (!known) reachmap_usage(std::strcmp(arg, "-h") == 0 ? 0 : 1);
    if (i + 1 >= argc) reachmap_usage(1);
    const char* value = argv[++i];
    if (std::strcmp(arg, "-name") == 0) {
      name = value;
    } else if (std::strcmp(arg, "-inheader") == 0) {
      header = value;
    } else {
      // The value and nothing more: "0x" is no version.
      if (value_int(value, dbvers) != NumberValue::ok || dbvers != 0) {
        fatal_exitf(stderr, 1,
                    "reachmap: Error: Invalid database version value (%s). Current supported "
                    "values is '0'\n",
                    value);
      }
    }
  }
  convert_network(dbvers, name, header);
  std::fflush(stdout);
  std::exit(0);
}

void convert_network(std::int32_t dbvers, const std::string& project,
                     const std::string& header_name) {
  (void)dbvers;  // version 0 is the only one
  say("+++ reachmap  -  TOPAZ raster to shapefile conversion utility");
  say("");
  say("");
  // A header named with trailing blanks is the file without them.
  const std::string header(trim_trailing(header_name));
  // shapelib names the three files after the base name less anything from
  // its last period on.
  const std::string base = dbf_base_name(project + "_netful");
  refuse_output_over_input(
      "reachmap",
      {{"shapefile", base + ".shp"}, {"shapefile index", base + ".shx"}, {"dbf file", base + ".dbf"}},
      {{"header file", header}, {"raster file", kNetfulFile}});

  say("--- Reading raster file header");
  DemHeader dem;
  READ_RSTHDR(header, ElevStorage::truncated, kProgram, dem);
  // A raster without rows, columns or cell size would give an empty map or
  // squares that are all one point: refused at its key, as basinprep does.
  check_dem_size(dem, header, kProgram);

  // The cell count is taken in 64 bits.
  const std::int64_t cells = raster_cells(dem.NROWS, dem.NCOLS);
  const std::int32_t nrows = dem.NROWS;
  const std::int32_t ncols = dem.NCOLS;
  // A raster file too small for the header's size is refused before the
  // two rasters of that size are asked for.
  check_rsttpz_size(kNetfulFile, nrows, ncols, 1, kProgram);
  Raster<std::int8_t> netful;
  Raster<std::int32_t> work;
  const ErrorSite site{kProgram, "convert_network"};
  if (!alloc_raster(netful, cells, std::int8_t{-1})) site.stop("Error allocating network raster array");
  if (!alloc_raster(work, cells, std::int32_t{-1})) site.stop("Error allocating temporary raster array");

  READ_RSTTPZ_I_2D(kNetfulFile, nrows, ncols, netful.span(), kProgram);
  // The bytes are signed: 128 to 255 become -128 to -1.
  for (std::size_t p = 0; p < netful.n; ++p) work.cells[p] = netful.cells[p];

  say("--- Writing Shapefile");
  write_net(work.span(), ncols, nrows, dem.DEM_CELL_SIZE, dem.DEM_WEST, dem.DEM_SOUTH, nrows, 0,
            project + "_netful");
  say("");
  say("");
  say("+++ Channel Network raster file successfully converted to shapefile");
}

}  // namespace kvl::rm
