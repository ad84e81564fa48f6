// DEM header file reader of basinprep and reachmap.
#include "common/rsthdr.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/error_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/free_format.hpp"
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
  auto value_error = [&]() {
    fatal_error(program, "Error when reading from internal file " + name + at_line(rd.line_no));
  };

  std::string line;
  for (;;) {
    if (!tr_read_raw(rd, line)) {
      if (std::ferror(rd.fp))
        fatal_error(program, "Error when reading input file " + name + at_line(rd.line_no + 1));
      break;
    }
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

    // The first number of the value counts; a value left empty sets 0.
    std::vector<std::string_view> tokens = ff_tokens(value);
    if (t == Tag::rows || t == Tag::cols) {
      int v = 0;
      if (!tokens.empty() && !ff_parse_int(tokens[0], v)) value_error();
      (t == Tag::rows ? hdr.NROWS : hdr.NCOLS) = v;
      continue;
    }
    // A number beyond single precision would be held as infinity: refused
    // at its key, with the value.
    if (!tokens.empty() && ff_real_overflows(tokens[0])) {
      fatal_error(program, "Invalid " + std::string(trim_trailing(tag)) + " in header file " +
                               name + at_line(rd.line_no) + ff_overflow_note(tokens[0]));
    }
    double d = 0.0;
    if (!tokens.empty() && !ff_parse_real(tokens[0], d)) value_error();
    switch (t) {
      case Tag::north: hdr.DEM_NORTH = static_cast<float>(d); break;
      case Tag::south: hdr.DEM_SOUTH = static_cast<float>(d); break;
      case Tag::east: hdr.DEM_EAST = static_cast<float>(d); break;
      case Tag::west: hdr.DEM_WEST = static_cast<float>(d); break;
      case Tag::cell: hdr.DEM_CELL_SIZE = static_cast<float>(d); break;
      default: {
        float* real_slot = t == Tag::min_elev   ? &hdr.DEM_MIN_ELEV
                           : t == Tag::max_elev ? &hdr.DEM_MAX_ELEV
                                                : &hdr.DEM_INDET_ELEV;
        std::int32_t* int_slot = t == Tag::min_elev   ? &hdr.DEM_MIN_ELEV_I
                                 : t == Tag::max_elev ? &hdr.DEM_MAX_ELEV_I
                                                      : &hdr.DEM_INDET_ELEV_I;
        if (elev == ElevStorage::real) {
          *real_slot = static_cast<float>(d);
        } else {
          // The integer part must fit the 4-byte integer that holds it.
          double ip = std::trunc(static_cast<double>(static_cast<float>(d)));
          if (!(ip >= -2147483648.0 && ip <= 2147483647.0)) value_error();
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
