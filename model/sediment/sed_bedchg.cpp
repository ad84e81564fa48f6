// Bed change and bed-material sorting at one node. Reads the node's
// capacities, adaptation coefficients, transport of the node above and of
// the previous time level, and its layers; writes its class discharges and
// concentrations, the bed-area changes of the step and the new layers.
//
// Volumes throughout: discharges m3/s, concentrations by volume, areas m2
// of section, positive bed-area change for deposition. Bed-area changes
// include the pores: the solid volume is (1 - porosity) times as large.
#include "model/sediment/sed_bedchg.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/error/err_handler.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// Attempts of a safeguard before it switches the node's exchange off.
constexpr int kTries = 50;

// Water slowed to less than this part of the velocity arriving from the
// node above is slack (see sed_contin).
constexpr float kSlack = 0.1f;

int class_count(const SedimentState& sed) { return std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX); }

// Quotient that is 0 where the divisor is: a dry node carries nothing.
float per(float x, float q) { return q != 0.0f ? x / q : 0.0f; }

// Coefficients at the first node of a link: no transport equation, the
// class discharge is what arrives (set by sed_lkstart, or at a junction
// the sum of both inflows, with what the junction-bed rule took from
// their ends).
ClassCoefs first_node_coefs(const BedChangeNode& nd, float dt, float porosity,
                            const SedimentState& sed) {
  ClassCoefs c;
  const int i = nd.node;
  const int nc = class_count(sed);
  // A junction whose second inflow is missing takes the first alone.
  const bool has_us2 = nd.us2 >= 1 && nd.us2 <= IPND;
  for (int k = 1; k <= nc; ++k) {
    c.W4[k] = 0.0f;
    c.W3[k] = 0.0f;
    c.W1[k] = dt / (1.0f - porosity) * sed.SZ_ADAPT_COEF(i, k);
    c.W2[k] = c.W1[k];
    if (nd.conn == 2) {
      const float up = i > 1 ? sed.SZ_SED_DISCH(i - 1, k) : 0.0f;
      c.W5[k] = up + (has_us2 ? sed.SZ_SED_DISCH(nd.us2, k) : 0.0f) + sed.SZ_JNBED_INFLOW(i, k);
    } else {
      c.W5[k] = sed.SZ_SED_DISCH(i, k);
    }
  }
  return c;
}

}  // namespace

