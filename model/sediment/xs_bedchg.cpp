// Section change for the bed. Reads the node's bed-area change of the step,
// its water level and main-channel width and area; writes the section
// points between the bank tops, the bed level, the mixing-layer bottoms at
// the toes and, when erosion uncovers bank material, the toe store.
//
// Stations W grow to the right, elevations Z upwards. A bank counts as
// vertical when its top lies no more than 0.01 m above its toe: it has no
// slope to move along.
#include "model/sediment/xs_bedchg.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/sed_budget.hpp"
#include "support/fatal_exit.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// The four points of a schematised section: left bank top, left toe, right
// toe, right bank top.
struct Trapezoid {
  float wlb, zlb, wlt, zlt, wrt, zrt, wrb, zrb;
  bool left_vertical() const { return zlb <= zlt + 0.01f; }
  bool right_vertical() const { return zrb <= zrt + 0.01f; }
};

// The toe points after the change.
// The toe points after the change, and which of their coordinates the
// change moves: the toes' elevations, and their stations along the banks.
struct NewToes {
  float wlt, zlt, wrt, zrt;
  bool left = false, right = false, stations = false;
};

// Distance of point (w, z) from the line through (w1, z1) and (w2, z2) of
// length len.
float distance_to_line(float w, float z, float w1, float z1, float w2, float z2, float len) {
  return std::fabs((w2 - w1) * (z - z1) - (z2 - z1) * (w - w1)) / len;
}

// Deposition of dA > 0: the lower toe side is filled up to the higher toe
// first (a triangle of area T), then the bottom rises by h over a width
// that grows along the bank slopes.
NewToes deposit(const Trapezoid& e, float dA) {
  NewToes n{e.wlt, e.zlt, e.wrt, e.zrt};
  enum { level, right_lower, left_lower } lower = level;
  float T = 0.0f;
  float fill = (e.zlt + e.zrt) / 2.0f;
  float L = e.wlt, R = e.wrt;  // bottom edges once the triangle is filled
  if (std::fabs(e.zlt - e.zrt) >= 0.005f) {
    if (e.zrt < e.zlt) {
      lower = right_lower;
      // Where the right bank reaches the level of the left toe.
      const float wp = e.right_vertical()
                           ? e.wrb
                           : e.wrb + (e.wrb - e.wrt) * (e.zlt - e.zrb) / (e.zrb - e.zrt);
      T = (wp - e.wlt) * (e.zlt - e.zrt) / 2.0f;
      fill = e.zlt;
      R = wp;
    } else {
      lower = left_lower;
      const float wp = e.left_vertical()
                           ? e.wlb
                           : e.wlb + (e.wlb - e.wlt) * (e.zrt - e.zlb) / (e.zlb - e.zlt);
      T = (e.wrt - wp) * (e.zrt - e.zlt) / 2.0f;
      fill = e.zrt;
      L = wp;
    }
  }

  if (dA >= T) {
    const float rest = dA - T;
    // Rise over the mean of bottom and top widths; nothing to spread over
    // when both are 0.
    auto mean_width_rise = [&] {
      const float mean = 0.5f * ((R - L) + (e.wrb - e.wlb));
      return mean > 0.0f ? rest / mean : 0.0f;
    };
    float h;
    n.wlt = L;
    n.wrt = R;
    if (e.left_vertical() || e.right_vertical()) {
      h = mean_width_rise();
    } else {
      // Horizontal run per unit rise of each bank.
      const float sL = (e.wlt - e.wlb) / (e.zlb - e.zlt);
      const float sR = (e.wrb - e.wrt) / (e.zrb - e.zrt);
      const float m = sL + sR;
      if (m <= 0.01f) {
        h = mean_width_rise();
      } else {
        // Trapezoid of bottom width R - L and side runs sL, sR: area
        // (R - L) h + m h^2 / 2 = rest.
        h = (std::sqrt((R - L) * (R - L) + 2.0f * m * rest) - (R - L)) / m;
        n.wlt = std::max(L - sL * h, e.wlb);
        n.wrt = std::min(R + sR * h, e.wrb);
        n.stations = true;
      }
    }
    n.zlt = fill + h;
    n.zrt = fill + h;
    n.left = n.right = true;
    return n;
  }

  // Less than the triangle: the lower toe moves up its bank, the triangle
  // with the other toe as apex having area dA. A bank of no length, or a
  // toe on the other bank's line, gives no triangle to fill.
  n.stations = true;
  if (lower == right_lower) {
    n.right = true;
    const float len = std::sqrt((e.wrb - e.wrt) * (e.wrb - e.wrt) + (e.zrb - e.zrt) * (e.zrb - e.zrt));
    if (len > 0.0f) {
      const float D = distance_to_line(e.wlt, e.zlt, e.wrt, e.zrt, e.wrb, e.zrb, len);
      if (D > 0.0f) {
        const float s = 2.0f * dA / D;
        n.zrt = e.zrt + s * (e.zrb - e.zrt) / len;
        n.wrt = e.wrt + s * (e.wrb - e.wrt) / len;
      }
    }
  } else if (lower == left_lower) {
    n.left = true;
    const float len = std::sqrt((e.wlb - e.wlt) * (e.wlb - e.wlt) + (e.zlb - e.zlt) * (e.zlb - e.zlt));
    if (len > 0.0f) {
      const float D = distance_to_line(e.wrt, e.zrt, e.wlt, e.zlt, e.wlb, e.zlb, len);
      if (D > 0.0f) {
        const float s = 2.0f * dA / D;
        n.zlt = e.zlt + s * (e.zlb - e.zlt) / len;
        n.wlt = e.wlt + s * (e.wlb - e.wlt) / len;
      }
    }
  }
  return n;
}

