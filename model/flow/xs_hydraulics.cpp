// Section integrals over the wetted segments of a node's section, and the
// node hydraulics built on them. All arithmetic is in 4-byte reals, each
// formula in one fixed order of operations; exponents keep the decimals
// the model uses (1.66667, not 5/3).
#include "model/flow/xs_hydraulics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvl {

namespace {

// Sums of one zone: area, top width, wetted perimeter and sum p n^1.5.
struct ZoneSums {
  float A = 0.0f, T = 0.0f, P = 0.0f, S = 0.0f;
};

// n^1.5 of the last n met: neighbouring segments mostly share their n, and
// the power is the costliest step of a section evaluation.
struct N15 {
  float n = -1.0f;
  float n15 = 0.0f;
  float of(float v) {
    if (v != n) {
      n = v;
      n15 = std::pow(v, 1.5f);
    }
    return n15;
  }
};

// The points of one section, indexed by local point number (1 = first):
// station W, elevation Z, n N and flag F of point j, with N15[j] = N[j]^1.5
// where it is known beforehand (nullptr: computed as the points are met).
// The elevations are taken above `base`, and so is the water level: 0 for
// levels, the node's bed for depths.
struct SectionPoints {
  const float* W;
  const float* Z;
  const float* N;
  const int* F;
  const float* N15;
  int npts, lb, rb;
  float base;
  XsMemoNode* kept = nullptr;  // a kept section's copy, for its zones' last n
};

// Node k's points in the shared list, elevations above `base`.
inline SectionPoints points_of(const Sections& sec, int k, float base = 0.0f) {
  const int o = sec.first(k) - 1;  // list entry of local point j is o + j
  return {sec.CP_W.data() + o,   sec.CP_Z.data() + o, sec.CP_N.data() + o,
          sec.CP_FLAG.data() + o, nullptr,            sec.CS_LASTPT[k] - o,
          sec.CS_LBANK[k],        sec.CS_RBANK[k],    base};
}

// Adds the counted segments from local point j0 to local point j1 (the
// segment from j to j + 1 for j0 <= j < j1) at level y (above s.base). A
// point exactly at the level is the water's edge.
inline void add_segments(const SectionPoints& s, int j0, int j1, float y, ZoneSums& z,
                         N15& n15) {
  for (int j = j0; j < j1; ++j) {
    if (s.F[j] != 1) continue;
    const float x1 = s.W[j], z1 = s.Z[j] - s.base, x2 = s.W[j + 1], z2 = s.Z[j + 1] - s.base;
    float a, t, p;
    if (z1 >= y && z2 < y) {
      // Wet at the right end only. A near-level segment keeps no width.
      const float b = std::fabs(z1 - z2) < 1e-6f ? 0.0f : (y - z2) * (x2 - x1) / (z1 - z2);
      const float d = y - z2;
      a = 0.5f * b * d;
      t = b;
      p = std::sqrt(b * b + d * d);
    } else if (z1 < y && z2 < y) {
      const float dx = x2 - x1;
      const float dz = z1 - z2;
      a = (x2 - x1) * (y - (z1 + z2) / 2.0f);
      t = dx;
      p = std::sqrt(dx * dx + dz * dz);
    } else if (z1 < y && z2 >= y) {
      const float b = std::fabs(z1 - z2) < 1e-6f ? 0.0f : (y - z1) * (x2 - x1) / (z2 - z1);
      const float d = y - z1;
      a = 0.5f * b * d;
      t = b;
      p = std::sqrt(b * b + d * d);
    } else {
      continue;
    }
    z.A += a;
    z.T += t;
    z.P += p;
    z.S += p * (s.N15 ? s.N15[j] : n15.of(s.N[j]));
  }
}

// Composite n of a zone from its sums, or the fallback point's n when the
// zone is dry. With `keys` and `kept` (a kept section's four for the zone),
// a quotient met before takes the n made of it then: most of a section's
// zones have one n throughout, and their quotient, that n^1.5 but for its
// last bits, comes back at every depth.
inline float zone_n(const ZoneSums& z, float fallback, std::uint32_t* keys = nullptr,
                    float* kept = nullptr) {
  if (!(z.P > 1e-5f)) return fallback;
  const float q = z.S / z.P;
  if (!keys) return std::pow(q, 2.0f / 3.0f);
  const auto key = std::bit_cast<std::uint32_t>(q);
  const std::size_t i = key & 3u;
  if (keys[i] != key) {
    keys[i] = key;
    kept[i] = std::pow(q, 2.0f / 3.0f);
  }
  return kept[i];
}

// Manning conveyance of a zone; 0 where it is dry (or its n is not
// positive, which would otherwise give an infinite conveyance).
inline float zone_k(const ZoneSums& z, float n) {
  if (!(z.P > 1e-5f) || !(n > 0.0f)) return 0.0f;
  return std::pow(z.A, 1.66667f) / (n * std::pow(z.P, 0.66667f));
}

// Which zones the section has: the main channel always, an overbank only
// where its bank point stands inside the section's width.
inline void zones_present(const SectionPoints& s, bool exists[3]) {
  exists[XS_LOB] = s.lb > 1 && s.W[s.lb] > s.W[1];
  exists[XS_MC] = true;
  exists[XS_ROB] = s.rb < s.npts && s.W[s.rb] < s.W[s.npts];
}

// The one computation behind xs_props, xs_convey and xs_zones.
inline XsProps section(const SectionPoints& s, float y, float* n_out, XsZoneValues* zv,
                       bool coefficients) {
  const int lb = s.lb;
  const int rb = s.rb;

  ZoneSums zs[3];
  float n[3];
  bool exists[3];
  zones_present(s, exists);

  N15 n15;
  if (exists[XS_LOB]) add_segments(s, 1, lb, y, zs[XS_LOB], n15);
  add_segments(s, lb, rb, y, zs[XS_MC], n15);
  if (exists[XS_ROB]) add_segments(s, rb, s.npts, y, zs[XS_ROB], n15);

  auto nz = [&](int z, float fallback) {
    if (!s.kept) return zone_n(zs[z], fallback);
    const auto u = static_cast<std::size_t>(z);
    return zone_n(zs[z], fallback, s.kept->zone_n_key[u].data(), s.kept->zone_n[u].data());
  };
  n[XS_LOB] = exists[XS_LOB] ? nz(XS_LOB, s.N[lb]) : 0.0f;
  n[XS_MC] = nz(XS_MC, s.N[(lb + rb) / 2 + 1]);
  n[XS_ROB] = exists[XS_ROB] ? nz(XS_ROB, s.N[rb + 1]) : 0.0f;

  float kz[3];
  for (int z = 0; z < 3; ++z) kz[z] = exists[z] ? zone_k(zs[z], n[z]) : 0.0f;

  XsProps r;
  r.A = zs[XS_LOB].A + zs[XS_MC].A + zs[XS_ROB].A;
  r.T = zs[XS_LOB].T + zs[XS_MC].T + zs[XS_ROB].T;
  r.P = zs[XS_LOB].P + zs[XS_MC].P + zs[XS_ROB].P;
  r.K = kz[XS_LOB] + kz[XS_MC] + kz[XS_ROB];

  if (coefficients && r.K > 1e-6f) {
    float sa = 0.0f, sb = 0.0f;
    for (int z = 0; z < 3; ++z) {
      const float az = zs[z].A;
      if (az > 1e-4f) {
        sa += kz[z] * kz[z] * kz[z] / (az * az);
        sb += kz[z] * kz[z] / az;
      }
    }
    r.alpha = r.A * r.A * sa / (r.K * r.K * r.K);
    r.beta = r.A * sb / (r.K * r.K);
    // A section whose conveyance is just above the threshold while every
    // zone area is still below its own has no zone to sum: uniform flow.
    if (r.alpha == 0.0f) r.alpha = 1.0f;
    if (r.beta == 0.0f) r.beta = 1.0f;
  }

  if (n_out) {
    for (int z = 0; z < 3; ++z)
      if (exists[z]) n_out[z] = n[z];
  }
  if (zv) {
    for (int z = 0; z < 3; ++z) {
      zv->A[z] = zs[z].A;
      zv->T[z] = zs[z].T;
      zv->P[z] = zs[z].P;
      zv->K[z] = kz[z];
    }
  }
  return r;
}

// ----- kept evaluations ----------------------------------------------------

inline std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A copy can hold the section when it has at most XS_MEMO_PTS points and
// every point the integrals read lies inside it.
inline bool memo_fits(const SectionPoints& s) {
  return s.npts >= 1 && s.npts <= XS_MEMO_PTS && 1 <= s.lb && s.lb <= s.rb &&
         s.rb <= s.npts && (s.lb + s.rb) / 2 + 1 <= s.npts;
}

// Whether the n 4-byte values at a and b are the same, bit for bit.
inline bool same_bits(const void* a, const void* b, int n) {
  return std::memcmp(a, b, 4 * static_cast<std::size_t>(n)) == 0;
}

// Whether the copy m holds these very points, bit for bit, its layout
// being theirs (the sanitizer build's check of the change stamps).
inline bool same_points(const XsMemoNode& m, const SectionPoints& s) {
  return same_bits(&m.W[1], s.W + 1, s.npts) && same_bits(&m.Z[1], s.Z + 1, s.npts) &&
         same_bits(&m.N[1], s.N + 1, s.npts) && same_bits(&m.F[1], s.F + 1, s.npts);
}

// The copy's points above its bed, with their n^1.5.
inline SectionPoints points_of(XsMemoNode& m) {
  return {m.W.data(), m.ZR.data(), m.N.data(), m.F.data(), m.N15.data(),
          m.npts,     m.lb,        m.rb,        0.0f,        &m};
}

// Takes a new copy of the points, elevations also above s.base; the depths
// kept for the old ones go.
void take_points(XsMemoNode& m, const SectionPoints& s) {
  m.npts = s.npts;
  m.lb = s.lb;
  m.rb = s.rb;
  m.bed = s.base;
  for (int j = 1; j <= s.npts; ++j) {
    m.W[j] = s.W[j];
    m.Z[j] = s.Z[j];
    m.ZR[j] = s.Z[j] - s.base;
    m.N[j] = s.N[j];
    m.F[j] = s.F[j];
    m.N15[j] = j > 1 && bits(s.N[j]) == bits(s.N[j - 1]) ? m.N15[j - 1] : std::pow(s.N[j], 1.5f);
  }
  bool zone[3];
  zones_present(s, zone);
  for (int z = 0; z < 3; ++z) m.zone[static_cast<std::size_t>(z)] = zone[z];
  m.used.fill(0);
}

// A section whose points changed under its change stamp: a writer of
// section points did not call Sections::touched.
[[noreturn]] void stale_copy(int k) {
  std::fprintf(stderr, "korvel: section points of node %d changed without a new stamp\n", k);
  std::fflush(stderr);
  std::abort();
}

// Node k's copy above the bed `bed`, renewed when the section's change
// stamp moved on or the bed is another; nullptr for a section that no copy
// can hold.
inline XsMemoNode* memo_node(const Sections& sec, XsMemo& memo, int k, float bed) {
  // The copies are made as the nodes are met: a network of few nodes
  // never pays for the capacity's.
  const auto slot = static_cast<std::size_t>(k);
  if (slot >= memo.node.size()) {
    memo.node.reserve(IPND + 1);  // room for every node: the copies never move
    memo.node.resize(slot + 1);
  }
  XsMemoNode& m = memo.node[slot];
  const std::uint64_t stamp = sec.CS_STAMP[k];
  if (m.npts > 0 && m.stamp == stamp && bits(m.bed) == bits(bed)) {
    if constexpr (kCheckIndexes) {
      const SectionPoints s = points_of(sec, k);
      if (m.npts != s.npts || m.lb != s.lb || m.rb != s.rb || !same_points(m, s)) stale_copy(k);
    }
    return &m;
  }
  const SectionPoints s = points_of(sec, k, bed);
  if (!memo_fits(s)) {
    m.npts = 0;
    return nullptr;
  }
  take_points(m, s);
  m.stamp = stamp;
  return &m;
}

// The slot of the kept depth y of m, or -1.
inline int level_at(const XsMemoNode& m, float y) {
  const std::uint32_t key = bits(y);
  for (int i = 0; i < XS_MEMO_LEVELS; ++i)
    if (bits(m.d[static_cast<std::size_t>(i)]) == key && m.used[static_cast<std::size_t>(i)] != 0)
      return i;
  return -1;
}

// The slot used longest ago (or never).
inline int oldest_level(const XsMemoNode& m) {
  int o = 0;
  for (int i = 1; i < XS_MEMO_LEVELS; ++i)
    if (m.used[static_cast<std::size_t>(i)] < m.used[static_cast<std::size_t>(o)]) o = i;
  return o;
}

// Keeps the values r at depth y in slot i.
inline void keep(XsMemoNode& m, int i, float y, const XsProps& r, bool full) {
  const auto u = static_cast<std::size_t>(i);
  XsMemoLevel& l = m.level[u];
  l.A = r.A;
  l.T = r.T;
  l.P = r.P;
  l.K = r.K;
  l.alpha = r.alpha;
  l.beta = r.beta;
  l.full = full;
  l.hyd = false;
  m.d[u] = y;
  m.used[u] = ++m.clock;
}

// Conveyance at depth y through the copy m.
inline float convey_kept(XsMemoNode& m, float y) {
  const int i = level_at(m, y);
  if (i >= 0) {
    m.used[static_cast<std::size_t>(i)] = ++m.clock;
    return m.level[static_cast<std::size_t>(i)].K;
  }
  const XsProps r = section(points_of(m), y, nullptr, nullptr, false);
  keep(m, oldest_level(m), y, r, false);
  return r.K;
}

// The slot of m holding every value at depth y, evaluated now if need be.
inline int full_level(XsMemoNode& m, float y) {
  int i = level_at(m, y);
  if (i >= 0 && m.level[static_cast<std::size_t>(i)].full) {
    m.used[static_cast<std::size_t>(i)] = ++m.clock;
    return i;
  }
  if (i < 0) i = oldest_level(m);
  XsMemoLevel& l = m.level[static_cast<std::size_t>(i)];
  keep(m, i, y, section(points_of(m), y, l.n, nullptr, true), true);
  return i;
}

// The section values kept in slot l.
inline XsProps props_of(const XsMemoLevel& l) {
  XsProps r;
  r.A = l.A;
  r.T = l.T;
  r.P = l.P;
  r.K = l.K;
  r.alpha = l.alpha;
  r.beta = l.beta;
  return r;
}

// The zone n's of slot l; the n of a zone the section does not have stays
// as it was.
inline void zone_n_out(const XsMemoNode& m, const XsMemoLevel& l, float& n_lob, float& n_mc,
                       float& n_rob) {
  if (m.zone[XS_LOB]) n_lob = l.n[XS_LOB];
  n_mc = l.n[XS_MC];
  if (m.zone[XS_ROB]) n_rob = l.n[XS_ROB];
}

// Node hydraulics from the section values at level y.
struct NodeVals {
  float R, V, D, Fr, Sf, E;
};
inline NodeVals node_values(const XsProps& s, float Q, float y, float grav) {
  // A dry or degenerate section leaves the quotients at 0.
  NodeVals v;
  v.R = s.P > 0.0f ? s.A / s.P : 0.0f;
  v.V = s.A > 0.0f ? Q / s.A : 0.0f;
  v.D = s.T > 0.0f ? s.A / s.T : 0.0f;
  v.Fr = v.D > 0.0f ? v.V / std::sqrt(grav * v.D) : 0.0f;
  v.Sf = s.K > 0.0f ? Q * std::fabs(Q) / (s.K * s.K) : 0.0f;
  v.E = y + s.alpha * (v.V * v.V) / (2.0f * grav);
  return v;
}

// Node k's hydraulics into the level `lv` and ND_BETA.
inline void store_node(const XsProps& s, const NodeVals& v, NodeHydraulics& hyd,
                       const HydLevel& lv, int k) {
  lv.AREA[k] = s.A;
  lv.WIDTH[k] = s.T;
  lv.WPERIM[k] = s.P;
  lv.CONVEY[k] = s.K;
  lv.HRADIUS[k] = v.R;
  lv.VEL[k] = v.V;
  lv.HDEPTH[k] = v.D;
  lv.FROUDE[k] = v.Fr;
  lv.FSLOPE[k] = v.Sf;
  lv.EHEAD[k] = v.E;
  hyd.ND_BETA[k] = s.beta;
}

}  // namespace

