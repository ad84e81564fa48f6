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
#include <cmath>
#include <cstdio>
#include <string>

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
struct NewToes {
  float wlt, zlt, wrt, zrt;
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
      }
    }
    n.zlt = fill + h;
    n.zrt = fill + h;
    return n;
  }

  // Less than the triangle: the lower toe moves up its bank, the triangle
  // with the other toe as apex having area dA. A bank of no length, or a
  // toe on the other bank's line, gives no triangle to fill.
  if (lower == right_lower) {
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
  return n;
}

// Uniform lowering of dA < 0 over the bottom width B: the toe stations
// stay, and the bank material that the lowering uncovers goes to the toe
// store of each bank in proportion to the bank's horizontal extent, as
// solid volume. A bottom of no width is not lowered.
NewToes lower_uniformly(const Trapezoid& e, float dA, int i, SedimentState& sed) {
  NewToes n{e.wlt, e.zlt, e.wrt, e.zrt};
  const float B = e.wrt - e.wlt;
  if (!(B > 0.0f)) return n;
  n.zlt = e.zlt + dA / B;
  n.zrt = e.zrt + dA / B;
  const float pL = 1.0f - sed.SK_POROSITY(i, 1);
  const float pR = 1.0f - sed.SK_POROSITY(i, 2);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k) {
    const float f = sed.SZ_BANK_FRCT(i, k);
    sed.SZ_TOE_STORE(i, k, 1) -= f * 0.5f * dA * (e.wlt - e.wlb) / B * pL;
    sed.SZ_TOE_STORE(i, k, 2) -= f * 0.5f * dA * (e.wrb - e.wrt) / B * pR;
  }
  return n;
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

void general_section(int i, int o, Sections& sec, NodeArray<float>& ND_THALWEG,
                     SedimentState& sed, float stage, float width_mc, float area_mc) {
  float* Z = sec.CP_Z.data();
  const int lb = o + sec.CS_LBANK[i], lt = o + sec.CS_LTOE[i];
  const int rt = o + sec.CS_RTOE[i], rb = o + sec.CS_RBANK[i];
  const float dA = sed.ND_BED_AREA_STEP[i];
  // A dry main channel has no wetted points to move.
  if (width_mc > 0.0f && area_mc > 0.0f) {
    const bool narrow = width_mc / (area_mc / width_mc) <= 1.0f;
    for (int j = lb; j <= rb; ++j) {
      if (!(Z[j] < stage)) continue;
      const float z = narrow ? Z[j] + (stage - Z[j]) * dA / area_mc : Z[j] + dA / width_mc;
      Z[j] = std::min(z, stage);
    }
  }
  float zmin = Z[lt];
  for (int j = lt + 1; j <= rt; ++j) zmin = std::min(zmin, Z[j]);
  ND_THALWEG[i] = zmin;
  set_layer_bottoms(i, sed, Z[lt], Z[rt], true);
}

}  // namespace

void xs_bedchg(int i, Sections& sec, NodeArray<float>& ND_THALWEG, SedimentState& sed,
               float stage, float width_mc, float area_mc) {
  sec.touched(i);  // the points move below (a stamp given early is as good)
  const int o = sec.first(i) - 1;
  const int lb = o + sec.CS_LBANK[i], lt = o + sec.CS_LTOE[i];
  const int rt = o + sec.CS_RTOE[i], rb = o + sec.CS_RBANK[i];
  if (rt - lt != 1) {
    general_section(i, o, sec, ND_THALWEG, sed, stage, width_mc, area_mc);
    return;
  }

  float* W = sec.CP_W.data();
  float* Z = sec.CP_Z.data();
  const Trapezoid e{W[lb], Z[lb], W[lt], Z[lt], W[rt], Z[rt], W[rb], Z[rb]};
  const float dA = sed.ND_BED_AREA_STEP[i];
  if (dA > 0.0f) {
    const NewToes n = deposit(e, dA);
    W[lt] = n.wlt, Z[lt] = n.zlt, W[rt] = n.wrt, Z[rt] = n.zrt;
    ND_THALWEG[i] = std::min(n.zlt, n.zrt);
    set_layer_bottoms(i, sed, n.zlt, n.zrt, false);
  } else if (dA < 0.0f) {
    const float bedw_min = sed.ND_BEDW_MIN[i];
    bool uniform = false;
    NewToes n = erode_along_banks(e, dA, bedw_min, uniform);
    // Too narrow a bottom is lowered uniformly from the section at entry.
    if (uniform || n.wrt - n.wlt <= 0.75f * bedw_min) n = lower_uniformly(e, dA, i, sed);
    W[lt] = n.wlt, Z[lt] = n.zlt, W[rt] = n.wrt, Z[rt] = n.zrt;
    ND_THALWEG[i] = std::min(n.zlt, n.zrt);
    set_layer_bottoms(i, sed, n.zlt, n.zrt, true);
  }

  if (W[rt] < W[lt]) {
    fatal_exit(stdout, " Cross-Section Problem: X4>X5 at" + fmt_i(i, 12) + "\n", 1);
  }
  // Bank tops and the points beyond them are kept outside and above the
  // toes they enclose.
  const int first = o + 1, last = sec.CS_LASTPT[i];
  for (int j = lb + 1; j >= first + 1; --j) {
    W[j - 1] = std::min(W[j - 1], W[j]);
    Z[j - 1] = std::max(Z[j - 1], Z[j]);
  }
  for (int j = rb; j <= last; ++j) {
    W[j] = std::max(W[j], W[j - 1]);
    Z[j] = std::max(Z[j], Z[j - 1]);
  }
}

}  // namespace kvl
