// Other structures: the section shapes against their geometry, the rating
// law and its inverse, the rating discharge under a head, the rows of both
// regimes, the outlet relation and the steady relation, each against the
// structure's equations solved in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/flow/st_frame.hpp"
#include "model/flow/st_mf.hpp"
#include "structure_fixture.hpp"

using namespace kvl;
using sttest::kD;
using sttest::kS;
using sttest::kU;
using sttest::rect_energy;
using sttest::root;
using sttest::set_node;

namespace {

const double g = 9.81;

MfLaw law1(float B, float C) {
  MfLaw l;
  l.nseg = 1;
  l.A[1] = 0.3f;  // not used by a one-segment law
  l.B[1] = B;
  l.C[1] = C;
  return l;
}

// Triangle of side slope 2 (shape 0), law Q = 2 y^1.5, rating datum 10.3 m,
// inlet 10.2 m, friction reach 3 m, n 0.02; as the MF structure of a kind-8
// link, or of the last link (kind 1).
std::unique_ptr<ModelState> mf(int kind) {
  auto s = sttest::structure_net(kind);
  StructureRecords& st = s->st;
  st.MF_COUNT = 1;
  st.MF_NSEG[1] = 1;
  st.MF_NLAW_A[1][1] = 5.0f;
  st.MF_NLAW_B[1][1] = 2.0f;
  st.MF_NLAW_C[1][1] = 1.5f;
  st.MF_SHAPE[1] = 0;
  st.MF_ZRATING[1] = 10.3f;
  st.MF_ZINLET[1] = 10.2f;
  st.MF_LENGTH[1] = 3.0f;
  st.MF_REGIME[1] = 1;
  st.MF_DEPTH[1] = 0.1f;
  s->hyd.ND_MANNING_MC[kS] = 0.02f;
  return s;
}

// Discharge of the law Q = B y^1.5 through the triangle 2 y^2 whose depth
// and velocity head sum to H, on the branch of rating depths above H/2.
double qstar(double H, double B = 2) {
  return root(B * std::pow(H / 2, 1.5), B * std::pow(H, 1.5), [&](double Q) {
    const double y = std::pow(Q / B, 1 / 1.5), A = 2 * y * y;
    return y + (Q / A) * (Q / A) / (2 * g) - H;
  });
}

}  // namespace

TEST(StMfShape, TopWidthAreaAndHydraulicRadius) {
  const double s5 = std::sqrt(26.0), s2 = std::sqrt(5.0), s3 = std::sqrt(10.0);
  struct Case {
    int shape;
    float y;
    double T, A, P;
  };
  const double d = 1.0, y0 = 1.8288;
  const Case cases[] = {
      {0, 1.0f, 4, 2, 2 * s2},
      {2, 1.0f, 6, 3, 2 * s3},
      {1, 1.0f, 10, 5, 2 * s5},
      {7, 1.0f, 10, 5, 2 * s5},  // any other code is shape 1
      {1, 1.8288f, 10 * y0, 5 * y0 * y0, 2 * y0 * s5},
      {1, 2.8288f, 10 * y0 + 4 * d, 5 * y0 * y0 + d * (20 * y0 + 4 * d) / 2,
       2 * y0 * s5 + 2 * d * s2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << " at " << c.y);
    float T, A;
    st_mf_shape(c.y, c.shape, T, A);
    EXPECT_NEAR(T, c.T, 2e-5 * c.T);
    EXPECT_NEAR(A, c.A, 2e-5 * c.A);
    EXPECT_NEAR(st_mf_rh(c.shape, c.y), c.A / c.P, 2e-5 * c.A / c.P);
  }
  float T, A;
  st_mf_shape(2.8288f, 1, T, A);
  EXPECT_NEAR(A, 37.010548, 1e-4);
  EXPECT_NEAR(st_mf_rh(1, 2.8288f), 1.60064, 1e-5);
  EXPECT_NEAR(st_mf_rh(1, 1.8288f), 0.89664, 1e-5);
}