// Erosion of dA < 0 along the banks: the toes slide down their bank lines
// and the new bottom stays parallel to the old one. Sets `uniform` when
// the bottom is to be lowered uniformly instead.
NewToes erode_along_banks(const Trapezoid& e, float dA, float bedw_min, bool& uniform) {
  NewToes n{e.wlt, e.zlt, e.wrt, e.zrt};
  const float B = e.wrt - e.wlt;
  if (e.left_vertical() || e.right_vertical() || !(B > 0.0f)) {
    uniform = true;
    return n;
  }
  // Station change per unit elevation change along each bank.
  const float sL = (e.wlt - e.wlb) / (e.zlt - e.zlb);
  const float sR = (e.wrt - e.wrb) / (e.zrt - e.zrb);
  const float r = (e.zrt - e.zlt) / B;  // cross slope of the bottom
  const float d = sL - sR;
  if (std::fabs(d) >= 0.01f) {
    if (r * sL > 0.5f || r * sR > 0.5f || std::fabs(B) <= bedw_min) {
      uniform = true;
      return n;
    }
    const float q2 = (1.0f - r * sL) * 4.0f *
                     ((sL * (e.zrt - e.zlt) - B) * (sR * (e.zrt - e.zlt) - B) - 2.0f * d * dA) /
                     (1.0f - r * sR);
    if (q2 < 0.0f) {
      uniform = true;
      return n;
    }
    const float q = std::sqrt(q2) * 0.5f * (1.0f - sR * r) / (1.0f - r * sL);
    n.zlt = (sL * e.zlt - sR * e.zrt + B - q) / d;
    n.wlt = std::max((n.zlt - e.zlt) * sL + e.wlt, e.wlb);
    n.zrt = ((1.0f - r * sL) * n.zlt - (sR * e.zrt - B - sL * e.zlt) * r) / (1.0f - sR * r);
    n.wrt = std::min((n.zrt - e.zrt) * sR + e.wrt, e.wrb);
  } else {
    // Parallel banks: the bottom keeps its width.
    n.zlt = e.zlt + dA / B;
    n.zrt = e.zrt + dA / B;
    n.wlt = std::max((n.zlt - e.zlt) * sL + e.wlt, e.wlb);
    n.wrt = std::min((n.zrt - e.zrt) * sR + e.wrt, e.wrb);
  }
  n.left = n.right = n.stations = true;
  return n;
}

// Uniform lowering of dA < 0 over the bottom width B: the toe stations
// stay (the bank material the lowering uncovers goes to the toe stores, see
// schematised_section). A bottom of no width is not lowered.
NewToes lower_uniformly(const Trapezoid& e, float dA) {
  NewToes n{e.wlt, e.zlt, e.wrt, e.zrt};
  const float B = e.wrt - e.wlt;
  if (!(B > 0.0f)) return n;
  n.zlt = e.zlt + dA / B;
  n.zrt = e.zrt + dA / B;
  n.left = n.right = true;
  return n;
}

// What the section beside node i's bed is made of on one side: the bank
// material of the bank table, or, where no bank table describes the node's
// banks (its bank fractions are all 0), the bed's own, at the bed's
// porosity and by the mixing layer's fractions.
struct BankMaterial {
  double porosity;
  const NodeClassArray<float>* frct;
};