ClassCoefs sed_contin(const BedChangeNode& nd, float dt, float porosity, SedimentState& sed) {
  ClassCoefs c;
  const int i = nd.node;
  const int nc = class_count(sed);
  const float dx = nd.dx;
  auto alpha = [&](int node, int k) -> float& { return sed.SZ_ADAPT_COEF(node, k); };

  for (int k = 1; k <= nc; ++k) {
    c.W1[k] = 0.0f;
    c.W3[k] = 0.0f;
  }
  // Lateral inflow of the reach from node i - 1 to node i, m3/s: half of
  // what enters at each of its nodes, the whole of what enters at a link's
  // end, whose other half has no reach to go to. At a source link's first
  // node the lateral inflow already is the transport.
  const float w_up = i - 1 == nd.first ? (nd.conn == 0 ? 0.0f : 2.0f) : 1.0f;
  const float w_down = i == nd.last ? 2.0f : 1.0f;
  auto lateral = [&](int k) {
    return 0.5f * (w_up * sed.SZ_LAT_INFLOW(i - 1, k) + w_down * sed.SZ_LAT_INFLOW(i, k));
  };

  // A reach of no length is one point: it passes the transport of the node
  // above on, with the lateral inflow of its two nodes.
  if (!(dx > 0.0f)) {
    for (int k = 1; k <= nc; ++k) {
      c.W4[k] = 0.0f;
      c.W5[k] = sed.SZ_SED_DISCH(i - 1, k) + lateral(k);
      c.W1[k] = dt / (1.0f - porosity) * alpha(i, k);
      c.W2[k] = c.W1[k];
    }
    return c;
  }

  // The time weights of the reach: t0 weights the exchange with the bed at
  // its two nodes, as their bed changes are counted over half the reach
  // each; ts weights the storage of the new level, t0 unless raised below;
  // tp the storage of the previous level, the weight the step before
  // counted it with, so that the reach's storage carries over from step to
  // step whatever the weights.
  const float t0 = nd.theta;
  const float tp = sed.ND_SED_THETA_OLD[i];
  float ts = t0;

  // A class settles as it arrives where the water of node i stands: still
  // or flowing back (velocity 0 or less), or slack, slowed to less than a
  // tenth of the water arriving from node i - 1 and slower than the class
  // falls (the end of a tributary in a stem's backwater). Node i carries
  // nothing of it on and holds none of it in its flow; its exchange
  // coefficient is 0. Held there instead, the class gathered in water that
  // hardly moved (the exchange acts per metre the water travels), far above
  // what the arriving water carried, and all of it settled at once when
  // the flow turned: a step in the bed, and a pulse of the water it
  // displaced.
  std::array<bool, NSIZE_MAX + 1> still{};
  for (int k = 1; k <= nc; ++k) {
    still[static_cast<std::size_t>(k)] =
        !(nd.u > 0.0f) || (nd.u < sed.SD_FALL_VEL[k] && nd.u < kSlack * nd.u_up);
    if (still[static_cast<std::size_t>(k)]) {
      alpha(i, k) = 0.0f;
      c.W2[k] = c.W4[k] = c.W5[k] = 0.0f;
    }
  }
  auto moving = [&](int k) { return !still[static_cast<std::size_t>(k)]; };

  if (t0 < 1.0f) {
    const float limit = 1.0f / ((1.0f - t0) * dx);
    for (int k = 1; k <= nc; ++k)
      if (moving(k)) alpha(i, k) = std::min(alpha(i, k), limit);
  }

  // Storage terms 1 / (U dt). Where a class's W5 comes out negative the
  // weights of node i rise by 0.1 for every class: first the storage weight
  // (the reach too long for the flow to cross in a step), up to 1, then the
  // exchange weight (the node above depositing more than its half of the
  // reach receives), up to 1, where W5 can no longer be negative.
  auto storage = [dt](float w, float u) { return u > 0.0f ? w / (u * dt) : 0.0f; };
  const float J = storage(tp, nd.u_old);
  const float K = storage(1.0f - tp, nd.u_up_old);
  float te = t0;
  for (bool again = true; again;) {
    again = false;
    const float G = 1.0f / dx + storage(ts, nd.u);
    const float I = 1.0f / dx - storage(1.0f - ts, nd.u_up);
    for (int k = 1; k <= nc; ++k) {
      if (!moving(k)) continue;
      const float V = G + te * alpha(i, k);
      const float Y = I - (1.0f - te) * alpha(i - 1, k);
      c.W4[k] = te * alpha(i, k) / V;
      c.W5[k] = ((1.0f - te) * alpha(i - 1, k) * sed.SZ_SED_CAP(i - 1, k) + lateral(k) / dx +
                 J * sed.SZ_SED_DISCH_OLD(i, k) + Y * sed.SZ_SED_DISCH(i - 1, k) +
                 K * sed.SZ_SED_DISCH_OLD(i - 1, k)) /
                V;
      if (c.W5[k] < 0.0f && te < 1.0f) {
        if (ts < 1.0f) ts = std::min(ts + 0.1f, 1.0f);
        else te = std::min(te + 0.1f, 1.0f);
        again = true;
        break;
      }
      c.W5[k] = std::max(c.W5[k], 0.0f);
      c.W1[k] = dt / (1.0f - porosity) * alpha(i, k);
      c.W2[k] = c.W1[k];
      c.W3[k] = 0.0f;
    }
  }

  // A raised exchange weight gives node i a larger share of the reach's
  // exchange with the bed than its bed change counts, and node i - 1 a
  // smaller one than its bed change counted. The difference,
  // (te - t0) dx dt (E_i - E_(i-1)) with E = alpha (Qs - Qs*), goes to node
  // i's bed: with Qs = W5 + W4 Qs*, it enters the class equation
  // dA = W1 Qs - W2 Qs* + W3 through W2 and W3.
  if (te != t0) {
    const float f = (te - t0) * dx * dt / ((1.0f - porosity) * nd.length);
    for (int k = 1; k <= nc; ++k) {
      if (!moving(k)) continue;
      const float e_up = alpha(i - 1, k) * (sed.SZ_SED_DISCH(i - 1, k) - sed.SZ_SED_CAP(i - 1, k));
      c.W3[k] += f * (alpha(i, k) * c.W5[k] - e_up);
      c.W2[k] -= f * alpha(i, k) * (c.W4[k] - 1.0f);
    }
  }

  // What settles of a class that stands at node i: what the reach receives
  // over the step (transport and lateral inflow) and what node i held in
  // the flow, less the rise of what node i - 1 holds (at the storage weight
  // the reach's other classes took) and what the bed of node i - 1 takes,
  // each by its share of the reach.
  auto held = [](float qs, float u) { return u > 0.0f ? qs / u : 0.0f; };
  const float per_bed = nd.length > 0.0f ? 1.0f / ((1.0f - porosity) * nd.length) : 0.0f;
  for (int k = 1; k <= nc; ++k) {
    if (moving(k)) continue;
    const float up = sed.SZ_SED_DISCH(i - 1, k);
    const float e_up = alpha(i - 1, k) * (up - sed.SZ_SED_CAP(i - 1, k));
    const float stored = dx * ((1.0f - ts) * held(up, nd.u_up) -
                               tp * held(sed.SZ_SED_DISCH_OLD(i, k), nd.u_old) -
                               (1.0f - tp) * held(sed.SZ_SED_DISCH_OLD(i - 1, k), nd.u_up_old));
    c.W1[k] = 0.0f;
    c.W3[k] = (dt * (lateral(k) + up) - stored - dt * dx * (1.0f - t0) * e_up) * per_bed;
  }
  sed.ND_SED_THETA[i] = ts;
  return c;
}

