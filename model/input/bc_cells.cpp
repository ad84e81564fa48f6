// Reader and step evaluators of the cell-based event summaries. Lines are
// taken whole and read by column; line numbers in messages count the lines
// read in this event, from its first header line.
#include "model/input/bc_cells.hpp"

#include <string>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/input/bc_param.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// Every fault of the cell reader and its helpers is reported under this routine name.
const char* const kRoutine = "bc_cpt_in";

[[noreturn]] void unreadable() {
  err_handler(kRoutine, std::string("Unknown error reading Boundary Conditions") + " file");
}

// Message text is followed by the line number within the event, as EventReader::line counts it.
[[noreturn]] void refuse(const std::string& what, int line) {
  err_handler(kRoutine, what + ", at line" + fmt_i(line, 5));
}

// One cell's water line: duration is the time to peak in seconds, base_time is that over 0.375,
// and line is kept so that a later shape fault can name it.
struct WaterRecord {
  int code;
  float duration, base_time, peak;  // s, s, m3/s
  int line;
};
struct SedimentRecord {
  int code;
  // Slot 0 stays 0, so classes 1 to 3 index the array directly, as in the ClassMasses sum below.
  float mass[4];  // kg of classes 1 to 3
};

// Only the blank-padded 10-column text matches; a line whose category is none of these ends the
// current source's lines.
bool is_category(const std::string& c) {
  return c == "Water     " || c == "Sediment  " || c == "Nitrogen  " || c == "Org Carbon" ||
         c == "Phosphorus" || c == "Pesticide ";
}

// The units flag of a header line: the last non-blank character of
// columns 21-30 is y or Y when sediment is given in short tons. A blank
// field means tonnes.
bool short_tons(const std::string& line) {
  // For a field of nine blanks then y, p is 9 and the result is true; an all-blank field gives
  // npos and false.
  const std::string f = fread_a(line, 21, 10);
  const std::size_t p = f.find_last_not_of(' ');
  return p != std::string::npos && (f[p] == 'y' || f[p] == 'Y');
}

float field(const std::string& line, int col) {
  float v = 0.0f;
  // An unreadable field stops the run before any count or sign check of its line.
  if (!fread_f(line, col, 10, 3, v)) unreadable();
  return v;
}

// The event being read: the stream, its first line and the records so far.
struct EventReader {
  TextReader& in;
  int first_line;
  int nhyd;
  const Network& net;
  std::vector<WaterRecord> water;
  std::vector<SedimentRecord> sed;

  int line() const { return in.line_no - first_line; }
  bool next(std::string& s) { return tr_read_raw(in, s); }

  // For example, hours 2 gives a time to peak of 7200 s and a base time of 19200 s.
  void add_water(const std::string& s, int code) {
    field(s, 51);  // runoff volume: read, not used
    const float peak = field(s, 61);
    const float hours = field(s, 71);
    // The check comes before the push, so record nhyd+1 is refused; with nhyd 0 every water line
    // is refused.
    if (static_cast<int>(water.size()) >= nhyd)
      refuse("More than" + fmt_i(nhyd, 6) + " water records in the event", line());
    if (hours < 0.0f) refuse("Negative duration", line());
    if (peak < 0.0f) refuse("Negative peak discharge " + fmt_g(peak), line());
    // The code must resolve to a subwatershed in 1..SW_COUNT; the build step below resolves it
    // again from the stored code.
    const int sw = bc_cpt_subwatershed(net, code);
    if (sw < 1 || sw > net.SW_COUNT)
      refuse("Cell code" + fmt_i(code, 6) + " gives subwatershed" + fmt_i(sw, 6) +
                 " outside the network",
             line());
    const float tp = hours * 3600.0f;
    water.push_back({code, tp, tp / 0.375f, peak, line()});
  }

  // Each class is converted to kg: 2 short tons become 1.81436 t, then 1814.36 kg.
  void add_sediment(const std::string& s, int code, bool tons) {
    // Columns 31-40, 41-50 and 51-60 hold classes 3, 2 and 1, in tonnes.
    SedimentRecord r{code, {0.0f, field(s, 51), field(s, 41), field(s, 31)}};
    // This cap counts sediment lines separately from water lines, and gully lines count toward it.
    if (static_cast<int>(sed.size()) >= nhyd)
      refuse("More than" + fmt_i(nhyd, 6) + " sediment records in the event", line());
    for (int j = 1; j <= 3; ++j) {
      if (tons) r.mass[j] = r.mass[j] * 0.90718f;
      r.mass[j] = r.mass[j] * 1000.0f;
    }
    sed.push_back(r);
  }
};

}  // namespace

// For example, n 220 gives 21, n 225 gives 20 and n 1061 gives 102.
int bc_cpt_cell_code(int n) {
  if (n <= 220) return n / 10 - 1;
  if (n <= 400) return n / 10 - 2;
  if (n <= 1060) return n / 10 - 3;
  return n / 10 - 4;
}

// A later matching record overrides an earlier one; with TW_COUNT 0 the code is returned
// unchanged.
int bc_cpt_subwatershed(const Network& net, int code) {
  int s = code;
  for (int i = 1; i <= net.TW_COUNT; ++i)
    if (net.TW_NUMB[static_cast<std::size_t>(i)] == code) s = net.TW_SWID[static_cast<std::size_t>(i)];
  return s;
}

