// Section integrals against closed-form channel shapes, the compound-channel
// coefficients by hand, node hydraulics, zone values and the bed n.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/flow/xs_hydraulics.hpp"
#include "section_fixture.hpp"

using namespace kvl;
using flowtest::build_sections;
using flowtest::Pt;
using flowtest::Sec;

namespace {

// Manning conveyance with the model's exponents, in double.
double conveyance(double A, double P, double n) {
  return std::pow(A, 1.66667) / (n * std::pow(P, 0.66667));
}

// Horton-Einstein composite n of wetted lengths p_i with n_i.
double composite_n(const std::vector<std::pair<double, double>>& parts) {
  double s = 0, p = 0;
  for (auto [len, n] : parts) {
    s += len * std::pow(n, 1.5);
    p += len;
  }
  return std::pow(s / p, 2.0 / 3.0);
}

const double kR2 = std::sqrt(2.0);

// Compound channel: 10 m floodplains at 1 m on either side of a 4 m wide,
// 1 m deep main channel, walls at the outer edges. Overbank n 0.06, main
// channel n 0.03.
Sec compound() {
  return {{{0, 3, 0.06f},
           {0, 1, 0.06f},
           {10, 1, 0.03f},
           {10, 0, 0.03f},
           {14, 0, 0.03f},
           {14, 1, 0.06f},
           {24, 1, 0.06f},
           {24, 3, 0.06f}},
          3, 4, 5, 6};
}

}  // namespace

