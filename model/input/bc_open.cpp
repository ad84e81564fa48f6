// Leading header of the boundary-conditions file and the header of each
// storm event.
#include <cstdio>
#include <string>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/input/bc_files.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/unformatted.hpp"

namespace kvl {

namespace {

constexpr const char* kEof = "Error reading Boundary Conditions file. End of file encountered.";
constexpr int kMaxSizes = 20;  // sediment values per hydrograph the model holds

// A line of a text file that is read and not used.
void skip_line(const char* routine, BcStream& s) {
  std::string line;
  if (!tr_read_raw(s.text, line)) err_handler(routine, kEof);
}

// Reads `items` from the next data line of an event header; `first` is the
// line count before the header, so messages name the line within it.
void header_line(BcStream& s, int first, std::initializer_list<FreeItem> items) {
  const ReadStatus st = tr_read_line(s.text, items);
  if (st == ReadStatus::eof) err_handler("bc_hyd_hdr", kEof);
  if (st == ReadStatus::bad)
    err_handler("bc_hyd_hdr", "Error reading Boundary Conditions file, at line" +
                                  fmt_i(s.text.line_no - first, 5) + " of the current header" +
                                  ff_overflow_note(s.text.refused));
}

// An integer right-aligned in `width` columns, widened to show every digit
// of a count that does not fit (rather than asterisks).
std::string whole_i(long long v, int width) {
  const int digits = static_cast<int>(std::to_string(v).size());
  return fmt_i(v, digits + 1 > width ? digits + 1 : width);
}

[[noreturn]] void header_refusal(const BcStream& s, int first, const std::string& what) {
  err_handler("bc_hyd_hdr",
              what + ", at line" + fmt_i(s.text.line_no - first, 5) + " of the current header");
}

// The event's start date must be a day of the calendar (the clock and the
// dated results count from it), or the all-zero date of an undated event.
void check_date(const BcStream& s, int first, const BoundaryValues& bc) {
  const int y = bc.BC_YEAR, m = bc.BC_MONTH, d = bc.BC_DAY;
  if (y == 0 && m == 0 && d == 0) return;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int last = m >= 1 && m <= 12 ? kDays[m - 1] + (m == 2 && leap ? 1 : 0) : 0;
  if (d < 1 || d > last)
    header_refusal(s, first, "Storm start date year " + std::to_string(y) + ", month " +
                                 std::to_string(m) + ", day " + std::to_string(d) +
                                 " is no calendar date");
}

}  // namespace

void BcStream::bc_close() {
  tr_close(text);
  if (unf) std::fclose(unf);
  unf = nullptr;
}

void bc_open(const std::string& file, BcStream& s, int file_type, int& BC_SUBTYPE, int& BC_NSIZE,
             int num_storms, int sw_count) {
  if (file_type < 1 || file_type > 5)
    err_handler("bc_open", "Boundary Conditions File Type not supported");
  s.bc_close();
  s.name = std::string(trim_trailing(file));
  const std::string cant_open = "Error opening Boundary Conditions file," + s.name;

  if (file_type == 1) {
    s.unf = std::fopen(s.name.c_str(), "rb");
    if (is_directory(s.unf)) {
      std::fclose(s.unf);
      s.unf = nullptr;
      err_handler("bc_open", cant_open + ": it is a directory");
    }
    if (!s.unf) err_handler("bc_open", cant_open);
    std::vector<unsigned char> rec;
    for (int k = 0; k < 2; ++k)
      if (uf_read_record(s.unf, rec) != RecStatus::ok) err_handler("bc_open", kEof);
    BC_NSIZE = 3;
    return;
  }

  if (!tr_open(s.text, s.name) || tr_is_directory(s.text))
    err_handler("bc_open", cant_open + tr_open_note(s.text));
  if (file_type == 5) {
    for (int k = 0; k < 4; ++k) skip_line("bc_open", s);
    BC_NSIZE = 3;
    return;
  }

  if (file_type == 2) {
    skip_line("bc_open", s);
    int storms = 0, subwatersheds = 0;
    const ReadStatus st = tr_read_values(s.text, {item(storms), item(subwatersheds), item(BC_NSIZE)});
    if (st == ReadStatus::eof) err_handler("bc_open", kEof);
    if (st == ReadStatus::bad)
      err_handler("bc_open", "Error reading Boundary Conditions file, at line" + fmt_i(s.text.line_no, 5));
    if (storms < num_storms)
      err_handler("bc_open", "Boundary Conditions file contains" + whole_i(storms, 5) +
                                 " storm events, while KVL_RUN_NUM_STORMEVENTS asks for" +
                                 whole_i(num_storms, 5));
    if (subwatersheds != sw_count)
      err_handler("bc_open",
                  "Number of subwatersheds in Boundary Conditions file does not match the channel "
                  "network data");
    if (BC_NSIZE > kMaxSizes)
      err_handler("bc_open", "Number of sediment size classes greater than current limit of" +
                                 fmt_i(kMaxSizes, 5));
    return;
  }

  // Types 3 and 4.
  int type_in_file = 0, storms = 0;
  const ReadStatus st = tr_read_values(s.text, {item(type_in_file), item(BC_SUBTYPE), item(storms)});
  if (st == ReadStatus::eof) err_handler("bc_open", kEof);
  if (st == ReadStatus::bad)
    err_handler("bc_open", "Error reading Boundary Conditions file, at line" + fmt_i(s.text.line_no, 5));
  if (type_in_file != file_type)
    err_handler("bc_open", "Boundary Conditions file type" + whole_i(type_in_file, 3) +
                               " does not match KVL_BC_FILE_TYPE" + whole_i(file_type, 3) +
                               ". Wrong file type code.");
  if (storms < num_storms)
    err_handler("bc_open", "Boundary Conditions file contains" + whole_i(storms, 5) +
                               " storm events, while KVL_RUN_NUM_STORMEVENTS asks for" +
                               whole_i(num_storms, 5));
}

void bc_hyd_hdr(BcStream& s, int file_type, BoundaryValues& bc) {
  if (file_type == 3 || file_type == 4) {
    const int first = s.text.line_no;
    header_line(s, first, {item(bc.BC_YEAR), item(bc.BC_MONTH), item(bc.BC_DAY), item(bc.BC_HOUR),
                           item(bc.BC_MINUTE), item(bc.BC_SECOND)});
    check_date(s, first, bc);
    header_line(s, first, {item(bc.BC_NHYD)});
    if (bc.BC_NHYD < 0)
      header_refusal(s, first, "Negative number of hydrographs" + fmt_i(bc.BC_NHYD, 8));
    header_line(s, first, {item(bc.BC_NSIZE)});
    if (bc.BC_NSIZE > kMaxSizes)
      header_refusal(s, first, "Number of sediment size classes greater than current limit of" +
                                   fmt_i(kMaxSizes, 5));
    header_line(s, first, {item(bc.BC_TUNIT), item(bc.BC_TUNIT2), item(bc.BC_SUNIT)});
    if (bc.BC_TUNIT < 1 || bc.BC_TUNIT > 3)
      header_refusal(s, first, "Unknown time unit code" + fmt_i(bc.BC_TUNIT, 5));
    float duration = 0.0f;
    header_line(s, first, {item(duration)});
    // A type-3 event lasts its duration: a negative one would run no step
    // and leave its sets to be read as the next event's header.
    if (file_type == 3 && duration < 0.0f) {
      char value[32];
      std::snprintf(value, sizeof value, " %g", static_cast<double>(duration));
      header_refusal(s, first, std::string("Negative storm duration") + value);
    }
    header_line(s, first, {});
    header_line(s, first, {});
    if (bc.BC_TUNIT == 1) bc.BC_DURATION = duration;
    else if (bc.BC_TUNIT == 2) bc.BC_DURATION = duration * 60.0f;
    else bc.BC_DURATION = duration * 3600.0f;
    return;
  }
  if (file_type == 5) {
    // The date sits in fixed columns of the event's first line, which the
    // event reader reads again.
    const int first = s.text.line_no;
    std::string line;
    if (!tr_read_raw(s.text, line)) err_handler("bc_hyd_hdr", kEof);
    if (!fread_i(line, 11, 2, bc.BC_MONTH) || !fread_i(line, 14, 2, bc.BC_DAY) ||
        !fread_i(line, 17, 4, bc.BC_YEAR))
      err_handler("bc_hyd_hdr", "Error reading Boundary Conditions file, at line" +
                                    fmt_i(s.text.line_no - first, 5) + " of the current header");
    check_date(s, first, bc);
    tr_push_back(s.text);
    bc.BC_HOUR = bc.BC_MINUTE = bc.BC_SECOND = 0;
    bc.BC_NHYD = -1;
    bc.BC_NSIZE = 3;
    bc.BC_TUNIT = bc.BC_SUNIT = -1;
    bc.BC_DURATION = 0.0f;
  }
}

}  // namespace kvl
