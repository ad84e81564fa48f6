// Network sediment step. Reads the zone values of every node (main channel
// area, width, hydraulic depth, discharge and their previous level), the
// node hydraulics, the sections and the structure levels; writes the
// transport, the bed layers, the bed levels and the section points of every
// node of every link with more than one node.
//
// The bank supply of the step reaches the transport through the lateral
// inflow SZ_LAT_INFLOW, which the bank erosion raises before this step.
#include "model/sediment/sed_step.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>

#include "model/flow/bed_rough.hpp"
#include "model/sediment/capacity.hpp"
#include "model/sediment/dredging.hpp"
#include "model/sediment/sed_bedchg.hpp"
#include "model/sediment/xs_bedchg.hpp"

namespace kvl {

namespace {

constexpr int kCulvert = 12, kDrop = 13, kOther = 14;  // structure node types

// Mean velocity of a zone; 0 where it holds no water.
float velocity(float q, float a) { return a > 0.0f ? q / a : 0.0f; }

// Position of each structure node among the nodes of its type, in node
// order: the record of the structure (the tables are in that order).
using StructureRank = std::array<int, IPND + 1>;

StructureRank structure_ranks(const Network& net, int nnode) {
  StructureRank rank{};
  int count[4] = {0, 0, 0, 0};
  for (int i = 1; i <= nnode; ++i) {
    const int type = net.ND_TYPE[i];
    if (type >= 11 && type <= 14) rank[static_cast<std::size_t>(i)] = ++count[type - 11];
  }
  return rank;
}

// Record of structure node `node` of `type`, 0 when it is no such node.
int structure_record(const Network& net, const StructureRank& rank, int nnode, int node, int type,
                     int max_records) {
  if (node < 1 || node > nnode || net.ND_TYPE[node] != type) return 0;
  const int k = rank[static_cast<std::size_t>(node)];
  return k <= max_records ? k : 0;
}

// Structure that link L runs into (its kind), and its inlet level.
struct StructureAhead {
  bool present = false;
  float level = 0.0f;  // culvert or MF inlet, drop crest, m
};

StructureAhead structure_ahead(const Network& net, const StructureRecords& st,
                               const StructureRank& rank, int nnode, int kind, int next) {
  StructureAhead s;
  int k = 0;
  switch (kind) {
    case 6:
      if ((k = structure_record(net, rank, nnode, next, kCulvert, MAX_CL)) > 0)
        s = {true, st.CL_ZINLET[static_cast<std::size_t>(k)]};
      break;
    case 1:
    case 8:
      if ((k = structure_record(net, rank, nnode, next, kOther, MAX_MF)) > 0)
        s = {true, st.MF_ZINLET[static_cast<std::size_t>(k)]};
      break;
    case 9:
      if ((k = structure_record(net, rank, nnode, next, kDrop, MAX_DR)) > 0)
        s = {true, st.DR_ELEV[static_cast<std::size_t>(k)]};
      break;
    default:
      break;
  }
  return s;
}

// Highest level the bed of a link's first node may reach: the outlet level
// of the structure directly above it (culvert or MF outlet, drop crest);
// 99999 when there is none.
float start_bound(const Network& net, const StructureRecords& st, const StructureRank& rank,
                  int nnode, int above) {
  int k = 0;
  if ((k = structure_record(net, rank, nnode, above, kCulvert, MAX_CL)) > 0)
    return st.CL_ZOUTLET[static_cast<std::size_t>(k)];
  if ((k = structure_record(net, rank, nnode, above, kOther, MAX_MF)) > 0)
    return st.MF_ZOUTLET[static_cast<std::size_t>(k)];
  if ((k = structure_record(net, rank, nnode, above, kDrop, MAX_DR)) > 0)
    return st.DR_ELEV[static_cast<std::size_t>(k)];
  return 99999.0f;
}

// Link values of the bed-load adaptation length: by method 2 the mean
// depth A/W of the nodes whose bed moves (all nodes when none does), by 3
// the mean width, by 4 the mean reach length. 0 for a link without water.
float link_adapt_value(int method, int f, int n, const Network& net, const NodeHydraulics& hyd,
                       const SedimentState& sed, const RunSettings& run) {
  auto depth = [&](int i) {
    return hyd.ND_WIDTH_MC[i] > 0.0f ? hyd.ND_AREA_MC[i] / hyd.ND_WIDTH_MC[i] : 0.0f;
  };
  float sum = 0.0f;
  switch (method) {
    case 2: {
      const float g = run.GRAV, nu = run.WATER_VISC;
      const float sm = sed.SD_SPGR[static_cast<std::size_t>(sed.SD_NCLASS / 2 + 1)];
      const float scale = std::pow((sm - 1.0f) * g / (nu * nu), 0.3333f);
      int count = 0;
      float all = 0.0f;
      for (int i = f; i < f + n; ++i) {
        const float d50 = sed.ND_BED_D50[i];
        const float theta_c = sed_shields_crit(d50 * scale);
        all += depth(i);
        if (g * hyd.ND_HRADIUS[i] * hyd.ND_FSLOPE[i] > 1.2f * theta_c * (sm - 1.0f) * g * d50) {
          sum += depth(i);
          ++count;
        }
      }
      return count > 0 ? sum / static_cast<float>(count) : all / static_cast<float>(n);
    }
    case 3:
      for (int i = f; i < f + n; ++i) sum += hyd.ND_WIDTH_MC[i];
      return sum / static_cast<float>(n);
    case 4:
      for (int j = f; j < f + n - 1; ++j) sum += net.RC_LENGTH[j];
      return sum / static_cast<float>(n - 1);
    default:
      return 0.0f;
  }
}

// Bed-load adaptation coefficient by method; other methods, and a link
// value of 0, leave the last value.
void set_alpha_bed(int method, float link_value, float t, const RunSettings& run,
                   SedimentState& sed) {
  switch (method) {
    case 1: sed.SED_ALPHA_BED = run.KVL_SED_ADAPTLTH_BEDLOAD; break;
    case 2: if (link_value > 0.0f) sed.SED_ALPHA_BED = 1.0f / (7.3f * link_value); break;
    case 3: if (link_value > 0.0f) sed.SED_ALPHA_BED = 1.0f / (6.3f * link_value); break;
    case 4: if (link_value > 0.0f) sed.SED_ALPHA_BED = 1.0f / link_value; break;
    // Adaptation falls off as the event lasts.
    case 5: sed.SED_ALPHA_BED = 1.0f / (0.5f * t / 3600.0f + 1.0f); break;
    default: break;
  }
}

// Mixing-layer area of node i by method; other methods leave it.
void set_mixing_layer(int i, float W, float R, const RunSettings& run, const NodeHydraulics& hyd,
                      SedimentState& sed) {
  const float thick = run.KVL_SED_MIXLAYER_THICKNESS;
  const float d50 = sed.ND_BED_D50[i];
  switch (run.KVL_SED_METH_MIXLAYER) {
    case 1: sed.ND_MIXLYR_AREA[i] = W * thick; break;
    case 2: sed.ND_MIXLYR_AREA[i] = W * 2.0f * d50; break;
    case 3: {
      // Half the dune height, at least a grain layer.
      float H = bed_rough(sed.SD_SPGR[1], d50, sed.ND_BED_D90[i], run.WATER_VISC, run.GRAV,
                          hyd.ND_AREA_MC[i], hyd.ND_Q_MC[i], R);
      H = std::max(H, 2.0f * d50);
      sed.ND_MIXLYR_AREA[i] = std::max(0.5f * H, thick) * W;
      break;
    }
    case 4: sed.ND_MIXLYR_AREA[i] = std::max(0.05f * hyd.ND_HDEPTH_MC[i], thick) * W; break;
    default: break;
  }
}

void zero_overbanks(int i, int nc, SedimentState& sed) {
  sed.ND_SED_DISCH_LOB[i] = sed.ND_SED_DISCH_ROB[i] = 0.0f;
  sed.ND_SED_CONC_LOB[i] = sed.ND_SED_CONC_ROB[i] = 0.0f;
  for (int k = 1; k <= nc; ++k) {
    sed.SZ_SED_DISCH_LOB(i, k) = sed.SZ_SED_DISCH_ROB(i, k) = 0.0f;
    sed.SZ_SED_CONC_LOB(i, k) = sed.SZ_SED_CONC_ROB(i, k) = 0.0f;
  }
}

// What enters at structure node s (a one-node link) joins the transport
// that passes it: at s and, below s, at node `to`, the first node of the
// link below.
void add_structure_inflow(int s, int to, int nc, const NodeHydraulics& hyd, SedimentState& sed) {
  for (int k = 1; k <= nc; ++k) {
    const float lat = sed.SZ_LAT_INFLOW(s, k);
    if (lat == 0.0f) continue;
    for (int dst : {s, to}) {
      sed.SZ_SED_DISCH(dst, k) += lat;
      sed.ND_SED_DISCH[dst] += lat;
      const float q = hyd.ND_Q_MC[dst];
      if (q != 0.0f) {
        sed.SZ_SED_CONC(dst, k) = sed.SZ_SED_DISCH(dst, k) / q;
        sed.ND_SED_CONC[dst] = sed.ND_SED_DISCH[dst] / q;
      }
      if (to == s) break;
    }
  }
}

// Fall velocities of the classes in the water as it stands, for D50CRT at
// every node. Transport formula 1 replaces the water's viscosity during the
// step (by its value at the water temperature), so they are taken again
// whenever the water differs from the one they were taken for.
class FallVelocities {
 public:
  FallVelocities(const SedClassArray& w, const RunSettings& run)
      : w_(w), visc_(bits(run.WATER_VISC)), temp_(bits(run.WATER_TEMP)) {}

