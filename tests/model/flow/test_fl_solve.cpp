// Network solution: one double sweep against a dense Gaussian elimination
// of the same rows, the limits of the transfer relation, and the set-up
// refusals of networks the sweep cannot solve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_dsbc.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/st_bridge.hpp"
#include "model/flow/st_culvert.hpp"
#include "model/flow/st_drop.hpp"
#include "model/flow/st_mf.hpp"
#include "tests/common/fork_run.hpp"
#include "testutil/flow_network.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using flowtest::set_node;

namespace {

// Sets node k's iterate alone (the accepted level stays).
void set_iterate(ModelState& s, int k, float d, float Q) {
  NodeHydraulics& h = s.hyd;
  h.ND_Q_NEW[k] = Q;
  h.ND_DEPTH_NEW[k] = d;
  h.ND_STAGE_NEW[k] = s.net.ND_THALWEG[k] + d;
  xs_nodehyd(s.sec, h, hyd_new(h), k, Q, h.ND_STAGE_NEW[k], s.run.GRAV);
}

// Dense linear system in double: rows of (column, value) pairs and a right side.
struct Dense {
  int n;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  int row = 0;
  explicit Dense(int n_) : n(n_), a(n_, std::vector<double>(n_, 0.0)), b(n_, 0.0) {}
  void add(std::initializer_list<std::pair<int, double>> terms, double rhs) {
    ASSERT_LT(row, n);
    for (auto [c, v] : terms) a[row][c] += v;
    b[row] = rhs;
    ++row;
  }
  std::vector<double> solve() {
    EXPECT_EQ(row, n) << "equations and unknowns differ";
    for (int c = 0; c < n; ++c) {
      int p = c;
      for (int r = c + 1; r < n; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
      std::swap(a[p], a[c]);
      std::swap(b[p], b[c]);
      for (int r = c + 1; r < n; ++r) {
        const double f = a[r][c] / a[c][c];
        for (int j = c; j < n; ++j) a[r][j] -= f * a[c][j];
        b[r] -= f * b[c];
      }
    }
    std::vector<double> x(n);
    for (int r = n - 1; r >= 0; --r) {
      double v = b[r];
      for (int j = r + 1; j < n; ++j) v -= a[r][j] * x[j];
      x[r] = v / a[r][r];
    }
    return x;
  }
};
// The structure rows of a sweep, every kind with records, as the time step
// writes them.
void structure_rows(ModelState& s, int sweep) {
  if (s.st.CL_COUNT > 0) st_cl_eq(s, sweep);
  if (s.st.BR_COUNT > 0) st_br_eq(s, sweep);
  if (s.st.DR_COUNT > 0) st_dr_eq(s, sweep);
  if (s.st.MF_COUNT > 0) st_mf_eq(s, sweep);
}

int H(int k) { return 2 * (k - 1); }
int Qc(int k) { return 2 * (k - 1) + 1; }

// The rows of reach (or structure node) i tying node i to node j.
void add_rows(Dense& d, const ReachValues& r, int i, int j) {
  d.add({{H(i), r.SEG_CONT_DH1[i]}, {Qc(i), r.SEG_CONT_DQ1[i]}, {H(j), r.SEG_CONT_DH2[i]},
         {Qc(j), r.SEG_CONT_DQ2[i]}},
        r.SEG_CONT_RES[i]);
  d.add({{H(i), r.SEG_MOM_DH1[i]}, {Qc(i), r.SEG_MOM_DQ1[i]}, {H(j), r.SEG_MOM_DH2[i]},
         {Qc(j), r.SEG_MOM_DQ2[i]}},
        r.SEG_MOM_RES[i]);
}

// Independent least-squares bed slope over the last m nodes, in double.
double ls_slope(const ModelState& s, int N, int m) {
  std::vector<double> x, z;
  double xi = 0;
  for (int k = N; k > N - m; --k) {
    if (k < N) xi -= s.net.RC_LENGTH[k];
    x.push_back(xi);
    z.push_back(s.net.ND_THALWEG[k]);
  }
  double mx = 0, mz = 0;
  for (int i = 0; i < m; ++i) mx += x[i] / m, mz += z[i] / m;
  double sxz = 0, sxx = 0;
  for (int i = 0; i < m; ++i) sxz += (x[i] - mx) * (z[i] - mz), sxx += (x[i] - mx) * (x[i] - mx);
  return -sxz / sxx;
}

// A state away from its equations: accepted and iterate levels that differ
// node by node, inflows at sources and along the links.
void perturbed_state(ModelState& s, float theta) {
  const int n = s.net.ND_COUNT;
  s.run.RUN_DT = 60.0f;
  s.run.RUN_PSI = 1.0f;
  fl_psidx(s);
  for (int k = 1; k <= n; ++k) {
    // Near normal depth (about 1.27 m for 6 m3/s), the iterate a little off.
    const float wobble = std::sin(1.7f * static_cast<float>(k));
    set_node(s, k, 1.27f + 0.02f * wobble, 6.0f + 0.1f * wobble);
    set_iterate(s, k, 1.27f - 0.01f * wobble, 6.05f - 0.1f * wobble);
    s.seg.SEG_WCONT[k] = 0.5f;
    s.seg.SEG_WMOM[k] = theta;
    s.hyd.ND_SWPMIN[k] = -9999.9f;
    s.bc.BC_INFLOW[k] = 0.02f * static_cast<float>(k % 3);
    s.bc.BC_INFLOW_OLD[k] = 0.01f;
  }
  // Sources bring about what their links carry.
  for (int L = 1; L <= s.net.LK_COUNT; ++L)
    if (s.net.ILNCHR(L, 3) == 0) {
      const int J = s.net.ILNCHR(L, 5);
      s.bc.BC_INFLOW[J] = s.hyd.ND_Q_NEW[J] + 0.07f;
      s.bc.BC_INFLOW_OLD[J] = s.hyd.ND_Q[J];
    }
  s.bc.BC_RAMP = {0.0f, 0.5f, 5.0f / 6.0f, 1.0f, 1.0f};
}

}  // namespace

TEST(FlSolve, DoubleSweepEqualsADenseSolveOfTheSameRows) {
  // A reach of length 0 (a point) between nodes `point` and `point` + 1;
  // on the single link the source's relation (E = 0) enters it.
  struct Case {
    const char* what;
    int method;
    bool y;
    int wave;
    float theta;
    int point = 0;
  };
  const Case cases[] = {
      {"single link, stage", 1, false, 1, 0.0f},        {"single link, constant stage", 2, false, 3, 0.5f},
      {"single link, rating curve", 3, false, 1, 0.5f}, {"single link, normal depth", 4, false, 3, 0.0f},
      {"Y, normal depth", 4, true, 1, 0.5f},            {"Y, stage", 2, true, 3, 0.0f},
      {"single link from a point, levels", 2, false, 1, 0.0f, 1},
      {"single link from a point, heads", 2, false, 3, 0.0f, 1},
      {"Y whose junction reach is a point, levels", 4, true, 1, 0.5f, 8},
      {"Y whose junction reach is a point, heads", 4, true, 3, 0.0f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = flowtest::make_state(c.y ? flowtest::y_network(3, 4, 5, 100.0f, 0.001f)
                                      : flowtest::chain(8, 100.0f, 0.001f));
    if (c.point > 0) s->net.RC_LENGTH[c.point] = 0.0f;
    ModelState& st = *s;
    perturbed_state(st, c.theta);
    const int n = st.net.ND_COUNT;
    st.run.KVL_BCY_METHOD = c.method;
    st.bc.BY_STAGE = st.net.ND_THALWEG[n] + 1.2f;
    st.bc.BY_RC_Q = {0.0f, 100.0f};
    st.bc.BY_RC_Z = {st.net.ND_THALWEG[n], st.net.ND_THALWEG[n] + 5.0f};
    // Reach values for the friction-slope fallback of the outlet.
    for (int i = 1; i < n; ++i) {
      st.seg.SEG_Q2[i] = 36.0f;
      st.seg.SEG_CONVEY[i] = 200.0f;
    }
    const int sweep = 6;
    fl_rhs(st, c.wave);
    fl_latq(st, sweep);
    fl_coef(st, c.wave);
    fl_solve(st, sweep);

    const NodeHydraulics& h = st.hyd;
    Dense d(2 * n);
    for (int L = 1; L <= st.net.LK_COUNT; ++L) {
      const int J = st.net.ILNCHR(L, 5), N = J + st.net.ILNCHR(L, 1) - 1;
      for (int i = J; i < N; ++i) add_rows(d, st.seg, i, i + 1);
      if (st.net.ILNCHR(L, 3) == 0) d.add({{Qc(J), 1.0}}, st.bc.BC_INFLOW[J] - h.ND_Q_NEW[J]);
      if (st.net.ILNCHR(L, 3) == 2) {
        const int U = st.net.ILNCHR(L, 4), P = J - 1;
        d.add({{Qc(J), 1.0}, {Qc(U), -1.0}, {Qc(P), -1.0}},
              double(h.ND_Q_NEW[U]) + h.ND_Q_NEW[P] - h.ND_Q_NEW[J]);
        // Equal levels, each level the bed plus the depth.
        auto z = [&](int k) { return double(st.net.ND_THALWEG[k]) + h.ND_DEPTH_NEW[k]; };
        d.add({{H(U), 1.0}, {H(J), -1.0}}, z(J) - z(U));
        d.add({{H(P), 1.0}, {H(J), -1.0}}, z(J) - z(P));
      }
    }
    const double zN = double(st.net.ND_THALWEG[n]) + h.ND_DEPTH_NEW[n];
    switch (c.method) {
      case 1:
      case 2: d.add({{H(n), 1.0}}, double(st.bc.BY_STAGE) - zN); break;
      case 3: {
        const double zr = double(st.net.ND_THALWEG[n]) + 5.0 * h.ND_Q_NEW[n] / 100.0;
        d.add({{H(n), 1.0}}, 0.5 * (zr - zN));
        break;
      }
      case 4: {
        // Normal flow Q = r K(h), linearised: r K' dh - dQ = 0.05 (Q - r K).
        const double r = std::sqrt(double(fl_lsslope(st, n, n - 1)));
        EXPECT_NEAR(r * r, ls_slope(st, n, 5), 1e-4 * r * r);
        d.add({{H(n), r * h.ND_DKDH[n]}, {Qc(n), -1.0}},
              0.05 * (h.ND_Q_NEW[n] - r * h.ND_CONVEY_NEW[n]));
        break;
      }
    }
    const std::vector<double> x = d.solve();
    double hmax = 0, qmax = 0;
    for (int k = 1; k <= n; ++k) {
      hmax = std::max(hmax, std::fabs(x[H(k)]));
      qmax = std::max(qmax, std::fabs(x[Qc(k)]));
    }
    ASSERT_GT(hmax, 1e-3);
    ASSERT_GT(qmax, 1e-3);
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(h.ND_DH[k], x[H(k)], 1e-5 * hmax) << "node " << k;
      EXPECT_NEAR(h.ND_DQ[k], x[Qc(k)], 1e-5 * qmax) << "node " << k;
    }
  }
}

TEST(FlSolve, StructureLinkRowsTieTheLinkAboveToTheNodeBelow) {
  // 1-2 source link above culvert node 3 (a one-node link), 4-6 to the
  // outlet. The structure's rows at node 3 tie node 2 to node 3, which
  // takes the corrections of node 4.
  StructureRecords rec;
  rec.CL_COUNT = 1;
  flowtest::NetSpec g;
  g.type = {0, 1, 12, 10, 1, 9};
  g.ds = {2, 3, 4, 5, 6, 6};
  g.len = {100, 100, 100, 100, 100, -1};
  g.bed = {101.0f, 100.9f, 100.8f, 100.3f, 100.2f, 100.1f};
  g.links = {{1, 2}, {3, 3}, {4, 6}};
  auto s = flowtest::make_state(g, rec);
  ModelState& st = *s;
  perturbed_state(st, 0.0f);
  st.run.KVL_BCY_METHOD = 2;
  st.bc.BY_STAGE = 101.2f;
  fl_rhs(st, 1);
  fl_latq(st, 6);
  fl_coef(st, 1);
  // A rating row and the continuity row of a structure at node 3.
  ReachValues& r = st.seg;
  r.SEG_CONT_DH1[3] = 0.0f, r.SEG_CONT_DQ1[3] = 1.0f, r.SEG_CONT_DH2[3] = 0.0f;
  r.SEG_CONT_DQ2[3] = -1.0f, r.SEG_CONT_RES[3] = st.hyd.ND_Q_NEW[4] - st.hyd.ND_Q_NEW[2];
  r.SEG_MOM_DH1[3] = 8.0f, r.SEG_MOM_DQ1[3] = -1.0f, r.SEG_MOM_DH2[3] = 0.0f;
  r.SEG_MOM_DQ2[3] = 0.0f, r.SEG_MOM_RES[3] = 0.2f;
  fl_solve(st, 6);

  Dense d(12);
  add_rows(d, r, 1, 2);
  d.add({{H(2), r.SEG_CONT_DH1[3]}, {Qc(2), r.SEG_CONT_DQ1[3]}, {H(3), r.SEG_CONT_DH2[3]},
         {Qc(3), r.SEG_CONT_DQ2[3]}},
        r.SEG_CONT_RES[3]);
  d.add({{H(2), r.SEG_MOM_DH1[3]}, {Qc(2), r.SEG_MOM_DQ1[3]}, {H(3), r.SEG_MOM_DH2[3]},
         {Qc(3), r.SEG_MOM_DQ2[3]}},
        r.SEG_MOM_RES[3]);
  d.add({{H(3), 1.0}, {H(4), -1.0}}, 0.0);
  d.add({{Qc(3), 1.0}, {Qc(4), -1.0}}, 0.0);
  add_rows(d, r, 4, 5);
  add_rows(d, r, 5, 6);
  d.add({{Qc(1), 1.0}}, st.bc.BC_INFLOW[1] - st.hyd.ND_Q_NEW[1]);
  d.add({{H(6), 1.0}}, 101.2 - (double(st.net.ND_THALWEG[6]) + st.hyd.ND_DEPTH_NEW[6]));
  const std::vector<double> x = d.solve();
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(st.hyd.ND_DH[k], x[H(k)], 5e-5 * (1 + std::fabs(x[H(k)]))) << k;
    EXPECT_NEAR(st.hyd.ND_DQ[k], x[Qc(k)], 5e-5 * (1 + std::fabs(x[Qc(k)]))) << k;
  }
}