BankMaterial bank_material(const SedimentState& sed, int i, int side) {
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k)
    if (sed.SZ_BANK_FRCT(i, k) != 0.0f) return {sed.SK_POROSITY(i, side), &sed.SZ_BANK_FRCT};
  return {sed.ND_POROSITY[i], &sed.SZ_BED_FRCT_TOP};
}

// The bank material a uniform lowering uncovered on one side (the section
// below the bank, `area` m2 less under its points) goes to that bank's toe
// store, as solids, by the material's fractions. Returns the solids the
// section gained there, m2 (less than 0: it lost them).
double uncovered_to_toe(int i, int side, double area, SedimentState& sed) {
  const BankMaterial m = bank_material(sed, i, side);
  const double solid = area * (1.0 - m.porosity);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k)
    sed.SZ_TOE_STORE(i, k, side) -= static_cast<float>(solid * (*m.frct)(i, k));
  return solid;
}

void set_layer_bottoms(int i, SedimentState& sed, float zl, float zr, bool hard_limit) {
  const float thk = sed.ND_MIXLYR_THK_USER[i];
  const float bot[2] = {zl - thk, zr - thk};
  for (int side = 1; side <= 2; ++side) {
    if (hard_limit) {
      sed.ND_LYR_BOT(i, side) = std::max(bot[side - 1], sed.ND_HARD_ELEV[i]);
      sed.ND_LYR_LOW(i, side) = std::min(sed.ND_LYR_LOW(i, side), sed.ND_LYR_BOT(i, side));
    } else {
      sed.ND_LYR_BOT(i, side) = bot[side - 1];
    }
  }
}

// The next float above a >= 0: std::nextafter(a, FLT_MAX) without the
// library call, the same value for every a (FLT_MAX, infinity and NaN go
// to the library).
float next_up(float a) {
  if (!(a < FLT_MAX)) return std::nextafter(a, FLT_MAX);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1u);
}

// A coordinate of a moved point that the trim may adjust, within bounds,
// and the area under the section that a unit move of it adds; `step` is
// the area of its smallest move, set when the trim starts.
struct TrimCoord {
  float* v;
  float lo, hi;
  double sens;
  double step;
};

// The points that a section change moved, as trim coordinates (only the
// first n are set).
struct TrimSet {
  std::array<TrimCoord, 32> c;
  int n = 0;
  void add(float* v, double sens, float lo = -FLT_MAX, float hi = FLT_MAX) {
    if (n < static_cast<int>(c.size()) && std::fabs(sens) > 1e-9)
      c[static_cast<std::size_t>(n++)] = {v, lo, hi, sens, 0.0};
  }
};

// Single precision moves a point only in steps (about 6e-5 m at a level of
// some hundred metres), so a change rounds to a whole number of them. The
// trim takes up what rounding left, and only that (a shortfall larger than
// the steps of all the coordinates together is the carry's): coordinate by
// coordinate, from the one whose step moves the most area to the finest,
// each moves by what is left over its sensitivity, rounded; what remains is
// less than half a step of the finest. The area under points j0..j1 should
// differ from `before` by `want`; returns the difference it has.
double trim(const float* W, const float* Z, int j0, int j1, double before, double want,
            TrimSet& t) {
  double taken = xs_area_under(W, Z, j0, j1) - before;
  double rounding = 0.0;
  for (int k = 0; k < t.n; ++k) {
    TrimCoord& c = t.c[static_cast<std::size_t>(k)];
    const float a = std::fabs(*c.v);
    c.step = std::fabs(c.sens) * (double(next_up(a)) - a);
    rounding += c.step;
  }
  if (!(std::fabs(want - taken) <= rounding)) return taken;
  std::sort(t.c.begin(), t.c.begin() + t.n,
            [](const TrimCoord& a, const TrimCoord& b) { return a.step > b.step; });
  for (int k = 0; k < t.n; ++k) {
    TrimCoord& c = t.c[static_cast<std::size_t>(k)];
    const float v = std::clamp(static_cast<float>(double(*c.v) + (want - taken) / c.sens), c.lo, c.hi);
    if (v == *c.v) continue;
    *c.v = v;
    taken = xs_area_under(W, Z, j0, j1) - before;
  }
  return taken;
}

