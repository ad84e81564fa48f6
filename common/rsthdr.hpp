// The DEM header file reader of basinprep, reachmap and gridconv: tagged
// lines "TAG$value" that give the raster's size, its edges and cell size,
// and the range and no-data value of its cells.
//
// The three programs read the file by two sets of rules (DemHeaderRules).
// basinprep and reachmap cut a line at its first "#" or "!" (a line that
// begins with one is a comment), skip blank lines, compare the tags exactly
// as written and warn of any other tag. gridconv takes only a line that
// begins with "#" or "!" for a comment, upper-cases the tags, also accepts
// DEM_NODATA_VAL for DEM_INDET_ELEV, passes over DEM_MIN_ELEV and
// DEM_MAX_ELEV and notes a line without a tag of three characters or more.
// The reader says what it met; each program words it (READ_RSTHDR below
// for basinprep and reachmap, gridconv's read_rsthdr).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/number_value.hpp"

namespace kvl {

// The header values; every value starts at 0 and keeps 0 when its tag is
// absent. Coordinates are in map units, row 1 is the northern row.
struct DemHeader {
  std::int32_t NROWS = 0;
  std::int32_t NCOLS = 0;
  float DEM_EAST = 0.0f;
  float DEM_WEST = 0.0f;
  float DEM_NORTH = 0.0f;
  float DEM_SOUTH = 0.0f;
  float DEM_CELL_SIZE = 0.0f;
  // The three cell-value settings: kept as reals (ElevStorage::real) ...
  float DEM_INDET_ELEV = 0.0f;
  float DEM_MAX_ELEV = 0.0f;
  float DEM_MIN_ELEV = 0.0f;
  // ... or as integers (ElevStorage::truncated, ElevStorage::whole). Only
  // the set chosen is written.
  std::int32_t DEM_INDET_ELEV_I = 0;
  std::int32_t DEM_MAX_ELEV_I = 0;
  std::int32_t DEM_MIN_ELEV_I = 0;
};

// How the cell-value settings are read and kept: as reals (basinprep), as
// reals whose integer part, truncated toward zero, is kept (reachmap), or
// as whole numbers (gridconv).
enum class ElevStorage { real, truncated, whole };

// The ten settings of the file.
enum class DemTag { rows, cols, north, south, east, west, cell, min_elev, max_elev, indet };
inline constexpr std::size_t DEM_TAG_COUNT = 10;

struct DemHeaderRules {
  ElevStorage elev = ElevStorage::real;
  // false: a line is cut at 256 characters, the rest of a longer line and
  // a CR before the line end dropped. true: a line longer than 255
  // characters comes in pieces of 255, each read as a line of its own.
  bool lines_in_pieces = false;
  // true: a line of blanks is skipped, and a "#" or "!" after the first
  // column ends the line. Either way a line that begins with one is a
  // comment (and with `false` an empty line is skipped).
  bool marks_end_lines = true;
  // A "$" before this position ends no tag: the line is noted.
  std::size_t min_tag = 0;
  // true: tags are upper-cased before they are compared; false: compared
  // as written, trailing blanks aside.
  bool tags_any_case = false;
  bool nodata_val = false;          // DEM_NODATA_VAL names DEM_INDET_ELEV
  bool value_range_read = true;     // false: DEM_MIN_ELEV, DEM_MAX_ELEV passed over
  bool blank_value_sets_zero = true;  // false: a tag with a blank value is passed over
  Exponent exponent = Exponent::e_or_d;
};

// basinprep's and reachmap's rules, the cell-value settings kept as `elev`
// says (real or truncated): the defaults above.
DemHeaderRules topaz_tools_rules(ElevStorage elev);

// gridconv's rules: only a line that begins with "!" or "#" is a comment,
// a line longer than 255 characters is read in pieces, tags of three
// characters or more are upper-cased, DEM_NODATA_VAL is another name of
// DEM_INDET_ELEV (a whole number), the value range is the caller's, a tag
// with nothing after its "$" is passed over, and exponents are C's.
DemHeaderRules gridconv_rules();

// A line passed over with a note: one without a usable "$" (`no_tag`), or
// one whose tag is no setting (`tag` as written).
struct DemHeaderNote {
  long long line = 0;
  std::string tag;
  bool no_tag = false;
};

enum class DemHeaderFault {
  none,
  missing,      // no file of that name
  not_opened,   // it exists but cannot be opened
  directory,    // it is a directory
  unreadable,   // a line could not be read
  given_twice,  // a setting given on a second line
  bad_value,    // a value that is not one number of its kind
};

struct DemHeaderRead {
  DemHeaderFault fault = DemHeaderFault::none;
  long long line = 0;        // the line of the fault
  long long first_line = 0;  // given_twice: the line that gave the setting first
  std::string tag;           // given_twice, bad_value: the tag as compared
  std::string value;         // bad_value: the value refused
  NumberValue status = NumberValue::ok;  // bad_value: what is wrong with it
  bool whole = false;        // bad_value: a whole number was asked for
  std::vector<DemHeaderNote> notes;  // in file order, up to the fault
  std::array<long long, DEM_TAG_COUNT> given{};  // the line of each setting; 0: absent

  bool has(DemTag t) const { return given[static_cast<std::size_t>(t)] != 0; }
};

// Reads the header file `name` by `rules` into `hdr` up to its end or its
// first fault. A known tag with a blank value sets 0 or is passed over, as
// the rules say; a setting given twice and a value that is not one number
// (blanks around it aside; "30,5" and "30 m" are no numbers) are faults.
DemHeaderRead read_dem_header(const std::string& name, const DemHeaderRules& rules,
                              DemHeader& hdr);

// basinprep's and reachmap's reader (`elev` real or truncated). An unknown
// tag draws "<program>: (Warning) Unknown tag in DEM header file: " and the
// tag in 256 columns on standard output. A fault stops through the error
// handler of `program` under the routine name "read_rsthdr": "Could not find
// input file <file>", "Error when opening input file <file>", "Error when
// reading input file <file> at line <n>" (a directory at line 1), "Tag
// <tag> at line <n> of header file <file> was given before at line <m>: a
// tag is given once", "Invalid <tag> in header file <file> at line <n>:
// 1e39 is beyond single precision".
void READ_RSTHDR(const std::string& file_name, ElevStorage elev, std::string_view program,
                 DemHeader& hdr);

// The raster's size and cell size place every cell and size every raster:
// DEM_NUM_ROWS and DEM_NUM_COLS must be 1 or more and DEM_CELL_SIZE greater
// than 0 (a tag left out counts as 0). Otherwise stops through the error
// handler of `program`, under the routine name "read_rsthdr":
// "Invalid DEM_NUM_ROWS in header file <file>: 0 (the count must be 1 or
// more; a missing tag counts as 0)". Rows are checked first, then columns,
// then the cell size.
void check_dem_size(const DemHeader& hdr, const std::string& file_name, std::string_view program);

}  // namespace kvl
