// The DEM header file reader of basinprep, reachmap and gridconv, and
// basinprep's and reachmap's wording of what it meets.
#include "common/rsthdr.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "common/error_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/tagged_line.hpp"
#include "support/text_lines.hpp"

namespace kvl {

namespace {

constexpr std::size_t kLineLen = 256;

bool all_blanks(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The lines of the file, by either rule: whole lines cut at 256
// characters, or the pieces of at most 255 characters that a read into a
// buffer of 256 gives (the line end kept, and a NUL ending the piece).
class HeaderLines {
 public:
  HeaderLines(std::FILE* fp, bool in_pieces) : in_pieces_(in_pieces) {
    if (in_pieces_) {
      fp_ = fp;
    } else {
      rd_.fp = fp;
      rd_.max_len = kLineLen;
    }
  }
  ~HeaderLines() {
    if (in_pieces_) std::fclose(fp_);
    else tr_close(rd_);
  }
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;

  // The next line; false at the end of the file or when a read failed
  // (failed() then tells).
  bool next(std::string_view& line) {
    if (in_pieces_) {
      if (!std::fgets(piece_, sizeof piece_, fp_)) return false;
      ++line_no_;
      line = piece_;
      return true;
    }
    if (!tr_read_raw(rd_, whole_)) return false;
    line_no_ = rd_.line_no;
    line = whole_;
    return true;
  }
  bool failed() const { return std::ferror(in_pieces_ ? fp_ : rd_.fp) != 0; }
  long long line_no() const { return line_no_; }

 private:
  bool in_pieces_;
  std::FILE* fp_ = nullptr;
  TextReader rd_;
  char piece_[kLineLen] = {};
  std::string whole_;
  long long line_no_ = 0;
};

struct TagName {
  std::string_view name;
  DemTag tag;
};

constexpr TagName kTags[] = {
    {"DEM_NUM_ROWS", DemTag::rows},     {"DEM_NUM_COLS", DemTag::cols},
    {"DEM_NORTH", DemTag::north},       {"DEM_SOUTH", DemTag::south},
    {"DEM_EAST", DemTag::east},         {"DEM_WEST", DemTag::west},
    {"DEM_CELL_SIZE", DemTag::cell},    {"DEM_MIN_ELEV", DemTag::min_elev},
    {"DEM_MAX_ELEV", DemTag::max_elev}, {"DEM_INDET_ELEV", DemTag::indet},
};

// The setting a tag names; false for none.
bool find_tag(std::string_view tag, const DemHeaderRules& rules, DemTag& out) {
  for (const TagName& t : kTags)
    if (tag == t.name) {
      out = t.tag;
      return true;
    }
  if (rules.nodata_val && tag == "DEM_NODATA_VAL") {
    out = DemTag::indet;
    return true;
  }
  return false;
}

// The line is a comment or holds nothing; with marks_end_lines, `line` is
// cut before its first "#" or "!".
bool passed_over(std::string_view& line, const DemHeaderRules& rules) {
  if (!rules.marks_end_lines)
    return line.empty() || line[0] == '\n' || line[0] == '!' || line[0] == '#';
  if (all_blanks(line) || line[0] == '#' || line[0] == '!') return true;
  line = line.substr(0, line.find_first_of("#!"));
  return all_blanks(line);
}

// Reads the value of setting `t` into `hdr`; false, with the fault's
// fields set, when it is no number of its kind.
bool take_value(DemTag t, std::string_view value, const DemHeaderRules& rules, DemHeader& hdr,
                DemHeaderRead& out) {
  // The value is one number; a comment after it is no part of it.
  const std::string_view number = value.substr(0, value.find_first_of("#!"));
  const bool elev = t == DemTag::min_elev || t == DemTag::max_elev || t == DemTag::indet;
  const bool whole = t == DemTag::rows || t == DemTag::cols || (elev && rules.elev == ElevStorage::whole);
  std::int32_t iv = 0;
  float rv = 0.0f;
  NumberValue st = whole ? value_int(number, iv, rules.exponent)
                         : value_real(number, rv, rules.exponent);
  if (st == NumberValue::empty && rules.blank_value_sets_zero) st = NumberValue::ok;
  bool whole_asked = whole;
  if (st == NumberValue::ok && elev && rules.elev == ElevStorage::truncated) {
    // The integer part must fit the 4-byte integer that holds it.
    const double ip = std::trunc(static_cast<double>(rv));
    if (ip >= -2147483648.0 && ip <= 2147483647.0) iv = static_cast<std::int32_t>(ip);
    else st = NumberValue::out_of_range, whole_asked = true;
  }
  if (st != NumberValue::ok) {
    out.fault = DemHeaderFault::bad_value;
    out.value = std::string(number);
    out.status = st;
    out.whole = whole_asked;
    return false;
  }
  const bool ints = rules.elev != ElevStorage::real;
  switch (t) {
    case DemTag::rows: hdr.NROWS = iv; break;
    case DemTag::cols: hdr.NCOLS = iv; break;
    case DemTag::north: hdr.DEM_NORTH = rv; break;
    case DemTag::south: hdr.DEM_SOUTH = rv; break;
    case DemTag::east: hdr.DEM_EAST = rv; break;
    case DemTag::west: hdr.DEM_WEST = rv; break;
    case DemTag::cell: hdr.DEM_CELL_SIZE = rv; break;
    case DemTag::min_elev: ints ? void(hdr.DEM_MIN_ELEV_I = iv) : void(hdr.DEM_MIN_ELEV = rv); break;
    case DemTag::max_elev: ints ? void(hdr.DEM_MAX_ELEV_I = iv) : void(hdr.DEM_MAX_ELEV = rv); break;
    case DemTag::indet: ints ? void(hdr.DEM_INDET_ELEV_I = iv) : void(hdr.DEM_INDET_ELEV = rv); break;
  }
  return true;
}

}  // namespace

DemHeaderRules topaz_tools_rules(ElevStorage elev) {
  DemHeaderRules rules;
  rules.elev = elev;
  return rules;
}

DemHeaderRules gridconv_rules() {
  DemHeaderRules rules;
  rules.elev = ElevStorage::whole;
  rules.lines_in_pieces = true;
  rules.marks_end_lines = false;
  rules.min_tag = 3;
  rules.tags_any_case = true;
  rules.nodata_val = true;
  rules.value_range_read = false;
  rules.blank_value_sets_zero = false;
  rules.exponent = Exponent::e;
  return rules;
}

DemHeaderRead read_dem_header(const std::string& name, const DemHeaderRules& rules,
                              DemHeader& hdr) {
  DemHeaderRead out;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    out.fault = DemHeaderFault::missing;
    return out;
  }
  std::FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) {
    out.fault = DemHeaderFault::not_opened;
    return out;
  }
  // A directory opens but reads as nothing, or not at all.
  if (is_directory(fp)) {
    std::fclose(fp);
    out.fault = DemHeaderFault::directory;
    out.line = 1;
    return out;
  }
  HeaderLines lines(fp, rules.lines_in_pieces);
  std::string_view line;
  while (lines.next(line)) {
    const long long n = lines.line_no();
    // A byte-order mark that an editor put before the first tag is no part
    // of it.
    if (n == 1) line = without_byte_order_mark(line);
    if (passed_over(line, rules)) continue;
    TaggedLine parts;
    if (!split_tagged(line, parts, rules.min_tag)) {
      out.notes.push_back({n, std::string(), true});
      continue;
    }
    std::string tag;
    if (rules.tags_any_case) {
      tag = parts.tag;
      ascii_upper(tag);
    } else {
      tag = trim_trailing(parts.tag);
    }
    DemTag t{};
    if (!find_tag(tag, rules, t)) {
      out.notes.push_back({n, std::string(parts.tag), false});
      continue;
    }
    if (!rules.value_range_read && (t == DemTag::min_elev || t == DemTag::max_elev)) continue;
    if (!rules.blank_value_sets_zero &&
        parts.value.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos)
      continue;
    // A setting given twice (often an edit appended below the line it meant
    // to change) is refused rather than the later line taken.
    long long& given = out.given[static_cast<std::size_t>(t)];
    out.line = n;
    out.tag = tag;
    if (given != 0) {
      out.fault = DemHeaderFault::given_twice;
      out.first_line = given;
      return out;
    }
    given = n;
    if (!take_value(t, parts.value, rules, hdr, out)) return out;
  }
  if (lines.failed()) {
    out.fault = DemHeaderFault::unreadable;
    out.line = lines.line_no() + 1;
    return out;
  }
  out.line = 0;
  out.tag.clear();
  return out;
}