  const SedClassArray& in(const RunSettings& run, const SedimentState& sed, int nc) {
    if (bits(run.WATER_VISC) != visc_ || bits(run.WATER_TEMP) != temp_) {
      for (int k = 1; k <= nc; ++k)
        w_[k] = setvel(sed.SD_DIAM[k], run.WATER_TEMP, sed.SD_SPGR[k], run.WATER_VISC, 1.0f);
      visc_ = bits(run.WATER_VISC);
      temp_ = bits(run.WATER_TEMP);
    }
    return w_;
  }

 private:
  static std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
  SedClassArray w_;
  std::uint32_t visc_, temp_;
};

}  // namespace

float sed_shields_crit(float dstar) {
  if (dstar <= 1.5f) return 0.126f * std::pow(dstar, -0.44f);
  if (dstar <= 10.0f) return 0.131f * std::pow(dstar, -0.55f);
  if (dstar <= 20.0f) return 0.0685f * std::pow(dstar, -0.27f);
  if (dstar <= 40.0f) return 0.0173f * std::pow(dstar, 0.19f);
  if (dstar <= 150.0f) return 0.0115f * std::pow(dstar, 0.3f);
  return 0.052f;
}

SusFactor sed_sus_factor(float R, float n, float S, float w, float grav) {
  SusFactor f;
  f.c = std::max(33.0f * std::exp(-1.0f - 0.1277f * std::pow(R, 0.16667f) / n), 0.01f);
  const float ustar = std::sqrt(R * grav * S);
  // Without shear the near-bed concentration is the whole.
  const float e = ustar > 0.0f ? std::exp(-1.5f * w / (std::pow(f.c, 0.1667f) * ustar)) : 0.0f;
  f.a = 1.0f / ((1.0f - f.c) * e + f.c);
  return f;
}

SuspClasses D50CRT(int nclass, const SedClassArray& spgr, float temp, float visc,
                   const SedClassArray& diam, float grav, float R, float S, int wash_classes,
                   int wash_method) {
  if (R * S <= 0.0f) return SuspClasses{};
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  SedClassArray w{};
  for (int k = 1; k <= n; ++k) w[k] = setvel(diam[k], temp, spgr[k], visc, 1.0f);
  return D50CRT(nclass, w, diam, grav, R, S, wash_classes, wash_method);
}

SuspClasses D50CRT(int nclass, const SedClassArray& fall_vel, const SedClassArray& diam,
                   float grav, float R, float S, int wash_classes, int wash_method) {
  SuspClasses r;
  if (R * S <= 0.0f) return r;
  const int n = std::clamp(nclass, 0, NSIZE_MAX);
  const float ustar = std::sqrt(grav * R * S);
  int wash2 = 0;
  for (int k = 1; k <= n; ++k) {
    const float w = fall_vel[k];
    if (w / ustar <= 2.0f) r.class_susp = k;
    if (w / ustar <= 0.024f) wash2 = k;
  }
  r.diam_susp = r.class_susp > 0 ? diam[r.class_susp] : 0.0f;
  if (wash_method == 1) r.class_wash = std::clamp(wash_classes, 0, n);
  else if (wash_method == 2) r.class_wash = wash2;
  r.diam_wash = r.class_wash > 0 ? diam[r.class_wash] : 0.0f;
  return r;
}

void sed_lkstart(int L, const Network& net, const NodeHydraulics& hyd, SedimentState& sed) {
  const int f = net.ILNCHR(L, 5);
  const int c = net.ILNCHR(L, 3);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  if (f < 1 || f > IPND) return;
  if (c == 0) {
    const float q = hyd.ND_Q_MC[f];
    float total = 0.0f;
    for (int k = 1; k <= nc; ++k) {
      const float qs = sed.SZ_LAT_INFLOW(f, k);
      total += qs;
      sed.SZ_SED_DISCH(f, k) = qs;
      sed.SZ_SED_CONC(f, k) = q != 0.0f ? qs / q : 0.0f;
    }
    sed.ND_SED_DISCH[f] = total;
    sed.ND_SED_CONC[f] = q != 0.0f ? total / q : 0.0f;
    zero_overbanks(f, nc, sed);
  } else if (c == 1 && f >= 3) {
    // Material passes the structure node f - 1 unchanged, with what enters
    // at that node.
    const int src = f - 2;
    for (int dst : {f - 1, f}) {
      sed.ND_SED_DISCH[dst] = sed.ND_SED_DISCH[src];
      sed.ND_SED_DISCH_LOB[dst] = sed.ND_SED_DISCH_LOB[src];
      sed.ND_SED_DISCH_ROB[dst] = sed.ND_SED_DISCH_ROB[src];
      sed.ND_SED_CONC[dst] = sed.ND_SED_CONC[src];
      sed.ND_SED_CONC_LOB[dst] = sed.ND_SED_CONC_LOB[src];
      sed.ND_SED_CONC_ROB[dst] = sed.ND_SED_CONC_ROB[src];
      for (int k = 1; k <= nc; ++k) {
        sed.SZ_SED_DISCH(dst, k) = sed.SZ_SED_DISCH(src, k);
        sed.SZ_SED_DISCH_LOB(dst, k) = sed.SZ_SED_DISCH_LOB(src, k);
        sed.SZ_SED_DISCH_ROB(dst, k) = sed.SZ_SED_DISCH_ROB(src, k);
        sed.SZ_SED_CONC(dst, k) = sed.SZ_SED_CONC(src, k);
        sed.SZ_SED_CONC_LOB(dst, k) = sed.SZ_SED_CONC_LOB(src, k);
        sed.SZ_SED_CONC_ROB(dst, k) = sed.SZ_SED_CONC_ROB(src, k);
      }
    }
    add_structure_inflow(f - 1, f, nc, hyd, sed);
  }
}

void sed_step(RunSettings& run, Network& net, Sections& sec, NodeHydraulics& hyd,
              const StructureRecords& st, SedimentState& sed, float t) {
  const int nn = std::clamp(net.ND_COUNT, 0, IPND);
  const int nl = std::clamp(net.LK_COUNT, 0, IPNL);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);

