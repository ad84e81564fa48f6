// What gridconv's readers and writers share: the raster grid, the fatal
// report, a buffered whitespace tokenizer for the cell values, and the
// smallest/largest data value scan. Header values are read with the
// number helpers of support/number_value.hpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/number_value.hpp"

namespace kvl::gridconv {

// Marks an integer header field as not set.
inline constexpr std::int32_t kUnset = -12345;

// Row-major cells, element 0 the north-western cell.
using Grid = std::unique_ptr<std::int32_t[]>;

// Writes the formatted message on standard error and ends the process.
[[noreturn]] void gc_fatal(int status, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// Stops with "gridconv [<routine>]: Error: DEM cell size must be greater
// than 0. Aborting." unless `cell_size` is positive: the world file and the
// raster's placement would be meaningless.
void check_cell_size(float cell_size, const char* routine);

// Allocates `nrows` x `ncols` cells without touching them. When the grid
// cannot be had the process stops with a message that starts with `prefix`
// ("gridconv [read_rstarc]: ").
Grid alloc_grid(std::int64_t nrows, std::int64_t ncols, const char* prefix);

// Reads a file in large blocks: header lines first, then cell tokens.
struct TextScanner {
  std::FILE* fp = nullptr;
  std::vector<char> buf;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool at_eof = false;
};

// Opens `path`; false when it cannot be opened for reading or is a
// directory. The buffer is a block of 1 MiB, or the size of a smaller file.
bool ts_open(TextScanner& s, const std::string& path);
void ts_close(TextScanner& s);
// Bytes of the file not yet consumed; -1 when the size cannot be told.
long long ts_bytes_left(TextScanner& s);
// One line as fgets with a buffer of max_len + 1 would give it: at most
// max_len characters, the line end included when it fits. False at the end.
bool ts_line(TextScanner& s, std::string& line, std::size_t max_len);

// Reads `cells` values into `grid`: each a whitespace-separated real,
// truncated toward zero. Stops the process with the reader's message on too
// few values, a token that is not a number, or one outside 32 bits.
void read_cells(TextScanner& s, std::int32_t* grid, std::int64_t cells, const char* routine,
                const std::string& path);

// True when a value follows what has been read (white space aside): the
// file holds more values than its header sizes.
bool ts_more_values(TextScanner& s);

// One token as a cell value: a single-precision real truncated toward zero;
// false when it is not a number or does not fit a 32-bit integer.
bool parse_cell(const char* b, const char* e, std::int32_t& out);

// Smallest and largest cell that differs from `nodata`; both stay `kUnset`
// when no cell qualifies.
void cell_range(const std::int32_t* grid, std::int64_t cells, std::int32_t nodata,
                std::int32_t& min_elev, std::int32_t& max_elev);

// Buffered output of cells as "%d\n" lines; false when a write failed.
bool write_cell_lines(std::FILE* fp, const std::int32_t* grid, std::int64_t cells);

}  // namespace kvl::gridconv