TEST(FlSolve, DoubleSweepThroughEachStructureKindEqualsADenseSolve) {
  // 1-2 source link above the structure node 3, 4-6 to the outlet, as in
  // the test above; the structure rows now come from the structure
  // relations of each kind in each of its regimes.
  struct Case {
    const char* what;
    int type;
    int regime;
  };
  const Case cases[] = {
      {"culvert, normal depth", 12, 1},        {"culvert, inlet control", 12, 2},
      {"culvert, submerged inlet", 12, 3},     {"culvert, barrel loss", 12, 4},
      {"bridge, Yarnell", 11, 1},              {"bridge, energy balance", 11, 2},
      {"drop, normal depth on the crest", 13, 1}, {"drop, critical depth on the crest", 13, 2},
      {"drop, drowned", 13, 3},                {"MF, rating", 14, 1},
      {"MF, drowned", 14, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float bed2 = 100.9f;
    StructureRecords rec;
    switch (c.type) {
      case 12:
        rec.CL_COUNT = 1, rec.CL_TYPE[1] = 1, rec.CL_INLET[1] = 1, rec.CL_KE[1] = 0.5f;
        rec.CL_NBARREL[1] = 2, rec.CL_LENGTH[1] = 20.0f, rec.CL_RISE[1] = 1.5f;
        rec.CL_ZINLET[1] = bed2, rec.CL_ZOUTLET[1] = 100.3f, rec.CL_FLOWTYPE[1] = c.regime;
        break;
      case 11:
        rec.BR_COUNT = 1, rec.BR_WIDTH[1] = 5.0f, rec.BR_WPIER[1] = 1.0f, rec.BR_KPIER[1] = 0.9f;
        rec.BR_LOSSC[1] = 0.5f, rec.BR_ELEV[1] = bed2, rec.BR_REGIME[1] = c.regime;
        break;
      case 13:
        rec.DR_COUNT = 1, rec.DR_BWIDTH[1] = 5.0f, rec.DR_LOSSC[1] = 0.3f, rec.DR_LENGTH[1] = 2.0f;
        rec.DR_ELEV[1] = bed2 + 0.2f, rec.DR_REGIME[1] = c.regime;
        break;
      default:
        rec.MF_COUNT = 1, rec.MF_NSEG[1] = 1, rec.MF_NLAW_A[1][1] = 5.0f;
        rec.MF_NLAW_B[1][1] = 8.0f, rec.MF_NLAW_C[1][1] = 2.5f, rec.MF_SHAPE[1] = 1;
        rec.MF_ZRATING[1] = bed2 + 0.2f, rec.MF_ZINLET[1] = bed2 + 0.1f, rec.MF_LENGTH[1] = 5.0f;
        rec.MF_REGIME[1] = c.regime, rec.MF_DEPTH[1] = 0.1f;
    }
    flowtest::NetSpec g;
    g.type = {0, 1, c.type, 10, 1, 9};
    g.ds = {2, 3, 4, 5, 6, 6};
    g.len = {100, -1, -1, 100, 100, -1};
    g.bed = {101.0f, bed2, bed2, 100.3f, 100.2f, 100.1f};
    g.links = {{1, 2}, {3, 3}, {4, 6}};
    auto s = flowtest::make_state(g, rec);
    ModelState& st = *s;
    perturbed_state(st, 0.0f);
    st.hyd.ND_RELAX[3] = 1.0f;
    st.hyd.ND_MANNING_MC[3] = 0.013f;
    st.run.KVL_BCY_METHOD = 2;
    st.bc.BY_STAGE = 101.2f;
    fl_rhs(st, 1);
    fl_latq(st, 6);
    fl_coef(st, 1);
    structure_rows(st, 6);  // the regime stays as set
    fl_solve(st, 6);

    const ReachValues& r = st.seg;
    Dense d(12);
    add_rows(d, r, 1, 2);
    d.add({{H(2), r.SEG_CONT_DH1[3]}, {Qc(2), r.SEG_CONT_DQ1[3]}, {H(3), r.SEG_CONT_DH2[3]},
           {Qc(3), r.SEG_CONT_DQ2[3]}},
          r.SEG_CONT_RES[3]);
    d.add({{H(2), r.SEG_MOM_DH1[3]}, {Qc(2), r.SEG_MOM_DQ1[3]}, {H(3), r.SEG_MOM_DH2[3]},
           {Qc(3), r.SEG_MOM_DQ2[3]}},
          r.SEG_MOM_RES[3]);
    d.add({{H(3), 1.0}, {H(4), -1.0}}, 0.0);
    d.add({{Qc(3), 1.0}, {Qc(4), -1.0}}, 0.0);
    add_rows(d, r, 4, 5);
    add_rows(d, r, 5, 6);
    d.add({{Qc(1), 1.0}}, st.bc.BC_INFLOW[1] - st.hyd.ND_Q_NEW[1]);
    d.add({{H(6), 1.0}}, 101.2 - (double(st.net.ND_THALWEG[6]) + st.hyd.ND_DEPTH_NEW[6]));
    const std::vector<double> x = d.solve();
    for (int k = 1; k <= 6; ++k) {
      EXPECT_NEAR(st.hyd.ND_DH[k], x[H(k)], 5e-5 * (1 + std::fabs(x[H(k)]))) << k;
      EXPECT_NEAR(st.hyd.ND_DQ[k], x[Qc(k)], 5e-5 * (1 + std::fabs(x[Qc(k)]))) << k;
    }
  }
}

TEST(FlSolve, DoubleSweepThroughTheMfOutletEqualsADenseSolve) {
  // A source link of four nodes ends above the MF structure node 5, the
  // last node of the network: the back sweep takes its depth correction
  // from the rating line r dh - dQ = Q - Q* of the structure.
  StructureRecords rec;
  rec.MF_COUNT = 1, rec.MF_NSEG[1] = 1, rec.MF_NLAW_A[1][1] = 5.0f, rec.MF_NLAW_B[1][1] = 8.0f;
  rec.MF_NLAW_C[1][1] = 2.5f, rec.MF_SHAPE[1] = 1, rec.MF_ZRATING[1] = 100.9f;
  rec.MF_ZINLET[1] = 100.8f, rec.MF_DEPTH[1] = 0.1f;
  flowtest::NetSpec g;
  g.type = {0, 1, 1, 1, 14};
  g.ds = {2, 3, 4, 5, 5};
  g.len = {100, 100, 100, -1, -1};
  g.bed = {101.0f, 100.9f, 100.8f, 100.7f, 100.7f};
  g.links = {{1, 4}, {5, 5}};
  auto s = flowtest::make_state(g, rec);
  ModelState& st = *s;
  ASSERT_EQ(st.net.ILNCHR(1, 7), 1);
  ASSERT_EQ(st.net.ILNCHR(2, 7), 1);
  perturbed_state(st, 0.0f);
  fl_rhs(st, 1);
  fl_latq(st, 6);
  fl_coef(st, 1);
  fl_solve(st, 6);
  const NodeHydraulics& h = st.hyd;

  // The rating line of the structure: r and Q* from two outlet relations
  // against relations of U with E = 0 and F = 0 and 1.
  auto copy = flowtest::make_state(g, rec);
  *copy = st;
  copy->hyd.ND_SWPE[4] = 0.0f;
  copy->hyd.ND_SWPF[4] = 0.0f;
  st_mf_outlet(*copy, 5);
  const double dh0 = copy->hyd.ND_DH[5];
  copy->hyd.ND_SWPF[4] = 1.0f;
  st_mf_outlet(*copy, 5);
  const double rate = 1.0 / (copy->hyd.ND_DH[5] - dh0);
  ASSERT_GE(rate, 1.0);
  ASSERT_LE(rate, 100.0);

  const ReachValues& r = st.seg;
  Dense d(10);
  for (int i = 1; i < 4; ++i) add_rows(d, r, i, i + 1);
  d.add({{Qc(1), 1.0}}, st.bc.BC_INFLOW[1] - h.ND_Q_NEW[1]);
  d.add({{H(4), 1.0}, {H(5), -1.0}}, 0.0);
  d.add({{Qc(4), 1.0}, {Qc(5), -1.0}}, 0.0);
  d.add({{H(5), rate}, {Qc(5), -1.0}}, rate * dh0);
  const std::vector<double> x = d.solve();
  for (int k = 1; k <= 5; ++k) {
    EXPECT_NEAR(h.ND_DH[k], x[H(k)], 5e-5 * (1 + std::fabs(x[H(k)]))) << k;
    EXPECT_NEAR(h.ND_DQ[k], x[Qc(k)], 5e-5 * (1 + std::fabs(x[Qc(k)]))) << k;
  }
}

namespace {

// Rows of reach i that hand the next node the relation E = e, F = f
// whatever the relation above: C = (1, 0, 0, 0 | 0), M = (., 0, -e, 1 | f).
void pass_relation(ReachValues& r, int i, float e, float f) {
  r.SEG_CONT_DH1[i] = 1.0f, r.SEG_CONT_DQ1[i] = 0.0f, r.SEG_CONT_DH2[i] = 0.0f;
  r.SEG_CONT_DQ2[i] = 0.0f, r.SEG_CONT_RES[i] = 0.0f;
  r.SEG_MOM_DH1[i] = 1.0f, r.SEG_MOM_DQ1[i] = 0.0f, r.SEG_MOM_DH2[i] = -e;
  r.SEG_MOM_DQ2[i] = 1.0f, r.SEG_MOM_RES[i] = f;
}

}  // namespace

TEST(FlSolve, TransferLimitsAfterEveryReach) {
  // A two-node link to the outlet: the reach hands node 2 the relation
  // (E, F); the limits act on E/Q and F/Q of node 2, Q the magnitude of its
  // discharge but at least half its set-up discharge (qhalf).
  struct Case {
    float Q, qhalf, swpmin, E, F;
    float E_out, F_out;
  };
  const Case cases[] = {
      {2.0f, 0.0f, -9999.9f, 0.6f, 0.4f, 0.0f, 0.4f},     // E/Q above 0 -> 0
      {2.0f, 0.5f, -2.0f, -10.0f, 0.4f, -4.0f, 0.4f},     // below ND_SWPMIN -> ND_SWPMIN
      {2.0f, 1.0f, -2.0f, -4.0f, 0.4f, -4.0f, 0.4f},      // at it: kept
      {2.0f, 0.0f, -9999.9f, -1.0f, 4.0f, -1.0f, 3.0f},   // F/Q above 1.5
      {2.0f, 1.0f, -9999.9f, -1.0f, -2.0f, -1.0f, -1.4f}, // F/Q below -0.7
      // Reverse flow: the limits keep their sense on |Q|; E stays negative.
      {-2.0f, 0.0f, -9999.9f, -1.0f, 0.4f, -1.0f, 0.4f},
      {-2.0f, 0.0f, -2.0f, -10.0f, 4.0f, -4.0f, 3.0f},
      {-2.0f, 0.0f, -9999.9f, 0.6f, -2.0f, 0.0f, -1.4f},
      // Below half the set-up discharge the limits stay at that half's size.
      {0.1f, 1.0f, -9999.9f, -1.0f, 2.0f, -1.0f, 1.5f},
      {0.0f, 1.0f, -2.0f, -10.0f, -2.0f, -2.0f, -0.7f},
      {0.0f, 0.0f, -9999.9f, 3.0f, 7.0f, 3.0f, 7.0f},     // no discharge, none at set-up: no limit
  };
  for (const Case& c : cases) {
    auto s = flowtest::make_state(flowtest::chain(2, 100.0f, 0.001f));
    ModelState& st = *s;
    st.run.KVL_BCY_METHOD = 2;
    st.hyd.ND_Q_NEW[2] = c.Q;
    st.hyd.ND_QHALF_INIT[2] = c.qhalf;
    st.hyd.ND_SWPMIN[2] = c.swpmin;
    pass_relation(st.seg, 1, c.E, c.F);
    fl_solve(st, 6);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPE[2], c.E_out) << c.Q << " " << c.E << " " << c.F;
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[2], c.F_out) << c.Q << " " << c.E << " " << c.F;
  }
}