TEST(StMfRating, SegmentsAndTheirInverse) {
  const MfLaw one = law1(2.0f, 1.5f);
  EXPECT_FLOAT_EQ(st_mf_rating(1.0f, one), 2.0f);
  EXPECT_NEAR(st_mf_rating(2.0f, one), 5.657, 1e-3);
  EXPECT_EQ(st_mf_rating(0.0f, one), 0.0f);
  EXPECT_EQ(st_mf_rating(-0.5f, one), 0.0f);

  // Two segments meeting at A1 = 1: 2 y^1.5 below, 2 y^2 from 1 on.
  MfLaw two = law1(2.0f, 1.5f);
  two.nseg = 2;
  two.A[1] = 1.0f;
  two.B[2] = 2.0f;
  two.C[2] = 2.0f;
  EXPECT_FLOAT_EQ(st_mf_rating(1.0f, two), 2.0f);
  EXPECT_NEAR(st_mf_rating(1.5f, two), 4.5, 1e-5);
  float T, A;
  float start = 0.5f;
  EXPECT_NEAR(st_mf_depth(4.5f, start, two, 0, T, A), 1.5, 1e-5);
  EXPECT_NEAR(start, 1.5, 1e-5);
  EXPECT_NEAR(A, 2 * 1.5 * 1.5, 1e-4);
  // A segment-1 depth a little past A1 is still taken from segment 1.
  start = 0.5f;
  const float q = static_cast<float>(2 * std::pow(1.0025, 1.5));
  EXPECT_NEAR(st_mf_depth(q, start, two, 0, T, A), 1.0025, 1e-5);
  // And a segment-2 depth a little below A1 from segment 2: from a start in
  // segment 2, Q = 2 x 0.997^2 gives 0.997, not segment 1's
  // (Q / 2)^(1 / 1.5) = 0.99600.
  start = 1.5f;
  EXPECT_NEAR(st_mf_depth(2.0f * 0.997f * 0.997f, start, two, 0, T, A), 0.997, 1e-5);

  // A law that jumps at its segment end: a discharge between the two sides
  // has no depth; the search stops with a finite one.
  MfLaw jump = law1(1.0f, 1.0f);
  jump.nseg = 2;
  jump.A[1] = 1.0f;
  jump.B[2] = 3.0f;
  jump.C[2] = 1.0f;
  start = 0.5f;
  EXPECT_TRUE(std::isfinite(st_mf_depth(2.0f, start, jump, 0, T, A)));
}

TEST(StMfRating, DischargeUnderAHead) {
  const MfLaw one = law1(2.0f, 1.5f);
  for (float H : {0.6f, 1.0f, 2.5f}) {
    SCOPED_TRACE(H);
    const double want = qstar(H);
    EXPECT_NEAR(st_mf_qstar(one, 0, H, 9.81f), want, 0.001 * want);
  }
  EXPECT_EQ(st_mf_qstar(one, 0, 0.0f, 9.81f), 0.0f);
  EXPECT_EQ(st_mf_qstar(one, 0, -0.3f, 9.81f), 0.0f);
}

TEST(StMfEq, RegimeChoiceAndDrownedRow) {
  auto s = mf(LK_KIND_MF);
  set_node(*s, kU, 1.0f, 10.9f);
  set_node(*s, kD, 1.0f, 10.8f);
  s->hyd.ND_EHEAD_NEW[kU] = 0.2f;  // an energy drop of exactly 0.2
  s->hyd.ND_EHEAD_NEW[kD] = 0.0f;
  st_mf_eq(*s, 1);
  EXPECT_EQ(s->st.MF_REGIME[1], 2);
  // Drowned: the mean of inlet depth 0.7 and outlet depth 10.8 - 10.4.
  EXPECT_NEAR(s->st.MF_DEPTH[1], 0.55, 1e-6);
  const double y = 0.55, A = 2 * y * y, R = y / std::sqrt(5.0);
  const double dH =
      1.0 * (2 * g * 3 * 0.02 * 0.02 / std::pow(R, 4.0 / 3.0) + 1.1) / (A * A * 2 * g);
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 10.8 - 10.9 + dH, 1e-5);
  EXPECT_NEAR(s->seg.SEG_MOM_DQ1[kS], -2 * dH, 1e-5);  // Q_U = 1
  EXPECT_EQ(s->seg.SEG_MOM_DH2[kS], -1.0f);

  // Both levels below their inverts: depth 0.05.
  set_node(*s, kU, 1.0f, 10.1f);
  set_node(*s, kD, 1.0f, 9.6f);
  st_mf_eq(*s, 2);
  EXPECT_EQ(s->st.MF_DEPTH[1], 0.05f);

  s->hyd.ND_EHEAD_NEW[kU] = 11.25f;
  s->hyd.ND_EHEAD_NEW[kD] = 11.0f;
  st_mf_eq(*s, 1);
  EXPECT_EQ(s->st.MF_REGIME[1], 1);
}

