// The harness list and the input layout helpers.
#include "fuzz/fuzz_entry.hpp"

#include <cstdio>
#include <cstdlib>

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

void put_file(const std::string& name, std::string_view content) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    std::perror(name.c_str());
    std::abort();
  }
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

}  // namespace kvl::fuzz