XsProps xs_props(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob) {
  float n[3] = {n_lob, n_mc, n_rob};
  XsProps r = section(points_of(sec, k), y, n, nullptr, true);
  n_lob = n[XS_LOB];
  n_mc = n[XS_MC];
  n_rob = n[XS_ROB];
  return r;
}

XsProps xs_props_depth(const Sections& sec, int k, float d, float bed, float& n_lob, float& n_mc,
                       float& n_rob) {
  float n[3] = {n_lob, n_mc, n_rob};
  XsProps r = section(points_of(sec, k, bed), d, n, nullptr, true);
  n_lob = n[XS_LOB];
  n_mc = n[XS_MC];
  n_rob = n[XS_ROB];
  return r;
}

XsProps xs_props_depth(const Sections& sec, XsMemo& memo, int k, float d, float bed, float& n_lob,
                       float& n_mc, float& n_rob) {
  XsMemoNode* m = memo_node(sec, memo, k, bed);
  if (!m) return xs_props_depth(sec, k, d, bed, n_lob, n_mc, n_rob);
  const XsMemoLevel& l = m->level[static_cast<std::size_t>(full_level(*m, d))];
  zone_n_out(*m, l, n_lob, n_mc, n_rob);
  return props_of(l);
}

float xs_convey(const Sections& sec, int k, float y) {
  return section(points_of(sec, k), y, nullptr, nullptr, false).K;
}

