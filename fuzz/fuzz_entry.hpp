// The entries of the fuzzing harnesses: each takes one input, lays it out
// as the files its reader opens (in the current directory) and runs the
// reader on them. The same entries run under libFuzzer (fuzz_main.cpp, a
// fuzzing build) and in the regression test, which feeds them the kept
// inputs under the normal sanitizer build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::fuzz {

using Bytes = std::span<const std::uint8_t>;

struct Entry {
  const char* name;  // harness name: fuzz_<name>, fuzz/corpus/<name>/
  void (*run)(Bytes input);
};

// Every harness, in a fixed order.
std::span<const Entry> entries();
const Entry* find_entry(std::string_view name);

// Input layout helpers.

// The input cut at every occurrence of the separator line "\n@@\n" into at
// most `max_parts` pieces (the last one keeps any further separators); a
// missing piece is empty.
std::vector<std::string> split_parts(Bytes input, std::size_t max_parts);
inline constexpr std::string_view kPartSeparator = "\n@@\n";

// The first byte as a choice of `n` (0 when the input is empty), and the
// input after it.
unsigned pick(Bytes input, unsigned n);
Bytes after_pick(Bytes input);

// Writes `content` to `name` in the current directory, replacing it; a
// file this process wrote with the same content, unchanged since (same
// inode, size and times), is left as it is.
void put_file(const std::string& name, std::string_view content);

// The harness groups.
void add_korvel_entries(std::vector<Entry>& list);
void add_basinprep_entries(std::vector<Entry>& list);
void add_gridconv_entries(std::vector<Entry>& list);

}  // namespace kvl::fuzz
