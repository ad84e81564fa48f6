// Dredging: reads the dredging data file block by block, keeps the current
// block's rate at every node, and removes the dredged volume from the bed
// of a node in the sediment step.
#include "model/sediment/dredging.hpp"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <stdexcept>

#include "model/error/err_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/text_lines.hpp"

namespace kvl {

namespace {

constexpr std::size_t kMaxLine = 65536;

[[noreturn]] void unknown_error(const char* routine) {
  err_handler(routine, "Unknown error reading Dredging data file");
}

enum class Got { ok, end, partial, bad };

// One free-format read: the items from the next lines (values may go on
// over several lines, blank lines hold none, the rest of the last line is
// ignored). `end` when the file ends before the first value.
Got read_items(TextReader& in, std::initializer_list<FreeItem> items) {
  std::size_t filled = 0;
  std::string line;
  while (filled < items.size()) {
    if (!tr_read_raw(in, line)) return filled == 0 ? Got::end : Got::partial;
    const auto toks = ff_tokens(line);
    std::size_t next = 0;
    if (ff_fill(toks, &next, items.begin(), items.size(), &filled) == FreeStatus::bad_value)
      return Got::bad;
  }
  return Got::ok;
}

// A block start time in the file's unit, in seconds.
float to_seconds(const Dredging& g, float t) {
  if (g.DRG_TUNIT == 2) return t * 60.0f;
  if (g.DRG_TUNIT == 3) return t * 3600.0f;
  return t;
}

// Reads the entries of the current block. A location must name a node of
// the network once truncated; `when` shows the block's time in the
// message that refuses one.
void read_entries(TextReader& in, Dredging& g, const char* routine, const std::string& when) {
  DRG_Allocate(g, g.DRG_NCUR);
  for (int m = 1; m <= g.DRG_NCUR; ++m) {
    float loc = 0.0f, rate = 0.0f;
    if (read_items(in, {item(loc), item(rate)}) != Got::ok) unknown_error(routine);
    if (!(loc >= 1.0f && loc < static_cast<float>(g.DRG_NNODE) + 1.0f))
      err_handler(routine, "Invalid node number in dredging data file (time = " + when);
    try {
      g.DRG_LOC.push_back(loc);
      g.DRG_RATE.push_back(rate);
    } catch (const std::bad_alloc&) {
      err_handler("DRG_Allocate", "Error allocating dredging data arrays");
    } catch (const std::length_error&) {
      err_handler("DRG_Allocate", "Error allocating dredging data arrays");
    }
  }
}

// The rate of every node in the current block; a later entry for a node
// replaces an earlier one.
void node_rates(Dredging& g) {
  std::fill(g.DRG_NODE_RATE.begin(), g.DRG_NODE_RATE.end(), 0.0f);
  for (std::size_t m = 0; m < g.DRG_LOC.size(); ++m)
    g.DRG_NODE_RATE[static_cast<std::size_t>(g.DRG_LOC[m])] = g.DRG_RATE[m];
}

}  // namespace

void DRG_Initialize(TextReader& in, const std::string& drg_file, int nnode, Dredging& g) {
  g = Dredging{};
  g.DRG_NNODE = std::clamp(nnode, 0, IPND);
  try {
    g.DRG_NODE_RATE.assign(static_cast<std::size_t>(g.DRG_NNODE) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    err_handler("DRG_Initialize", "Error allocating dredging data arrays");
  }

  const std::string name(trim_trailing(drg_file));
  if (!tr_open(in, name, kMaxLine))
    err_handler("DRG_Initialize", "Error opening Dredging data file " + name);

  // The unit, then the first block. A file that ends before the first block
  // is whole has no rates to give.
  float t = 0.0f;
  if (read_items(in, {item(g.DRG_TUNIT)}) != Got::ok) unknown_error("DRG_Initialize");
  if (read_items(in, {item(t), item(g.DRG_NCUR)}) != Got::ok) unknown_error("DRG_Initialize");
  g.DRG_TCUR = to_seconds(g, t);
  read_entries(in, g, "DRG_Initialize", fmt_f(t, 16, 4) + ")");

  // The next block's header, or the end of the list.
  float tn = 0.0f;
  int nn = 0;
  switch (read_items(in, {item(tn), item(nn)})) {
    case Got::end:
      g.DRG_TNEXT = g.DRG_TCUR;
      g.DRG_NNEXT = 0;
      break;
    case Got::ok:
      g.DRG_TNEXT = to_seconds(g, tn);
      g.DRG_NNEXT = nn;
      if (g.DRG_TNEXT <= g.DRG_TCUR)
        err_handler("DRG_Initialize", "Error in dredging data file.  Time must always "
                                      "increase. (time = " + fmt_f(tn, 16, 4) + ")");
      break;
    default:
      unknown_error("DRG_Initialize");
  }
  node_rates(g);
}

void DRG_UpdateRates(TextReader& in, Dredging& g) {
  g.DRG_TCUR = g.DRG_TNEXT;
  g.DRG_NCUR = g.DRG_NNEXT;
  read_entries(in, g, "DRG_UpdateRates", fmt_f(g.DRG_TCUR, 16, 2) + " seconds.)");

  float tn = 0.0f;
  int nn = 0;
  switch (read_items(in, {item(tn), item(nn)})) {
    case Got::end:  // the last block stays current
      break;
    case Got::ok:
      g.DRG_TNEXT = to_seconds(g, tn);
      g.DRG_NNEXT = nn;
      if (g.DRG_TNEXT <= g.DRG_TCUR)
        err_handler("DRG_UpdateRates", "Error in dredging data file.  Time must always "
                                       "increase. (time = " + fmt_f(g.DRG_TNEXT, 16, 2) +
                                           " seconds.)");
      break;
    default:
      unknown_error("DRG_UpdateRates");
  }
  node_rates(g);
}

void DRG_Allocate(Dredging& g, int n) {
  // Entries are appended as they are read: a count alone never sizes the
  // arrays, so a count larger than the file's entries costs nothing.
  g.DRG_LOC.clear();
  g.DRG_RATE.clear();
  g.DRG_ACTIVE = false;
  if (n < 1) return;
  g.DRG_ACTIVE = true;
}

void DRG_Deallocate(TextReader& in, Dredging& g) {
  g.DRG_LOC = {};
  g.DRG_RATE = {};
  g.DRG_NODE_RATE = {};
  g.DRG_ACTIVE = false;
  tr_close(in);
}

bool drg_update_due(const Dredging& g, float t) {
  return t > g.DRG_TNEXT && g.DRG_TCUR != g.DRG_TNEXT;
}

float drg_bed_removal(const RunSettings& run, const Network& net, int i, int f, int l,
                      SedimentState& sed, float& bed_area_step) {
  const Dredging& g = sed.DRG;
  if (!run.DRG_ON || !g.DRG_ACTIVE) return 0.0f;
  if (i < 1 || static_cast<std::size_t>(i) >= g.DRG_NODE_RATE.size()) return 0.0f;
  // Channel length the node stands for: half of each reach beside it.
  const float L = i == f   ? net.RC_LENGTH[f]
                  : i == l ? net.RC_LENGTH[l - 1]
                           : net.RC_LENGTH[i - 1] + net.RC_LENGTH[i];
  const float half = 0.5f * L;
  if (!(half > 0.0f)) return 0.0f;  // no channel to spread the volume over
  const float DA = (g.DRG_NODE_RATE[static_cast<std::size_t>(i)] * run.RUN_DT / 86400.0f) / half;
  bed_area_step -= DA;
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k) sed.SZ_BED_AREA_CHANGE(i, k) -= DA * sed.SZ_BED_FRCT_TOP(i, k);
  return DA;
}

}  // namespace kvl
