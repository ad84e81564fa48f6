// The harness list and the input layout helpers.
#include "fuzz/fuzz_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace kvl::fuzz {

std::span<const Entry> entries() {
  static const std::vector<Entry> list = [] {
    std::vector<Entry> l;
    add_korvel_entries(l);
    add_basinprep_entries(l);
    add_gridconv_entries(l);
    return l;
  }();
  return list;
}

const Entry* find_entry(std::string_view name) {
  for (const Entry& e : entries())
    if (name == e.name) return &e;
  return nullptr;
}

std::vector<std::string> split_parts(Bytes input, std::size_t max_parts) {
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  std::vector<std::string> parts;
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = text.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + kPartSeparator.size());
  }
  parts.emplace_back(text);
  parts.resize(max_parts);
  return parts;
}

unsigned pick(Bytes input, unsigned n) { return input.empty() || n == 0 ? 0 : input[0] % n; }

Bytes after_pick(Bytes input) { return input.empty() ? input : input.subspan(1); }

namespace {

// What put_file last wrote to each name, and the file's size and time of
// change just after: an input's files are mostly those of the input
// before, and a file this process wrote that nothing has changed since
// need not be written again.
struct Written {
  std::string content;
  struct stat after {};
};

std::unordered_map<std::string, Written>& written() {
  static std::unordered_map<std::string, Written> w;
  return w;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_stat(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

void put_file(const std::string& name, std::string_view content) {
  auto it = written().find(name);
  struct stat now {};
  if (it != written().end() && it->second.content == content && stat(name.c_str(), &now) == 0 &&
      same_stat(now, it->second.after))
    return;
  // Plain descriptors: a stream would allocate its buffer for every file of
  // every input, and under the sanitizer fresh memory is what costs.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(name.c_str());
    std::abort();
  }
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      std::perror(name.c_str());
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  Written& w = written()[name];
  w.content.assign(content);
  if (fstat(fd, &w.after) != 0) w.after = {};
  close(fd);
}

}  // namespace kvl::fuzz
