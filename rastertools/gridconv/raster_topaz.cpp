// TOPAZ raster reader of gridconv.
#include "rastertools/gridconv/raster_topaz.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rastertools/gridconv/raster_common.hpp"
#include "support/fatal_exit.hpp"
#include "support/unformatted.hpp"

namespace kvl::gridconv {

namespace {

// TOPAZ's own messages are fixed-length lines of 256 characters on standard
// output; a longer message (a long path) is written whole.
[[noreturn]] void tpz_fatal(const std::string& msg) {
  std::string line = msg;
  if (line.size() < 256) line.resize(256, ' ');
  line.push_back('\n');
  fatal_exit(stdout, line, 1);
}

}  // namespace

void check_rsttpz_c_size(std::int32_t nrows, std::int32_t ncols, const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t cells = nrows > 0 && ncols > 0 ? static_cast<std::uint64_t>(nrows) *
                                                           static_cast<std::uint64_t>(ncols)
                                                     : 0;
  // The record's two byte counts take 8 bytes; divided so that no product
  // of a header's sizes can overflow.
  if (size < 8 || (size - 8) / 4 < cells)
    gc_fatal(1, "gridconv [read_rsttpz_c]: Error reading input file %s\n", name.c_str());
}

void read_rsttpz_c(std::int32_t nrows, std::int32_t ncols, std::int32_t* grid, const int* name_codes,
                   int len) {
  std::string name;
  for (int i = 0; i < len; ++i) name.push_back(static_cast<char>(name_codes[i] & 0xff));

  struct stat st;
  if (stat(name.c_str(), &st) != 0) tpz_fatal("Could not find input file " + name);
  std::FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) tpz_fatal("Error when opening input file " + name);

  // The record is checked against the file size before it is read, so a
  // damaged byte count cannot ask for more memory than the file holds.
  std::vector<unsigned char> rec;
  RecStatus rs = uf_read_record(fp, rec);
  std::fclose(fp);
  const std::uint64_t cells = static_cast<std::uint64_t>(nrows) * static_cast<std::uint64_t>(ncols);
  if (nrows <= 0 || ncols <= 0 || rs != RecStatus::ok || rec.size() / 4 < cells)
    gc_fatal(1, "gridconv [read_rsttpz_c]: Error reading input file %s\n", name.c_str());

  // File element p is row p mod nrows, column p div nrows.
  const unsigned char* p = rec.data();
  for (std::int32_t c = 0; c < ncols; ++c)
    for (std::int32_t r = 0; r < nrows; ++r, p += 4)
      grid[static_cast<std::int64_t>(r) * ncols + c] = get_i32le(p);
}

}  // namespace kvl::gridconv