void READ_RSTHDR(const std::string& file_name, ElevStorage elev, std::string_view program,
                 DemHeader& hdr) {
  const DemHeaderRead r = read_dem_header(file_name, topaz_tools_rules(elev), hdr);
  for (const DemHeaderNote& note : r.notes) {
    const std::string warn = std::string(program) + ": (Warning) Unknown tag in DEM header file: " +
                             fixed_text(note.tag, kLineLen) + "\n";
    std::fwrite(warn.data(), 1, warn.size(), stdout);
  }
  const ErrorSite site{program, "read_rsthdr"};
  const std::string& name = file_name;
  switch (r.fault) {
    case DemHeaderFault::none: return;
    case DemHeaderFault::missing: site.stop("Could not find input file " + name);
    case DemHeaderFault::not_opened: site.stop("Error when opening input file " + name);
    case DemHeaderFault::directory:
    case DemHeaderFault::unreadable:
      site.stop("Error when reading input file " + name + at_line(r.line));
    case DemHeaderFault::given_twice:
      site.stop("Tag " + r.tag + at_line(r.line) + " of header file " + name + " was given before" +
                at_line(r.first_line) + ": a tag is given once");
    case DemHeaderFault::bad_value:
      site.stop("Invalid " + r.tag + " in header file " + name + at_line(r.line) + ": " +
                number_fault(r.value, r.status, r.whole));
  }
}

void check_dem_size(const DemHeader& hdr, const std::string& file_name, std::string_view program) {
  const ErrorSite site{program, "read_rsthdr"};
  auto refuse = [&](const char* key, const std::string& value, const char* rule) {
    site.stop("Invalid " + std::string(key) + " in header file " + file_name + ": " + value + " (" +
              rule + "; a missing tag counts as 0)");
  };
  const char* count_rule = "the count must be 1 or more";
  if (hdr.NROWS <= 0) refuse("DEM_NUM_ROWS", std::to_string(hdr.NROWS), count_rule);
  if (hdr.NCOLS <= 0) refuse("DEM_NUM_COLS", std::to_string(hdr.NCOLS), count_rule);
  if (!(hdr.DEM_CELL_SIZE > 0.0f)) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(hdr.DEM_CELL_SIZE));
    refuse("DEM_CELL_SIZE", value, "the cell size must be greater than 0");
  }
}

}  // namespace kvl