// A general section takes dA on its wet points from lb to rb: each moves
// by h w_j, w_j being 1 across a wide channel or the point's depth below
// the water in a narrow one (no wider than deep), no higher than the water
// level. h is set so that the area under the section changes by dA: the
// trapezoids beside a moved point change with it, so h = dA over the sum
// of (W_(j+1) - W_j)(w_j + w_(j+1)) / 2.
void general_section(int i, int o, Sections& sec, NodeArray<float>& ND_THALWEG,
                     SedimentState& sed, float dA, float stage, float width_mc, float area_mc) {
  float* W = sec.CP_W.data();
  float* Z = sec.CP_Z.data();
  const int lb = o + sec.CS_LBANK[i], lt = o + sec.CS_LTOE[i];
  const int rt = o + sec.CS_RTOE[i], rb = o + sec.CS_RBANK[i];
  const int first = o + 1, last = sec.CS_LASTPT[i];
  const double before = xs_area_under(W, Z, first, last);
  // A dry main channel has no wetted points to move.
  if (width_mc > 0.0f && area_mc > 0.0f && dA != 0.0f) {
    const bool narrow = width_mc / (area_mc / width_mc) <= 1.0f;
    auto weight = [&](int j) -> double {
      if (j < lb || j > rb || !(Z[j] < stage)) return 0.0;
      return narrow ? double(stage) - double(Z[j]) : 1.0;
    };
    double unit = 0.0;  // area change of h = 1
    for (int j = std::max(lb - 1, first); j < std::min(rb + 1, last); ++j)
      unit += (double(W[j + 1]) - double(W[j])) * (weight(j) + weight(j + 1)) / 2.0;
    if (unit > 0.0) {
      const double h = double(dA) / unit;
      TrimSet t;
      for (int j = lb; j <= rb; ++j) {
        if (!(weight(j) > 0.0)) continue;
        Z[j] = std::min(static_cast<float>(double(Z[j]) + h * weight(j)), stage);
        const float wl = W[std::max(j - 1, first)], wr = W[std::min(j + 1, last)];
        t.add(&Z[j], (double(wr) - double(wl)) / 2.0, -FLT_MAX, stage);
      }
      trim(W, Z, first, last, before, dA, t);
    }
  }
  float zmin = Z[lt];
  for (int j = lt + 1; j <= rt; ++j) zmin = std::min(zmin, Z[j]);
  ND_THALWEG[i] = zmin;
  set_layer_bottoms(i, sed, Z[lt], Z[rt], true);
}

// A schematised section takes dA on its two toes (see deposit, erode_along_banks
// and lower_uniformly). Returns the change of the area under the points
// below the banks (first point to left toe, right toe to last point) that
// went to the toe stores as uncovered bank material, 0 but for a uniform
// lowering; `bank_solid` is its solid part.
double schematised_section(int i, int o, Sections& sec, NodeArray<float>& ND_THALWEG,
                           SedimentState& sed, float dA, double& bank_solid) {
  const int lb = o + sec.CS_LBANK[i], lt = o + sec.CS_LTOE[i];
  const int rt = o + sec.CS_RTOE[i], rb = o + sec.CS_RBANK[i];
  const int first = o + 1, last = sec.CS_LASTPT[i];
  float* W = sec.CP_W.data();
  float* Z = sec.CP_Z.data();
  const Trapezoid e{W[lb], Z[lb], W[lt], Z[lt], W[rt], Z[rt], W[rb], Z[rb]};
  // Uniform lowering also uncovers a strip of each bank, whose material
  // goes to the toe stores: the bed's own change then lies between the
  // toes, whose stations stay.
  bool uniform = false;
  NewToes n{e.wlt, e.zlt, e.wrt, e.zrt};
  if (dA > 0.0f) {
    n = deposit(e, dA);
  } else if (dA < 0.0f) {
    n = erode_along_banks(e, dA, sed.ND_BEDW_MIN[i], uniform);
    // Too narrow a bottom is lowered uniformly from the section at entry.
    if (uniform || n.wrt - n.wlt <= 0.75f * sed.ND_BEDW_MIN[i]) {
      uniform = true;
      n = lower_uniformly(e, dA);
    }
  }
  const int j0 = uniform ? lt : first, j1 = uniform ? rt : last;
  const double before = xs_area_under(W, Z, j0, j1);
  // The material below each bank, from the section's edge to the toe,
  // where a uniform lowering uncovers it.
  const XsStations x = xs_material_stations(sec, i);
  auto left_of = [&] { return xs_material(sec, i, x.x0, std::max(double(W[lt]), x.x0)); };
  auto right_of = [&] { return xs_material(sec, i, std::min(double(W[rt]), x.x1), x.x1); };
  const double left_before = uniform ? left_of() : 0.0;
  const double right_before = uniform ? right_of() : 0.0;
  if (dA != 0.0f) {
    W[lt] = n.wlt, Z[lt] = n.zlt, W[rt] = n.wrt, Z[rt] = n.zrt;
    // What the change moves takes up its rounding.
    TrimSet t;
    if (n.left) t.add(&Z[lt], (double(W[rt]) - W[lb]) / 2.0);
    if (n.right) t.add(&Z[rt], (double(W[rb]) - W[lt]) / 2.0);
    if (n.left && n.stations) t.add(&W[lt], (double(Z[lb]) - Z[rt]) / 2.0, W[lb], W[rt]);
    if (n.right && n.stations) t.add(&W[rt], (double(Z[lt]) - Z[rb]) / 2.0, W[lt], W[rb]);
    trim(W, Z, j0, j1, before, dA, t);
    ND_THALWEG[i] = std::min(Z[lt], Z[rt]);
    // In deposition the layer bottoms follow the toes, hard bottom or not.
    set_layer_bottoms(i, sed, Z[lt], Z[rt], dA < 0.0f);
  }

  if (W[rt] < W[lt]) {
    fatal_exit(stdout, " Cross-Section Problem: X4>X5 at" + fmt_i(i, 12) + "\n", 1);
  }
  // Bank tops and the points beyond them are kept outside and above the
  // toes they enclose.
  for (int j = lb + 1; j >= first + 1; --j) {
    W[j - 1] = std::min(W[j - 1], W[j]);
    Z[j - 1] = std::max(Z[j - 1], Z[j]);
  }
  for (int j = rb; j <= last; ++j) {
    W[j] = std::max(W[j], W[j - 1]);
    Z[j] = std::max(Z[j], Z[j - 1]);
  }
  bank_solid = 0.0;
  if (!uniform) return 0.0;
  // Uniform lowering uncovers a strip of each bank, whose material goes to
  // that bank's toe store: the bed's own change lies between the toes.
  const double left = left_of() - left_before;
  const double right = right_of() - right_before;
  bank_solid = uncovered_to_toe(i, 1, left, sed) + uncovered_to_toe(i, 2, right, sed);
  return left + right;
}

}  // namespace