float xs_convey_depth(const Sections& sec, int k, float d, float bed) {
  return section(points_of(sec, k, bed), d, nullptr, nullptr, false).K;
}

void xs_convey_pair(const Sections& sec, XsMemo& memo, int k, float bed, float d1, float d2,
                    float& K1, float& K2) {
  XsMemoNode* m = memo_node(sec, memo, k, bed);
  if (!m) {
    K1 = xs_convey_depth(sec, k, d1, bed);
    K2 = xs_convey_depth(sec, k, d2, bed);
    return;
  }
  K1 = convey_kept(*m, d1);
  K2 = convey_kept(*m, d2);
}

XsProps xs_zones(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob,
                 XsZoneValues& zones) {
  zones = XsZoneValues{};
  float n[3] = {n_lob, n_mc, n_rob};
  XsProps r = section(points_of(sec, k), y, n, &zones, true);
  n_lob = n[XS_LOB];
  n_mc = n[XS_MC];
  n_rob = n[XS_ROB];
  return r;
}

void xs_bedbank(const Sections& sec, int nd_count, NodeArray<float>& ND_THALWEG) {
  for (int k = 1; k <= nd_count; ++k) {
    const int f = sec.first(k);
    const int last = sec.CS_LASTPT[k];
    if (last < f) continue;  // a node without section points keeps its bed
    float zmin = sec.CP_Z[f];
    for (int e = f + 1; e <= last; ++e)
      if (sec.CP_Z[e] < zmin) zmin = sec.CP_Z[e];
    ND_THALWEG[k] = zmin;
  }
}

