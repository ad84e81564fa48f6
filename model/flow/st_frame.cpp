// The shared frame of the structure links: rows, perturbed discharges, the
// upstream energy balance, the trapezoid sections and the set-up check.
#include "model/flow/st_frame.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/error/err_handler.hpp"
#include "model/flow/fl_links.hpp"
#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

float st_energy_above(ModelState& s, int k, float z) {
  const NodeHydraulics& h = s.hyd;
  const float bed = s.net.ND_THALWEG[k];
  const float d = h.ND_DEPTH_NEW[k];
  return (bed - z) + (d + xs_vhead_depth(s.sec, s.xs_memo, k, h.ND_Q_NEW[k], d, bed, s.run.GRAV));
}

// The step is a tenth of Q, capped at 0.25, so Q = 1 gives 0.9 and 1.1, and Q = 10 gives 9.75 and
// 10.25; Q = 0 gives two equal discharges.
StQpair st_qpert(float Q) {
  const float d = std::min(0.1f * Q, 0.25f);
  return {Q - d, Q + d};
}

// With step 0.25, Q = 0.6 keeps 0.35 and 0.85, but Q = 0.4 would give 0.15, so the pair becomes
// 0.2 and 0.6.
StQpair st_qpert_step(float Q, float step) {
  StQpair q{Q - step, Q + step};
  if (q.m <= 0.25f) q = {0.5f * Q, 1.5f * Q};
  return q;
}

// The first pair of coefficients belongs to U's corrections and the second to S's; only the
// discharge corrections enter, with +1 and -1.
void st_cont_row(ReachValues& seg, const NodeHydraulics& hyd, int S) {
  seg.SEG_CONT_DH1[S] = 0.0f;
  seg.SEG_CONT_DQ1[S] = 1.0f;
  seg.SEG_CONT_DH2[S] = 0.0f;
  seg.SEG_CONT_DQ2[S] = -1.0f;
  seg.SEG_CONT_RES[S] = hyd.ND_Q_NEW[S + 1] - hyd.ND_Q_NEW[S - 1];
}

// The level corrections of U and of the second node enter with +1 and -1, and the loss slope goes
// on only one of the two discharge corrections, chosen by at_d.
void st_loss_row(const Network& net, ReachValues& seg, const NodeHydraulics& hyd, int S, float dH,
                 float dH_dQ, bool at_d) {
  seg.SEG_MOM_DH1[S] = 1.0f;
  seg.SEG_MOM_DQ1[S] = at_d ? 0.0f : -dH_dQ;
  seg.SEG_MOM_DH2[S] = -1.0f;
  seg.SEG_MOM_DQ2[S] = at_d ? -dH_dQ : 0.0f;
  seg.SEG_MOM_RES[S] = level_rise(net, hyd, S - 1, S + 1) + dH;
}

// Only U's corrections carry coefficients; the second node's are zeroed so that no stale value
// from another row remains.
void st_rating_row(ReachValues& seg, int S, float r, float res) {
  seg.SEG_MOM_DH1[S] = r;
  seg.SEG_MOM_DQ1[S] = -1.0f;
  seg.SEG_MOM_DH2[S] = 0.0f;
  seg.SEG_MOM_DQ2[S] = 0.0f;
  seg.SEG_MOM_RES[S] = res;
}

float st_ebal(const Sections& sec, NodeHydraulics& hyd, int S, float Q, float grav, float bed_U,
              float upper, float lower, float target, float tol) {
  const int U = S - 1;
  lower = std::max(lower, ST_HMIN);
  // The bisection lowers hi where the energy exceeds the target, which assumes energy rises with
  // depth over the bracket, that is, a lower bound on the subcritical side.
  return st_bisect(lower, upper, [&](float y) {
    const XsProps p = xs_props_depth(sec, U, y, bed_U, hyd.ND_MANNING_LOB[U], hyd.ND_MANNING_MC[U],
                                     hyd.ND_MANNING_ROB[U]);
    // The momentum coefficient serves as the velocity-head coefficient here.
    const float v = Q / p.A;
    return p.beta * (v * v) / (2.0f * grav) + y - target;
  }, tol);
}

StLeast st_ebal_least(const Sections& sec, const NodeHydraulics& hyd, int S, float Q, float grav,
                      float bed_U) {
  const int U = S - 1;
  float n_lob = hyd.ND_MANNING_LOB[U], n_mc = hyd.ND_MANNING_MC[U], n_rob = hyd.ND_MANNING_ROB[U];
  auto props = [&](float y) { return xs_props_depth(sec, U, y, bed_U, n_lob, n_mc, n_rob); };
  // Critical flow: beta Q^2 T / (g A^3) = 1.
  const float qg = Q / std::sqrt(grav);
  auto f = [&](float y) {
    const XsProps p = props(y);
    return std::pow(p.A, 1.5f) / std::sqrt(p.T) - std::sqrt(p.beta) * qg;
  };
  float lo = 0.01f, hi = 1.0f;
  // The search starts on [0.01, 1] m and is widened; a discharge that is zero, negative or NaN, or
  // no sign change, returns the zero pair.
  if (!(Q > 0.0f) || !st_widen(lo, hi, f)) return {};
  StLeast least;
  least.y = st_bisect(lo, hi, f, ST_BISECT_FINE);
  const XsProps p = props(least.y);
  least.E = p.beta * st_vhead(Q, p.A, grav) + least.y;
  return least;
}

