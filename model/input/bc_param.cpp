// Readers, shape builder and step evaluators of the parametric hydrographs.
// Line numbers in messages count the lines the reader has read in this
// event, comments and blank lines included.
#include "model/input/bc_param.hpp"

#include <algorithm>
#include <cmath>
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
                             at_entry(in.line_no - first_line, entry).substr(1));
}

}  // namespace

void bc_shapes_reset(BcShapes& sh, int nsize) {
  sh.nsize = std::max(nsize, 0);
  for (auto* v : {&sh.BC_HYD_ID, &sh.BC_HYD_SW}) v->assign(1, 0);
  for (auto* v : {&sh.BC_QB, &sh.BC_QP, &sh.BC_QK, &sh.BC_TP, &sh.BC_TB, &sh.BC_TK})
    v->assign(1, 0.0f);
  sh.BC_SP_v.assign(static_cast<std::size_t>(sh.nsize) + 1, 0.0f);
  sh.BC_SK_v.assign(static_cast<std::size_t>(sh.nsize) + 1, 0.0f);
}

int bc_shapes_add(BcShapes& sh) {
  if (sh.BC_HYD_ID.empty()) bc_shapes_reset(sh, sh.nsize);
  for (auto* v : {&sh.BC_HYD_ID, &sh.BC_HYD_SW}) v->push_back(0);
  for (auto* v : {&sh.BC_QB, &sh.BC_QP, &sh.BC_QK, &sh.BC_TP, &sh.BC_TB, &sh.BC_TK})
    v->push_back(0.0f);
  sh.BC_SP_v.resize(sh.BC_SP_v.size() + static_cast<std::size_t>(sh.nsize) + 1, 0.0f);
  sh.BC_SK_v.resize(sh.BC_SK_v.size() + static_cast<std::size_t>(sh.nsize) + 1, 0.0f);
  return sh.count();
}

float bc_time_factor(int BC_TUNIT) {
  if (BC_TUNIT == 2) return 60.0f;
  if (BC_TUNIT == 3) return 3600.0f;
  return 1.0f;
}

bool bc_tr_shape(BcShapes& sh, int k, const ClassMasses& M, float dt) {
  const float Qb = sh.BC_QB[k], Qp = sh.BC_QP[k];
  const float tb = sh.BC_TB[k], tp = sh.BC_TP[k];
  // Volume of the triangle over its base as read.
  const float V = Qb * tb + (Qp - Qb) * tb / 2.0f;

  // Step counts are kept as whole floats: exact for any count a run can
  // make, and no conversion to int can overflow on a time from the file.
  const float nb = std::trunc(tb / dt) + 1.0f;
  const float np = std::round(tp / dt);  // halves away from zero
  const float tbs = nb * dt;
  const float tps = np * dt;
  sh.BC_TB[k] = tbs;
  sh.BC_TP[k] = tps;
  if (!(tbs > tps)) return false;

  for (int j = 1; j <= sh.nsize; ++j) sh.BC_SP(k, j) = tbs == 0.0f ? 0.0f : 2.0f * M[j] / tbs;

  if (nb < 3.0f || Qp < 2.0f * Qb) {
    // Too short or too flat for a knee: it falls on the peak.
    sh.BC_TK[k] = tps;
    sh.BC_QK[k] = Qp;
    for (int j = 1; j <= sh.nsize; ++j) sh.BC_SK(k, j) = sh.BC_SP(k, j);
    return true;
  }
  const float tk = std::trunc((nb + np) / 2.0f) * dt;
  sh.BC_TK[k] = tk;
  // The knee discharge and sediment rate that keep the volume V and the
  // mass M(j) under the piecewise-linear shapes.
  sh.BC_QK[k] = (2.0f * V - Qb * (tbs + tps - tk) - Qp * tk) / (tbs - tps);
  for (int j = 1; j <= sh.nsize; ++j)
    sh.BC_SK(k, j) = (2.0f * M[j] - sh.BC_SP(k, j) * tk) / (tbs - tps);
  return true;
}

void bc_tr_in(TextReader& in, int subtype, BcShapes& sh, int BC_NHYD, int BC_NSIZE, int BC_TUNIT,
              float& BC_DURATION, float dt, const Network& net) {
  const char* routine = "bc_tr_in";
  const int first_line = in.line_no;
  const float tf = bc_time_factor(BC_TUNIT);
  bc_shapes_reset(sh, BC_NSIZE);
  BC_DURATION = 0.0f;
  for (int e = 1; e <= BC_NHYD; ++e) {
    int id = 0;
    float Qb = 0, Qp = 0, tp = 0, tb = 0;
    ClassMasses M{};
    std::vector<FreeItem> items = {item(id), item(Qb), item(Qp), item(tp), item(tb)};
    for (int j = 1; j <= sh.nsize; ++j) items.push_back(item(M[static_cast<std::size_t>(j)]));
    read_entry(routine, in, first_line, e, items);
    const int line = in.line_no - first_line;

    if (subtype == 1) {
      if (id < 1 || id > net.SW_COUNT)
        refuse(routine, "Hydrograph subwatershed" + fmt_i(id, 6) + " outside the network", line, e);
    } else if (id < 1 || id > net.ND_COUNT) {
      refuse(routine, "Hydrograph node" + fmt_i(id, 6) + " outside the network", line, e);
    }
    if (tp < 0.0f) refuse(routine, "Negative time to peak", line, e);

    const int k = bc_shapes_add(sh);
    sh.BC_HYD_ID[k] = id;
    sh.BC_QB[k] = Qb;
    sh.BC_QP[k] = Qp;
    sh.BC_TP[k] = tp * tf;
    sh.BC_TB[k] = tb * tf;
    if (!bc_tr_shape(sh, k, M, dt))
      refuse(routine, "Base time not beyond the time to peak", line, e);
    if (sh.BC_TB[k] > BC_DURATION) BC_DURATION = sh.BC_TB[k];
  }
}

