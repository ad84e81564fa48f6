// Bank erosion by excess shear and planar bank mass failure.
//
// Both processes are written once, for the left bank, in a bank frame: the
// station x of a point is its CP_W on the left bank and -CP_W on the right
// bank, so the right bank is the left bank's mirror image, with the bank
// interior toward smaller x and the channel toward larger x. Negating a
// station is exact, so both banks get the same 4-byte arithmetic.
//
// Reads the section points, the node hydraulics and the bank properties;
// writes the section points, the toe stores, the lateral sediment inflow,
// the bank supply and the accumulated bed-area changes.
//
// What a bank loses is what its section's points lose: the change of the
// material under them (xs_material), measured, is booked at the node
// (sect_book), and its solids go to the flow or to the toe store, never
// elsewhere. The retreat
// that erosion works out from the eroded volume, and the failure plane's
// wedge, are the shapes the points take; the volumes moved are those the
// points show (a retreat held to the toe's own erosion distance removes
// less than asked, and a bank top drawn back over a sloping floodplain
// more than the overhang's triangle).
#include "model/sediment/bank.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/sed_budget.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// One bank of one node's section, seen as a left bank.
struct BankFrame {
  Sections& sec;
  int side;   // 1 left, 2 right (the bank-property column)
  int top;    // list position of the bank top
  int toe;    // list position of the toe
  int up;     // list step from the toe toward the bank top
  int end;    // the section's outermost point beyond the bank top
  float sgn;  // x = sgn W
  int node;   // the node whose section it is

  float x(int j) const { return sgn * sec.CP_W[static_cast<std::size_t>(j)]; }
  // The material under the node's section, m2 (xs_material).
  double area() const { return xs_material(sec, node); }
  float z(int j) const { return sec.CP_Z[static_cast<std::size_t>(j)]; }
  void set_x(int j, float v) { sec.CP_W[static_cast<std::size_t>(j)] = sgn * v; }
  void set_z(int j, float v) { sec.CP_Z[static_cast<std::size_t>(j)] = v; }
  // Points from the toe to the bank top are toe + k up, k = 0..n.
  int n() const { return (top - toe) * up; }
};

BankFrame left_bank(Sections& sec, int i) {
  const int o = sec.first(i) - 1;
  return {sec, 1, o + sec.CS_LBANK[i], o + sec.CS_LTOE[i], -1, sec.first(i), 1.0f, i};
}

BankFrame right_bank(Sections& sec, int i) {
  const int o = sec.first(i) - 1;
  return {sec, 2, o + sec.CS_RBANK[i], o + sec.CS_RTOE[i], 1, sec.CS_LASTPT[i], -1.0f, i};
}

// A section whose toes are one point has no bed between its banks.
bool has_banks(const Sections& sec, int i) { return sec.CS_LTOE[i] != sec.CS_RTOE[i]; }

// The flow at a node as bank erosion sees it.
struct BankFlow {
  float stage;  // water level, m
  float R;      // hydraulic radius, m
  float S;      // friction slope, capped
  float Lr;     // channel length the node delivers to, m
};

