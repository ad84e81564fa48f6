// TOPAZ raster readers shared by basinprep and reachmap.
#include "common/rsttpz.hpp"

#include <sys/stat.h>

#include <bit>
#include <cstdio>
#include <string>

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

// The first `bytes` bytes of the file's first record, read into `dest`. A
// longer record is read in its first part and the rest is passed over; a
// shorter one, or a broken one, is refused.
void read_raster_record(std::string_view name, std::int64_t bytes, void* dest,
                        std::string_view program) {
  set_errrtn("read_rsttpz");
  std::FILE* fp = open_input_file(name, program);
  const RecStatus st = uf_read_record_prefix(fp, dest, static_cast<std::uint64_t>(bytes));
  std::fclose(fp);
  if (st != RecStatus::ok) record_error(name, program);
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
  // The little-endian elements go straight into the raster and are put in
  // the host's byte order there.
  read_raster_record(name, n * 4, raster.data(), program);
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int64_t p = 0; p < n; ++p) {
      auto* b = reinterpret_cast<unsigned char*>(&raster[static_cast<std::size_t>(p)]);
      raster[static_cast<std::size_t>(p)] = get_i32le(b);
    }
  }
}

void READ_RSTTPZ_I_2D(std::string_view name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int8_t> raster, std::string_view program) {
  read_raster_record(name, raster_cells(nrows, ncols), raster.data(), program);
}

}  // namespace kvl