TEST(FlSolve, BelowAPointTheRelationPassesUnlimited) {
  // A two-node link whose one reach is a point: the source brings 1 m3/s
  // (F = 0), node 2 carries 0.5, and the point's lateral inflow (either
  // sign, or none) is 4 m3/s. The relation handed to node 2 (E = -100,
  // 200 times node 2's discharge, far below its lower limit -2 of E/Q)
  // passes unchanged, F (8 times node 2's discharge) too.
  for (const float lat : {4.0f, -4.0f, 0.0f}) {
    SCOPED_TRACE(lat);
    auto s = flowtest::make_state(flowtest::chain(2, 100.0f, 0.001f));
    ModelState& st = *s;
    st.net.RC_LENGTH[1] = 0.0f;
    st.run.KVL_BCY_METHOD = 2;
    st.hyd.ND_Q_NEW[1] = st.bc.BC_INFLOW[1] = st.bc.BC_INFLOW_OLD[1] = 1.0f;
    st.hyd.ND_Q_NEW[2] = 0.5f;
    st.hyd.ND_SWPMIN[2] = -2.0f;
    pass_relation(st.seg, 1, -100.0f, 4.0f);
    st.seg.SEG_CONT_LAT[1] = lat;
    fl_solve(st, 6);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPE[2], -100.0f);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[2], 4.0f);
  }
}