double xs_area_under(const float* W, const float* Z, int j0, int j1) {
  double a = 0.0;
  for (int j = j0; j < j1; ++j)
    a += (double(W[j + 1]) - double(W[j])) * (double(Z[j]) + double(Z[j + 1])) / 2.0;
  return a;
}

double xs_material(const Sections& sec, int k, double x0, double x1) {
  return xs_material(sec.CP_W.data(), sec.CP_Z.data(), sec.first(k), sec.CS_LASTPT[k], x0, x1);
}

double xs_material(const float* W, const float* Z, int f, int last, double x0, double x1) {
  if (last < f || !(x1 > x0)) return 0.0;
  double v = 0.0;
  for (int j = f; j < last; ++j) {
    const double xa = W[j], xb = W[j + 1], za = Z[j], zb = Z[j + 1];
    const double lo = std::max(std::min(xa, xb), x0), hi = std::min(std::max(xa, xb), x1);
    if (!(hi > lo)) continue;  // a vertical segment, or none of it between the stations
    auto z = [&](double x) { return x == xa ? za : x == xb ? zb : za + (zb - za) * (x - xa) / (xb - xa); };
    const double part = (hi - lo) * (z(lo) + z(hi)) / 2.0;
    v += xb > xa ? part : -part;
  }
  if (W[f] > x0) v += (std::min(double(W[f]), x1) - x0) * Z[f];
  if (W[last] < x1) v += (x1 - std::max(double(W[last]), x0)) * Z[last];
  return v;
}

