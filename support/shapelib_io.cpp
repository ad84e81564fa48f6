// shapelib file hooks that report failed writes and skip needless seeks.
#include "support/shapelib_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kvl::shapelib_io {

namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;

thread_local bool* g_flag = nullptr;

// An open file with a buffer of our own. Writes collect in the buffer,
// which covers one run of file bytes; a write inside or at the end of that
// run goes into the buffer, so shapelib's pattern of a record, an
// end-of-file mark and a seek back one byte to overwrite the mark with the
// next record costs no system call. The C library's buffer would be
// emptied and refilled by each such seek, rereading the whole file each
// time. Reads, rare while writing (a header), empty the buffer first.
struct WatchedFile {
  std::FILE* fp = nullptr;
  int fd = -1;
  bool* failed = nullptr;
  std::int64_t pos = 0;        // where the next read or write goes
  std::int64_t size = 0;       // the file's size, the buffer's bytes included
  std::int64_t buf_start = 0;  // file offset of buf[0]
  std::vector<char> buf;       // its first `used` bytes are the run held
  std::size_t used = 0;

  void fail() {
    if (failed) *failed = true;
  }

  bool flush() {
    std::size_t done = 0;
    while (done < used) {
      const ssize_t n = ::pwrite(fd, buf.data() + done, used - done,
                                 static_cast<off_t>(buf_start + static_cast<std::int64_t>(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        used = 0;
        fail();
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    used = 0;
    return true;
  }

  std::size_t write(const char* p, std::size_t n) {
    if (n == 0) return 0;
    const std::int64_t end = buf_start + static_cast<std::int64_t>(used);
    if (used > 0 && (pos < buf_start || pos > end)) flush();
    if (used == 0) buf_start = pos;
    const auto at = static_cast<std::size_t>(pos - buf_start);
    // The storage grows only for a record larger than the buffer.
    if (at + n > buf.size()) buf.resize(std::max(at + n, kBufferBytes));
    std::memcpy(buf.data() + at, p, n);
    used = std::max(used, at + n);
    pos += static_cast<std::int64_t>(n);
    size = std::max(size, pos);
    if (used >= kBufferBytes && !flush()) return 0;
    return n;
  }

  std::size_t read(char* p, std::size_t n) {
    if (!flush() || n == 0) return 0;
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, p + done, n - done,
                                  static_cast<off_t>(pos + static_cast<std::int64_t>(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    pos += static_cast<std::int64_t>(done);
    return done;
  }
};

WatchedFile* wf(SAFile f) { return reinterpret_cast<WatchedFile*>(f); }

SAFile open_file(const char* name, const char* access) {
  // fopen gives the access modes their meaning (create, empty, ...); the
  // bytes then go through the descriptor.
  std::FILE* fp = std::fopen(name, access);
  if (!fp) return nullptr;
  auto* w = new WatchedFile;
  w->fp = fp;
  w->fd = ::fileno(fp);
  w->failed = g_flag;
  struct stat st;
  if (::fstat(w->fd, &st) == 0 && S_ISREG(st.st_mode)) w->size = st.st_size;
  w->buf.resize(kBufferBytes);
  return reinterpret_cast<SAFile>(w);
}

SAOffset read_file(void* p, SAOffset size, SAOffset nmemb, SAFile f) {
  if (size == 0) return 0;
  return wf(f)->read(static_cast<char*>(p), size * nmemb) / size;
}

SAOffset write_file(void* p, SAOffset size, SAOffset nmemb, SAFile f) {
  if (size == 0) return 0;
  return wf(f)->write(static_cast<const char*>(p), size * nmemb) / size;
}

SAOffset seek_file(SAFile f, SAOffset offset, int whence) {
  WatchedFile* w = wf(f);
  const auto off = static_cast<std::int64_t>(static_cast<long>(offset));
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w->pos : w->size;
  if (base + off < 0) return static_cast<SAOffset>(-1);
  w->pos = base + off;
  return 0;
}

SAOffset tell_file(SAFile f) { return static_cast<SAOffset>(wf(f)->pos); }

int flush_file(SAFile f) { return wf(f)->flush() ? 0 : -1; }

int close_file(SAFile f) {
  std::unique_ptr<WatchedFile> w(wf(f));
  const bool flushed = w->flush();
  const int r = std::fclose(w->fp);
  if (r != 0) w->fail();
  return flushed ? r : -1;
}

int remove_file(const char* name) { return std::remove(name); }

}  // namespace

bool* current_flag() { return g_flag; }
void set_current_flag(bool* flag) { g_flag = flag; }

SAHooks watched_hooks() {
  SAHooks h;
  SASetupDefaultHooks(&h);
  h.FOpen = open_file;
  h.FRead = read_file;
  h.FWrite = write_file;
  h.FSeek = seek_file;
  h.FTell = tell_file;
  h.FFlush = flush_file;
  h.FClose = close_file;
  h.Remove = remove_file;
  return h;
}

}  // namespace kvl::shapelib_io
