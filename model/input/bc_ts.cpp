// Time-series hydrographs (boundary-conditions file type 3): time sets of
// discharge and sediment inflow per hydrograph, two of them kept at a time
// and interpolated linearly in time.
#include <string>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/input/bc_files.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"

namespace kvl {

namespace {

constexpr float kSedimentDensity = 2650.0f;  // kg/m3: sediment unit 2 is a mass rate

// Messages name the set by its time, the entry within it (0 the time
// line, k the line of hydrograph k) and the line in the file.
[[noreturn]] void entry_error(const std::string& what, float t, int entry, int line) {
  err_handler("bc_ts_in", what + " at time" + fmt_f(t, 9, 2) + ", input entry" + fmt_i(entry, 5) +
                              ", at line" + fmt_i(line, 5));
}

// A line that could not be read, named by its line and entry, and what is
// wrong with it: the value that is no number of its kind, with the name of
// its place on the line, or how many of the values it needs it holds.
[[noreturn]] void read_error(FreeStatus st, const std::vector<std::string_view>& toks,
                             std::size_t next, std::size_t filled, std::size_t needed, int entry,
                             int line) {
  std::string why;
  if (st == FreeStatus::short_line) {
    why = std::to_string(filled) + " of the " + std::to_string(needed) + " values of " +
          (entry == 0 ? "a time line" : "a hydrograph line");
  } else {
    const std::string_view tok = toks[next];
    const std::string field = entry == 0    ? "time"
                              : filled == 0 ? "node"
                              : filled == 1 ? "discharge"
                                            : "sediment value " + std::to_string(filled - 1);
    if (entry > 0 && filled == 0) why = field + " " + std::string(tok) + " is not a whole number";
    else if (ff_real_overflows(tok)) why = field + ff_overflow_note(tok).substr(1);
    else why = field + " " + std::string(tok) + " is not a number";
  }
  err_handler("bc_ts_in", "Error reading Boundary Conditions file, at line" + fmt_i(line, 5) +
                              ", input entry" + fmt_i(entry, 5) + ": " + why);
}

// The tokens of the next data line; false at the end of the file.
bool data_tokens(BcStream& s, std::string& line, std::vector<std::string_view>& toks) {
  if (!tr_next_data(s.text, line)) return false;
  toks = ff_tokens(line);
  return true;
}

// A set's time and, where a line of the file gives it, that line.
std::string set_time(float t, int line) {
  return fmt_f(t, 12, 4) + (line > 0 ? " (line" + fmt_i(line, 5) + ")" : std::string());
}

// Checks the order of the two set times before they are used.
void check_set_times(const char* routine, const BoundaryValues& bc) {
  if (bc.BC_TSET2 == bc.BC_TSET1)
    err_handler(routine, "Error in Boundary Conditions file. Two time sets with the same time:" +
                             fmt_f(bc.BC_TSET1, 9, 2) + " (lines" + fmt_i(bc.BC_TSET1_LINE, 5) +
                             " and" + fmt_i(bc.BC_TSET2_LINE, 5) + ")");
  if (bc.BC_TSET2 < bc.BC_TSET1)
    err_handler(routine, "Error in Boundary Conditions file. Time sets out of order:" +
                             set_time(bc.BC_TSET2, bc.BC_TSET2_LINE) + " follows" +
                             set_time(bc.BC_TSET1, bc.BC_TSET1_LINE));
}

// earlier + (t - t1) (later - earlier) / (t2 - t1), in this order.
float interpolate(float earlier, float later, float t, float t1, float t2) {
  return earlier + (t - t1) * (later - earlier) / (t2 - t1);
}

}  // namespace

void bc_ts_clear(BoundaryValues& bc) {
  for (auto* v : {&bc.BC_Q1, &bc.BC_Q2, &bc.BC_QS1, &bc.BC_QS2}) {
    v->clear();
    v->shrink_to_fit();
  }
  bc.BC_HYD_ID.clear();
  bc.BC_HYD_ID.shrink_to_fit();
  // Slot 0 of the per-hydrograph lists is unused.
  bc.BC_Q1.push_back(0.0f);
  bc.BC_Q2.push_back(0.0f);
  bc.BC_HYD_ID.push_back(0);
  bc.BC_TSET1 = bc.BC_TSET2 = 0.0f;
  bc.BC_TSET1_LINE = bc.BC_TSET2_LINE = 0;
}

void bc_ts_in(BcStream& s, BoundaryValues& bc, int set, int nd_count) {
  float& tset = set == 1 ? bc.BC_TSET1 : bc.BC_TSET2;
  std::vector<float>& q = set == 1 ? bc.BC_Q1 : bc.BC_Q2;
  std::vector<float>& qs = set == 1 ? bc.BC_QS1 : bc.BC_QS2;
  const int nsize = bc.BC_NSIZE > 0 ? bc.BC_NSIZE : 0;
  constexpr const char* kEof = "Error reading Boundary Conditions file. End of file encountered.";

  std::string line;
  std::vector<std::string_view> toks;
  if (!data_tokens(s, line, toks)) err_handler("bc_ts_in", kEof);
  float time = 0.0f;
  std::size_t at = 0, got = 0;
  const FreeItem time_item = item(time);
  if (const FreeStatus st = ff_fill(toks, &at, &time_item, 1, &got); st != FreeStatus::ok)
    read_error(st, toks, at, got, 1, 0, s.text.line_no);
  if (bc.BC_TUNIT == 2) time = time * 60.0f;
  else if (bc.BC_TUNIT == 3) time = time * 3600.0f;
  tset = time;
  (set == 1 ? bc.BC_TSET1_LINE : bc.BC_TSET2_LINE) = s.text.line_no;

  // One destination per value of a hydrograph line: node, discharge and
  // the sediment values.
  std::vector<FreeItem> items(static_cast<std::size_t>(2 + nsize));
  std::vector<float> sed(static_cast<std::size_t>(nsize));
  for (int k = 1; k <= bc.BC_NHYD; ++k) {
    if (!data_tokens(s, line, toks)) err_handler("bc_ts_in", kEof);
    int node = 0;
    float discharge = 0.0f;
    items[0] = item(node);
    items[1] = item(discharge);
    for (int j = 0; j < nsize; ++j) items[static_cast<std::size_t>(2 + j)] = item(sed[static_cast<std::size_t>(j)]);
    std::size_t next = 0, filled = 0;
    const FreeStatus st = ff_fill(toks, &next, items.data(), items.size(), &filled);
    if (st != FreeStatus::ok) read_error(st, toks, next, filled, items.size(), k, s.text.line_no);
    if (node < 1 || node > nd_count)
      entry_error("Hydrograph node" + fmt_i(node, 6) + " outside the network,", tset, k,
                  s.text.line_no);
    // An inflow file brings water: a negative discharge would take water
    // out of the node, which the source nodes then hold at their baseflow.
    if (discharge < 0.0f)
      entry_error("Negative discharge " + std::string(toks[1]), tset, k, s.text.line_no);

    // The lists grow with the lines read, never ahead of them.
    if (static_cast<int>(bc.BC_HYD_ID.size()) <= k) bc.BC_HYD_ID.resize(static_cast<std::size_t>(k) + 1, 0);
    if (static_cast<int>(q.size()) <= k) q.resize(static_cast<std::size_t>(k) + 1, 0.0f);
    if (qs.size() < static_cast<std::size_t>(k * nsize)) qs.resize(static_cast<std::size_t>(k * nsize), 0.0f);
    bc.BC_HYD_ID[static_cast<std::size_t>(k)] = node;
    q[static_cast<std::size_t>(k)] = discharge;
    for (int j = 1; j <= nsize; ++j) {
      float v = sed[static_cast<std::size_t>(j - 1)];
      if (bc.BC_SUNIT == 2) v = v / kSedimentDensity;
      qs[bc.bc_qs(k, j)] = v;
    }
  }
}

void bc_ts_shift(BoundaryValues& bc) {
  bc.BC_TSET1 = bc.BC_TSET2;
  bc.BC_TSET1_LINE = bc.BC_TSET2_LINE;
  bc.BC_Q1 = bc.BC_Q2;
  bc.BC_QS1 = bc.BC_QS2;
}

void bc_ts_q(float t, BoundaryValues& bc) {
  check_set_times("bc_ts_q", bc);
  for (int k = 1; k <= bc.BC_NHYD; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    bc.BC_INFLOW[static_cast<std::size_t>(bc.BC_HYD_ID[kk])] =
        interpolate(bc.BC_Q1[kk], bc.BC_Q2[kk], t, bc.BC_TSET1, bc.BC_TSET2);
  }
}

void bc_ts_qs(float t, BoundaryValues& bc) {
  check_set_times("bc_ts_qs", bc);
  for (int k = 1; k <= bc.BC_NHYD; ++k) {
    const int node = bc.BC_HYD_ID[static_cast<std::size_t>(k)];
    for (int j = 1; j <= bc.BC_NSIZE; ++j)
      bc.BC_SED_INFLOW(j, node) =
          interpolate(bc.BC_QS1[bc.bc_qs(k, j)], bc.BC_QS2[bc.bc_qs(k, j)], t, bc.BC_TSET1, bc.BC_TSET2);
  }
}

}  // namespace kvl