XsStations xs_material_stations(const Sections& sec, int k) {
  XsStations r{sec.CS_XMAT(k, 1), sec.CS_XMAT(k, 2)};
  const int f = sec.first(k), last = sec.CS_LASTPT[k];
  if (!(r.x1 > r.x0) && last >= f) r = {sec.CP_W[f], sec.CP_W[last]};
  return r;
}

double xs_material(const Sections& sec, int k) {
  const XsStations r = xs_material_stations(sec, k);
  return xs_material(sec, k, r.x0, r.x1);
}

HydLevel hyd_accepted(NodeHydraulics& h) {
  return {h.ND_AREA,   h.ND_WIDTH, h.ND_WPERIM,  h.ND_HRADIUS, h.ND_HDEPTH,
          h.ND_CONVEY, h.ND_VEL,   h.ND_FROUDE, h.ND_FSLOPE,  h.ND_EHEAD};
}

HydLevel hyd_new(NodeHydraulics& h) {
  return {h.ND_AREA_NEW,   h.ND_WIDTH_NEW, h.ND_WPERIM_NEW,  h.ND_HRADIUS_NEW, h.ND_HDEPTH_NEW,
          h.ND_CONVEY_NEW, h.ND_VEL_NEW,   h.ND_FROUDE_NEW, h.ND_FSLOPE_NEW,  h.ND_EHEAD_NEW};
}

