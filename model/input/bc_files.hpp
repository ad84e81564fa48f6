// The boundary-conditions (inflow) file: its leading header, the header of
// every storm event and the time-series hydrographs of file type 3.
//
// File types: 1 unformatted records, 2 text with a storm and subwatershed
// count, 3 time-discharge sets, 4 parametric hydrographs, 5 cell-based event
// summaries. The file is opened once for the simulation pass and read
// strictly forward, one event after the other. Every fault is fatal through
// err_handler; line numbers in messages count every line read, comments
// and blank lines included.
#pragma once

#include <cstdio>
#include <string>

#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

// The boundary-conditions stream: text for types 2 to 5, unformatted
// records for type 1.
struct BcStream {
  TextReader text;
  std::FILE* unf = nullptr;
  std::string name;  // file name without trailing blanks
  BcStream() = default;
  BcStream(const BcStream&) = delete;
  BcStream& operator=(const BcStream&) = delete;
  ~BcStream() { bc_close(); }
  void bc_close();
};

// Opens the file `file` (blank-filled name) of type `file_type` on `s` and
// reads its leading header: type 1 two records and BC_NSIZE = 3; type 2 a
// line, then the storm count, subwatershed count and BC_NSIZE; types 3 and
// 4 the file type, BC_SUBTYPE and the storm count; type 5 four lines and
// BC_NSIZE = 3. The counts are checked against `num_storms` and `sw_count`.
void bc_open(const std::string& file, BcStream& s, int file_type, int& BC_SUBTYPE, int& BC_NSIZE,
             int num_storms, int sw_count);

// Reads the header of the next storm event into `bc` (date and time,
// BC_NHYD, BC_NSIZE, units, BC_DURATION in seconds). Type 5 reads only the
// date from the event's first line and steps back over it. Types 1 and 2
// have no event header.
void bc_hyd_hdr(BcStream& s, int file_type, BoundaryValues& bc);

// Reads one time set of a type-3 file into set 1 (BC_TSET1, BC_Q1, BC_QS1)
// or set 2 (BC_TSET2, ...): the time line, then one line per hydrograph
// with its node number (1..nd_count), discharge and BC_NSIZE sediment
// values. The set's arrays grow as its lines are read.
void bc_ts_in(BcStream& s, BoundaryValues& bc, int set, int nd_count);

// Empties both time sets and the hydrograph node list (event start and end).
void bc_ts_clear(BoundaryValues& bc);

// The later set becomes the earlier one.
void bc_ts_shift(BoundaryValues& bc);

// BC_INFLOW at every hydrograph's node, interpolated linearly in time t
// between the two sets (and extrapolated beyond the later one).
void bc_ts_q(float t, BoundaryValues& bc);

// BC_SED_INFLOW of classes 1..BC_NSIZE at every hydrograph's node, likewise.
void bc_ts_qs(float t, BoundaryValues& bc);

}  // namespace kvl
