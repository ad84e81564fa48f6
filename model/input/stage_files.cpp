// Readers of the downstream stage series and rating curve, and the
// evaluation of both. Line numbers in messages count every line read,
// comments and blank lines included, as an editor shows them.
#include "model/input/stage_files.hpp"

#include <new>
#include <stdexcept>

#include "model/error/err_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

[[noreturn]] void eof_error(const char* routine) {
  err_handler(routine, "Error reading Downstream Stage file. End of file encountered.");
}

[[noreturn]] void read_error(const char* routine, const TextReader& r) {
  err_handler(routine, "Error reading Downstream Stage file, at line" + fmt_i(r.line_no, 5) +
                           ff_overflow_note(r.refused));
}

// A value the readers refuse: the reason, the line and the file.
[[noreturn]] void content_error(const char* routine, const std::string& reason, int line,
                                const std::string& name) {
  err_handler(routine, reason + ", at line" + fmt_i(line, 5) +
                           " of Downstream Stage file " + name);
}

// Reads one data line into `items`; the line number of a failed read is the
// count after the read.
void read_line(const char* routine, TextReader& r, std::initializer_list<FreeItem> items) {
  const ReadStatus st = tr_read_line(r, items);
  if (st == ReadStatus::eof) eof_error(routine);
  if (st == ReadStatus::bad) read_error(routine, r);
}

// A stage below the outlet's bed (a depth written where a level belongs)
// would make the outlet a sink that empties the network.
void check_stage(const char* routine, float z, float bed, int line, const std::string& name) {
  if (z < bed)
    content_error(routine, "Stage " + fmt_g(z) + " below the outlet's bed level " + fmt_g(bed),
                  line, name);
}

}  // namespace

void by_open(const std::string& file, StageStream& s, float& BY_TEND) {
  s.name = std::string(trim_trailing(file));
  s.has_prev = false;
  if (!tr_open(s.in, s.name) || tr_is_directory(s.in))
    err_handler("by_open", "Error opening Downstream Stage file," + s.name + tr_open_note(s.in));
  int unused = 0;
  read_line("by_open", s.in, {item(unused)});
  read_line("by_open", s.in, {item(BY_TEND)});
}

void by_ts_in(StageStream& s, float& t, float& z) {
  float tr = 0.0f, zr = 0.0f;
  read_line("by_ts_in", s.in, {item(tr), item(zr)});
  // Two records at one time leave the interpolation between them undefined.
  if (s.has_prev && tr == s.prev_t)
    content_error("by_ts_in", "Stage series time repeats the record before", s.in.line_no,
                  s.name);
  check_stage("by_ts_in", zr, s.bed_level, s.in.line_no, s.name);
  s.has_prev = true;
  s.prev_t = tr;
  t = tr;
  z = zr;
}

void by_ts_stage(StageStream& s, BoundaryValues& bc, float t) {
  if (t > bc.BY_TNEXT) {
    bc.BY_ZPREV = bc.BY_ZNEXT;
    if (!(t > bc.BY_TEND)) {
      bc.BY_TPREV = bc.BY_TNEXT;
      by_ts_in(s, bc.BY_TNEXT, bc.BY_ZNEXT);
    }
  }
  bc.BY_STAGE = pl_lerp(bc.BY_TPREV, bc.BY_ZPREV, bc.BY_TNEXT, bc.BY_ZNEXT, t);
}

void by_rc_allocate(int n, BoundaryValues& bc) {
  bc.BY_RC_Q.clear();
  bc.BY_RC_Z.clear();
  if (n < 0) n = 0;
  // Room only, and for no more than kRoomAhead points: the points are
  // appended as they are read, so a count that the file does not back up
  // (a point count of 800000000 on a one-line file) asks for no memory.
  constexpr int kRoomAhead = 4096;
  const std::size_t room = static_cast<std::size_t>(n < kRoomAhead ? n : kRoomAhead);
  try {
    bc.BY_RC_Q.reserve(room);
    bc.BY_RC_Z.reserve(room);
  } catch (const std::bad_alloc&) {
    err_handler("by_rc_allocate", "Error allocating downstream boundary condition arrays");
  } catch (const std::length_error&) {
    err_handler("by_rc_allocate", "Error allocating downstream boundary condition arrays");
  }
}

void by_rc_in(const std::string& file, BoundaryValues& bc, float outlet_bed) {
  const std::string name(trim_trailing(file));
  TextReader r;
  if (!tr_open(r, name) || tr_is_directory(r))
    err_handler("by_rc_in", "Error opening Downstream Stage file," + name + tr_open_note(r));
  int n = 0;
  read_line("by_rc_in", r, {item(n)});
  if (n < 1) content_error("by_rc_in", "Rating curve with fewer than one point", r.line_no, name);
  by_rc_allocate(n, bc);
  for (int k = 1; k <= n; ++k) {
    float q = 0.0f, z = 0.0f;
    read_line("by_rc_in", r, {item(q), item(z)});
    if (k > 1 && !(q > bc.BY_RC_Q.back()))
      content_error("by_rc_in", "Rating curve discharges do not increase", r.line_no, name);
    check_stage("by_rc_in", z, outlet_bed, r.line_no, name);
    bc.BY_RC_Q.push_back(q);
    bc.BY_RC_Z.push_back(z);
  }
  tr_close(r);
}

float by_rc_stage(const BoundaryValues& bc, float Q) {
  const std::size_t n = bc.BY_RC_Q.size();
  if (n == 0) return 0.0f;
  if (n == 1) return bc.BY_RC_Z[0];
  // A discharge on a point is read in the segment below it.
  return pl_lookup(bc.BY_RC_Q, bc.BY_RC_Z, Q, PlKnot::ends_segment);
}

}  // namespace kvl