void xs_nodehyd(const Sections& sec, NodeHydraulics& hyd, const HydLevel& lv, int k, float Q,
                float y, float grav) {
  const XsProps s =
      xs_props(sec, k, y, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k], hyd.ND_MANNING_ROB[k]);
  store_node(s, node_values(s, Q, y, grav), hyd, lv, k);
}

void xs_nodehyd_depth(const Sections& sec, NodeHydraulics& hyd, const HydLevel& lv, int k,
                      float Q, float d, float bed, float grav) {
  const XsProps s = xs_props_depth(sec, k, d, bed, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k],
                                   hyd.ND_MANNING_ROB[k]);
  store_node(s, node_values(s, Q, d + bed, grav), hyd, lv, k);
}

void xs_nodehyd_depth(const Sections& sec, XsMemo& memo, NodeHydraulics& hyd, const HydLevel& lv,
                      int k, float Q, float d, float bed, float grav) {
  XsMemoNode* m = memo_node(sec, memo, k, bed);
  if (!m) {
    xs_nodehyd_depth(sec, hyd, lv, k, Q, d, bed, grav);
    return;
  }
  const float y = d + bed;  // the level, as the sweeps hold it
  XsMemoLevel& l = m->level[static_cast<std::size_t>(full_level(*m, d))];
  zone_n_out(*m, l, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k], hyd.ND_MANNING_ROB[k]);
  const XsProps s = props_of(l);
  // The discharge repeats too where the sweeps have settled.
  if (!l.hyd || bits(l.Q) != bits(Q) || bits(l.g) != bits(grav)) {
    const NodeVals v = node_values(s, Q, y, grav);
    l.hyd = true;
    l.Q = Q;
    l.g = grav;
    l.R = v.R;
    l.V = v.V;
    l.D = v.D;
    l.Fr = v.Fr;
    l.Sf = v.Sf;
    l.E = v.E;
  }
  store_node(s, {l.R, l.V, l.D, l.Fr, l.Sf, l.E}, hyd, lv, k);
}