TEST(XsProps, ClosedFormSections) {
  struct Case {
    const char* what;
    Sec sec;
    float y;
    double A, T, P, n_mc;
  };
  const double n_wall_bed = composite_n({{4.0, 0.05}, {6.0, 0.02}});
  const Case cases[] = {
      {"rectangle 6 m wide, 2 m deep",
       {{{0, 5, 0.03f}, {0, 0, 0.03f}, {6, 0, 0.03f}, {6, 5, 0.03f}}, 1, 2, 3, 4},
       2.0f, 12.0, 6.0, 10.0, 0.03},
      {"wide deep rectangle: exponents 1.66667 and 0.66667, not 5/3 and 2/3",
       {{{0, 30, 0.03f}, {0, 0, 0.03f}, {100, 0, 0.03f}, {100, 30, 0.03f}}, 1, 2, 3, 4},
       20.0f, 2000.0, 100.0, 140.0, 0.03},
      {"trapezoid, bottom 2 m, side slopes 1:1, 1 m deep",
       {{{0, 2, 0.03f}, {2, 0, 0.03f}, {4, 0, 0.03f}, {6, 2, 0.03f}}, 1, 2, 3, 4},
       1.0f, 3.0, 4.0, 2.0 + 2.0 * kR2, 0.03},
      {"triangle, side slopes 1:1, 1 m deep",
       {{{0, 2, 0.03f}, {2, 0, 0.03f}, {4, 2, 0.03f}}, 1, 1, 3, 3},
       1.0f, 1.0, 2.0, 2.0 * kR2, 0.03},
      {"V section whose two toes are its single lowest point, side slopes 2:1",
       {{{0, 2, 0.04f}, {4, 0, 0.04f}, {8, 2, 0.04f}}, 1, 2, 2, 3},
       1.5f, 4.5, 6.0, 2.0 * std::sqrt(3.0 * 3.0 + 1.5 * 1.5), 0.04},
      {"walls n 0.05, bed n 0.02: composite n of the wetted lengths",
       {{{0, 5, 0.05f}, {0, 0, 0.02f}, {6, 0, 0.05f}, {6, 5, 0.05f}}, 1, 2, 3, 4},
       2.0f, 12.0, 6.0, 10.0, n_wall_bed},
      {"unflagged right slope of the trapezoid counts nothing",
       {{{0, 2, 0.03f}, {2, 0, 0.03f}, {4, 0, 0.03f, 0}, {6, 2, 0.03f}}, 1, 2, 3, 4},
       1.0f, 2.5, 3.0, 2.0 + kR2, 0.03},
      {"level below every point: zeros and the n of point (1+4)/2+1",
       {{{0, 2, 0.03f}, {2, 0, 0.03f}, {4, 0, 0.045f}, {6, 2, 0.03f}}, 1, 2, 3, 4},
       -1.0f, 0.0, 0.0, 0.0, 0.045},
      {"points at the level: the wet segment counts whole, the one along it nothing",
       {{{0, 1, 0.03f}, {3, 1, 0.03f}, {4, 0, 0.03f}, {6, 0, 0.03f}, {7, 1, 0.03f}}, 1, 3, 4, 5},
       1.0f, 3.0, 4.0, 2.0 + 2.0 * kR2, 0.03},
      {"vertical walls partly wet add their wetted height and no width",
       {{{0, 0, 0.03f}, {0, -2, 0.03f}, {5, -2, 0.03f}, {5, 0, 0.03f}}, 1, 2, 3, 4},
       -1.5f, 2.5, 5.0, 6.0, 0.03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sections s;
    build_sections(s, {c.sec});
    float nl = 123.0f, nm = 0.0f, nr = 456.0f;
    const XsProps r = xs_props(s, 1, c.y, nl, nm, nr);
    EXPECT_NEAR(r.A, c.A, 2e-6 * c.A + 1e-7);
    EXPECT_NEAR(r.T, c.T, 2e-6 * c.T + 1e-7);
    EXPECT_NEAR(r.P, c.P, 2e-6 * c.P + 1e-7);
    EXPECT_NEAR(nm, c.n_mc, 1e-6 * c.n_mc);
    const double K = c.A > 0 ? conveyance(c.A, c.P, c.n_mc) : 0.0;
    EXPECT_NEAR(r.K, K, 1e-6 * K);
    EXPECT_FLOAT_EQ(r.alpha, 1.0f);
    EXPECT_FLOAT_EQ(r.beta, 1.0f);
    // No overbanks in these sections: their n's keep what they held.
    EXPECT_EQ(nl, 123.0f);
    EXPECT_EQ(nr, 456.0f);
    // The conveyance-only and the per-zone forms are the same computation.
    EXPECT_EQ(xs_convey(s, 1, c.y), r.K);
    XsZoneValues z;
    float a = 0, b = 0, d = 0;
    const XsProps rz = xs_zones(s, 1, c.y, a, b, d, z);
    EXPECT_EQ(rz.A, r.A);
    EXPECT_EQ(rz.K, r.K);
    EXPECT_EQ(z.A[XS_MC], r.A);
    EXPECT_EQ(z.K[XS_LOB], 0.0f);
    EXPECT_EQ(z.K[XS_ROB], 0.0f);
    if (c.A > 1000) {
      const double k53 = std::pow(c.A, 5.0 / 3.0) / (c.n_mc * std::pow(c.P, 2.0 / 3.0));
      EXPECT_GT(std::fabs(r.K - k53) / k53, 5e-6);
    }
  }
}

TEST(XsProps, CompoundChannelCoefficientsByHand) {
  Sections s;
  build_sections(s, {compound()});
  // At 2 m: each floodplain 10 m wide and 1 m deep (perimeter 10 m plus 1 m
  // of outer wall), the main channel 4 m wide and 2 m deep below the bank
  // level (perimeter 4 m plus two 1 m walls up to the floodplains).
  const double AL = 10, PL = 11, AM = 8, PM = 6;
  const double KL = conveyance(AL, PL, 0.06), KM = conveyance(AM, PM, 0.03);
  const double A = AL + AM + AL, K = KL + KM + KL;
  const double alpha = A * A * (2 * KL * KL * KL / (AL * AL) + KM * KM * KM / (AM * AM)) / (K * K * K);
  const double beta = A * (2 * KL * KL / AL + KM * KM / AM) / (K * K);

  float nl = 0, nm = 0, nr = 0;
  XsZoneValues z;
  const XsProps r = xs_zones(s, 1, 2.0f, nl, nm, nr, z);
  EXPECT_NEAR(r.A, A, 1e-5);
  EXPECT_NEAR(r.T, 24.0, 1e-5);
  EXPECT_NEAR(r.P, 28.0, 1e-5);
  EXPECT_NEAR(r.K, K, 2e-6 * K);
  EXPECT_NEAR(r.alpha, alpha, 2e-6 * alpha);
  EXPECT_NEAR(r.beta, beta, 2e-6 * beta);
  EXPECT_GT(alpha, 1.3);  // the slow floodplains make the coefficients matter
  EXPECT_NEAR(nl, 0.06, 1e-7);
  EXPECT_NEAR(nm, 0.03, 1e-7);
  EXPECT_NEAR(nr, 0.06, 1e-7);

  // The node hydraulics at 2 m with 40 m3/s: the energy head carries the
  // velocity head weighted by alpha, the momentum coefficient is beta.
  auto hyd = std::make_unique<NodeHydraulics>();
  xs_nodehyd(s, *hyd, hyd_new(*hyd), 1, 40.0f, 2.0f, 9.81f);
  const double V = 40.0 / A;
  EXPECT_NEAR(hyd->ND_EHEAD_NEW[1], 2.0 + alpha * V * V / (2 * 9.81), 1e-6);
  EXPECT_NEAR(hyd->ND_BETA[1], beta, 2e-6 * beta);
  const double zA[3] = {AL, AM, AL}, zT[3] = {10, 4, 10}, zP[3] = {PL, PM, PL},
               zK[3] = {KL, KM, KL};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(z.A[i], zA[i], 1e-5);
    EXPECT_NEAR(z.T[i], zT[i], 1e-5);
    EXPECT_NEAR(z.P[i], zP[i], 1e-5);
    EXPECT_NEAR(z.K[i], zK[i], 2e-6 * zK[i]);
  }

  // Below the floodplains the overbanks are dry: their n's fall back to the
  // left bank point (3) and the point right of the right bank (7). Every
  // point gets an n of its own first, so a neighbour's n cannot pass.
  const float own_n[9] = {0, 0.061f, 0.062f, 0.033f, 0.034f, 0.035f, 0.066f, 0.067f, 0.068f};
  for (int j = 1; j <= 8; ++j) s.CP_N[j] = own_n[j];
  nl = nr = 0;
  const XsProps low = xs_props(s, 1, 0.5f, nl, nm, nr);
  EXPECT_NEAR(low.A, 2.0, 1e-6);
  EXPECT_FLOAT_EQ(low.alpha, 1.0f);
  EXPECT_EQ(nl, 0.033f);
  EXPECT_EQ(nr, 0.067f);
}

