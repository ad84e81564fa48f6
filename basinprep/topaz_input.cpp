// Readers of the TOPAZ tables and rasters of basinprep.
//
// NETW.TAB: 27 heading lines, then one line per record with 22 values
// separated by blanks or commas: K, F1..F7, R1..R3 (reals), G1..G4, U1..U7;
// further values on the line are ignored; a line whose first value is -1
// ends the table.
// SBCT.TAB: 29 heading lines, then one line per link with 8 integers: two
// ignored, the link number J, then S3, S1, S2, S0 and S4.
#include "basinprep/topaz_input.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/error_handler.hpp"
#include "common/rsttpz.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/text_lines.hpp"

namespace kvl::bp {

namespace {

constexpr std::size_t kLineLen = 256;
constexpr std::string_view kNetwFile = "NETW.TAB";
constexpr std::string_view kSbctFile = "SBCT.TAB";
constexpr std::string_view kReliefFile = "RELIEF.OUT";
constexpr std::string_view kUpareaFile = "UPAREA.OUT";
constexpr std::string_view kFlovecFile = "FLOVEC.OUT";
constexpr std::string_view kSubwtaFile = "SUBWTA.OUT";

std::string read_error(std::string_view file, long long line) {
  return "Error when reading input file " + std::string(file) + at_line(line);
}

// A table being read, and the routine that reads it and stops on its
// behalf.
struct Table {
  const char* routine;
  std::string_view file;
  TextReader rd;

