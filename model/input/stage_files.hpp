// Downstream stage files: the stage series (KVL_BCY_METHOD 1) and the
// rating curve of stage against discharge (KVL_BCY_METHOD 3). Both are text
// files under the model's input-line rules (blank lines and '#' comments
// skipped, numbers in free format). Every fault is fatal through err_handler.
#pragma once

#include <limits>
#include <string>

#include "model/state.hpp"
#include "support/text_lines.hpp"

namespace kvl {

// The stage-series stream, opened by by_open and read on by by_ts_in.
struct StageStream {
  TextReader in;
  std::string name;       // file name without trailing blanks, for messages
  bool has_prev = false;  // a record has been read since the file was opened
  float prev_t = 0.0f;    // time of that record, s
  // The outlet's bed level, m: a record whose stage lies below it is
  // refused. The run control sets it once the beds are known.
  float bed_level = -std::numeric_limits<float>::infinity();
};

// Opens the stage series `file` on `s` (closing what it had open) and reads
// its header: an integer the model does not use, then the end time BY_TEND
// (s). The stream is left at the first record.
void by_open(const std::string& file, StageStream& s, float& BY_TEND);

// Reads the next record of the stage series: time (s from the storm event's
// start) and stage (m), not below the stream's bed_level.
void by_ts_in(StageStream& s, float& t, float& z);

// Brings BY_STAGE to time t of a storm event: past BY_TNEXT the next record
// is read (at most one per call) unless t is also past BY_TEND, where the
// stage stays at the last value read; then the stage is interpolated
// linearly between the previous and the next record.
void by_ts_stage(StageStream& s, BoundaryValues& bc, float t);

// Reads the rating curve `file`: the point count N, then N records of
// discharge (m3/s, increasing) and stage (m, not below `outlet_bed`), into
// BY_RC_Q and BY_RC_Z.
void by_rc_in(const std::string& file, BoundaryValues& bc, float outlet_bed);

// Makes room for n rating-curve points (none when n is negative).
void by_rc_allocate(int n, BoundaryValues& bc);

// Stage (m) of the rating curve at discharge Q: linear between the points,
// extrapolated along the end segments, the single point's stage for a curve
// of one point.
float by_rc_stage(const BoundaryValues& bc, float Q);

}  // namespace kvl
