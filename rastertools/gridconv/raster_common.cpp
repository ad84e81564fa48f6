// Shared pieces of gridconv's readers and writers. The cell tokenizer and
// the cell writer are the hot loops of a conversion: they work on 1 MiB
// blocks with from_chars/to_chars and never touch iostreams or the locale.
#include "rastertools/gridconv/raster_common.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "support/fatal_exit.hpp"

namespace kvl::gridconv {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

inline bool is_ws(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Moves the unread bytes to the front and appends what the file still
// holds. False when nothing new came in (end of file, read error, or a
// block already full of one token). A buffer made smaller than a block
// for a small file grows to a block when the file holds more than it said.
bool refill(TextScanner& s) {
  if (s.at_eof) return false;
  if (s.pos > 0) {
    std::memmove(s.buf.data(), s.buf.data() + s.pos, s.end - s.pos);
    s.end -= s.pos;
    s.pos = 0;
  }
  if (s.end == s.buf.size()) {
    if (s.buf.size() >= kBlock) return false;
    s.buf.resize(kBlock);
  }
  std::size_t n = std::fread(s.buf.data() + s.end, 1, s.buf.size() - s.end, s.fp);
  if (n == 0) {
    s.at_eof = true;
    return false;
  }
  s.end += n;
  return true;
}

}  // namespace

void gc_fatal(int status, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  fatal_vexitf(stderr, status, fmt, ap);
}

void check_cell_size(float cell_size, const char* routine) {
  if (!(cell_size > 0.0f))
    gc_fatal(1, "gridconv [%s]: Error: DEM cell size must be greater than 0. Aborting.\n", routine);
}

Grid alloc_grid(std::int64_t nrows, std::int64_t ncols, const char* prefix) {
  std::int64_t cells = nrows * ncols;
  std::int32_t* p = nullptr;
  if (nrows > 0 && ncols > 0 &&
      static_cast<std::uint64_t>(cells) <= std::numeric_limits<std::size_t>::max() / 4)
    p = new (std::nothrow) std::int32_t[static_cast<std::size_t>(cells)];
  if (!p)
    gc_fatal(1, "%sError: not enough memory for a raster of %lld rows and %lld columns\n", prefix, static_cast<long long>(nrows), static_cast<long long>(ncols));
  return Grid(p);
}

bool ts_open(TextScanner& s, const std::string& path) {
  s.fp = std::fopen(path.c_str(), "rb");
  if (!s.fp) return false;
  // A directory opens but reads as nothing: it is no raster file.
  struct stat st;
  const bool known = fstat(fileno(s.fp), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    std::fclose(s.fp);
    s.fp = nullptr;
    return false;
  }
  // A file smaller than a block is read whole into a buffer one byte
  // longer (so that it never fills it): the same tokens and lines as a
  // block gives, without a megabyte made for every small file.
  std::size_t size = kBlock;
  if (known && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) < kBlock)
    size = static_cast<std::size_t>(st.st_size) + 1;
  s.buf.resize(size);
  s.pos = s.end = 0;
  s.at_eof = false;
  return true;
}

void ts_close(TextScanner& s) {
  if (s.fp) std::fclose(s.fp);
  s.fp = nullptr;
  s.buf.clear();
  s.buf.shrink_to_fit();
}