  Table(const char* routine_name, std::string_view file_name) : routine(routine_name), file(file_name) {
    rd.fp = open_input_file(std::string(file), {PROGRAM, routine});
    rd.max_len = kLineLen;
    rd.line_no = 0;
  }
  ~Table() { tr_close(rd); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  [[noreturn]] void stop(const std::string& message) const { ERROR_HANDLER_F(routine, message); }

  // The next physical line; false at the end of the file. A read failure
  // stops with the number of the line that could not be read.
  bool next_line(std::string& line) {
    if (tr_read_raw(rd, line)) return true;
    if (std::ferror(rd.fp)) stop(read_error(file, rd.line_no + 1));
    return false;
  }

  // Skips `n` heading lines; false when the file ends among them.
  bool skip_heading(int n) {
    std::string line;
    for (int i = 0; i < n; ++i)
      if (!next_line(line)) return false;
    return true;
  }
};

enum class RecordRead { ok, eof, bad };

// The values of one record, taken from as many lines as they need; blank
// lines in between carry no values. A record starts on a new line, and the
// values left on its last line are dropped with it.
struct RecordValues {
  std::string line;
  std::vector<std::string_view> tokens;
  std::size_t next = 0;
  std::string refused_note;  // after `bad`: the overflow note of a real refused
};

// ": 1e39 beyond single precision" when the token refused for `it` is a
// number a 4-byte real cannot hold, else nothing.
std::string refusal_note(const FreeItem& it, std::string_view tok) {
  return it.kind == FreeItem::Int ? std::string() : ff_overflow_note(tok);
}

// ", column c: <value> is not a whole number" (or "is not a number", or
// "beyond single precision") for the value of item `index` of a line that
// could not be read.
std::string value_error(const FreeItem& it, std::string_view tok, std::size_t index) {
  std::string s = ", column " + std::to_string(index + 1);
  if (it.kind != FreeItem::Int && ff_real_overflows(tok)) return s + ff_overflow_note(tok);
  return s + ": " + std::string(tok) +
         (it.kind == FreeItem::Int ? " is not a whole number" : " is not a number");
}

RecordRead take_values(Table& t, RecordValues& rv, const std::vector<FreeItem>& items) {
  std::size_t filled = 0;
  while (filled < items.size()) {
    if (rv.next >= rv.tokens.size()) {
      if (!t.next_line(rv.line)) return RecordRead::eof;
      ff_tokens(rv.line, rv.tokens);
      rv.next = 0;
    }
    if (ff_fill(rv.tokens, &rv.next, items.data(), items.size(), &filled) ==
        FreeStatus::bad_value) {
      rv.refused_note = refusal_note(items[filled], rv.tokens[rv.next]);
      return RecordRead::bad;
    }
  }
  return RecordRead::ok;
}

// The 21 destinations that follow K in a NETW.TAB record, in file order.
// Cell counts are 0 or more; TOPAZ writes -1 where a count does not apply
// (the source part of a link that has none, the outlet's own line). A
// count below -1 would become a negative drainage area in the tables.
void check_cell_count(const Table& t, std::int32_t v, long long line, std::string_view field) {
  if (v >= -1) return;
  t.stop("Invalid cell count in input file " + std::string(t.file) + at_line(line) + ", " +
         std::string(field) + ": " + std::to_string(v) + " (a count is 0 or more, -1 where it " +
         "does not apply)");
}

std::vector<FreeItem> netw_fields(NetwRecord& r) {
  return {item(r.F1),   item(r.F2),   item(r.F3),   item(r.F4),   item(r.F5),
          item(r.F6), item(r.F7),   item(r.R1),   item(r.R2),   item(r.R3),   item(r.G1),
          item(r.G2), item(r.G3),   item(r.G4),   item(r.U[1]), item(r.U[2]), item(r.U[3]),
          item(r.U[4]), item(r.U[5]), item(r.U[6]), item(r.U[7])};
}

}  // namespace

void SCAN_NETW(const DemHeader& dem, TopazStorage& tpz) {
  tpz.NNETW = 0;
  tpz.NSBMAX = 0;
  // The largest K and link number size the storage: each is checked against
  // what the files can hold before anything is allocated, and a value out of
  // range is reported at its line.
  const std::int64_t cells = raster_cells(dem.NROWS, dem.NCOLS);
  std::int64_t records = 0;
  long long k_line = 0;
  Table t("scan_netw", kNetwFile);
  if (t.skip_heading(NETW_HEADING_LINES)) {
    std::string line;
    int k = 0;
    NetwRecord rec;
    std::vector<FreeItem> items = netw_fields(rec);
    items.insert(items.begin(), item(k));
    std::vector<std::string_view> tokens;
    while (t.next_line(line)) {
      k = 0;
      rec = NetwRecord{};
      ff_tokens(line, tokens);
      // The line and what is wrong with it: the column (1 is K) and value
      // that is no number of its kind, or how many values the line holds.
      auto line_error = [&](const std::string& what) {
        t.stop(read_error(kNetwFile, t.rd.line_no) + what);
      };
      auto short_line = [&](std::size_t got) {
        line_error(": " + std::to_string(got) + " of the " + std::to_string(items.size()) +
                   " values of a record");
      };
      if (tokens.empty()) short_line(0);
      if (!ff_parse_int(tokens[0], k)) line_error(value_error(items[0], tokens[0], 0));
      if (k == -1) break;
      std::size_t next = 0, filled = 0;
      const FreeStatus st = ff_fill(tokens, &next, items.data(), items.size(), &filled);
      if (st == FreeStatus::bad_value) line_error(value_error(items[filled], tokens[next], filled));
      if (st != FreeStatus::ok) short_line(filled);
      ++records;
      // Every link owns or shares a cell of the raster.
      for (int u = 1; u <= 7; ++u) {
        if (rec.U[u] > cells)
          t.stop("Link number out of range in input file " + std::string(kNetwFile) +
                 at_line(t.rd.line_no));
        tpz.NSBMAX = std::max(tpz.NSBMAX, rec.U[u]);
      }
      if (k > tpz.NNETW) {
        tpz.NNETW = k;
        k_line = t.rd.line_no;
      }
    }
  }
  // Records are numbered 1, 2, ... in line order: no K beyond the count.
  if (tpz.NNETW > records)
    t.stop("Record number out of range in input file " + std::string(kNetwFile) + at_line(k_line));
  tpz.NNETW -= 1;
}

void READ_NETW(TopazStorage& tpz) {
  Table t("read_netw", kNetwFile);
  if (!t.skip_heading(NETW_HEADING_LINES)) return;
  const std::int64_t count = std::int64_t{tpz.NNETW} + 1;
  int k = 0;
  NetwRecord rec;
  const std::vector<FreeItem> k_item = {item(k)};
  const std::vector<FreeItem> fields = netw_fields(rec);
  RecordValues rv;
  // The line of each record read: a record number given twice leaves
  // another record unread, its links without cells.
  std::vector<long long> line_of(static_cast<std::size_t>(count) + 1, 0);
  for (std::int64_t i = 1; i <= count; ++i) {
    // Messages count the heading lines and then one line per record.
    const long long line_no = NETW_HEADING_LINES + i;
    k = 0;
    rec = NetwRecord{};
    rv.next = rv.tokens.size();  // a record starts on a new line
    RecordRead st = take_values(t, rv, k_item);
    if (st == RecordRead::ok) {
      if (k < 1 || k > count)
        t.stop("Record number out of range in input file " + std::string(kNetwFile) +
               at_line(line_no));
      st = take_values(t, rv, fields);
    }
    if (st == RecordRead::eof) break;
    if (st == RecordRead::bad) t.stop(read_error(kNetwFile, line_no) + rv.refused_note);
    // The areas of columns 12 to 15 of the table, in cells.
    const std::int32_t areas[] = {rec.G1, rec.G2, rec.G3, rec.G4};
    for (int g = 0; g < 4; ++g)
      check_cell_count(t, areas[g], line_no, "column " + std::to_string(12 + g));
    for (int u = 1; u <= 7; ++u) {
      if (rec.U[u] < 0)
        t.stop("Negative link number in input file " + std::string(kNetwFile) + at_line(line_no));
      if (rec.U[u] > tpz.NSBMAX)
        t.stop("Link number out of range in input file " + std::string(kNetwFile) +
               at_line(line_no));
    }
    long long& first = line_of[static_cast<std::size_t>(k)];
    if (first != 0)
      t.stop("Record number " + std::to_string(k) + " repeated in input file " +
             std::string(kNetwFile) + at_line(line_no) + " (first at line " + std::to_string(first) +
             ")");
    first = line_no;
    tpz.NETW[static_cast<std::size_t>(k)] = rec;
  }
}

void READ_SBCT(TopazStorage& tpz) {
  Table t("read_sbct", kSbctFile);
  if (!t.skip_heading(SBCT_HEADING_LINES)) return;
  RecordValues rv;
  for (std::int64_t i = 1; i <= tpz.NNETW; ++i) {
    const long long line_no = SBCT_HEADING_LINES + i;
    int skip1 = 0, skip2 = 0, j = 0;
    SbctRecord rec;
    rv.next = rv.tokens.size();  // a record starts on a new line
    RecordRead st = take_values(t, rv,
                                {item(skip1), item(skip2), item(j), item(rec.S3), item(rec.S1),
                                 item(rec.S2), item(rec.S0), item(rec.S4)});
    if (st == RecordRead::eof) break;
    if (st == RecordRead::bad) t.stop(read_error(kSbctFile, line_no));
    if (j < 1 || j > tpz.NSBMAX)
      t.stop("Link number out of range in input file " + std::string(kSbctFile) + at_line(line_no));
    // The columns as the table's heading names them.
    const std::pair<std::int32_t, const char*> counts[] = {
        {rec.S3, "SOURCE"}, {rec.S1, "LEFT"}, {rec.S2, "RIGHT"}, {rec.S0, "CHANNEL"},
        {rec.S4, "TOTAL"}};
    for (const auto& [v, field] : counts) check_cell_count(t, v, line_no, field);
    // A link given twice (a line copied) pushes the last link's line
    // beyond the lines read, leaving that link without its areas.
    const std::int32_t first = tpz.SBCT[static_cast<std::size_t>(j)].line;
    if (first > 0)
      t.stop("Link " + std::to_string(j) + " given twice in input file " + std::string(kSbctFile) +
             at_line(line_no) + " (first" + at_line(first) + ")");
    rec.line = static_cast<std::int32_t>(line_no);
    tpz.SBCT[static_cast<std::size_t>(j)] = rec;
  }
}

void SCAN_RASTERS(const DemHeader& dem) {
  // In the order READ_TOPAZ reads them; element widths in bytes.
  check_rsttpz_size(std::string(kReliefFile), dem.NROWS, dem.NCOLS, 4, PROGRAM);
  check_rsttpz_size(std::string(kUpareaFile), dem.NROWS, dem.NCOLS, 4, PROGRAM);
  check_rsttpz_size(std::string(kFlovecFile), dem.NROWS, dem.NCOLS, 1, PROGRAM);
  check_rsttpz_size(std::string(kSubwtaFile), dem.NROWS, dem.NCOLS, 4, PROGRAM);
}

std::vector<RunFile> topaz_input_files() {
  std::vector<RunFile> files;
  for (std::string_view f : {kNetwFile, kSbctFile, kReliefFile, kUpareaFile, kFlovecFile, kSubwtaFile})
    files.push_back({"input file", std::string(f)});
  return files;
}

void READ_TOPAZ(const DemHeader& dem, TopazStorage& tpz) {
  READ_NETW(tpz);
  READ_SBCT(tpz);
  READ_RSTTPZ_I_8D(std::string(kReliefFile), dem.NROWS, dem.NCOLS, tpz.RELIEF, PROGRAM);
  READ_RSTTPZ_I_8D(std::string(kUpareaFile), dem.NROWS, dem.NCOLS, tpz.UPAREA, PROGRAM);
  READ_RSTTPZ_I_2D(std::string(kFlovecFile), dem.NROWS, dem.NCOLS, tpz.FLOVEC, PROGRAM);
  READ_RSTTPZ_I_8D(std::string(kSubwtaFile), dem.NROWS, dem.NCOLS, tpz.SUBWTA, PROGRAM);
}

}  // namespace kvl::bp
