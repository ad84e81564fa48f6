// DEM header file reader of basinprep and reachmap.
#include "common/rsthdr.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "common/error_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/number_value.hpp"
#include "support/tagged_line.hpp"
#include "support/text_lines.hpp"

namespace kvl {

namespace {

constexpr std::size_t kLineLen = 256;

bool all_blanks(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

enum class Tag { none, rows, cols, north, south, east, west, cell, min_elev, max_elev, indet };

Tag known_tag(std::string_view tag) {
  struct Entry {
    std::string_view name;
    Tag tag;
  };
  static constexpr Entry kTags[] = {
      {"DEM_NUM_ROWS", Tag::rows},        {"DEM_NUM_COLS", Tag::cols},
      {"DEM_NORTH", Tag::north},          {"DEM_SOUTH", Tag::south},
      {"DEM_EAST", Tag::east},            {"DEM_WEST", Tag::west},
      {"DEM_CELL_SIZE", Tag::cell},       {"DEM_MIN_ELEV", Tag::min_elev},
      {"DEM_MAX_ELEV", Tag::max_elev},    {"DEM_INDET_ELEV", Tag::indet},
  };
  std::string_view t = trim_trailing(tag);
  for (const Entry& e : kTags)
    if (t == e.name) return e.tag;
  return Tag::none;
}

}  // namespace

void READ_RSTHDR(const std::string& file_name, ElevStorage elev, std::string_view program,
                 DemHeader& hdr) {
  set_errrtn("read_rsthdr");
  const std::string name(trim_trailing(file_name));
  TextReader rd;
  rd.fp = open_input_file(name, program);
  rd.max_len = kLineLen;
  // A value that is not one number (blanks around it aside) is refused at
  // its key: "30,5" or "30 m" must not be read as 30.
  auto value_error = [&](std::string_view tag, std::string_view value, NumberValue st, bool whole) {
    fatal_error(program, "Invalid " + std::string(trim_trailing(tag)) + " in header file " + name +
                             at_line(rd.line_no) + ": " + number_fault(value, st, whole));
  };

  std::map<Tag, std::pair<std::string, long long>> given;  // tag as written, line
  std::string line;
  for (;;) {
    if (!tr_read_raw(rd, line)) {
      if (std::ferror(rd.fp))
        fatal_error(program, "Error when reading input file " + name + at_line(rd.line_no + 1));
      break;
    }
    // A byte-order mark that an editor put before the first tag is no part
    // of it.
    if (rd.line_no == 1) line.erase(0, line.size() - without_byte_order_mark(line).size());
    if (all_blanks(line)) continue;
    if (line[0] == '#' || line[0] == '!') continue;
    std::size_t mark = line.find_first_of("#!");
    if (mark != std::string::npos) {
      line.resize(mark);
      if (all_blanks(line)) continue;
    }
    // A line without a '$' has an empty tag, which is no known tag.
    TaggedLine parts;
    split_tagged(line, parts);
    const std::string_view tag = parts.tag, value = parts.value;
    Tag t = known_tag(tag);
    if (t == Tag::none) {
      std::string warn = std::string(program) + ": (Warning) Unknown tag in DEM header file: " +
                         fixed_text(tag, kLineLen) + "\n";
      std::fwrite(warn.data(), 1, warn.size(), stdout);
      continue;
    }
    // A tag given twice (often an edit appended below the line it meant to
    // change) is refused rather than the later line taken.
    if (const auto before = given.find(t); before != given.end())
      fatal_error(program, "Tag " + before->second.first + at_line(rd.line_no) + " of header file " +
                               name + " was given before" + at_line(before->second.second) +
                               ": a tag is given once");
    given[t] = {std::string(trim_trailing(tag)), rd.line_no};

    // A value left empty sets 0.
    if (t == Tag::rows || t == Tag::cols) {
      std::int32_t v = 0;
      const NumberValue st = value_int(value, v, Exponent::e_or_d);
      if (st != NumberValue::ok && st != NumberValue::empty) value_error(tag, value, st, true);
      (t == Tag::rows ? hdr.NROWS : hdr.NCOLS) = v;
      continue;
    }
    float d = 0.0f;
    const NumberValue st = value_real(value, d, Exponent::e_or_d);
    if (st != NumberValue::ok && st != NumberValue::empty) value_error(tag, value, st, false);
    switch (t) {
      case Tag::north: hdr.DEM_NORTH = d; break;
      case Tag::south: hdr.DEM_SOUTH = d; break;
      case Tag::east: hdr.DEM_EAST = d; break;
      case Tag::west: hdr.DEM_WEST = d; break;
      case Tag::cell: hdr.DEM_CELL_SIZE = d; break;
      default: {
        float* real_slot = t == Tag::min_elev   ? &hdr.DEM_MIN_ELEV
                           : t == Tag::max_elev ? &hdr.DEM_MAX_ELEV
                                                : &hdr.DEM_INDET_ELEV;
        std::int32_t* int_slot = t == Tag::min_elev   ? &hdr.DEM_MIN_ELEV_I
                                 : t == Tag::max_elev ? &hdr.DEM_MAX_ELEV_I
                                                      : &hdr.DEM_INDET_ELEV_I;
        if (elev == ElevStorage::real) {
          *real_slot = d;
        } else {
          // The integer part must fit the 4-byte integer that holds it.
          double ip = std::trunc(static_cast<double>(d));
          if (!(ip >= -2147483648.0 && ip <= 2147483647.0))
            value_error(tag, value, NumberValue::out_of_range, true);
          *int_slot = static_cast<std::int32_t>(ip);
        }
        break;
      }
    }
  }
  tr_close(rd);
}

void check_dem_size(const DemHeader& hdr, std::string_view file_name, std::string_view program) {
  auto refuse = [&](const char* key, const std::string& value, const char* rule) {
    set_errrtn("read_rsthdr");
    fatal_error(program, "Invalid " + std::string(key) + " in header file " +
                             std::string(trim_trailing(file_name)) + ": " + value + " (" + rule +
                             "; a missing tag counts as 0)");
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
