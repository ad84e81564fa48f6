// Comment-aware line reading with one line of pushback.
#include "support/text_lines.hpp"

#include <vector>

namespace kvl {

bool tr_open(TextReader& r, const std::string& path, std::size_t max_len) {
  tr_close(r);
  r.fp = std::fopen(path.c_str(), "r");
  r.line_no = 0;
  r.max_len = max_len;
  r.has_last = false;
  r.pushed = false;
  return r.fp != nullptr;
}

void tr_close(TextReader& r) {
  if (r.fp) std::fclose(r.fp);
  r.fp = nullptr;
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
  int c;
  bool any = false;
  // Characters collect in a small block before they join the line; the
  // stream is read by this one thread, so no lock per character.
  char block[256];
  std::size_t held = 0, kept = 0;
  while ((c = getc_unlocked(r.fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (kept >= r.max_len + 1) continue;
    block[held++] = static_cast<char>(c);
    ++kept;
    if (held == sizeof block) {
      line.append(block, held);
      held = 0;
    }
  }
  line.append(block, held);
  if (!any) return false;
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
  if (st == FreeStatus::bad_value) r.refused = std::string(toks[next]);
  return st == FreeStatus::ok ? ReadStatus::ok : ReadStatus::bad;
}

ReadStatus tr_read_values(TextReader& r, std::initializer_list<FreeItem> items) {
  r.refused.clear();
  std::size_t filled = 0;
  std::string line;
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