void sed_bedchg(const BedChangeNode& nd, const RunSettings& run, const NodeHydraulics& hyd,
                SedimentState& sed) {
  const int i = nd.node;
  const int nc = class_count(sed);
  const float dt = run.RUN_DT;
  const float porosity = sed.ND_POROSITY[i];
  const float a_old = sed.ND_MIXLYR_AREA_OLD[i];
  const float s_old = sed.ND_SBSLYR_AREA_OLD[i];
  float& A = sed.ND_MIXLYR_AREA[i];
  const SedClassArray& cap = sed.SED_CAP_POT;
  auto alpha = [&](int k) -> float& { return sed.SZ_ADAPT_COEF(i, k); };

  SedClassArray top{}, mid{};
  for (int k = 1; k <= nc; ++k) {
    top[k] = sed.SZ_BED_FRCT_TOP(i, k);
    mid[k] = sed.SZ_BED_FRCT_MID(i, k);
  }

  // A node without a mixing layer (a dry main channel) exchanges nothing.
  if (!(A > 0.0f))
    for (int k = 1; k <= nc; ++k) alpha(k) = 0.0f;

  auto scale_alpha = [&](float f) {
    for (int k = 1; k <= nc; ++k) alpha(k) *= f;
  };
  auto all_alpha_zero = [&] {
    for (int k = 1; k <= nc; ++k)
      if (alpha(k) != 0.0f) return false;
    return true;
  };
  // A failed check: within kTries attempts `reduce` acts and the node is
  // computed again; beyond them every coefficient goes to 0. When they all
  // are 0 already, computing again would give the same values: the node is
  // then accepted as it stands (false).
  auto safeguard = [&](int& counter, auto reduce) {
    ++counter;
    if (counter <= kTries) {
      reduce();
      return true;
    }
    if (all_alpha_zero()) return false;
    scale_alpha(0.0f);
    return true;
  };

  bool sus3_pending = run.KVL_SED_METH_SUS_ADAPTLTH == 3 && sed.ND_BED_EXCH[i] != 0;
  int halvings = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  ClassCoefs w;
  SedClassArray P{}, dAk{};
  float dA = 0.0f;
  for (;;) {
    w = i == nd.first ? first_node_coefs(nd, dt, porosity, sed)
                      : sed_contin(nd, dt, porosity, sed);
    SedClassArray F{}, D{}, E{};
    for (int k = 1; k <= nc; ++k) {
      F[k] = (w.W2[k] - w.W1[k] * w.W4[k]) * cap[k];
      D[k] = A + F[k];
      E[k] = per((w.W1[k] * w.W5[k] + w.W3[k]) * A, D[k]);
    }
    P = top;
    bool switch_allowed = true;
    bool restart = false;
    SedClassArray G{}, H{};
    for (;;) {
      float SG = 0.0f, SH = 0.0f, SE = 0.0f;
      for (int k = 1; k <= nc; ++k) {
        G[k] = per(F[k] * P[k], D[k]);
        H[k] = per((a_old * top[k] + P[k] * (A - a_old)) * F[k], D[k]);
        SG += G[k];
        SH += H[k];
        SE += E[k];
      }
      if (0.9f < SG && SG < 1.1f && halvings < kTries) {
        ++halvings;
        scale_alpha(0.5f);
        restart = true;
        break;
      }
      dA = (SE - SH) / (1.0f - SG);
      if (!std::isfinite(dA)) {
        // SG of exactly 1: no bed change is defined while the node exchanges.
        restart = !all_alpha_zero();
        if (restart) scale_alpha(0.0f);
        else dA = 0.0f;
        break;
      }
      const float dep_limit = nd.dmax * nd.width;
      if (dA > A || dA > dep_limit) {
        const float f = std::min(std::min(dep_limit, A) / (1.2f * dA), 0.5f);
        restart = safeguard(c1, [&] { scale_alpha(f); });
        break;
      }
      // The bottom of the mixing layer moves down into the middle layer.
      if (switch_allowed && a_old + dA < A) {
        P = mid;
        switch_allowed = false;
        continue;
      }
      if (dA < 0.0f && std::fabs(dA) > a_old) {
        const float f = std::min(a_old / (1.2f * std::fabs(dA)), 0.5f);
        restart = safeguard(c2, [&] { scale_alpha(f); });
        break;
      }
      if (dA + a_old + s_old < A) {
        restart = safeguard(c3, [&] { A *= 0.9f; });
        break;
      }
      bool negative = false;
      for (int k = 1; k <= nc; ++k)
        if (w.W1[k] * w.W5[k] + w.W3[k] + a_old * top[k] + P[k] * (A - a_old - dA) < 0.0f)
          negative = true;
      if (negative) restart = safeguard(c4, [&] { scale_alpha(0.5f); });
      break;
    }
    if (restart) continue;

    sed.ND_BED_AREA_STEP[i] = dA;
    for (int k = 1; k <= nc; ++k) dAk[k] = dA * G[k] - H[k] + E[k];

    if (sus3_pending) {
      // Suspended-load method 3, once: a node where the suspended classes
      // only deposit lengthens their adaptation, one where they only erode
      // shortens it; then the node is computed again.
      sus3_pending = false;
      bool any_negative = false, any_positive = false;
      for (int k = nd.class_wash + 1; k <= std::min(nd.class_susp, nc); ++k) {
        if (dAk[k] < 0.0f) any_negative = true;
        if (dAk[k] > 0.0f) any_positive = true;
      }
      if (!any_negative) sed.SED_A_SUS3 = 0.5f * run.KVL_SED_ADAPTLTH_SUSPLOAD;
      if (!any_positive) sed.SED_A_SUS3 = 2.0f * run.KVL_SED_ADAPTLTH_SUSPLOAD;
      const float uh = nd.width > 0.0f ? nd.u * hyd.ND_AREA_MC[i] / nd.width : 0.0f;
      for (int k = nd.class_wash + 1; k <= std::min(nd.class_susp, nc); ++k)
        alpha(k) = std::min(sed.SED_A_SUS3 * sed.SD_FALL_VEL[k] / (std::fabs(uh) + 1e-5f),
                            sed.SED_ALPHA_BED);
      halvings = c1 = c2 = c3 = c4 = 0;
      continue;
    }
    break;
  }

  SortLayers s;
  s.node = i;
  s.a_old = a_old;
  s.a = A;
  s.s_old = s_old;
  s.d_area = dA;
  s.d_area_k = dAk;
  s.width = nd.width;
  s.hradius = nd.hradius;
  s.slope = nd.slope;
  s.manning = hyd.ND_MANNING_MC[i];
  s.log_dlim = nd.log_dlim;
  sortnew(s, run, sed);

  const float q_mc = hyd.ND_Q_MC[i];
  float total = 0.0f;
  for (int k = 1; k <= nc; ++k) {
    sed.SZ_SED_CAP(i, k) = sed.SZ_BED_FRCT_TOP(i, k) * cap[k];
    float qs = w.W4[k] * sed.SZ_SED_CAP(i, k) + w.W5[k];
    if (qs < 0.0f) qs = 0.0f;
    sed.SZ_SED_DISCH(i, k) = qs;
    total += qs;
    sed.SZ_SED_CONC(i, k) = per(qs, q_mc);
    sed.SZ_BED_AREA_CHANGE(i, k) = dAk[k];
  }
  sed.ND_SED_DISCH[i] = total;
  sed.ND_SED_CONC[i] = per(total, q_mc);
}