TEST(FlSolve, JunctionSumsItsInflowsUnlimited) {
  // Y of two 2-node source links and a 2-node outlet link: U = node 2,
  // P = node 4, J = node 5, both ends at 2 m3/s with E = -30 (far below any
  // E/Q limit). J's relation is the balance of its ends' relations: E their
  // sum, F the discharges' imbalance plus their F, neither limited again,
  // even where F/Q would leave [-0.7, 1.5] of J's discharge or of what
  // arrives.
  struct Case {
    float QJ, Fend, F_out;
  } cases[] = {
      {3.0f, 3.0f, 7.0f},     // (2 + 2 - 3) + 3 + 3: 2.3 times J's discharge
      {-3.0f, 0.0f, 7.0f},    // 1.75 times what arrives
      {20.0f, 0.0f, -16.0f},  // -0.8 times J's discharge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.QJ);
    auto s = flowtest::make_state(flowtest::y_network(2, 2, 2, 100.0f, 0.001f));
    ModelState& st = *s;
    st.run.KVL_BCY_METHOD = 2;
    for (int k = 1; k <= 6; ++k) {
      st.hyd.ND_Q_NEW[k] = 2.0f;
      st.hyd.ND_STAGE_NEW[k] = 101.0f;
      st.hyd.ND_SWPMIN[k] = -9999.9f;
    }
    st.hyd.ND_Q_NEW[5] = c.QJ;
    pass_relation(st.seg, 1, -30.0f, c.Fend);
    pass_relation(st.seg, 3, -30.0f, c.Fend);
    pass_relation(st.seg, 5, -1.0f, 0.0f);
    fl_solve(st, 6);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPE[5], -60.0f);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[5], c.F_out);
    // Equal levels after the back substitution: U and P move with J.
    EXPECT_FLOAT_EQ(st.hyd.ND_DH[2], st.hyd.ND_DH[5]);
    EXPECT_FLOAT_EQ(st.hyd.ND_DH[4], st.hyd.ND_DH[5]);
  }
}