long long ts_bytes_left(TextScanner& s) {
  struct stat st;
  if (fstat(fileno(s.fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  long pos = std::ftell(s.fp);
  if (pos < 0) return -1;
  return static_cast<long long>(st.st_size) - (pos - static_cast<long long>(s.end - s.pos));
}

bool ts_line(TextScanner& s, std::string& line, std::size_t max_len) {
  line.clear();
  for (;;) {
    if (s.pos == s.end && !refill(s)) return !line.empty();
    while (s.pos < s.end && line.size() < max_len) {
      char c = s.buf[s.pos++];
      line.push_back(c);
      if (c == '\n') return true;
    }
    if (line.size() >= max_len) return true;
  }
}

bool parse_cell(const char* b, const char* e, std::int32_t& out) {
  const char* p = b;
  if (p < e && *p == '+') {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) return false;
  }
  float f = 0.0f;
  auto r = std::from_chars(p, e, f, std::chars_format::general);
  if (r.ptr != e || p == e) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond single precision either way: a tiny magnitude truncates to 0,
    // a huge one cannot be a 32-bit cell.
    std::string tok(b, e);
    errno = 0;
    double d = std::strtod(tok.c_str(), nullptr);
    if (std::fabs(d) < 1.0) {
      out = 0;
      return true;
    }
    return false;
  }
  if (r.ec != std::errc()) return false;
  // NaN fails both comparisons; +-inf and magnitudes past 2^31 fail one.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return false;
  out = static_cast<std::int32_t>(f);
  return true;
}

void read_cells(TextScanner& s, std::int32_t* grid, std::int64_t cells, const char* routine,
                const std::string& path) {
  std::int64_t k = 0;
  while (k < cells) {
    // Skip white space, refilling as blocks run out.
    for (;;) {
      const char* buf = s.buf.data();
      std::size_t p = s.pos;
      while (p < s.end && is_ws(buf[p])) ++p;
      s.pos = p;
      if (p < s.end) break;
      if (!refill(s)) goto short_read;
    }
    // The token runs to the next white space; a token cut by the block end
    // is completed after a refill.
    {
      std::size_t b = s.pos;
      std::size_t p = b;
      for (;;) {
        const char* buf = s.buf.data();
        while (p < s.end && !is_ws(buf[p])) ++p;
        if (p < s.end || s.at_eof) break;
        std::size_t len = p - b;
        s.pos = b;
        if (!refill(s)) {
          if (!s.at_eof) goto bad_value;  // a single token fills the whole block
          b = s.pos;
          p = b + len;
          break;
        }
        b = s.pos;
        p = b + len;
      }
      if (!parse_cell(s.buf.data() + b, s.buf.data() + p, grid[k])) goto bad_value;
      s.pos = p;
      ++k;
    }
  }
  return;
short_read:
bad_value:
  gc_fatal(1, "gridconv [%s]: Error reading values from raster file %s\n", routine, path.c_str());
}

bool ts_more_values(TextScanner& s) {
  for (;;) {
    while (s.pos < s.end && is_ws(s.buf[s.pos])) ++s.pos;
    if (s.pos < s.end) return true;
    if (!refill(s)) return false;
  }
}

void cell_range(const std::int32_t* grid, std::int64_t cells, std::int32_t nodata,
                std::int32_t& min_elev, std::int32_t& max_elev) {
  bool first = true;
  for (std::int64_t k = 0; k < cells; ++k) {
    std::int32_t v = grid[k];
    if (v == nodata) continue;
    if (first) {
      min_elev = max_elev = v;
      first = false;
    } else if (v < min_elev) {
      min_elev = v;
    } else if (v > max_elev) {
      max_elev = v;
    }
  }
}

bool write_cell_lines(std::FILE* fp, const std::int32_t* grid, std::int64_t cells) {
  // A block, or what the cells can need where that is less: a line is at
  // most 12 characters ("-2147483648\n").
  constexpr std::int64_t kLineMax = 12;
  const std::size_t size =
      cells < static_cast<std::int64_t>(kBlock) / kLineMax
          ? static_cast<std::size_t>((cells > 0 ? cells : 0) * kLineMax) + 16
          : kBlock;
  std::vector<char> out(size);
  char* const base = out.data();
  char* const limit = base + out.size() - 16;  // room for one "-2147483648\n"
  char* w = base;
  for (std::int64_t k = 0; k < cells; ++k) {
    w = std::to_chars(w, limit + 16, grid[k]).ptr;
    *w++ = '\n';
    if (w >= limit) {
      if (std::fwrite(base, 1, static_cast<std::size_t>(w - base), fp) !=
          static_cast<std::size_t>(w - base))
        return false;
      w = base;
    }
  }
  if (w > base &&
      std::fwrite(base, 1, static_cast<std::size_t>(w - base), fp) != static_cast<std::size_t>(w - base))
    return false;
  return true;
}

}  // namespace kvl::gridconv