void sortnew(const SortLayers& s, const RunSettings& run, SedimentState& sed) {
  const int i = s.node;
  const int nc = class_count(sed);
  const float A = s.a, a_old = s.a_old, s_old = s.s_old, dA = s.d_area;
  SedClassArray top{}, mid{}, org{};
  for (int k = 1; k <= nc; ++k) {
    top[k] = sed.SZ_BED_FRCT_TOP(i, k);
    mid[k] = sed.SZ_BED_FRCT_MID(i, k);
    org[k] = sed.SZ_BED_FRCT_ORG(i, k);
  }
  SedClassArray ntop = top, nmid = mid;
  float& S = sed.ND_SBSLYR_AREA[i];
  // Without a mixing layer the top fractions stay as they are.
  const bool has_layer = A > 0.0f;

  if (dA + a_old < A) {
    // The bottom of the mixing layer moves down by E.
    const float E = A - dA - a_old;
    if (E >= s_old) {
      S = 0.0f;
      const float E2 = E - s_old;  // from the base material
      for (int k = 1; k <= nc; ++k) {
        if (has_layer) ntop[k] = (org[k] * E2 + mid[k] * s_old + top[k] * a_old + s.d_area_k[k]) / A;
        nmid[k] = org[k];
      }
    } else {
      for (int k = 1; k <= nc; ++k)
        if (has_layer) ntop[k] = (E * mid[k] + top[k] * a_old + s.d_area_k[k]) / A;
      S = s_old - E;
    }
  } else {
    // The surplus X moves down into the middle layer.
    const float X = dA + a_old - A;
    S = s_old + X;
    for (int k = 1; k <= nc; ++k) {
      if (s_old + X != 0.0f) nmid[k] = (s_old * mid[k] + X * top[k]) / (s_old + X);
      if (has_layer) ntop[k] = (top[k] * (A - dA) + s.d_area_k[k]) / A;
    }
  }

  // Mobility of the classes in the new top layer: grain shear against the
  // critical shear of each class with hiding.
  const float g = run.GRAV;
  const float d50 = sed.ND_BED_D50[i];
  const float tau_grain =
      s.manning > 0.0f
          ? g * s.hradius * s.slope * std::pow(std::pow(d50, 0.16667f) * 0.05f / s.manning, 1.5f)
          : 0.0f;
  // Only whether more than a tenth is mobile counts: a class of no fraction
  // adds nothing, and once the sum is past a tenth, classes of no negative
  // fraction cannot bring it back (a float sum does not fall by adding
  // x >= 0).
  bool none_negative = true;
  for (int k = 1; k <= nc; ++k)
    if (!(ntop[k] >= 0.0f)) none_negative = false;
  float mobile = 0.0f;
  for (int j = 1; j <= nc; ++j) {
    if (none_negative && mobile > 0.1f) break;
    if (ntop[j] == 0.0f) continue;
    const float dj = sed.SD_DIAM[j];
    if (!(dj > 0.0f)) continue;
    float pe = 0.0f;
    for (int k = 1; k <= nc; ++k) pe += ntop[k] * dj / (dj + sed.SD_DIAM[k]);
    if (!(pe > 0.0f)) continue;  // an absent mixture hides everything
    const float tau_c =
        (sed.SD_SPGR[j] - 1.0f) * g * 0.03f * dj * std::pow((1.0f - pe) / pe, 0.6f);
    if (tau_grain / tau_c - 1.0f > 0.0f) mobile += ntop[j];
  }
  if (mobile > 0.1f) {
    const float T = std::max(run.KVL_SED_MIXLAYER_THICKNESS * s.width, A);
    if (S < T) {
      for (int k = 1; k <= nc; ++k) nmid[k] = (S * nmid[k] + (T - S) * org[k]) / T;
      S = T;
    }
  }

  // Each set sums to 1; a set without any material keeps its values.
  auto normalise = [nc](SedClassArray& f) {
    float sum = 0.0f;
    for (int k = 1; k <= nc; ++k) {
      if (f[k] < 0.0f) f[k] = 0.0f;
      sum += f[k];
    }
    if (sum > 0.0f)
      for (int k = 1; k <= nc; ++k) f[k] = f[k] / sum;
  };
  normalise(ntop);
  normalise(nmid);
  for (int k = 1; k <= nc; ++k) {
    sed.SZ_BED_FRCT_TOP(i, k) = ntop[k];
    sed.SZ_BED_FRCT_MID(i, k) = nmid[k];
  }

  float d90 = 0.0f;
  if (s.log_dlim) sed_d50d90(nc, sed.SD_DLIM, *s.log_dlim, ntop, sed.ND_BED_D50[i], d90);
  else sed_d50d90(nc, sed.SD_DLIM, ntop, sed.ND_BED_D50[i], d90);
  sed.ND_BED_D90[i] = d90;
  if (sed.ND_BED_D50[i] > 1.0f || d90 > 1.0f) {
    auto real = [](float v) { return fmt_e(v, 16, 8); };
    std::string dump = " aaaaaaa" + fmt_i(i, 12) + real(sed.ND_BED_D50[i]) + real(d90) + "\n";
    for (int k = 1; k <= nc; ++k)
      dump += fmt_i(k, 12) + real(ntop[k]) + real(sed.SD_DIAM[k]) + real(ntop[k]) + "\n";
    std::fputs(dump.c_str(), stdout);
    std::fflush(stdout);
    err_handler("sortnew", "Error detected in D50 or D90 (either > 1.0)");
  }
}

}  // namespace kvl