// Erosion of one bank at node i.
void erode_bank(BankFrame b, int i, const BankFlow& fl, const RunSettings& run,
                SedimentState& sed) {
  const int s = b.side;
  const float zt = b.z(b.toe);
  const float ztop = b.z(b.top);
  if (!(fl.stage > zt) || !(ztop - zt > 0.001f)) return;

  const float tau = sed.SK_TAU_RATIO(i, s) * run.WATER_DENS * run.GRAV * fl.R * fl.S;
  sed.ND_BANK_TAUMAX[i] = std::max(sed.ND_BANK_TAUMAX[i], tau);
  const float tauc = sed.SK_TAUC(i, s);
  if (!(tau > tauc)) return;
  // The erodibility grows with the critical shear and falls with the bank
  // density; without a positive value of either it is not defined.
  const float dens = sed.SK_DENS(i, s);
  if (!(tauc > 0.0f) || !(dens > 0.0f)) return;

  // Erodibility and the retreat of the toe (m), and of the face at the
  // water level when the water tops the bank.
  const float M = 0.0223f * (10.0f * tauc) * std::exp(-0.13f * 10.0f * tauc) * 10.0f / dens;
  const float dWt = (run.RUN_DT / 60.0f) * M * (tau - tauc) / tauc;
  const float zw = std::min(fl.stage, ztop);
  const float dWw = std::max(fl.stage - ztop, 0.0f) * dWt / (fl.stage - zt);
  const float p = 1.0f - sed.SK_POROSITY(i, s);
  const float a = (dWt + dWw) * (zw - zt) / 2.0f * p;  // solid area per metre, m2

  // The toe store supplies first; the rest comes out of the bank.
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  std::array<float, NSIZE_MAX + 1> from_store{}, from_bank{};
  float E = 0.0f;
  for (int k = 1; k <= nc; ++k) {
    const float need = a * sed.SZ_BANK_FRCT(i, k);
    float& store = sed.SZ_TOE_STORE(i, k, s);
    if (store >= need) {
      from_store[k] = need;
      store -= need;
    } else {
      from_store[k] = store;
      from_bank[k] = need - store;
      store = 0.0f;
      E += from_bank[k];
    }
  }

  // What earlier erosion took out of this bank and its points could not
  // show yet (a retreat below a station's last place) is taken with it.
  float& owed = sed.ND_BANK_OWED(i, s);
  if (E > 0.0f) {
    const double before = b.area();
    const float target = E + owed;
    // The wetted face ends at the last point above the water, walking from
    // the bank top down to the toe.
    int c = b.top;
    for (int j = b.top; j != b.toe; j -= b.up)
      if (b.z(j) > fl.stage && !(b.z(j - b.up) > fl.stage)) c = j;

    // The bed beside the toe, and the retreat that removes E.
    const int nx = b.toe - b.up;
    const float zn = b.z(nx);
    const float face = dWw / (dWt + 1e-6f) + 1.0f;
    float slope = 0.0f;
    float denom;
    if (zn > zt) {
      const float width = b.x(nx) - b.x(b.toe);
      if (width > 0.01f) slope = (zn - zt) / width;
      denom = slope * dWt / 2.0f + face * (b.z(c) - zt);
    } else {
      denom = face * (b.z(c) - zt) + (zt - zn);
    }
    // The face height above makes the denominator positive; a degenerate
    // bank takes the whole toe retreat.
    float ret = denom > 0.0f ? 2.0f * target / p / denom : dWt;
    // Held when it asks clearly more (an overtopped face asks dWt itself).
    const bool held = !(ret <= 1.01f * dWt);
    ret = std::clamp(ret, 0.0f, dWt);

    // The toe moves into the bank along the bed slope, the face above it in
    // proportion to the depth of each point.
    b.set_x(b.toe, b.x(b.toe) - ret);
    const float zt_new = zt - ret * slope;
    b.set_z(b.toe, zt_new);
    sed.ND_BANK_RETREAT[i] += ret;
    // The bank top is one of them: water over it wears it back too (by
    // the retreat dWw at the water's height that the eroded volume counts).
    for (int j = b.toe + b.up;; j += b.up) {
      b.set_x(j, b.x(j) - std::max(fl.stage - b.z(j), 0.0f) * ret / (fl.stage - zt_new));
      if (j == b.top) break;
    }

    const double retreated = b.area();

    // A point left standing beyond the point below it drops the overhang
    // (and the points beyond the bank top follow the top).
    for (int j = b.toe + b.up;; j += b.up) {
      const int lower = j - b.up;
      if (b.x(j) > b.x(lower)) b.set_x(j, b.x(lower));
      if (j == b.top) break;
    }
    for (int j = b.top; j != b.end; j += b.up) b.set_x(j + b.up, std::min(b.x(j + b.up), b.x(j)));
    const double after = b.area();

    // The eroded volume reaches the flow, in the classes the store could
    // not give, and what the points could not show yet is owed. A retreat
    // held to the toe's erosion distance took what the face could give:
    // the bank gives no more than that (and owes nothing after it). What
    // the overhangs dropped lies at the toe.
    const double taken = (before - retreated) * p;
    const double dropped = (retreated - after) * p;
    const double given = held ? std::max(taken - owed, 0.0) : double(E);
    owed = static_cast<float>(owed + given - taken);
    for (int k = 1; k <= nc; ++k) {
      from_bank[k] = static_cast<float>(from_bank[k] * (given / E));
      const float drop = static_cast<float>(dropped * sed.SZ_BANK_FRCT(i, k));
      sed.SZ_TOE_STORE(i, k, s) += drop;
      sed.SZ_BED_ACC_AREA_CHANGE(i, k) -= from_bank[k] + drop;
      sed.ND_BED_ACC_AREA_CHANGE[i] -= from_bank[k] + drop;
    }
    sect_book(sed, i, after - before, (after - before) * p);
  }

  // What was eroded reaches the flow over half the reaches beside the node.
  for (int k = 1; k <= nc; ++k) {
    const float V = from_store[k] + from_bank[k];
    sed.SZ_LAT_INFLOW(i, k) += V * 0.5f * fl.Lr / run.RUN_DT;
    sed.SZ_BANK_SUPPLY(i, k) += V * 0.5f * fl.Lr;
    sed.ND_BANK_SUPPLY[i] += V * 0.5f * fl.Lr;
  }
}