void bc_gm_in(TextReader& in, BcShapes& sh, int BC_NHYD, int BC_NSIZE, int BC_TUNIT,
              const Network& net) {
  const char* routine = "bc_gm_in";
  if (BC_NSIZE > 0)
    err_handler(routine, "Sediment Transport is not supported if GammaFunction Hydrographs are used");
  const int first_line = in.line_no;
  const float tf = bc_time_factor(BC_TUNIT);
  bc_shapes_reset(sh, 0);
  for (int e = 1; e <= BC_NHYD; ++e) {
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
    const int k = bc_shapes_add(sh);
    sh.BC_HYD_ID[k] = id;
    sh.BC_QB[k] = Qb;
    sh.BC_QP[k] = Qp;
    sh.BC_TP[k] = tp * tf;
    sh.BC_TB[k] = m;
  }
}

float bc_tr_qval(const BcShapes& sh, int k, float t) {
  const float Qb = sh.BC_QB[k], Qp = sh.BC_QP[k], Qk = sh.BC_QK[k];
  const float tp = sh.BC_TP[k], tk = sh.BC_TK[k], tb = sh.BC_TB[k];
  float q;
  if (t <= tp) q = Qb + t * (Qp - Qb) / tp;
  else if (t <= tk) q = Qp - (Qp - Qk) * (t - tp) / (tk - tp);
  else if (t <= tb) q = Qk - (Qk - Qb) * (t - tk) / (tb - tk);
  else q = Qb;
  // A knee placed close to the end can lie below 0; a channel gets no
  // negative inflow from a storm.
  return std::max(q, 0.0f);
}

float bc_tr_sval(const BcShapes& sh, int k, int j, float t) {
  const float SP = sh.BC_SP(k, j), SK = sh.BC_SK(k, j);
  const float tp = sh.BC_TP[k], tk = sh.BC_TK[k], tb = sh.BC_TB[k];
  if (t <= tp) return t * SP / tp;
  if (t <= tk) return SP - (t - tp) * (SP - SK) / (tk - tp);
  if (t <= tb) return SK - (t - tk) * SK / (tb - tk);
  return 0.0f;
}

float bc_trd_sval(const BcShapes& sh, int k, int j, float t) {
  const float SP = sh.BC_SP(k, j);
  const float tp = sh.BC_TP[k], tb = sh.BC_TB[k];
  if (t <= tp) return (t / tp) * SP;
  if (t <= tb) return SP * (tb - t) / (tb - tp);
  return 0.0f;
}

namespace {
// A triangle with no time to peak or no base time was dropped when it was
// snapped (time to peak under half a step) or never given.
bool has_shape(const BcShapes& sh, int k) { return sh.BC_TB[k] != 0.0f && sh.BC_TP[k] != 0.0f; }
}  // namespace

int bc_sed_classes(const BcShapes& sh, const SedimentState& sed) {
  return std::min({sh.nsize, sed.SD_NCLASS, NSIZE_MAX});
}

void bc_tr_q(float t, const BcShapes& sh, BoundaryValues& bc) {
  for (int k = 1; k <= sh.count(); ++k) {
    if (!has_shape(sh, k)) continue;
    bc.BC_INFLOW[sh.BC_HYD_ID[k]] += bc_tr_qval(sh, k, t);
  }
}

void bc_trd_q(float t, const BcShapes& sh, const Network& net, BoundaryValues& bc) {
  for (int k = 1; k <= sh.count(); ++k) {
    if (!has_shape(sh, k)) continue;
    const float q = bc_tr_qval(sh, k, t);
    bc_sw_spread(net, sh.BC_HYD_ID[k], [&](int node, float fr) { bc.BC_INFLOW[node] += fr * q; });
  }
}

void bc_gm_q(float t, const BcShapes& sh, BoundaryValues& bc) {
  for (int k = 1; k <= sh.count(); ++k) {
    const float tp = sh.BC_TP[k];
    if (tp == 0.0f) continue;
    const float Qb = sh.BC_QB[k], Qp = sh.BC_QP[k], m = sh.BC_TB[k];
    const float x = t / tp;
    const float q = Qb + (Qp - Qb) * std::pow(x, m) * std::exp(m * (1.0f - x));
    bc.BC_INFLOW[sh.BC_HYD_ID[k]] = std::max(q, 0.0f);
  }
}

void bc_tr_qs(float t, const BcShapes& sh, const SedimentState& sed, BoundaryValues& bc) {
  const int nc = bc_sed_classes(sh, sed);
  for (int k = 1; k <= sh.count(); ++k) {
    if (!has_shape(sh, k)) continue;
    const int node = sh.BC_HYD_ID[k];
    for (int j = 1; j <= nc; ++j)
      bc.BC_SED_INFLOW(j, node) += bc_tr_sval(sh, k, j, t) / (sed.SD_SPGR[j] * 1000.0f);
  }
}

void bc_trd_qs(float t, const BcShapes& sh, const Network& net, const SedimentState& sed,
               BoundaryValues& bc) {
  const int nc = bc_sed_classes(sh, sed);
  for (int k = 1; k <= sh.count(); ++k) {
    if (!has_shape(sh, k)) continue;
    for (int j = 1; j <= nc; ++j) {
      const float vs = bc_trd_sval(sh, k, j, t) / (sed.SD_SPGR[j] * 1000.0f);
      bc_sw_spread(net, sh.BC_HYD_ID[k],
                   [&](int node, float fr) { bc.BC_SED_INFLOW(j, node) += fr * vs; });
    }
  }
}

}  // namespace kvl