TEST(FlSolve, JunctionsAndPointsKeepTheirDischargeBalance) {
  // Y of links 1-3 (U = 3) and 4-7 (P = 7) joining at J = 8, its link to
  // the outlet 12; or the same with reach 8 of length 0 (a point). A node
  // whose own discharge is small or large beside what reaches it (half its
  // set-up discharge 0.11 m3/s): junction 8 between a flood down P and
  // water running back up U, or fed far less than it passes on (as at a
  // junction held at its minimum depth); node 9 below the point, likewise.
  // The corrected discharges keep the balance of the junction and of the
  // point, as their rows ask.
  struct Case {
    const char* what;
    bool point;
    float own, above, above2;  // discharges of J or 9; of P or 8; of U (junction)
  } cases[] = {
      {"junction, little of its own", false, 0.08f, 8.7f, -2.8f},
      {"junction, much of its own", false, 8.0f, 0.065f, 0.13f},
      {"node below a point, little of its own", true, 0.08f, 7.0f, 0.0f},
      {"node below a point, much of its own", true, 8.0f, 0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = flowtest::make_state(flowtest::y_network(3, 4, 5, 100.0f, 0.001f));
    ModelState& st = *s;
    if (c.point) st.net.RC_LENGTH[8] = 0.0f;
    perturbed_state(st, 0.5f);
    st.run.KVL_BCY_METHOD = 4;
    const int node = c.point ? 9 : 8;
    if (c.point) {
      // The junction above the point in balance with its ends.
      set_iterate(st, 3, st.hyd.ND_DEPTH_NEW[3], 0.5f * c.above);
      set_iterate(st, 7, st.hyd.ND_DEPTH_NEW[7], 0.5f * c.above);
      set_iterate(st, 8, st.hyd.ND_DEPTH_NEW[8], c.above);
    } else {
      set_iterate(st, 7, st.hyd.ND_DEPTH_NEW[7], c.above);
      set_iterate(st, 3, st.hyd.ND_DEPTH_NEW[3], c.above2);
    }
    set_iterate(st, node, st.hyd.ND_DEPTH_NEW[node], c.own);
    st.hyd.ND_QHALF_INIT[node] = 0.11f;
    // A lower limit of E/Q that the relation passed on would meet at the
    // node's own small scale.
    st.hyd.ND_SWPMIN[node] = -20.0f;
    const int sweep = 6;
    fl_rhs(st, 1);
    fl_latq(st, sweep);
    fl_coef(st, 1);
    fl_solve(st, sweep);
    const NodeHydraulics& h = st.hyd;
    auto q = [&h](int k) { return double(h.ND_Q_NEW[k]) + h.ND_DQ[k]; };
    if (c.point)
      EXPECT_NEAR(q(9), q(8) + st.seg.SEG_CONT_LAT[8], 1e-5 * 7.0);
    else
      EXPECT_NEAR(q(8), q(3) + q(7), 1e-5 * 8.7);
  }
}

TEST(FlSolve, SourceDischargeFollowsTheRampAndTheOutletClosesTheSystem) {
  // One source link to the outlet: E_J = 0 and F_J the source's discharge
  // change, moved half way in sweep 1 and all the way from sweep 5 on.
  auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.001f));
  ModelState& st = *s;
  st.run.KVL_BCY_METHOD = 2;
  st.bc.BC_RAMP = {0.0f, 0.5f, 5.0f / 6.0f, 1.0f, 1.0f};
  st.hyd.ND_Q_NEW[1] = 1.0f;
  st.bc.BC_INFLOW_OLD[1] = 2.0f;
  st.bc.BC_INFLOW[1] = 4.0f;
  for (auto [sweep, F] : {std::pair{1, 2.0f}, {2, 2.0f + 5.0f / 3.0f - 1.0f}, {5, 3.0f}}) {
    fl_solve(st, sweep);
    EXPECT_EQ(st.hyd.ND_SWPE[1], 0.0f);
    EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[1], F) << sweep;
  }
}