// Failure test of one bank at node i; true when it failed.
bool fail_bank(BankFrame b, int i, float grav, SedimentState& sed) {
  const int s = b.side;
  const float zt = b.z(b.toe), xt = b.x(b.toe);
  const float H = b.z(b.top) - zt;
  float dW0 = xt - b.x(b.top);
  const bool vertical = !(dW0 > 0.001f);
  if (vertical) dW0 = 0.001f;
  if (!(H >= 0.001f)) return false;

  const int n = b.n();
  float beta = n == 1 ? std::atan(H / dW0)
                      : std::atan(H / ((xt + b.x(b.toe + b.up)) / 2.0f - b.x(b.top) + 1e-5f));
  if (beta < 0.0f) beta += 3.1415f;
  const float phi = sed.SK_FRICT_ANGLE(i, s);
  const float theta = (beta + phi) / 2.0f;
  const float tan_t = std::tan(theta);
  // A plane that does not rise into the bank cuts no wedge.
  if (!(tan_t > 0.0f)) return false;

  // Wedge above the plane through the toe, strip by strip outward.
  auto h = [&](int j) { return (b.z(j) - zt) - (xt - b.x(j)) * tan_t; };
  float Aw = 0.0f, xf = 0.0f, zf = 0.0f;
  bool cut = false;
  for (int j = b.toe + b.up;; j += b.up) {
    const int prev = j - b.up;
    if (std::atan((b.z(j) - zt) / (xt - b.x(j) + 1e-5f)) >= theta) {
      Aw += (b.x(prev) - b.x(j)) * (h(j) + h(prev)) / 2.0f;
    } else {
      const float m = (b.z(prev) - b.z(j)) / (b.x(prev) - b.x(j) + 1e-5f);
      // A segment parallel to the plane meets it at its inner end.
      xf = m + tan_t != 0.0f ? (xt * tan_t + zt - b.z(prev) + m * b.x(prev)) / (m + tan_t)
                             : b.x(prev);
      zf = zt - (xf - xt) * tan_t;
      Aw += (b.x(prev) - xf) * h(prev) / 2.0f;
      cut = true;
      break;
    }
    if (j == b.end) break;
  }
  if (!cut) {
    zf = b.z(b.end);
    xf = xt - (b.z(b.end) - zt) / tan_t;
    Aw += (b.x(b.end) - xf) * h(b.end) / 2.0f;
  }
  if (!(Aw >= 0.0001f)) return false;

  const float sin_t = std::sin(theta);
  const float FS = std::tan(phi) / tan_t +
                   sed.SK_COHESION(i, s) * (zf - zt) / (sin_t * sin_t * grav * sed.SK_DENS(i, s) * Aw);
  if (!(FS < 1.0f) && !vertical) return false;

  // The face is laid on the plane; points outside it that the new bank top
  // passes are pulled onto it.
  const double before = b.area();
  for (int k = 1; k < n; ++k) {
    const float fk = static_cast<float>(k), fn = static_cast<float>(n);
    b.set_x(b.toe + k * b.up, xt - fk * (xt - xf) / fn);
    b.set_z(b.toe + k * b.up, zt - fk * (zt - zf) / fn);
  }
  b.set_x(b.top, xf);
  b.set_z(b.top, zf);
  for (int j = b.top; j != b.end; j += b.up) {
    if (b.x(j) < b.x(j + b.up)) {
      b.set_x(j + b.up, b.x(j));
      b.set_z(j + b.up, b.z(j));
    }
  }

  // The failed wedge, as the points lost it, goes to the toe whole at every
  // node: the store holds material per metre of channel, and the node's
  // delivery length already takes the one reach of a link's end node into
  // account.
  const double lost = before - b.area();
  const double V = lost * (1.0 - sed.SK_POROSITY(i, s));
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int k = 1; k <= nc; ++k) {
    const float add = static_cast<float>(V * sed.SZ_BANK_FRCT(i, k));
    sed.SZ_TOE_STORE(i, k, s) += add;
    sed.SZ_BED_ACC_AREA_CHANGE(i, k) -= add;
  }
  sed.ND_BED_ACC_AREA_CHANGE[i] -= static_cast<float>(V);
  sect_book(sed, i, -lost, -V);

  const char* label = s == 1 ? "Left bank failure at node" : "Right bank failure at node";
  std::printf("%s%s%s\n", std::string(20, ' ').c_str(), label, fmt_i(i, 5).c_str());
  return true;
}

}  // namespace