float xs_vhead_depth(const Sections& sec, XsMemo& memo, int k, float Q, float d, float bed,
                     float grav) {
  XsProps s;
  if (XsMemoNode* m = memo_node(sec, memo, k, bed)) {
    s = props_of(m->level[static_cast<std::size_t>(full_level(*m, d))]);
  } else {
    float n[3] = {0.0f, 0.0f, 0.0f};
    s = xs_props_depth(sec, k, d, bed, n[0], n[1], n[2]);
  }
  const NodeVals v = node_values(s, Q, d + bed, grav);
  return s.alpha * (v.V * v.V) / (2.0f * grav);
}

void xs_subsec(const Network& net, const Sections& sec, NodeHydraulics& hyd, int lk_count) {
  for (int L = 1; L <= lk_count; ++L) {
    const int count = net.ILNCHR(L, 1);
    if (count == 1) continue;  // one-node links keep their zone values
    const int first = net.ILNCHR(L, 2);
    for (int k = first; k < first + count; ++k) {
      const float y = net.ND_THALWEG[k] + hyd.ND_DEPTH[k];
      XsZoneValues zv;
      const XsProps s = xs_zones(sec, k, y, hyd.ND_MANNING_LOB[k], hyd.ND_MANNING_MC[k],
                                 hyd.ND_MANNING_ROB[k], zv);
      NodeArray<float>* area[3] = {&hyd.ND_AREA_LOB, &hyd.ND_AREA_MC, &hyd.ND_AREA_ROB};
      NodeArray<float>* width[3] = {&hyd.ND_WIDTH_LOB, &hyd.ND_WIDTH_MC, &hyd.ND_WIDTH_ROB};
      NodeArray<float>* hdepth[3] = {&hyd.ND_HDEPTH_LOB, &hyd.ND_HDEPTH_MC, &hyd.ND_HDEPTH_ROB};
      NodeArray<float>* q[3] = {&hyd.ND_Q_LOB, &hyd.ND_Q_MC, &hyd.ND_Q_ROB};
      for (int z = 0; z < 3; ++z) {
        (*area[z])[k] = zv.A[z];
        (*width[z])[k] = zv.T[z];
        (*hdepth[z])[k] = zv.T[z] > 1e-5f ? zv.A[z] / zv.T[z] : 0.0f;
        (*q[z])[k] = hyd.ND_Q[k] * zv.K[z] / (s.K + 1e-7f);
      }
    }
  }
}

void xs_manning(const Sections& sec, NodeHydraulics& hyd, int nd_count) {
  for (int k = 1; k <= nd_count; ++k) {
    const int o = sec.first(k) - 1;
    const int lt = sec.CS_LTOE[k];
    const int rt = sec.CS_RTOE[k];
    if (rt <= lt + 1) {
      hyd.ND_BED_MANNING[k] = sec.CP_N[o + lt];
      continue;
    }
    ZoneSums z;
    N15 n15;
    add_segments(points_of(sec, k), lt, rt, hyd.ND_STAGE[k], z, n15);
    hyd.ND_BED_MANNING[k] = zone_n(z, sec.CP_N[o + (lt + rt) / 2 + 1]);
  }
}

}  // namespace kvl
