// Result text files held open through a storm event.
#include "model/output/result_files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "model/state.hpp"
#include "support/fixed_point.hpp"

namespace kvl {

namespace {

// A held file's chunk: the file's writes end on chunk boundaries.
constexpr std::size_t kChunk = 8192;

// Lines of a file that is not held are written when they pass this many
// characters, and at the end of the call.
constexpr std::size_t kUnheldText = 2 * ResultFile::kLineRoom;

// The values of time-series lines held back before they are written: at
// about this many bytes of them the lines are due (some hundreds of steps
// of five values at every node of a large network, some tens of kilobytes
// of text to each file).
constexpr std::size_t kSeriesBytes = std::size_t{8} << 20;

// The most files a run holds (time series, cross sections and size classes
// of every node, 30 profile files) and the descriptors kept free for the
// model's other files.
constexpr long kMostHeld = 3 * IPND + 30;
constexpr long kReserve = 32;

// How many files may be held: the process's limit of open files, raised to
// its hard limit where that is needed and allowed, less the reserve.
long held_limit() {
  static const long limit = [] {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 0L;
    const rlim_t want = static_cast<rlim_t>(kMostHeld + kReserve);
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < want) {
      rlimit raised = r;
      raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? want : std::min(want, r.rlim_max);
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    const long cur = r.rlim_cur == RLIM_INFINITY ? kMostHeld + kReserve
                                                 : static_cast<long>(std::min(r.rlim_cur, want));
    return std::max(0L, cur - kReserve);
  }();
  return limit;
}

long held_count = 0;

struct NodeFiles {
  std::string prefix;
  std::vector<ResultFile> files;
};

// Time-series lines held back: the leading fields of each step, and the
// node and values of each line, the lines of a step together in node order.
struct Series {
  struct Step {
    std::size_t lead_at, lead_len;  // in `leads`
    std::size_t first;              // its first line
  };
  std::size_t ncols = 0;
  int event = 0;
  std::string leads;  // each padded with zeros to a multiple of 16
  std::vector<Step> steps;
  std::vector<int> nodes;
  std::vector<float> values;
  // Where a file's run is made: the text it holds back, then its lines.
  std::unique_ptr<char[]> run;
  std::size_t run_cap = 0;
};

// Every held file and the lines held back for them. At exit the lines are
// written and the files closed: a run ended by a fatal stop keeps them.
struct Held {
  NodeFiles node[4];
  std::map<std::string, ResultFile> profiles;
  Series series;
  ~Held() { write_series(nullptr); }
};

Held& held() {
  static Held h;
  return h;
}

// Writes the n characters at p to fd; false when a write failed.
bool write_all(int fd, const char* p, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// The offset of the last chunk boundary after `from` up to `to`, or `from`.
long long last_cut(long long from, long long to) {
  const long long chunk = static_cast<long long>(kChunk);
  return std::max(from, to / chunk * chunk);
}

// Stores the 16 characters of two words as two 8-byte stores. The empty
// statement between them keeps the compiler from joining them into one
// 16-byte store, which it builds by storing the two words on the stack and
// reading them back as one: a read that must wait until every store before
// it has reached the cache.
void put_words(void* at, std::uint64_t w0, std::uint64_t w1) {
  std::memcpy(at, &w0, 8);
  asm volatile("" ::: "memory");
  std::memcpy(static_cast<char*>(at) + 8, &w1, 8);
}

}  // namespace

char* put_value_texts(char* p, const float* values, std::size_t n, ValueText* kept) {
  for (std::size_t j = 0; j < n; ++j) {
    const float v = values[j];
    *p++ = '\t';
    if (!kept) {
      const SharpG t = sharp_g(static_cast<double>(v));
      put_words(p, t.word[0], t.word[1]);
      p += t.len();
      continue;
    }
    ValueText& k = kept[j];
    const auto bits = std::bit_cast<std::uint32_t>(v);
    if (k.len < 0 || k.bits != bits) {
      const SharpG t = sharp_g(static_cast<double>(v));
      k.bits = bits;
      k.len = t.len();
      put_words(k.word, t.word[0], t.word[1]);
      put_words(p, t.word[0], t.word[1]);
    } else {
      put_words(p, k.word[0], k.word[1]);
    }
    p += k.len;
  }
  return p;
}

ResultFile::~ResultFile() { close(); }

bool ResultFile::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat st {};
  at_ = ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  held_ = held_count < held_limit();
  if (held_) ++held_count;
  fill_ = 0;
  failed_ = false;
  return true;
}

void ResultFile::reserve(std::size_t n) {
  if (fill_ + n <= cap_) return;
  // Doubling, but to no more than a held file ever holds (less than a
  // chunk and a line).
  const std::size_t cap = std::max(fill_ + n, std::min(2 * cap_, kChunk + kLineRoom));
  auto buf = std::make_unique_for_overwrite<char[]>(cap);
  if (fill_ > 0) std::memcpy(buf.get(), buf_.get(), fill_);
  buf_ = std::move(buf);
  cap_ = cap;
}

bool ResultFile::write_out(std::size_t n) {
  const bool ok = write_all(fd_, buf_.get(), n);
  if (fill_ > n) std::memmove(buf_.get(), buf_.get() + n, fill_ - n);
  fill_ -= n;
  at_ += static_cast<long long>(n);
  return ok;
}

char* ResultFile::room(std::size_t n) {
  // A held file writes out its chunks as lines complete them; one that is
  // not held, what its lines of the call have filled.
  if (!held_ && fill_ + n > kUnheldText && !write_out(fill_)) failed_ = true;
  reserve(n);
  return buf_.get() + fill_;
}

bool ResultFile::commit(const char* end) {
  fill_ = static_cast<std::size_t>(end - buf_.get());
  if (held_) {
    const long long cut = last_cut(at_, at_ + static_cast<long long>(fill_));
    if (cut > at_ && !write_out(static_cast<std::size_t>(cut - at_))) failed_ = true;
  }
  const bool ok = !failed_;
  failed_ = false;
  return ok;
}

bool ResultFile::put_run(std::string_view text) {
  const auto n = static_cast<std::size_t>(last_cut(at_, at_ + static_cast<long long>(text.size())) - at_);
  const bool ok = write_all(fd_, text.data(), n);
  at_ += static_cast<long long>(n);
  // The rest, less than a chunk, in a buffer of about its size: hundreds
  // of files hold such a rest between batches.
  const std::size_t rest = text.size() - n;
  if (cap_ < rest || cap_ > 2 * rest + kLineRoom) {
    buf_ = std::make_unique_for_overwrite<char[]>(rest);
    cap_ = rest;
  }
  if (rest > 0) std::memcpy(buf_.get(), text.data() + n, rest);
  fill_ = rest;
  return ok;
}

bool ResultFile::put(std::string_view text) {
  if (text.size() <= kLineRoom) {
    char* p = room(text.size());
    std::memcpy(p, text.data(), text.size());
    return commit(p + text.size());
  }
  bool ok = write_out(fill_);
  if (!write_all(fd_, text.data(), text.size())) ok = false;
  at_ += static_cast<long long>(text.size());
  return ok;
}

bool ResultFile::end_call() { return held_ || close(); }

bool ResultFile::close() {
  if (fd_ < 0) return true;
  bool ok = write_out(fill_);
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (held_) --held_count;
  held_ = false;
  return ok;
}

NodeResultFiles node_result_files(ResultKind kind, const std::string& prefix) {
  NodeFiles& k = held().node[static_cast<int>(kind)];
  if (k.files.empty() || k.prefix != prefix) {
    if (kind == ResultKind::ts) write_series(nullptr);
    for (ResultFile& f : k.files) f.close();
    k.prefix = prefix;
    k.files.resize(IPND + 1);
  }
  return NodeResultFiles(k.files.data());
}

ResultFile& NodeResultFiles::at(int n) {
  ResultFile& f = files_[std::clamp(n, 0, IPND)];
  f.set_node(n);
  return f;
}

ResultFile& profile_result_file(const std::string& path) { return held().profiles[path]; }

void series_step(std::string_view lead, std::size_t ncols, int event, ResultWarning warn) {
  Series& s = held().series;
  if (!s.steps.empty() && (ncols != s.ncols || event != s.event)) write_series(warn);
  s.ncols = ncols;
  s.event = event;
  // Room for the values of a batch and of one step beyond it, taken once.
  if (s.values.capacity() == 0) s.values.reserve(kSeriesBytes / sizeof(float) + IPND * ncols);
  s.steps.push_back({s.leads.size(), lead.size(), s.nodes.size()});
  s.leads.append(lead);
  s.leads.append((16 - lead.size() % 16) % 16, '\0');
}

void series_line(int n, const float* values) {
  Series& s = held().series;
  s.nodes.push_back(n);
  for (std::size_t j = 0; j < s.ncols; ++j) s.values.push_back(values[j]);
}

bool series_due() {
  const Series& s = held().series;
  return s.values.size() * sizeof(float) >= kSeriesBytes;
}

bool write_series(ResultWarning warn) {
  Held& h = held();
  Series& s = h.series;
  if (s.steps.empty()) return true;
  std::vector<ResultFile>& files = h.node[static_cast<int>(ResultKind::ts)].files;
  // Node by node, the lines of every step that has one for it: each step's
  // lines stand in node order, and `next` is the first of a step's lines
  // not yet written.
  const std::size_t nsteps = s.steps.size();
  std::vector<std::size_t> next(nsteps), end(nsteps);
  for (std::size_t i = 0; i < nsteps; ++i) {
    next[i] = s.steps[i].first;
    end[i] = i + 1 < nsteps ? s.steps[i + 1].first : s.nodes.size();
  }
  bool ok = true;
  for (;;) {
    int n = 0;
    for (std::size_t i = 0; i < nsteps; ++i)
      if (next[i] < end[i] && (n == 0 || s.nodes[next[i]] < n)) n = s.nodes[next[i]];
    if (n == 0) break;
    ResultFile& f = files[static_cast<std::size_t>(n)];
    const std::string_view held_text = f.held_text();
    // Room for the held text and a line at each step.
    const std::size_t line_room = kLeadRoom + s.ncols * kValueRoom + 1;
    const std::size_t need = held_text.size() + nsteps * line_room;
    if (need > s.run_cap) {
      s.run_cap = std::max(need, 2 * s.run_cap);
      s.run = std::make_unique_for_overwrite<char[]>(s.run_cap);
    }
    char* p = s.run.get();
    if (!held_text.empty()) std::memcpy(p, held_text.data(), held_text.size());
    p += held_text.size();
    ValueText* kept = f.kept_texts(s.ncols);
    for (std::size_t i = 0; i < nsteps; ++i) {
      if (next[i] >= end[i] || s.nodes[next[i]] != n) continue;
      const Series::Step& st = s.steps[i];
      // The leading fields go over 16 characters at a time (the values
      // overwrite what the last copy puts beyond them).
      for (std::size_t c = 0; c < st.lead_len; c += 16) std::memcpy(p + c, s.leads.data() + st.lead_at + c, 16);
      p = put_value_texts(p + st.lead_len, s.values.data() + next[i] * s.ncols, s.ncols, kept);
      *p++ = '\n';
      ++next[i];
    }
    if (!f.put_run({s.run.get(), static_cast<std::size_t>(p - s.run.get())})) {
      ok = false;
      if (warn) warn(ResultKind::ts, n, s.event);
    }
  }
  s.steps.clear();
  s.nodes.clear();
  s.values.clear();
  s.leads.clear();
  return ok;
}

bool close_result_files(ResultWarning warn, int event) {
  Held& h = held();
  bool ok = write_series(warn);
  auto close = [&](ResultKind kind, ResultFile& f) {
    if (f.is_open() && !f.close()) {
      ok = false;
      if (warn) warn(kind, f.node(), event);
    }
  };
  for (ResultKind kind : {ResultKind::ts, ResultKind::cs, ResultKind::sz})
    for (ResultFile& f : h.node[static_cast<int>(kind)].files) close(kind, f);
  for (auto& [path, f] : h.profiles) close(ResultKind::pr, f);
  return ok;
}

}  // namespace kvl