TEST(XsProps, VerticalBankAtTheFirstPointMeansNoLeftOverbank) {
  // Left bank at point 2, straight above point 1: the overbank has no width,
  // so its segment is not counted and its n is not written.
  Sections s;
  build_sections(s, {{{{0, 3, 0.5f}, {0, 1, 0.03f}, {0, 0, 0.03f}, {4, 0, 0.03f}, {4, 3, 0.03f}},
                      2, 3, 4, 5}});
  float nl = -7.0f, nm = 0, nr = -8.0f;
  const XsProps r = xs_props(s, 1, 2.0f, nl, nm, nr);
  EXPECT_EQ(nl, -7.0f);
  EXPECT_NEAR(r.P, 4.0 + 1.0 + 2.0, 1e-6);  // the lower 1 m of wall, bed, right wall
  EXPECT_NEAR(r.A, 8.0, 1e-6);
}

TEST(XsNodeHyd, RectangleAndDrySection) {
  Sections s;
  build_sections(s, {{{{0, 5, 0.03f}, {0, 0, 0.03f}, {6, 0, 0.03f}, {6, 5, 0.03f}}, 1, 2, 3, 4}});
  auto hyd = std::make_unique<NodeHydraulics>();
  const float g = 9.81f;
  xs_nodehyd(s, *hyd, hyd_new(*hyd), 1, 30.0f, 2.0f, g);
  const double K = conveyance(12, 10, 0.03);
  EXPECT_NEAR(hyd->ND_AREA_NEW[1], 12.0, 1e-5);
  EXPECT_NEAR(hyd->ND_WIDTH_NEW[1], 6.0, 1e-6);
  EXPECT_NEAR(hyd->ND_WPERIM_NEW[1], 10.0, 1e-6);
  EXPECT_NEAR(hyd->ND_CONVEY_NEW[1], K, 1e-6 * K);
  EXPECT_NEAR(hyd->ND_HRADIUS_NEW[1], 1.2, 1e-6);
  EXPECT_NEAR(hyd->ND_VEL_NEW[1], 2.5, 1e-6);
  EXPECT_NEAR(hyd->ND_HDEPTH_NEW[1], 2.0, 1e-6);
  EXPECT_NEAR(hyd->ND_FROUDE_NEW[1], 2.5 / std::sqrt(9.81 * 2.0), 1e-6);
  EXPECT_NEAR(hyd->ND_FSLOPE_NEW[1], 900.0 / (K * K), 1e-5 * 900.0 / (K * K));
  EXPECT_NEAR(hyd->ND_EHEAD_NEW[1], 2.0 + 6.25 / (2 * 9.81), 1e-6);
  EXPECT_FLOAT_EQ(hyd->ND_BETA[1], 1.0f);
  EXPECT_NEAR(hyd->ND_MANNING_MC[1], 0.03, 1e-8);
  EXPECT_EQ(hyd->ND_AREA[1], 0.0f);  // the accepted level is not touched

  // Upstream flow: the friction slope keeps the sign of the discharge.
  xs_nodehyd(s, *hyd, hyd_accepted(*hyd), 1, -30.0f, 2.0f, g);
  EXPECT_NEAR(hyd->ND_FSLOPE[1], -hyd->ND_FSLOPE_NEW[1], 1e-12);

  // Dry: zeros instead of divisions by zero, the energy head is the level.
  xs_nodehyd(s, *hyd, hyd_accepted(*hyd), 1, 5.0f, -1.0f, g);
  const float got[] = {hyd->ND_AREA[1],   hyd->ND_WIDTH[1], hyd->ND_WPERIM[1],
                       hyd->ND_HRADIUS[1], hyd->ND_HDEPTH[1], hyd->ND_CONVEY[1],
                       hyd->ND_VEL[1],    hyd->ND_FROUDE[1], hyd->ND_FSLOPE[1]};
  for (float v : got) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(hyd->ND_EHEAD[1], -1.0f);
  EXPECT_EQ(hyd->ND_BETA[1], 1.0f);
}