float st_ebal_target(const Sections& sec, NodeHydraulics& hyd, int S, float Q, float grav,
                     float bed_U, float Et, float Lt, bool upper_at_equal) {
  const bool above = upper_at_equal ? Et >= Lt : Et > Lt;
  // For example, Et = 1.2 and Lt = 0.8 search [0.8, 1.2]; Et = 0.7 and Lt = 0.8 search [0.8, 1.6],
  // since the target then lies below the lower bound.
  const float upper = above ? Et : 2.0f * Lt;
  return st_ebal(sec, hyd, S, Q, grav, bed_U, upper, Lt, Et);
}

float st_secant(StQpair q, float ym, float yp) {
  // Equal depths give no slope: take the steepest rating the culverts allow.
  if (yp == ym) return 100.0f;
  return (q.p - q.m) / (yp - ym);
}

float st_trap_area(float y, float b, float z) { return y * (z * y + b); }

float st_trap_width(float y, float b, float z) { return 2.0f * z * y + b; }

float st_trap_rh(float y, float b, float z) {
  // The wetted perimeter is the bottom plus two sides of length y sqrt(1 + z^2); for b = 2, z = 1
  // and y = 1: A = 3, P = 4.828, R = 0.621.
  return st_trap_area(y, b, z) / (b + 2.0f * y * std::sqrt(1.0f + z * z));
}

bool st_trap_yc(float b, float z, float Q, float& yc, float& hc, float grav, float H, float tol) {
  const float qg = Q / std::sqrt(grav);
  auto f = [&](float y) {
    const float A = st_trap_area(y, b, z);
    return std::pow(A, 1.5f) / std::sqrt(st_trap_width(y, b, z)) - qg;
  };
  float lo = 0.01f * H, hi = H;
  // `within` is judged on the first bracket only; a root found after widening still gives yc and
  // hc, but false.
  const bool within = f(lo) <= 0.0f && f(hi) >= 0.0f;
  if (!within && !st_widen(lo, hi, f)) {
    yc = 0.0f;
    hc = 0.0f;
    return false;
  }
  yc = st_bisect(lo, hi, f, tol);
  // At critical flow V^2 / g = A / T, so A / (2 T) is the velocity head; for a rectangle b = 2
  // with Q = 4, yc = 0.741 and hc = 0.371.
  hc = st_trap_area(yc, b, z) / (2.0f * st_trap_width(yc, b, z));
  return within;
}

bool st_trap_yn(float Q, float n, float S, float b, float z, float H, float manning_k, float& y) {
  if (S <= 0.0f) return false;
  // Manning's equation is solved as A R^(2/3) = Q n / (k sqrt S), with the constant side computed
  // once.
  const float t = Q * n / (manning_k * std::sqrt(S));
  auto g = [&](float d) {
    return st_trap_area(d, b, z) * std::pow(st_trap_rh(d, b, z), 2.0f / 3.0f) - t;
  };
  float lo = 0.01f * H, hi = H;
  const bool within = g(lo) <= 0.0f && g(hi) >= 0.0f;
  if (!within && !st_widen(lo, hi, g)) return false;
  float d = (hi + lo) / 2.0f;
  for (int pass = 0; pass < ST_BISECT_MAX; ++pass) {
    float moved;
    // A sign change between lo and the midpoint moves hi down; the stopping test is the relative
    // move of the kept bound, 0.0005.
    if (g(d) * g(lo) < 0.0f) {
      moved = std::fabs(hi - d) / d;
      hi = d;
    } else {
      moved = std::fabs(lo - d) / d;
      lo = d;
    }
    d = (hi + lo) / 2.0f;
    if (moved <= 0.0005f) break;
  }
  y = d;
  return within;
}

namespace {

constexpr const char* kCheck = "st_check";

// Table of a structure link kind: 1 culvert, 2 bridge, 3 drop, 4 other
// structure; 0 for a kind that is no structure.
int table_of(int kind) {
  switch (kind) {
    case LK_KIND_CULVERT: return 1;
    case LK_KIND_BRIDGE: return 2;
    case LK_KIND_DROP: return 3;
    case LK_KIND_MF:
    // The outlet kind is counted with the other MF links, against the same MF records.
    case LK_KIND_MF_OUTLET: return 4;
    default: return 0;
  }
}

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// "XX record n: " with the record's number in its table (the arrays are in
// structure-node order once the tables have been ordered).
template <std::size_t N>
std::string rec(const char* table, const std::array<int, N>& recno, int k) {
  // A record number that is not positive falls back to the index k.
  const int r = recno[static_cast<std::size_t>(k)] > 0 ? recno[static_cast<std::size_t>(k)] : k;
  return std::string(table) + " record " + std::to_string(r) + ": ";
}

bool box_code(int t) { return t >= 8 && t <= 13; }
bool pipe_code(int t) { return t >= 1 && t <= 3; }

}  // namespace

