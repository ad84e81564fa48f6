// Unformatted record files.
#include "support/unformatted.hpp"

#include <cstring>
#include <sys/stat.h>

namespace kvl {

namespace {
// clean_eof is set only when no byte at all was read; one to three bytes form a cut-off count,
// which the callers report as bad.
bool read_count(std::FILE* fp, std::uint32_t& n, bool& clean_eof) {
  unsigned char b[4];
  std::size_t got = std::fread(b, 1, 4, fp);
  clean_eof = (got == 0);
  if (got != 4) return false;
  // The count is assembled byte by byte as little-endian, whatever the host's byte order.
  n = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

// Bytes left between the current position and the end of a regular file;
// -1 when that cannot be told (a pipe).
long long bytes_left(std::FILE* fp) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  long pos = std::ftell(fp);
  if (pos < 0) return -1;
  return static_cast<long long>(st.st_size) - pos;
}
}  // namespace

RecStatus uf_read_record(std::FILE* fp, std::vector<unsigned char>& data) {
  std::uint32_t n1 = 0, n2 = 0;
  bool clean = false;
  if (!read_count(fp, n1, clean)) return clean ? RecStatus::eof : RecStatus::bad;
  long long left = bytes_left(fp);
  // The count and its trailing copy must fit in the bytes left before anything is allocated; with
  // 100 bytes left, a count of 200 is bad at once instead of resizing the buffer.
  if (left >= 0 && static_cast<long long>(n1) + 4 > left) return RecStatus::bad;
  data.resize(n1);
  if (n1 > 0 && std::fread(data.data(), 1, n1, fp) != n1) return RecStatus::bad;
  if (!read_count(fp, n2, clean) || n2 != n1) return RecStatus::bad;
  return RecStatus::ok;
}

RecStatus uf_read_record_prefix(std::FILE* fp, void* dest, std::uint64_t want) {
  std::uint32_t n1 = 0, n2 = 0;
  bool clean = false;
  if (!read_count(fp, n1, clean)) return clean ? RecStatus::eof : RecStatus::bad;
  if (n1 < want) return RecStatus::bad;
  long long left = bytes_left(fp);
  if (left >= 0 && static_cast<long long>(n1) + 4 > left) return RecStatus::bad;
  if (want > 0 && std::fread(dest, 1, want, fp) != want) return RecStatus::bad;
  // The unwanted rest is skipped by seeking, so on a stream that cannot seek, a record longer than
  // `want` ends as bad.
  if (n1 > want && std::fseek(fp, static_cast<long>(n1 - want), SEEK_CUR) != 0) return RecStatus::bad;
  if (!read_count(fp, n2, clean) || n2 != n1) return RecStatus::bad;
  return RecStatus::ok;
}

bool uf_write_record(std::FILE* fp, const void* data, std::uint32_t nbytes) {
  unsigned char c[4];
  // The count is written as its 32-bit pattern; get_i32le and read_count read the same four bytes
  // back.
  put_i32le(c, static_cast<std::int32_t>(nbytes));
  if (std::fwrite(c, 1, 4, fp) != 4) return false;
  if (nbytes > 0 && std::fwrite(data, 1, nbytes, fp) != nbytes) return false;
  return std::fwrite(c, 1, 4, fp) == 4;
}

std::int32_t get_i32le(const unsigned char* p) {
  std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    (static_cast<std::uint32_t>(p[2]) << 16) |
                    (static_cast<std::uint32_t>(p[3]) << 24);
  std::int32_t v;
  // The unsigned pattern is copied into the signed value, so bytes ff ff ff ff give -1 without a
  // signed shift or overflow.
  std::memcpy(&v, &u, 4);
  return v;
}

float get_f32le(const unsigned char* p) {
  std::int32_t i = get_i32le(p);
  float f;
  // The bits are taken as an IEEE float; the bytes 00 00 80 3f give 1.0f.
  std::memcpy(&f, &i, 4);
  return f;
}

// Inverse of get_i32le: the lowest byte goes first.
void put_i32le(unsigned char* p, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  p[0] = static_cast<unsigned char>(u & 0xff);
  p[1] = static_cast<unsigned char>((u >> 8) & 0xff);
  p[2] = static_cast<unsigned char>((u >> 16) & 0xff);
  p[3] = static_cast<unsigned char>((u >> 24) & 0xff);
}

void put_f32le(unsigned char* p, float v) {
  std::int32_t i;
  std::memcpy(&i, &v, 4);
  put_i32le(p, i);
}

}  // namespace kvl
