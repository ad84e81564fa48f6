// Result text files held open through a storm event.
#include "model/output/result_files.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <vector>

#include "model/state.hpp"

namespace kvl {

namespace {

// A held file's buffer: a network charted at every node writes a line to
// each file per step, and the buffer spares a system call for each.
constexpr std::size_t kBuffer = 8192;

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

NodeFiles& node_files(ResultKind kind) {
  static NodeFiles files[4];
  return files[static_cast<int>(kind)];
}

std::map<std::string, ResultFile>& profile_files() {
  static std::map<std::string, ResultFile> files;
  return files;
}

}  // namespace

ResultFile::~ResultFile() { close(); }

bool ResultFile::open(const std::string& path) {
  f_ = std::fopen(path.c_str(), "a");
  if (!f_) return false;
  held_ = held_count < held_limit();
  if (held_) {
    ++held_count;
    std::setvbuf(f_, nullptr, _IOFBF, kBuffer);
  }
  return true;
}

bool ResultFile::put(const std::string& text) {
  // One thread writes the results: the stream's lock, taken and released
  // at every line, would cost more than the copy into its buffer.
  return fwrite_unlocked(text.data(), 1, text.size(), f_) == text.size();
}

bool ResultFile::end_call() { return held_ || close(); }

bool ResultFile::close() {
  if (!f_) return true;
  const bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  if (held_) --held_count;
  held_ = false;
  return ok;
}

ResultFile& node_result_file(ResultKind kind, const std::string& prefix, int n) {
  NodeFiles& k = node_files(kind);
  if (k.files.empty() || k.prefix != prefix) {
    for (ResultFile& f : k.files) f.close();
    k.prefix = prefix;
    k.files.resize(IPND + 1);
  }
  ResultFile& f = k.files[static_cast<std::size_t>(std::clamp(n, 0, IPND))];
  f.set_node(n);
  return f;
}

ResultFile& profile_result_file(const std::string& path) { return profile_files()[path]; }

bool close_result_files(void (*warn)(ResultKind kind, int node, int event), int event) {
  bool ok = true;
  auto close = [&](ResultKind kind, ResultFile& f) {
    if (f.is_open() && !f.close()) {
      ok = false;
      if (warn) warn(kind, f.node(), event);
    }
  };
  for (ResultKind kind : {ResultKind::ts, ResultKind::cs, ResultKind::sz})
    for (ResultFile& f : node_files(kind).files) close(kind, f);
  for (auto& [path, f] : profile_files()) close(ResultKind::pr, f);
  return ok;
}

}  // namespace kvl