TEST(XsSubsec, ZoneValuesOfLinkNodesOnly) {
  // Link 1: nodes 1-2 (compound sections); link 2: the one-node link at 3.
  Sections s;
  build_sections(s, {compound(), compound(), compound()});
  auto net = std::make_unique<Network>();
  net->ILNCHR(1, 1) = 2;
  net->ILNCHR(1, 2) = 1;
  net->ILNCHR(2, 1) = 1;
  net->ILNCHR(2, 2) = 3;
  auto hyd = std::make_unique<NodeHydraulics>();
  hyd->ND_DEPTH[1] = 2.0f;  // floodplains 1 m deep
  hyd->ND_DEPTH[2] = 0.5f;  // floodplains dry
  hyd->ND_DEPTH[3] = 2.0f;
  hyd->ND_Q[1] = hyd->ND_Q[2] = hyd->ND_Q[3] = 50.0f;
  hyd->ND_AREA_MC[3] = -1.0f;  // a one-node link keeps what it had
  xs_subsec(*net, s, *hyd, 2);

  EXPECT_NEAR(hyd->ND_AREA_LOB[1], 10.0, 1e-5);
  EXPECT_NEAR(hyd->ND_AREA_MC[1], 8.0, 1e-5);
  EXPECT_NEAR(hyd->ND_WIDTH_ROB[1], 10.0, 1e-5);
  EXPECT_NEAR(hyd->ND_HDEPTH_LOB[1], 1.0, 1e-6);
  EXPECT_NEAR(hyd->ND_HDEPTH_MC[1], 2.0, 1e-6);
  const double KL = conveyance(10, 11, 0.06), KM = conveyance(8, 6, 0.03);
  EXPECT_NEAR(hyd->ND_Q_MC[1], 50.0 * KM / (KM + 2 * KL), 1e-4);
  EXPECT_NEAR(hyd->ND_Q_LOB[1] + hyd->ND_Q_MC[1] + hyd->ND_Q_ROB[1], 50.0, 1e-4);

  EXPECT_EQ(hyd->ND_HDEPTH_LOB[2], 0.0f);
  EXPECT_EQ(hyd->ND_Q_LOB[2], 0.0f);
  EXPECT_EQ(hyd->ND_Q_ROB[2], 0.0f);
  EXPECT_NEAR(hyd->ND_Q_MC[2], 50.0, 1e-4);

  EXPECT_EQ(hyd->ND_AREA_MC[3], -1.0f);

  // A level below every point: no conveyance anywhere, and the three
  // discharge shares are 0, not 0 / 0.
  hyd->ND_DEPTH[1] = -1.0f;
  xs_subsec(*net, s, *hyd, 2);
  EXPECT_EQ(hyd->ND_Q_LOB[1], 0.0f);
  EXPECT_EQ(hyd->ND_Q_MC[1], 0.0f);
  EXPECT_EQ(hyd->ND_Q_ROB[1], 0.0f);
}