void bc_cpt_in(TextReader& in, BoundaryValues& bc, float dt, const Network& net) {
  EventReader ev{in, in.line_no, bc.BC_NHYD, net, {}, {}};
  bc.BC_DURATION = 0.0f;
  std::string hdr, s;
  // Every later header with the same text in columns 11-20 belongs to this event.
  if (!ev.next(hdr)) err_handler(kRoutine, "Error reading Boundary Conditions file. End of file encountered.");
  const std::string date_key = fread_a(hdr, 11, 10);

  // Gully sediment met before any cell is dropped.
  bool have_cell = false;  // gully sediment joins the last cell read
  int cell_code = 0;
  bool eof = false;
  while (!eof) {
    const std::string kind = fread_a(hdr, 31, 10);
    // The units flag is read again from each header, so it holds per source.
    const bool tons = short_tons(hdr);
    if (kind == "Cell      ") {
      int n = 0;
      if (!fread_i(hdr, 1, 10, n)) unreadable();
      cell_code = bc_cpt_cell_code(n);
      have_cell = true;
      // The line that stops this loop is the source's closing line and is discarded; the next
      // header is read after it.
      while (!(eof = !ev.next(s))) {
        const std::string cat = fread_a(s, 11, 10);
        if (!is_category(cat)) break;
        if (cat == "Water     ") ev.add_water(s, cell_code);
        else if (cat == "Sediment  ") ev.add_sediment(s, cell_code, tons);
      }
    } else if (kind == "Gully     ") {
      while (!(eof = !ev.next(s))) {
        const std::string cat = fread_a(s, 11, 10);
        // A Water line also stops a gully's lines and is taken as its closing line.
        if (!is_category(cat) || cat == "Water     ") break;
        if (cat == "Sediment  " && have_cell) ev.add_sediment(s, cell_code, tons);
      }
    } else if (kind == "Feedlot   " || kind == "Point Srce") {
      while (!(eof = !ev.next(s)) && is_category(fread_a(s, 11, 10))) {
      }
    }
    // Any other kind: the header line alone is passed over.
    if (eof || !ev.next(hdr)) break;
    if (fread_a(hdr, 11, 10) != date_key) {
      // Pushing the line back lets the next bc_hyd_hdr and bc_cpt_in read it again.
      tr_push_back(in);  // the next event's first line
      break;
    }
  }

  bc.BC_NSIZE = 3;
  bc_tr_clear(bc);
  BcPeaksLowered lowered;
  for (const WaterRecord& w : ev.water) {
    const int k = bc_tr_add(bc);
    const std::size_t i = static_cast<std::size_t>(k);
    bc.BC_HYD_ID[i] = w.code;
    bc.BC_HYD_SW[i] = bc_cpt_subwatershed(net, w.code);
    bc.BC_TP[i] = w.duration;
    bc.BC_TB[i] = w.base_time;
    bc.BC_QP[i] = w.peak;
    ClassMasses M{};
    // Every water record of a code gets the full sediment sum of that code, so two water lines of
    // one cell each carry it all.
    for (const SedimentRecord& r : ev.sed)
      if (r.code == w.code)
        for (int j = 1; j <= 3; ++j) M[static_cast<std::size_t>(j)] += r.mass[j];
    if (!bc_tr_shape(bc, k, M, dt)) refuse("Base time not beyond the time to peak", w.line);
    // The peak as read is compared with BC_QP after bc_tr_shape; warn reports once for the event.
    lowered.note(0.0f, w.peak, bc.BC_QP[i]);
    // BC_DURATION becomes the largest base time after shaping.
    if (bc.BC_TB[i] > bc.BC_DURATION) bc.BC_DURATION = bc.BC_TB[i];
  }
  lowered.warn(dt);
}

namespace {
bool has_shape(const BoundaryValues& bc, int k) {
  const std::size_t i = static_cast<std::size_t>(k);
  // A hydrograph with a zero base time or time to peak adds nothing in either evaluator.
  return bc.BC_TB[i] != 0.0f && bc.BC_TP[i] != 0.0f;
}
}  // namespace

// Results are added to BC_INFLOW, so values already there are kept.
void bc_cpt_q(float t, const Network& net, BoundaryValues& bc) {
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    const float q = bc_tr_qval(bc, k, t);
    bc_sw_spread(net, bc.BC_HYD_SW[static_cast<std::size_t>(k)],
                 [&](int node, float fr) { bc.BC_INFLOW[static_cast<std::size_t>(node)] += fr * q; });
  }
}

void bc_cpt_qs(float t, const Network& net, const SedimentState& sed, BoundaryValues& bc) {
  const int nc = bc_sed_classes(bc, sed);
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    for (int j = 1; j <= nc; ++j) {
      // Dividing by SD_SPGR times 1000 turns mass into volume; for example, 5.3 at specific
      // gravity 2.65 gives 0.002.
      const float vs = bc_tr_sval(bc, k, j, t) / (sed.SD_SPGR[static_cast<std::size_t>(j)] * 1000.0f);
      bc_sw_spread(net, bc.BC_HYD_SW[static_cast<std::size_t>(k)],
                   [&](int node, float fr) { bc.BC_SED_INFLOW(j, node) += vs * fr; });
    }
  }
}

}  // namespace kvl
