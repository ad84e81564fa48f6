// TOPAZ raster readers shared by basinprep and reachmap.
#include "common/rsttpz.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/unformatted.hpp"

namespace kvl {

std::int64_t raster_cells(std::int32_t nrows, std::int32_t ncols) {
  std::int64_t r = nrows > 0 ? nrows : 0;
  std::int64_t c = ncols > 0 ? ncols : 0;
  return r * c;
}

namespace {

constexpr std::uint64_t kRecordCounts = 8;  // the byte count before and after the data

[[noreturn]] void record_error(std::string_view name, std::string_view program) {
  set_errrtn("read_rsttpz");
  fatal_error(program, "Error when reading input file " + std::string(trim_trailing(name)));
}

// The first record of the file, which must hold exactly `expected` bytes.
std::vector<unsigned char> read_raster_record(std::string_view name, std::int64_t expected,
                                              std::string_view program) {
  set_errrtn("read_rsttpz");
  std::FILE* fp = open_input_file(name, program);
  std::vector<unsigned char> data;
  RecStatus st = uf_read_record(fp, data);
  std::fclose(fp);
  if (st != RecStatus::ok || static_cast<std::int64_t>(data.size()) != expected)
    record_error(name, program);
  return data;
}

}  // namespace

void check_rsttpz_size(std::string_view name, std::int32_t nrows, std::int32_t ncols, int width,
                       std::string_view program) {
  const std::string path(trim_trailing(name));
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto cells = static_cast<std::uint64_t>(raster_cells(nrows, ncols));
  // Divided rather than multiplied: the cells of a large header times the
  // element width may pass 2^64.
  if (size < kRecordCounts || (size - kRecordCounts) / static_cast<std::uint64_t>(width) < cells)
    record_error(name, program);
}

void READ_RSTTPZ_I_8D(std::string_view name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int32_t> raster, std::string_view program) {
  const std::int64_t n = raster_cells(nrows, ncols);
  std::vector<unsigned char> data = read_raster_record(name, n * 4, program);
  for (std::int64_t p = 0; p < n; ++p)
    raster[static_cast<std::size_t>(p)] = get_i32le(data.data() + 4 * p);
}

void READ_RSTTPZ_I_2D(std::string_view name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int8_t> raster, std::string_view program) {
  const std::int64_t n = raster_cells(nrows, ncols);
  std::vector<unsigned char> data = read_raster_record(name, n, program);
  if (n > 0) std::memcpy(raster.data(), data.data(), static_cast<std::size_t>(n));
}

}  // namespace kvl