TEST(XsManning, BedBetweenTheToes) {
  // Node 1: walls n 0.05 and bed n 0.02, toes at the outer points (the last
  // point's n, 0.07, belongs to no segment); node 2: the compound channel
  // with adjacent toes 4 and 5, each point around them with an n of its own.
  Sec adjacent = compound();
  adjacent.pts[2].n = 0.033f;
  adjacent.pts[4].n = 0.035f;
  Sections s;
  build_sections(s, {{{{0, 5, 0.05f}, {0, 0, 0.02f}, {6, 0, 0.05f}, {6, 5, 0.07f}}, 1, 1, 4, 4},
                     adjacent});
  auto hyd = std::make_unique<NodeHydraulics>();
  hyd->ND_STAGE[1] = 2.0f;
  hyd->ND_STAGE[2] = 2.0f;
  xs_manning(s, *hyd, 2);
  EXPECT_NEAR(hyd->ND_BED_MANNING[1], composite_n({{4.0, 0.05}, {6.0, 0.02}}), 1e-7);
  EXPECT_EQ(hyd->ND_BED_MANNING[2], 0.03f);  // CP_N of the left toe

  hyd->ND_STAGE[1] = -1.0f;  // dry: the n of point (1+4)/2+1
  xs_manning(s, *hyd, 1);
  EXPECT_EQ(hyd->ND_BED_MANNING[1], 0.05f);

  // A V section with a single toe point: the n of that point.
  build_sections(s, {{{{0, 2, 0.05f}, {4, 0, 0.025f}, {8, 2, 0.06f}}, 1, 2, 2, 3}});
  hyd->ND_STAGE[1] = 1.0f;
  xs_manning(s, *hyd, 1);
  EXPECT_EQ(hyd->ND_BED_MANNING[1], 0.025f);
}

TEST(XsBedbank, LowestPointOfEachSection) {
  Sections s;
  build_sections(s, {compound(),
                     {{{0, 2, 0.03f}, {1, -0.5f, 0.03f}, {2, -0.7f, 0.03f}, {3, 2, 0.03f}}, 1, 2, 3, 4}});
  NodeArray<float> bed{};
  xs_bedbank(s, 2, bed);
  EXPECT_EQ(bed[1], 0.0f);
  EXPECT_EQ(bed[2], -0.7f);
}

TEST(XsProps, NearlyDryWindowKeepsUniformCoefficients) {
  // 5e-5 m of water in a 1 m wide rectangle: a conveyance above 1e-6 but a
  // zone area below 1e-4, so no zone enters the sums: alpha = beta = 1.
  Sections s;
  build_sections(s, {{{{0, 2, 0.03f}, {0, 0, 0.03f}, {1, 0, 0.03f}, {1, 2, 0.03f}}, 1, 2, 3, 4}});
  float a = 0, b = 0, c = 0;
  const XsProps p = xs_props(s, 1, 5e-5f, a, b, c);
  ASSERT_GT(p.K, 1e-6f);
  ASSERT_LT(p.A, 1e-4f);
  EXPECT_EQ(p.alpha, 1.0f);
  EXPECT_EQ(p.beta, 1.0f);
}

namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Every value of two section evaluations, bit for bit.
void expect_same(const XsProps& a, const XsProps& b) {
  EXPECT_EQ(bits(a.A), bits(b.A));
  EXPECT_EQ(bits(a.T), bits(b.T));
  EXPECT_EQ(bits(a.P), bits(b.P));
  EXPECT_EQ(bits(a.K), bits(b.K));
  EXPECT_EQ(bits(a.alpha), bits(b.alpha));
  EXPECT_EQ(bits(a.beta), bits(b.beta));
}

}  // namespace