TEST(StMfEq, FreeFlowRow) {
  auto s = mf(LK_KIND_MF);
  set_node(*s, kU, 1.0f, 11.0f);
  set_node(*s, kD, 1.0f, 10.2f);
  st_mf_eq(*s, 1);
  ASSERT_EQ(s->st.MF_REGIME[1], 1);
  EXPECT_NEAR(s->st.MF_DEPTH[1], std::pow(0.5, 1 / 1.5), 1e-5);
  const double H = s->hyd.ND_EHEAD_NEW[kU] - 10.3;
  EXPECT_NEAR(s->seg.SEG_MOM_RES[kS], 1.0 - qstar(H), 2e-3);
  EXPECT_GE(s->seg.SEG_MOM_DH1[kS], 0.1f);
  EXPECT_LE(s->seg.SEG_MOM_DH1[kS], 100.0f);
}

TEST(StMfOutlet, DepthCorrectionOfTheLastStructure) {
  // A law Q = 0.2 y^1.5 whose rating slope lies below 1.
  auto s = mf(LK_KIND_MF_OUTLET);
  s->st.MF_NLAW_B[1][1] = 0.2f;
  set_node(*s, kU, 0.6f, 12.0f);
  NodeHydraulics& h = s->hyd;
  h.ND_Q_NEW[kS] = 0.6f;
  h.ND_SWPE[kU] = -2.0f;
  h.ND_SWPF[kU] = 0.1f;
  st_mf_outlet(*s, kS);
  EXPECT_NEAR(s->st.MF_DEPTH[1], std::pow(3.0, 1 / 1.5), 1e-5);
  // Rating slope from Q- 0.3 and Q+ 0.9 (Q - 0.5 is too small), limited to
  // [1, 100]; the upstream depth carries the energy of each rating depth.
  double yu[2];
  const double Q[2] = {0.3, 0.9};
  for (int i = 0; i < 2; ++i) {
    const double y = std::pow(Q[i] / 0.2, 1 / 1.5);
    const double E = (Q[i] / (2 * y * y)) * (Q[i] / (2 * y * y)) / (2 * g) + y + 0.3;
    yu[i] = root(y + 0.2, E, [&](double d) { return rect_energy(d, Q[i]) - E; });
  }
  const double r = std::min(std::max(0.6 / (yu[1] - yu[0]), 1.0), 100.0);
  const double Qs = qstar(h.ND_EHEAD_NEW[kU] - 10.3, 0.2);
  EXPECT_NEAR(h.ND_DH[kS], (0.1 + 0.6 - Qs) / (r + 2.0),
              0.05 * std::fabs((0.1 + 0.6 - Qs) / (r + 2.0)));
}

TEST(StMfSteady, RatingDepthAndEnergyAbove) {
  auto s = mf(LK_KIND_MF);
  NodeHydraulics& h = s->hyd;
  h.ND_Q[kS] = h.ND_Q[kU] = 1.5f;
  st_mf_steady(*s, 1, kS);
  const double y = std::pow(0.75, 1 / 1.5), A = 2 * y * y;
  EXPECT_NEAR(h.ND_DEPTH[kS], y, 1e-5);
  const double E = (1.5 / A) * (1.5 / A) / (2 * g) + y + 10.3;
  EXPECT_NEAR(h.ND_EHEAD[kS], E, 1e-5);
  EXPECT_EQ(h.ND_EHEAD[kU], h.ND_EHEAD[kS]);
  const double yu =
      root(y + 0.2, E - 10.0, [&](double d) { return rect_energy(d, 1.5) - (E - 10.0); });
  EXPECT_NEAR(h.ND_DEPTH[kU], yu, 0.0005 * yu);
}
