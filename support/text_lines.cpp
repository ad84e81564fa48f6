// Comment-aware line reading with one line of pushback.
#include "support/text_lines.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvl {

namespace {

// Size of each fread into the look-ahead block; a line longer than this is gathered over several
// refills.
constexpr std::size_t kAheadBytes = 64 * 1024;

// Forgets the unread bytes, so a reader reopened on another file never returns bytes left over
// from the previous one.
void drop_ahead(TextReader& r) { r.ahead_pos = r.ahead_end = 0; }

// Refills the block when it is used up; false at the end of the file (or
// when the stream cannot be read further, which ferror then tells).
bool fill_ahead(TextReader& r) {
  // While unread bytes remain, no read is made; fread is called only once the block is used up.
  if (r.ahead_pos < r.ahead_end) return true;
  // The block is sized on its first fill, which also covers a reader set up without tr_open.
  if (r.ahead.size() < kAheadBytes) r.ahead.resize(kAheadBytes);
  r.ahead_pos = 0;
  r.ahead_end = std::fread(r.ahead.data(), 1, r.ahead.size(), r.fp);
  return r.ahead_end > 0;
}

}  // namespace

bool is_directory(std::FILE* fp) {
  struct stat st {};
  return fp && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

bool tr_open(TextReader& r, const std::string& path, std::size_t max_len) {
  tr_close(r);
  r.fp = std::fopen(path.c_str(), "r");
  r.line_no = 0;
  r.max_len = max_len;
  r.has_last = false;
  r.pushed = false;
  return r.fp != nullptr;
}

bool tr_is_directory(const TextReader& r) { return is_directory(r.fp); }

std::string tr_open_note(const TextReader& r) {
  return tr_is_directory(r) ? ": it is a directory" : "";
}

void tr_close(TextReader& r) {
  if (r.fp) std::fclose(r.fp);
  r.fp = nullptr;
  drop_ahead(r);
}

bool tr_read_raw(TextReader& r, std::string& line) {
  if (r.pushed) {
    r.pushed = false;
    ++r.line_no;
    line = r.last;
    return true;
  }
  if (!r.fp) return false;
  line.clear();
  bool any = false;
  // At most max_len + 1 characters are kept: one more than the line may
  // hold, so that a CR right after them is still seen as the line end.
  const std::size_t keep = r.max_len + 1;
  while (fill_ahead(r)) {
    any = true;
    const char* b = r.ahead.data() + r.ahead_pos;
    const std::size_t avail = r.ahead_end - r.ahead_pos;
    const auto* nl = static_cast<const char*>(std::memchr(b, '\n', avail));
    const std::size_t n = nl ? static_cast<std::size_t>(nl - b) : avail;
    // Bytes past `keep` are consumed but not stored, so the rest of an overlong line is dropped
    // while the position still moves on to the next line.
    if (line.size() < keep) line.append(b, std::min(n, keep - line.size()));
    r.ahead_pos += nl ? n + 1 : n;
    if (nl) break;
  }
  // `any` stays false only when not one byte was left, so a last line without a newline is still
  // returned.
  if (!any) return false;
  // Example with max_len 4: "abcd\r\n" stores "abcd\r" (keep 5), the CR is removed and "abcd" is
  // returned; "abcde\r\n" stores "abcde", which has no trailing CR, and is then cut to "abcd".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > r.max_len) line.resize(r.max_len);
  ++r.line_no;
  r.last = line;
  r.has_last = true;
  return true;
}

bool tr_next_data(TextReader& r, std::string& line) {
  while (tr_read_raw(r, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::size_t h = line.find('#');
    if (h != std::string::npos) line.resize(h);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    return true;
  }
  return false;
}

void tr_push_back(TextReader& r) {
  // Only one line can be pushed back: a second call before a read, or a call before any line was
  // read, does nothing.
  if (!r.has_last || r.pushed) return;
  r.pushed = true;
  --r.line_no;
}

ReadStatus tr_read_line(TextReader& r, std::initializer_list<FreeItem> items) {
  r.refused.clear();
  std::string line;
  if (!tr_next_data(r, line)) return ReadStatus::eof;
  const auto toks = ff_tokens(line);
  std::size_t next = 0, filled = 0;
  const FreeStatus st = ff_fill(toks, &next, items.begin(), items.size(), &filled);
  // `next` indexes the token ff_fill refused, which is copied because the tokens point into the
  // local line.
  if (st == FreeStatus::bad_value) r.refused = std::string(toks[next]);
  return st == FreeStatus::ok ? ReadStatus::ok : ReadStatus::bad;
}

ReadStatus tr_read_values(TextReader& r, std::initializer_list<FreeItem> items) {
  r.refused.clear();
  std::size_t filled = 0;
  std::string line;
  // `filled` carries over from line to line, so each new line's values go to the items after those
  // already filled.
  while (filled < items.size()) {
    if (!tr_next_data(r, line)) return ReadStatus::eof;
    auto toks = ff_tokens(line);
    std::size_t next = 0;
    FreeStatus st = ff_fill(toks, &next, items.begin(), items.size(), &filled);
    if (st == FreeStatus::bad_value) {
      r.refused = std::string(toks[next]);
      return ReadStatus::bad;
    }
  }
  return ReadStatus::ok;
}

}  // namespace kvl