TEST(XsMemo, KeptValuesAreThoseOfAFreshEvaluationAfterEveryPointChange) {
  // Node 1: the compound channel; node 2: a section of nine points, more
  // than a copy holds; node 3: no left overbank (its n must stay unwritten).
  Sec nine = compound();
  nine.pts.insert(nine.pts.begin() + 4, {12, 0, 0.03f});
  nine.rtoe = 6;
  nine.rbank = 7;
  Sections s;
  build_sections(s, {compound(), nine,
                     {{{0, 3, 0.5f}, {0, 1, 0.03f}, {0, 0, 0.03f}, {4, 0, 0.03f}, {4, 3, 0.03f}},
                      2, 3, 4, 5}});
  auto memo = std::make_unique<XsMemo>();
  const int f1 = s.first(1);

  // Each step changes the points (or nothing) and gives the section its new
  // change stamp, as every writer of points does, then evaluates every node
  // at depths met before and new ones above two beds (the copy takes its
  // points above the bed it is asked for), through the kept values and
  // afresh.
  const std::vector<std::function<void()>> changes = {
      [] {},
      [] {},                                                     // the same levels again
      [&] { s.CP_Z[f1 + 3] -= 0.25f, s.touched(1); },            // bed change of node 1
      [&] { s.CP_W[f1 + 5] += 0.5f, s.touched(1); },             // bank retreat
      // The end points: at 2.5 m the outer walls stand 0.5 m lower.
      [&] { s.CP_Z[f1 + 7] = 2.0f, s.touched(1); },              // the last point of a full copy
      [&] { s.CP_Z[f1] = 2.0f, s.touched(1); },                  // its first point
      [&] { s.CP_Z[s.first(3) + 4] = 2.0f, s.touched(3); },      // the last point of a shorter one
      [&] { s.CP_N[f1 + 3] = 0.045f, s.touched(1); },            // roughness of the bed
      [&] { s.CP_FLAG[f1 + 6] = 0, s.touched(1); },              // a segment no longer counted
      [&] { s.CS_RBANK[1] = 7, s.touched(1); },                  // another bank point
      [&] { s.CP_Z[s.first(2) + 4] = -0.5f, s.touched(2); },     // the long section changes too
      [&] { s.CP_Z[s.first(3) + 2] = -0.1f, s.touched(3); },
  };
  const float depths[] = {0.5f, 1.0f, 2.0f, 0.5f, 2.5f, 1.0f, 2.0f, 0.5f};
  for (std::size_t c = 0; c < changes.size(); ++c) {
    changes[c]();
    for (int k = 1; k <= 3; ++k) {
      for (const float bed : {0.0f, -0.3f, -0.3f, 0.0f}) {
        for (const float d : depths) {
          SCOPED_TRACE(testing::Message() << "change " << c << ", node " << k << ", bed " << bed
                                          << ", depth " << d);
          float nf[3] = {-1, -1, -1}, nk[3] = {-1, -1, -1};
          const XsProps fresh = xs_props_depth(s, k, d, bed, nf[0], nf[1], nf[2]);
          const XsProps kept = xs_props_depth(s, *memo, k, d, bed, nk[0], nk[1], nk[2]);
          expect_same(kept, fresh);
          for (int z = 0; z < 3; ++z) EXPECT_EQ(bits(nk[z]), bits(nf[z]));
          float K1, K2;
          xs_convey_pair(s, *memo, k, bed, d + 0.01f, d - 0.01f, K1, K2);
          EXPECT_EQ(bits(K1), bits(xs_convey_depth(s, k, d + 0.01f, bed)));
          EXPECT_EQ(bits(K2), bits(xs_convey_depth(s, k, d - 0.01f, bed)));
        }
      }
    }
  }

  // The node hydraulics through the kept values, discharges and depths met
  // again or not: the same arrays.
  auto a = std::make_unique<NodeHydraulics>();
  auto b = std::make_unique<NodeHydraulics>();
  for (const float d : depths) {
    for (const float Q : {30.0f, 31.0f, 30.0f, -30.0f}) {
      SCOPED_TRACE(testing::Message() << "depth " << d << ", discharge " << Q);
      const HydLevel la = hyd_new(*a), lb = hyd_new(*b);
      xs_nodehyd_depth(s, *a, la, 1, Q, d, -0.3f, 9.81f);
      xs_nodehyd_depth(s, *memo, *b, lb, 1, Q, d, -0.3f, 9.81f);
      const NodeArray<float>* pa[] = {&la.AREA,   &la.WIDTH,  &la.WPERIM,  &la.HRADIUS,
                                      &la.HDEPTH, &la.CONVEY, &la.VEL,     &la.FROUDE,
                                      &la.FSLOPE, &la.EHEAD,  &a->ND_BETA, &a->ND_MANNING_MC};
      const NodeArray<float>* pb[] = {&lb.AREA,   &lb.WIDTH,  &lb.WPERIM,  &lb.HRADIUS,
                                      &lb.HDEPTH, &lb.CONVEY, &lb.VEL,     &lb.FROUDE,
                                      &lb.FSLOPE, &lb.EHEAD,  &b->ND_BETA, &b->ND_MANNING_MC};
      for (std::size_t i = 0; i < std::size(pa); ++i)
        EXPECT_EQ(bits((*pa[i])[1]), bits((*pb[i])[1]));
    }
  }
}

