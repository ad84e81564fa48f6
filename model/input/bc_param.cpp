// Readers, shape builder and step evaluators of the parametric hydrographs.
// Line numbers in messages count the lines the reader has read in this
// event, comments and blank lines included.
#include "model/input/bc_param.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/error/err_handler.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"

namespace kvl {

namespace {

const char* const kEof = "Error reading Boundary Conditions file. End of file encountered.";

// " at line    L, input entry    K": where in the event's records a fault lies.
std::string at_entry(int line, int entry) {
  return ", at line" + fmt_i(line, 5) + ", input entry" + fmt_i(entry, 5);
}

[[noreturn]] void refuse(const char* routine, const std::string& what, int line, int entry) {
  err_handler(routine, what + at_entry(line, entry));
}

// An inflow file brings water: a hydrograph below 0 would take water out
// of its nodes.
void refuse_negative_discharge(const char* routine, float Qb, float Qp, int line, int entry) {
  if (Qb < 0.0f) refuse(routine, "Negative base discharge " + fmt_g(Qb), line, entry);
  if (Qp < 0.0f) refuse(routine, "Negative peak discharge " + fmt_g(Qp), line, entry);
}

// Reads the next data line into `items`: too few values or one that is not
// a number is fatal with the line and entry, the end of the file likewise.
void read_entry(const char* routine, TextReader& in, int first_line, int entry,
                const std::vector<FreeItem>& items) {
  std::string line;
  if (!tr_next_data(in, line)) err_handler(routine, kEof);
  const auto toks = ff_tokens(line);
  std::size_t next = 0, filled = 0;
  if (ff_fill(toks, &next, items.data(), items.size(), &filled) != FreeStatus::ok)
    err_handler(routine, "Error reading Boundary Conditions file," +
                             at_entry(in.line_no - first_line, entry).substr(1) +
                             (next < toks.size() ? ff_overflow_note(toks[next]) : std::string()));
}

std::size_t sz(int k) { return static_cast<std::size_t>(k); }

// A triangle with no time to peak or no base time was dropped when it was
// snapped (time to peak under half a step) or never given.
bool has_shape(const BoundaryValues& bc, int k) {
  return bc.BC_TB[sz(k)] != 0.0f && bc.BC_TP[sz(k)] != 0.0f;
}

}  // namespace

void bc_tr_clear(BoundaryValues& bc) {
  for (auto* v : {&bc.BC_QB, &bc.BC_QP, &bc.BC_QK, &bc.BC_TP, &bc.BC_TK, &bc.BC_TB, &bc.BC_SP,
                  &bc.BC_SK}) {
    v->clear();
    v->shrink_to_fit();
  }
  for (auto* v : {&bc.BC_HYD_ID, &bc.BC_HYD_SW}) {
    v->clear();
    v->shrink_to_fit();
  }
  // Slot 0 of the per-hydrograph lists is unused.
  for (auto* v : {&bc.BC_QB, &bc.BC_QP, &bc.BC_QK, &bc.BC_TP, &bc.BC_TK, &bc.BC_TB})
    v->push_back(0.0f);
  bc.BC_HYD_ID.push_back(0);
  bc.BC_HYD_SW.push_back(0);
}

int bc_tr_add(BoundaryValues& bc) {
  if (bc.BC_TB.empty()) bc_tr_clear(bc);
  for (auto* v : {&bc.BC_QB, &bc.BC_QP, &bc.BC_QK, &bc.BC_TP, &bc.BC_TK, &bc.BC_TB})
    v->push_back(0.0f);
  const int k = bc_tr_count(bc);
  bc.BC_HYD_ID.resize(sz(k) + 1, 0);
  bc.BC_HYD_SW.resize(sz(k) + 1, 0);
  const std::size_t cols = sz(std::max(bc.BC_NSIZE, 0)) * sz(k);
  bc.BC_SP.resize(cols, 0.0f);
  bc.BC_SK.resize(cols, 0.0f);
  return k;
}

int bc_tr_count(const BoundaryValues& bc) {
  return bc.BC_TB.empty() ? 0 : static_cast<int>(bc.BC_TB.size()) - 1;
}

float bc_time_factor(int BC_TUNIT) {
  if (BC_TUNIT == 2) return 60.0f;
  if (BC_TUNIT == 3) return 3600.0f;
  return 1.0f;
}

bool bc_tr_shape(BoundaryValues& bc, int k, const ClassMasses& M, float dt) {
  const std::size_t i = sz(k);
  const int nsize = bc.BC_NSIZE;
  const float Qb = bc.BC_QB[i], Qp = bc.BC_QP[i];
  const float tb = bc.BC_TB[i], tp = bc.BC_TP[i];
  // A base time that ends before the peak leaves no triangle.
  if (tb < tp) return false;

  // Step counts are kept as whole floats: exact for any count a run can
  // make, and no conversion to int can overflow on a time from the file.
  // The peak lies on a whole step after the start (at the first step when
  // the time to peak is under half a step), the end of the base time on the
  // step after its whole part and after the peak.
  const float np = std::max(std::round(tp / dt), 1.0f);  // halves away from zero
  const float nb = std::max(std::trunc(tb / dt) + 1.0f, np + 1.0f);
  const float tbs = nb * dt;
  const float tps = np * dt;
  bc.BC_TB[i] = tbs;
  bc.BC_TP[i] = tps;
  // No base time: no hydrograph.
  if (tb == 0.0f) {
    bc.BC_TP[i] = 0.0f;
    return true;
  }

  for (int j = 1; j <= nsize; ++j)
    bc.BC_SP[bc.bc_qs(k, j)] = 2.0f * M[sz(j)] / tbs;

  // The water the shape must hold over its snapped base time: the base
  // discharge all along and the triangle above it as read, so that the
  // storm brings the same water at any step.
  const float V = Qb * tbs + (Qp - Qb) * tb / 2.0f;
  const float tk = std::trunc((nb + np) / 2.0f) * dt;
  if (!(nb < 3.0f || Qp < 2.0f * Qb) && tk > tps && tk < tbs) {
    // The knee discharge and sediment rate that keep the volume V and the
    // mass M(j) under the piecewise-linear shapes.
    const float Qk = (2.0f * V - Qb * (tbs + tps - tk) - Qp * tk) / (tbs - tps);
    if (Qk >= 0.0f) {
      bc.BC_TK[i] = tk;
      bc.BC_QK[i] = Qk;
      for (int j = 1; j <= nsize; ++j)
        bc.BC_SK[bc.bc_qs(k, j)] = (2.0f * M[sz(j)] - bc.BC_SP[bc.bc_qs(k, j)] * tk) / (tbs - tps);
      return true;
    }
  }
  // Too short or too flat for a knee (or a knee that would fall below no
  // flow): it falls on the peak, and the peak is the one that keeps V over
  // the snapped base time.
  const float peak = Qb + (Qp - Qb) * (tb / tbs);
  bc.BC_QP[i] = peak;
  bc.BC_TK[i] = tps;
  bc.BC_QK[i] = peak;
  for (int j = 1; j <= nsize; ++j) bc.BC_SK[bc.bc_qs(k, j)] = bc.BC_SP[bc.bc_qs(k, j)];
  return true;
}

void bc_tr_in(TextReader& in, int subtype, BoundaryValues& bc, float dt, const Network& net) {
  const char* routine = "bc_tr_in";
  const int first_line = in.line_no;
  const float tf = bc_time_factor(bc.BC_TUNIT);
  const int nsize = std::max(bc.BC_NSIZE, 0);
  bc_tr_clear(bc);
  bc.BC_DURATION = 0.0f;
  BcPeaksLowered lowered;
  for (int e = 1; e <= bc.BC_NHYD; ++e) {
    int id = 0;
    float Qb = 0, Qp = 0, tp = 0, tb = 0;
    ClassMasses M{};
    std::vector<FreeItem> items = {item(id), item(Qb), item(Qp), item(tp), item(tb)};
    for (int j = 1; j <= nsize; ++j) items.push_back(item(M[sz(j)]));
    read_entry(routine, in, first_line, e, items);
    const int line = in.line_no - first_line;

    if (subtype == 1) {
      if (id < 1 || id > net.SW_COUNT)
        refuse(routine, "Hydrograph subwatershed" + fmt_i(id, 6) + " outside the network", line, e);
    } else if (id < 1 || id > net.ND_COUNT) {
      refuse(routine, "Hydrograph node" + fmt_i(id, 6) + " outside the network", line, e);
    }
    if (tp < 0.0f) refuse(routine, "Negative time to peak", line, e);
    refuse_negative_discharge(routine, Qb, Qp, line, e);

    const int k = bc_tr_add(bc);
    const std::size_t i = sz(k);
    bc.BC_HYD_ID[i] = id;
    bc.BC_QB[i] = Qb;
    bc.BC_QP[i] = Qp;
    bc.BC_TP[i] = tp * tf;
    bc.BC_TB[i] = tb * tf;
    if (!bc_tr_shape(bc, k, M, dt))
      refuse(routine, "Base time not beyond the time to peak", line, e);
    lowered.note(Qb, Qp, bc.BC_QP[i]);
    if (bc.BC_TB[i] > bc.BC_DURATION) bc.BC_DURATION = bc.BC_TB[i];
  }
  lowered.warn(dt);
}

void BcPeaksLowered::note(float Qb, float Qp_read, float Qp_shaped) {
  const float rise = Qp_read - Qb;
  if (!(rise > 0.0f)) return;
  const float cut = (Qp_read - Qp_shaped) / rise;
  if (!(cut > 0.1f)) return;
  ++count;
  worst = std::max(worst, cut);
}

void BcPeaksLowered::warn(float dt) const {
  if (count == 0) return;
  std::printf("WARNING: Time steps of %g s are too long for the shape of %d hydrograph%s of this "
              "event: %s lowered by up to %.0f %% to keep %s volume.\n",
              static_cast<double>(dt), count, count == 1 ? "" : "s",
              count == 1 ? "its peak is" : "their peaks are", 100.0 * static_cast<double>(worst),
              count == 1 ? "its" : "their");
  std::fflush(stdout);
}

void bc_gm_in(TextReader& in, BoundaryValues& bc, const Network& net) {
  const char* routine = "bc_gm_in";
  if (bc.BC_NSIZE > 0)
    err_handler(routine, "Sediment Transport is not supported if GammaFunction Hydrographs are used");
  const int first_line = in.line_no;
  const float tf = bc_time_factor(bc.BC_TUNIT);
  bc_tr_clear(bc);
  for (int e = 1; e <= bc.BC_NHYD; ++e) {
    int id = 0;
    float Qb = 0, Qp = 0, tp = 0, m = 0;
    read_entry(routine, in, first_line, e, {item(id), item(Qb), item(Qp), item(tp), item(m)});
    const int line = in.line_no - first_line;
    if (id < 1 || id > net.ND_COUNT)
      refuse(routine, "Hydrograph node" + fmt_i(id, 6) + " outside the network", line, e);
    // x^m exp(m (1 - x)) is infinite at x = 0 for m < 0, and x^m is not a
    // number for x < 0.
    if (tp < 0.0f) refuse(routine, "Negative time to peak", line, e);
    if (m < 0.0f) refuse(routine, "Negative shape exponent", line, e);
    refuse_negative_discharge(routine, Qb, Qp, line, e);
    const int k = bc_tr_add(bc);
    const std::size_t i = sz(k);
    bc.BC_HYD_ID[i] = id;
    bc.BC_QB[i] = Qb;
    bc.BC_QP[i] = Qp;
    bc.BC_TP[i] = tp * tf;
    bc.BC_TB[i] = m;
  }
}

float bc_tr_qval(const BoundaryValues& bc, int k, float t) {
  const std::size_t i = sz(k);
  const float Qb = bc.BC_QB[i], Qp = bc.BC_QP[i], Qk = bc.BC_QK[i];
  const float tp = bc.BC_TP[i], tk = bc.BC_TK[i], tb = bc.BC_TB[i];
  float q;
  if (t <= tp) q = Qb + t * (Qp - Qb) / tp;
  else if (t <= tk) q = Qp - (Qp - Qk) * (t - tp) / (tk - tp);
  else if (t <= tb) q = Qk - (Qk - Qb) * (t - tk) / (tb - tk);
  else q = Qb;
  // A knee placed close to the end can lie below 0; a channel gets no
  // negative inflow from a storm.
  return std::max(q, 0.0f);
}

float bc_tr_sval(const BoundaryValues& bc, int k, int j, float t) {
  const float SP = bc.BC_SP[bc.bc_qs(k, j)], SK = bc.BC_SK[bc.bc_qs(k, j)];
  const float tp = bc.BC_TP[sz(k)], tk = bc.BC_TK[sz(k)], tb = bc.BC_TB[sz(k)];
  if (t <= tp) return t * SP / tp;
  if (t <= tk) return SP - (t - tp) * (SP - SK) / (tk - tp);
  if (t <= tb) return SK - (t - tk) * SK / (tb - tk);
  return 0.0f;
}

float bc_trd_sval(const BoundaryValues& bc, int k, int j, float t) {
  const float SP = bc.BC_SP[bc.bc_qs(k, j)];
  const float tp = bc.BC_TP[sz(k)], tb = bc.BC_TB[sz(k)];
  if (t <= tp) return (t / tp) * SP;
  if (t <= tb) return SP * (tb - t) / (tb - tp);
  return 0.0f;
}

int bc_sed_classes(const BoundaryValues& bc, const SedimentState& sed) {
  return std::min({bc.BC_NSIZE, sed.SD_NCLASS, NSIZE_MAX});
}

void bc_tr_q(float t, BoundaryValues& bc) {
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    bc.BC_INFLOW[sz(bc.BC_HYD_ID[sz(k)])] += bc_tr_qval(bc, k, t);
  }
}