TEST(FlSolve, StructureNodeRelationLimitsAndTheZeroRelationAbove) {
  // 1-2 source link, culvert node 3, 4-5 to the outlet.
  StructureRecords rec;
  rec.CL_COUNT = 1;
  flowtest::NetSpec g;
  g.type = {0, 1, 12, 10, 9};
  g.ds = {2, 3, 4, 5, 5};
  g.len = {100, 100, 100, 100, -1};
  g.bed = {101.0f, 100.9f, 100.8f, 100.3f, 100.2f};
  g.links = {{1, 2}, {3, 3}, {4, 5}};
  auto s = flowtest::make_state(g, rec);
  ModelState& st = *s;
  st.run.KVL_BCY_METHOD = 2;
  // A metre of water everywhere: far above the critical depth, the least
  // the water above the structure takes.
  for (int k = 1; k <= 5; ++k) set_node(st, k, 1.0f, 2.0f), st.hyd.ND_SWPMIN[k] = -9999.9f;
  // E above the structure exactly 0: E_S = 0 and F_S = F_2 - C5(3).
  pass_relation(st.seg, 1, 0.0f, 0.5f);
  pass_relation(st.seg, 3, -5.0f, 0.9f);  // rows at the structure: ignored but for C5
  st.seg.SEG_CONT_RES[3] = 0.2f;
  // ... and the rating row 8 dh_2 - dQ_2 = 0.1 of the structure, which has
  // no terms of the node below.
  ReachValues& r = st.seg;
  r.SEG_MOM_DH1[3] = 8.0f, r.SEG_MOM_DQ1[3] = -1.0f, r.SEG_MOM_DH2[3] = 0.0f;
  r.SEG_MOM_DQ2[3] = 0.0f, r.SEG_MOM_RES[3] = 0.1f;
  pass_relation(st.seg, 4, -1.0f, 0.0f);
  fl_solve(st, 6);
  EXPECT_EQ(st.hyd.ND_SWPE[3], 0.0f);
  EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[3], 0.5f - 0.2f);
  EXPECT_EQ(st.hyd.ND_SWPE[4], st.hyd.ND_SWPE[3]);  // the plain start below takes it
  // Backward: with E 0 above, node 2 takes dQ = F = 0.5 and the rating row
  // gives its depth correction, (0.1 + 0.5) / 8.
  EXPECT_FLOAT_EQ(st.hyd.ND_DQ[2], 0.5f);
  EXPECT_FLOAT_EQ(st.hyd.ND_DH[2], 0.075f);
  // E above not 0: the elimination, then E/Q held within [-1.5, 0].
  pass_relation(st.seg, 1, -1.0f, 0.5f);
  pass_relation(st.seg, 3, -5.0f * 2.0f, 0.9f);
  fl_solve(st, 6);
  EXPECT_FLOAT_EQ(st.hyd.ND_SWPE[3], -1.5f * 2.0f);
  EXPECT_FLOAT_EQ(st.hyd.ND_SWPF[3], 0.9f);
  // Backward: the structure node takes the corrections of node 4.
  EXPECT_EQ(st.hyd.ND_DH[3], st.hyd.ND_DH[4]);
  EXPECT_EQ(st.hyd.ND_DQ[3], st.hyd.ND_DQ[4]);
}