void st_check(const Network& net, const StructureRecords& st) {
  // One-node links of each kind against the records they will read.
  struct Kind {
    const char* what;
    const char* table;
    int records;
    int links = 0;
    int first_without = 0;
  } kinds[4] = {{"culvert", "CL", st.CL_COUNT},
                {"bridge", "BR", st.BR_COUNT},
                {"drop", "DR", st.DR_COUNT},
                {"other-structure", "MF", st.MF_COUNT}};
  for (int l = 1; l <= net.LK_COUNT; ++l) {
    // This uses the same filter as st_links, so the counts match the links that st_links visits.
    if (net.ILNCHR(l, 1) != 1) continue;
    const int t = table_of(net.ILNCHR(l, 7));
    if (t == 0) continue;
    const int i = t - 1;
    // For example, with DR_COUNT 2 and drop links 4, 7 and 9, the count reaches 3 at link 9, and
    // the message names link 9 reading record 3.
    if (++kinds[i].links > kinds[i].records && kinds[i].first_without == 0)
      kinds[i].first_without = l;
  }
  for (const Kind& k : kinds)
    if (k.first_without != 0)
      err_handler(kCheck, std::string(k.table) + " table holds " + std::to_string(k.records) +
                              " records for " + std::to_string(k.links) + " " + k.what +
                              " links: link " + std::to_string(k.first_without) +
                              " would read record " + std::to_string(k.records + 1));

  for (int k = 1; k <= st.CL_COUNT; ++k) {
    const std::string r = rec("CL", st.CL_RECNO, k);
    const int t = st.CL_TYPE[k];
    if (!pipe_code(t) && !box_code(t))
      err_handler(kCheck, r + "unknown CL_TYPE " + std::to_string(t) +
                              " (1 to 3 circular, 8 to 13 box)");
    const float drop = std::fabs(st.CL_ZINLET[k] - st.CL_ZOUTLET[k]);
    // The negated test also rejects NaN; for example, an inlet at 10.0 and an outlet at 8.5 need a
    // length above 1.5.
    if (!(st.CL_LENGTH[k] > drop))
      err_handler(kCheck, r + "culvert length " + num(st.CL_LENGTH[k]) +
                              " not above its level drop " + num(drop));
    if (st.CL_NBARREL[k] < 1)
      err_handler(kCheck, r + "number of barrels " + std::to_string(st.CL_NBARREL[k]) +
                              " below 1");
    // The rise is checked for every culvert, the span only for box codes.
    if (!(st.CL_RISE[k] > 0.0f) || (box_code(t) && !(st.CL_SPAN[k] > 0.0f)))
      err_handler(kCheck, r + "barrel rise " + num(st.CL_RISE[k]) + " or span " +
                              num(st.CL_SPAN[k]) + " not above 0");
  }
  // A trapezoid needs b >= 0, z >= 0 and one of them positive to have area.
  auto no_area = [](float b, float z) {
    // The negated comparisons make a NaN width or slope count as no area; b = 0 with z = 1.5 is a
    // valid triangle.
    return !(b >= 0.0f) || !(z >= 0.0f) || !(b > 0.0f || z > 0.0f);
  };
  for (int k = 1; k <= st.BR_COUNT; ++k)
    if (no_area(st.BR_WIDTH[k] - st.BR_WPIER[k], st.BR_SSLOPE[k]))
      err_handler(kCheck, rec("BR", st.BR_RECNO, k) + "opening width less pier width " +
                              num(st.BR_WIDTH[k] - st.BR_WPIER[k]) + ", side slope " +
                              num(st.BR_SSLOPE[k]) + ": no flow area");
  for (int k = 1; k <= st.DR_COUNT; ++k)
    if (no_area(st.DR_BWIDTH[k], st.DR_SSLOPE[k]))
      err_handler(kCheck, rec("DR", st.DR_RECNO, k) + "crest width " + num(st.DR_BWIDTH[k]) +
                              ", side slope " + num(st.DR_SSLOPE[k]) + ": no flow area");
  for (int k = 1; k <= st.MF_COUNT; ++k)
    for (int j = 1; j <= st.MF_NSEG[k]; ++j)
      if (!(st.MF_NLAW_B[k][j] > 0.0f) || !(st.MF_NLAW_C[k][j] > 0.0f))
        err_handler(kCheck, rec("MF", st.MF_RECNO, k) + "law segment " + std::to_string(j) +
                                " has B " + num(st.MF_NLAW_B[k][j]) + " and C " +
                                num(st.MF_NLAW_C[k][j]) + ": both must be above 0");
}

}  // namespace kvl