TEST(XsMemoDeathTest, PointsChangedWithoutAStampStopTheSanitizerBuild) {
  if (!kCheckIndexes) GTEST_SKIP() << "the stamps are checked in the sanitizer build only";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  Sections s;
  build_sections(s, {compound()});
  auto memo = std::make_unique<XsMemo>();
  float n[3];
  (void)xs_props_depth(s, *memo, 1, 1.0f, 0.0f, n[0], n[1], n[2]);
  s.CP_Z[s.first(1) + 3] -= 0.25f;  // a writer that forgot Sections::touched
  EXPECT_DEATH((void)xs_props_depth(s, *memo, 1, 1.0f, 0.0f, n[0], n[1], n[2]),
               "section points of node 1 changed without a new stamp");
  s.touched(1);
  (void)xs_props_depth(s, *memo, 1, 1.0f, 0.0f, n[0], n[1], n[2]);
}

TEST(XsProps, DepthAboveTheBedResolvesWhatTheLevelCannot) {
  // The compound channel at a datum of 0 and of 1000 m. A depth above the
  // bed is its level less the bed; at the datum of 0 the two evaluations
  // are one. At 1000 m a level moves in steps of 6.1e-5 m: a depth of 0.7 m
  // corrected by 1e-5 m gives no new level and so no new area, while the
  // depth itself gives the area of the wider water surface, and the values
  // at a depth are those of the low section within rounding.
  Sections s;
  Sec high = compound();
  for (Pt& p : high.pts) p.z += 1000.0f;
  build_sections(s, {compound(), high});
  float n[3] = {0, 0, 0};
  for (const float d : {0.3f, 1.0f, 2.5f}) {
    SCOPED_TRACE(d);
    expect_same(xs_props_depth(s, 1, d, 0.0f, n[0], n[1], n[2]), xs_props(s, 1, d, n[0], n[1], n[2]));
    const XsProps lo = xs_props_depth(s, 1, d, 0.0f, n[0], n[1], n[2]);
    const XsProps hi = xs_props_depth(s, 2, d, 1000.0f, n[0], n[1], n[2]);
    EXPECT_NEAR(hi.A, lo.A, 1e-6f * lo.A);
    EXPECT_NEAR(hi.K, lo.K, 1e-5f * lo.K);
  }
  const float d = 0.7f, dd = 1e-5f;
  ASSERT_EQ(1000.0f + (d + dd), 1000.0f + d);  // the level does not move
  const float A0 = xs_props(s, 2, 1000.0f + d, n[0], n[1], n[2]).A;
  EXPECT_EQ(xs_props(s, 2, 1000.0f + (d + dd), n[0], n[1], n[2]).A, A0);
  const XsProps p0 = xs_props_depth(s, 2, d, 1000.0f, n[0], n[1], n[2]);
  const XsProps p1 = xs_props_depth(s, 2, d + dd, 1000.0f, n[0], n[1], n[2]);
  EXPECT_NEAR(p1.A - p0.A, p0.T * dd, 0.1f * p0.T * dd);
}