void bc_trd_q(float t, const Network& net, BoundaryValues& bc) {
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    const float q = bc_tr_qval(bc, k, t);
    bc_sw_spread(net, bc.BC_HYD_ID[sz(k)],
                 [&](int node, float fr) { bc.BC_INFLOW[sz(node)] += fr * q; });
  }
}

void bc_gm_q(float t, BoundaryValues& bc) {
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    const std::size_t i = sz(k);
    const float tp = bc.BC_TP[i];
    if (tp == 0.0f) continue;
    const float Qb = bc.BC_QB[i], Qp = bc.BC_QP[i], m = bc.BC_TB[i];
    const float x = t / tp;
    const float q = Qb + (Qp - Qb) * std::pow(x, m) * std::exp(m * (1.0f - x));
    bc.BC_INFLOW[sz(bc.BC_HYD_ID[i])] = std::max(q, 0.0f);
  }
}

void bc_tr_qs(float t, const SedimentState& sed, BoundaryValues& bc) {
  const int nc = bc_sed_classes(bc, sed);
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    const int node = bc.BC_HYD_ID[sz(k)];
    for (int j = 1; j <= nc; ++j)
      bc.BC_SED_INFLOW(j, node) += bc_tr_sval(bc, k, j, t) / (sed.SD_SPGR[sz(j)] * 1000.0f);
  }
}

void bc_trd_qs(float t, const Network& net, const SedimentState& sed, BoundaryValues& bc) {
  const int nc = bc_sed_classes(bc, sed);
  for (int k = 1; k <= bc_tr_count(bc); ++k) {
    if (!has_shape(bc, k)) continue;
    for (int j = 1; j <= nc; ++j) {
      const float vs = bc_trd_sval(bc, k, j, t) / (sed.SD_SPGR[sz(j)] * 1000.0f);
      bc_sw_spread(net, bc.BC_HYD_ID[sz(k)],
                   [&](int node, float fr) { bc.BC_SED_INFLOW(j, node) += fr * vs; });
    }
  }
}

}  // namespace kvl