void bk_erosion(const Network& net, Sections& sec, const NodeHydraulics& hyd,
                const RunSettings& run, SedimentState& sed, int nnode, int nlink) {
  const int nn = std::clamp(nnode, 0, IPND);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);
  for (int i = 1; i <= nn; ++i) {
    sed.ND_BANK_SUPPLY[i] = 0.0f;
    for (int k = 1; k <= nc; ++k) sed.SZ_BANK_SUPPLY(i, k) = 0.0f;
  }

  const int nl = std::clamp(nlink, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    const int count = net.ILNCHR(L, 1);
    if (count <= 1) continue;
    const int f = net.ILNCHR(L, 5);
    const int l = f + count - 1;
    if (f < 1 || l > nn) continue;
    for (int i = f; i <= l; ++i) {
      if (!has_banks(sec, i)) continue;
      // The next node's radius, or the node's own at the link's end.
      const float Ri = hyd.ND_HRADIUS[i];
      const float Rn = i < l ? hyd.ND_HRADIUS[i + 1] : Ri;
      const float S = std::min(hyd.ND_FSLOPE[i], 0.025f / ((Ri + Rn) / 2.0f));
      if (!(S > 0.0f)) continue;
      const int r = i == f ? net.ILNCHR(L, 2) : i - 1;
      const float Lr = (i == f || i == l) ? net.RC_LENGTH[r] : net.RC_LENGTH[r] + net.RC_LENGTH[r + 1];
      const BankFlow fl{hyd.ND_STAGE[i], Ri, S, Lr};
      erode_bank(left_bank(sec, i), i, fl, run, sed);
      erode_bank(right_bank(sec, i), i, fl, run, sed);
      sec.touched(i);
    }
  }
}

void bk_failure(const Network& net, Sections& sec, float grav, SedimentState& sed, int nlink) {
  sed.BANK_FAIL_FLAG = false;
  const int nl = std::clamp(nlink, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    const int count = net.ILNCHR(L, 1);
    if (count <= 1) continue;
    const int f = net.ILNCHR(L, 5);
    const int l = f + count - 1;
    if (f < 1 || l > IPND) continue;
    for (int i = f; i <= l; ++i) {
      if (!has_banks(sec, i)) continue;
      if (fail_bank(left_bank(sec, i), i, grav, sed)) sed.BANK_FAIL_FLAG = true;
      if (fail_bank(right_bank(sec, i), i, grav, sed)) sed.BANK_FAIL_FLAG = true;
      sec.touched(i);
    }
  }
}

}  // namespace kvl