  // Classes beyond nc are never written: they stay 0.
  for (int k = 1; k <= nc; ++k)
    for (int i = 1; i <= nn; ++i) sed.SZ_BED_AREA_CHANGE(i, k) = 0.0f;
  for (int i = 1; i <= nn; ++i) {
    sed.ND_BED_START[i] = net.ND_THALWEG[i];
    sed.ND_SED_THETA_OLD[i] = sed.ND_SED_THETA[i];
    sed.ND_MIXLYR_THK_USER[i] = run.KVL_SED_MIXLAYER_THICKNESS;
  }
  for (int k = 1; k <= nc; ++k)
    sed.SD_FALL_VEL[k] = setvel(sed.SD_DIAM[k], run.WATER_TEMP, sed.SD_SPGR[k], run.WATER_VISC, 1.0f);
  FallVelocities fall(sed.SD_FALL_VEL, run);
  const SedClassLimits log_dlim = sed_log_limits(nc, sed.SD_DLIM);

  const StructureRank rank = structure_ranks(net, nn);
  for (int L = 1; L <= nl; ++L) {
    const int n = net.ILNCHR(L, 1);
    const int f = net.ILNCHR(L, 5);
    const int l = f + n - 1;
    const int c = net.ILNCHR(L, 3);
    const int kind = net.ILNCHR(L, 7);
    // A one-node link is a structure node: material passes it unchanged.
    if (n <= 1 || f < 1 || l > nn) continue;

    const StructureAhead ahead = structure_ahead(net, st, rank, nn, kind, l + 1);
    float str_gap = 0.0f;
    if (ahead.present) {
      str_gap = ahead.level - net.ND_THALWEG[l];
      net.ND_THALWEG[l + 1] = ahead.level;
    }
    const float bound = c == 1 ? start_bound(net, st, rank, nn, f - 1) : 99999.0f;

    sed_lkstart(L, net, hyd, sed);
    const int bed_method = run.KVL_SED_METH_BED_ADAPTLTH;
    const float link_value = link_adapt_value(bed_method, f, n, net, hyd, sed, run);

    for (int i = f; i <= l; ++i) {
      const float R = hyd.ND_HRADIUS[i];
      const float S = R > 0.0f ? std::min(hyd.ND_FSLOPE[i], 0.025f / R) : hyd.ND_FSLOPE[i];
      const float W = hyd.ND_WIDTH_MC[i];
      const float U = velocity(hyd.ND_Q_MC[i], hyd.ND_AREA_MC[i]);

      BedChangeNode nd;
      nd.node = i;
      nd.first = f;
      nd.last = l;
      nd.length = 0.5f * ((i > f ? net.RC_LENGTH[i - 1] : 0.0f) + (i < l ? net.RC_LENGTH[i] : 0.0f));
      nd.conn = c;
      nd.us2 = net.ILNCHR(L, 4);
      nd.theta = 0.5f;
      nd.width = W;
      nd.hradius = R;
      nd.slope = S;
      nd.u = U;
      nd.log_dlim = &log_dlim;
      if (i == f) {
        nd.dx = 1e-4f;
        nd.u_up = nd.u_old = nd.u_up_old = U;
      } else {
        nd.dx = net.RC_LENGTH[i - 1];
        nd.u_up = velocity(hyd.ND_Q_MC[i - 1], hyd.ND_AREA_MC[i - 1]);
        nd.u_old = velocity(hyd.ND_Q_MC_OLD[i], hyd.ND_AREA_MC_OLD[i]);
        nd.u_up_old = velocity(hyd.ND_Q_MC_OLD[i - 1], hyd.ND_AREA_MC_OLD[i - 1]);
      }

      SedClassArray frac{};
      for (int k = 1; k <= nc; ++k) frac[k] = sed.SZ_BED_FRCT_TOP(i, k);

      const SuspClasses sc =
          D50CRT(nc, fall.in(run, sed, nc), sed.SD_DIAM, run.GRAV, R, S,
                 run.KVL_SED_WASHLOAD_CLASSES, run.KVL_SED_METH_WASHLOAD);
      nd.class_susp = sc.class_susp;
      nd.class_wash = sc.class_wash;

      const SedFlow flow{.area = hyd.ND_AREA_MC[i], .width = W, .q = hyd.ND_Q_MC[i],
                         .slope = S, .hradius = R, .hdepth = hyd.ND_HDEPTH_MC[i],
                         .bed_manning = hyd.ND_BED_MANNING[i]};
      const SedBed bed{.nclass = nc, .diam = sed.SD_DIAM, .spgr = sed.SD_SPGR, .frac = frac,
                       .d50 = sed.ND_BED_D50[i], .d90 = sed.ND_BED_D90[i]};
      SedClassArray& cap = sed.SED_CAP_POT;
      sed_capacity(run.KVL_SED_EQUATION, flow, bed, run, cap);
      // A capacity beyond single precision (Ackers-White for the finest
      // clay) is no capacity: such a class passes the node as washload,
      // without exchange with the bed.
      std::array<bool, NSIZE_MAX + 1> pass_through{};
      for (int k = 1; k <= nc; ++k) {
        if (!std::isfinite(cap[k])) {
          cap[k] = 0.0f;
          pass_through[static_cast<std::size_t>(k)] = true;
        }
      }
      // Just above a raised structure inlet the bed load cannot pass.
      if (ahead.present && str_gap > 0.0f) {
        const bool below_last = net.ND_THALWEG[i] < net.ND_THALWEG[l];
        if (i == l || ((i == l - 1 || i == l - 2) && below_last))
          for (int k = sc.class_susp + 1; k <= nc; ++k) cap[k] = 0.0f;
      }

      sed.ND_POROSITY[i] = sed_porosity(nc, frac, run.KVL_SED_BED_POROSITY, sed.ND_BED_D50[i],
                                        sed.SD_DIAM, run.KVL_SED_METH_POROSITY, sed.ND_POROSITY[i]);
      set_alpha_bed(bed_method, link_value, t, run, sed);

      for (int k = 1; k <= nc; ++k) {
        float a;
        if (k <= sc.class_wash) {
          a = run.KVL_SED_ADAPTLTH_WASHLOAD;
        } else if (k > sc.class_susp) {
          a = sed.SED_ALPHA_BED;
        } else {
          const float w = sed.SD_FALL_VEL[k];
          switch (run.KVL_SED_METH_SUS_ADAPTLTH) {
            case 1:
            case 3: sed.SED_A_SUS = run.KVL_SED_ADAPTLTH_SUSPLOAD; break;
            case 2: sed.SED_A_SUS = sed_sus_factor(R, hyd.ND_MANNING_MC[i], S, w, run.GRAV).a; break;
            default: break;
          }
          const float uh = W > 0.0f ? U * hyd.ND_AREA_MC[i] / W : 0.0f;
          a = std::min(sed.SED_A_SUS * w / (std::fabs(uh) + 1e-5f), sed.SED_ALPHA_BED);
        }
        // A node that stands for no length of channel (a junction and the
        // node added after it at one point) exchanges with its bed like any
        // other, so that its bed keeps pace with the beds around it: one
        // left where it was becomes a sill above the water level the point
        // shares with them while they scour. The change has no volume: the
        // transport passes the point unchanged.
        if (sed.ND_BED_EXCH[i] == 0 || pass_through[static_cast<std::size_t>(k)]) a = 0.0f;
        sed.SZ_ADAPT_COEF(i, k) = a;
      }

      set_mixing_layer(i, W, R, run, hyd, sed);

      float dmax = 0.05f * hyd.ND_HDEPTH_MC[i];
      if (i == l && ahead.present && str_gap < dmax) dmax = std::max(str_gap, 0.0f);
      if (i == f && c == 1) dmax = std::max(std::min(dmax, bound - sed.ND_BED_START[i]), 0.0f);
      nd.dmax = dmax;

      sed_bedchg(nd, run, hyd, sed);
      zero_overbanks(i, nc, sed);

      // The dredged volume of the step leaves the bed before the section
      // moves.
      const float dredged = drg_bed_removal(run, net, i, f, l, sed, sed.ND_BED_AREA_STEP[i]);
      sed.SED_EVENT.dredged += double(dredged) * nd.length * (1.0 - sed.ND_POROSITY[i]);

      xs_bedchg(i, sec, net.ND_THALWEG, sed, hyd.ND_STAGE[i], W, hyd.ND_AREA_MC[i]);
    }
  }

  // A network that ends in a one-node link passes the transport of the
  // node above to it, with what enters at it.
  if (nl >= 1 && net.ILNCHR(nl, 1) == 1) {
    const int last = net.ILNCHR(nl, 5);
    if (last >= 2 && last <= nn) {
      for (int k = 1; k <= nc; ++k) sed.SZ_SED_DISCH(last, k) = sed.SZ_SED_DISCH(last - 1, k);
      sed.ND_SED_DISCH[last] = sed.ND_SED_DISCH[last - 1];
      add_structure_inflow(last, last, nc, hyd, sed);
    }
  }
}

}  // namespace kvl