void xs_bedchg(int i, Sections& sec, NodeArray<float>& ND_THALWEG, SedimentState& sed,
               float stage, float width_mc, float area_mc) {
  const int o = sec.first(i) - 1;
  // The points as they were: most steps ask for less than single-precision
  // points can show and leave them as they are, and the section's kept
  // evaluations then still serve.
  const int n = sec.npts(i);
  std::vector<float>& before = sed.XS_BEFORE;
  before.assign(sec.CP_W.begin() + o + 1, sec.CP_W.begin() + o + 1 + n);
  before.insert(before.end(), sec.CP_Z.begin() + o + 1, sec.CP_Z.begin() + o + 1 + n);
  const float bed_before = ND_THALWEG[i];
  // The change asked for, with what earlier changes left over; the section
  // takes what its points can show, the change of the area under them.
  const float dA = sed.ND_BED_AREA_STEP[i] + sed.ND_BED_AREA_CARRY[i];
  double banks = 0.0, bank_solid = 0.0;
  if (sec.CS_RTOE[i] - sec.CS_LTOE[i] != 1)
    general_section(i, o, sec, ND_THALWEG, sed, dA, stage, width_mc, area_mc);
  else
    banks = schematised_section(i, o, sec, ND_THALWEG, sed, dA, bank_solid);
  // Bit for bit, as the kept evaluations' own check compares them (0 and
  // -0 are not the same point there).
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
  const bool same = std::bit_cast<std::uint32_t>(ND_THALWEG[i]) ==
                        std::bit_cast<std::uint32_t>(bed_before) &&
                    std::memcmp(before.data(), &sec.CP_W[o + 1], bytes) == 0 &&
                    std::memcmp(before.data() + n, &sec.CP_Z[o + 1], bytes) == 0;
  if (!same) sec.touched(i);
  // The section's whole change (the material under its points as they
  // were, kept in `before`, and as they are) is booked; the bed took what
  // did not go to the toe stores, and owes the rest of what was asked.
  double change = 0.0;
  if (!same) {
    const XsStations x = xs_material_stations(sec, i);
    change = xs_material(sec, i, x.x0, x.x1) -
             xs_material(before.data(), before.data() + n, 0, n - 1, x.x0, x.x1);
  }
  const double taken = change - banks;
  sed.ND_BED_AREA_CARRY[i] = static_cast<float>(double(dA) - taken);
  sect_book(sed, i, change, taken * (1.0 - sed.ND_POROSITY[i]) + bank_solid);
}

}  // namespace kvl