TEST(FlNetcheck, RefusesNetworksTheSweepCannotSolve) {
  auto y = [] { return flowtest::y_network(2, 2, 2, 100.0f, 0.001f); };
  struct Case {
    const char* what;
    std::function<void(ModelState&)> spoil;
    const char* message;
  };
  StructureRecords rec;
  const Case cases[] = {
      {"junction without its second upstream node",
       [](ModelState& s) { s.net.ILNCHR(3, 4) = -1; },
       "Link    3: junction node    5 has no second upstream node"},
      {"second upstream node that ends no link",
       [](ModelState& s) { s.net.ILNCHR(3, 4) = 1; },
       "Link    3: second upstream node    1 does not end a link"},
      {"inflowing link numbered after the link it feeds",
       [](ModelState& s) {
         std::swap(s.net.ILNCHR_rows[2], s.net.ILNCHR_rows[3]);
       },
       "Link    2 is fed by link    3, which is not numbered before it"},
      {"junction fed by the last node of its own link",
       [](ModelState& s) { s.net.ILNCHR(3, 4) = 6; },
       "Link    3 is fed by link    3, which is not numbered before it"},
      {"reach of negative length",
       [](ModelState& s) { s.net.RC_LENGTH[5] = -5.0f; },
       "Link    3: the reach from node    5 has a negative or no length"},
      {"reach length not a number",
       [](ModelState& s) { s.net.RC_LENGTH[5] = std::nanf(""); },
       "Link    3: the reach from node    5 has a negative or no length"},
      {"reach without a length (no reach record)",
       [](ModelState& s) { s.net.RC_LENGTH[1] = -1.0f; },
       "Link    1: the reach from node    1 has a negative or no length"},
      {"junction whose node above drains elsewhere",
       [](ModelState& s) { s.net.ND_DSID[4] = 6; },
       "Link    3: node    4 above junction node    5 drains to node    6"},
      {"plain start below a node that drains elsewhere",
       [](ModelState& s) { s.net.ILNCHR(3, 3) = 1; s.net.ND_DSID[4] = 6; },
       "Link    3 starts at node    5, below no node that drains to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = flowtest::make_state(y());
    fl_netcheck(*s);  // the network as built is accepted
    c.spoil(*s);
    kvltest::TempDir d;
    auto r = kvltest::run_function([&] { fl_netcheck(*s); }, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fl_netcheck"), std::string::npos) << r.out;
  }
}

TEST(FlNetcheck, AcceptsStructureLinksAndChecksTheirRecords) {
  StructureRecords rec;
  rec.CL_COUNT = 1;
  rec.CL_TYPE[1] = 1;
  rec.CL_INLET[1] = 1;
  rec.CL_NBARREL[1] = 1;
  rec.CL_LENGTH[1] = 10.0f;
  rec.CL_RISE[1] = 1.0f;
  rec.CL_ZINLET[1] = 100.8f;
  rec.CL_ZOUTLET[1] = 100.7f;
  flowtest::NetSpec g;
  g.type = {0, 1, 12, 10, 9};
  g.ds = {2, 3, 4, 5, 5};
  g.len = {100, 100, 100, 100, -1};
  g.bed = {101.0f, 100.9f, 100.8f, 100.3f, 100.2f};
  g.links = {{1, 2}, {3, 3}, {4, 5}};
  auto s = flowtest::make_state(g, rec);
  fl_netcheck(*s);  // a culvert link with a usable record is routed
  s->st.CL_TYPE[1] = 5;
  kvltest::TempDir d;
  auto r = kvltest::run_function([&] { fl_netcheck(*s); }, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[st_check]: CL record 1: unknown CL_TYPE 5"), std::string::npos) << r.out;
}

TEST(FlSolve, AnEndThatDropsIntoAJunctionPassesWhatItsDepthCarries) {
  // Y of links 1-3 (U = 3) and 4-7 (P = 7) joining at J = 8. End 7 brings
  // 6 m3/s at 2 cm deep, far beyond what that depth carries: it drops into
  // the junction, and its corrections follow its control row Q + dQ = Qc +
  // Qc' dh with its own relation, not the junction's level; the junction
  // balances what both ends bring. Once the junction's water stands at the
  // end's level, the end takes the junction's level again.
  auto s = flowtest::make_state(flowtest::y_network(3, 4, 5, 100.0f, 0.001f));
  ModelState& st = *s;
  perturbed_state(st, 0.5f);
  st.run.KVL_BCY_METHOD = 4;
  set_iterate(st, 7, 0.02f, 6.0f);
  const int sweep = 6;
  fl_rhs(st, 1);
  fl_latq(st, sweep);
  fl_coef(st, 1);
  ASSERT_EQ(st.hyd.ND_END_CTRL[7], 1);
  ASSERT_EQ(st.hyd.ND_END_CTRL[3], 0);
  fl_solve(st, sweep);
  const NodeHydraulics& h = st.hyd;
  auto q = [&h](int k) { return double(h.ND_Q_NEW[k]) + h.ND_DQ[k]; };
  const NodeControl c = fl_end_control(st, 7);
  EXPECT_NEAR(q(7), c.q + c.dqdh * h.ND_DH[7], 1e-5 * 6.0);
  EXPECT_GT(h.ND_DH[7], 0.0f);  // the end rises to carry what it brings
  EXPECT_NEAR(q(8), q(3) + q(7), 1e-5 * 12.0);
  EXPECT_NEAR(h.ND_DH[3], h.ND_DH[8] + (h.ND_STAGE_NEW[8] - h.ND_STAGE_NEW[3]), 1e-5);

  // Drowned: the junction's level at the end's.
  set_iterate(st, 7, st.hyd.ND_STAGE_NEW[8] - st.net.ND_THALWEG[7], 6.0f);
  fl_coef(st, 1);
  EXPECT_EQ(st.hyd.ND_END_CTRL[7], 0);
}

TEST(FlSolve, AnEndBelowTheJunctionsBedPassesItAsACrest) {
  // The Y of the test above with end 7's bed 0.5 m below the junction's (a
  // pit scoured at the end). Across the junction's bed the end's water
  // passes a crest of the junction's section (5 m wide): while the heads
  // above the crest differ (the lower less than 0.8 of the upper), the
  // end's discharge is the crest's critical flow at the upper head H,
  // 5 (2H/3)^1.5 g^0.5, drowned by the factor (1 - r^1.5)^0.385 of their
  // ratio r, and negative where the junction's water spills back into the
  // pit; once they are within 0.9 of each other the levels are tied again,
  // and between the two the end keeps what it had.
  auto g = flowtest::y_network(3, 4, 5, 100.0f, 0.001f);
  g.bed[6] -= 0.5f;
  auto crest = [](double H, double low) {
    const double y = 2.0 / 3.0 * H, r = low / H;
    return 5.0 * y * std::sqrt(9.81 * y) * std::pow(1.0 - std::pow(r, 1.5), 0.385);
  };
  struct Case {
    const char* what;
    float d7, d8;  // depths of the end and the junction
    int held;      // ND_END_CTRL(7) before
    int ctrl;      // and after
    double q;      // the crest's discharge (ctrl 2)
  };
  const Case cases[] = {
      {"end below the crest: the junction spills back", 0.3f, 0.4f, 0, 2, -crest(0.4, 0.0)},
      {"free overflow", 1.1f, 0.05f, 0, 2, crest(0.6, 0.05)},
      {"drowned in part", 1.1f, 0.45f, 0, 2, crest(0.6, 0.45)},
      {"heads within 0.9 of each other: tied", 1.0f, 0.48f, 2, 0, 0.0},
      {"between 0.8 and 0.9, held: still held", 1.1f, 0.52f, 2, 2, crest(0.6, 0.52)},
      {"between 0.8 and 0.9, tied: still tied", 1.1f, 0.52f, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = flowtest::make_state(g);
    ModelState& st = *s;
    perturbed_state(st, 0.5f);
    st.run.KVL_BCY_METHOD = 4;
    set_iterate(st, 7, c.d7, 1.0f);
    set_iterate(st, 8, c.d8, 7.0f);
    st.hyd.ND_END_CTRL[7] = c.held;
    const int sweep = 6;
    fl_rhs(st, 1);
    fl_latq(st, sweep);
    fl_coef(st, 1);
    ASSERT_EQ(st.hyd.ND_END_CTRL[7], c.ctrl);
    fl_solve(st, sweep);
    const NodeHydraulics& h = st.hyd;
    auto q = [&h](int k) { return double(h.ND_Q_NEW[k]) + h.ND_DQ[k]; };
    EXPECT_NEAR(q(8), q(3) + q(7), 1e-5 * 14.0);
    if (c.ctrl == 2) {
      const CrestRow r = fl_crest_row(st, 7, 8);
      EXPECT_NEAR(r.q, c.q, 1e-4 * std::fabs(c.q));
      EXPECT_NEAR(q(7), r.q + r.a * h.ND_DH[7] + r.b * h.ND_DH[8], 1e-4 * std::fabs(c.q) + 1e-6);
    } else {
      EXPECT_NEAR(h.ND_DH[7], h.ND_DH[8] + (h.ND_STAGE_NEW[8] - h.ND_STAGE_NEW[7]), 1e-5);
    }
  }
}

TEST(FlSolve, AHeldNodePassesWhatTheReachBelowAsksButNoMoreThanItsRelation) {
  // A chain of six nodes; node 3 has run nearly dry (its iterate at the
  // minimum depth, 5 mm) and passes more than that depth carries (its
  // reach held at its control). The back substitution would more than
  // double its depth: the depth is held at twice itself. Where the reach
  // below then asks less of node 3 than its relation gives, it passes
  // what the reach asks (the reach's continuity holds: a nearly dry node
  // passes what reaches it); where the reach asks more, it keeps its
  // relation, so that the reach's demand is not passed up to the nodes
  // above.
  struct Case {
    const char* what;
    float q3;
    bool asks_less;
  };
  const Case cases[] = {{"the reach below asks less", 0.05f, true},
                        {"the reach below asks more", 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = flowtest::make_state(flowtest::chain(6, 100.0f, 0.01f));
    ModelState& st = *s;
    perturbed_state(st, 0.5f);
    st.run.KVL_BCY_METHOD = 4;
    for (int k = 1; k <= 6; ++k) st.net.ND_HMIN[k] = 0.005f;
    set_node(st, 3, 0.005f, c.q3);
    set_iterate(st, 3, 0.005f, c.q3);
    set_iterate(st, 4, 0.3f, 0.2f);
    const int sweep = 6;
    fl_rhs(st, 1);
    fl_latq(st, sweep);
    fl_coef(st, 1);
    ASSERT_EQ(st.seg.SEG_CTRL[3], 1);
    fl_solve(st, sweep);
    const NodeHydraulics& h = st.hyd;
    const ReachValues& r = st.seg;
    const double C1 = r.SEG_CONT_DH1[3], C2 = r.SEG_CONT_DQ1[3], C3 = r.SEG_CONT_DH2[3],
                 C4 = r.SEG_CONT_DQ2[3], C5 = r.SEG_CONT_RES[3];
    const double E = h.ND_SWPE[3], F = h.ND_SWPF[3];
    // The correction the rows give, and the discharge of the relation there.
    const double free_dh = ((C5 - C2 * F) - (C3 * h.ND_DH[4] + C4 * h.ND_DQ[4])) / (C2 * E + C1);
    const double rel = E * free_dh + F;
    ASSERT_GT(free_dh, 0.005);
    EXPECT_FLOAT_EQ(h.ND_DH[3], 0.005f);  // held at twice the depth
    // What the reach's continuity asks of node 3 at the held depth.
    const double asked = (C5 - C1 * h.ND_DH[3] - C3 * h.ND_DH[4] - C4 * h.ND_DQ[4]) / C2;
    ASSERT_EQ(std::fabs(c.q3 + asked) < std::fabs(c.q3 + rel), c.asks_less);
    EXPECT_NEAR(h.ND_DQ[3], c.asks_less ? asked : rel, 1e-5 * std::fabs(rel) + 1e-6);
  }
}
