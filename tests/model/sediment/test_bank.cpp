// Bank erosion and bank failure against closed forms: the excess-shear
// erosion rate and its delivery, the retreat of the face, and the Culmann
// wedge of a planar bank with its factor of safety.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/flow/section_fixture.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/sediment/bank.hpp"

using namespace kvl;
using flowtest::Pt;
using flowtest::Sec;

namespace {

constexpr double kPi = 3.14159265358979;

// One link of three nodes (first, interior, last) with reaches of 100 m and
// 200 m; every node has the given section (or its own), the same water and
// the same bank material of two classes (0.4, 0.6).
std::unique_ptr<ModelState> three_nodes(const std::vector<Sec>& secs) {
  auto m = std::make_unique<ModelState>();
  m->net.ND_COUNT = 3;
  m->net.LK_COUNT = 1;
  m->net.ILNCHR(1, 1) = 3, m->net.ILNCHR(1, 2) = 1, m->net.ILNCHR(1, 3) = 0;
  m->net.ILNCHR(1, 5) = 1;
  m->net.RC_LENGTH[1] = 100.0f, m->net.RC_LENGTH[2] = 200.0f, m->net.RC_LENGTH[3] = -1.0f;
  std::vector<Sec> all = secs;
  while (all.size() < 3) all.push_back(secs.back());
  flowtest::build_sections(m->sec, all);
  m->run.RUN_DT = 300.0f;
  m->sed.SD_NCLASS = 2;
  for (int i = 1; i <= 3; ++i) {
    m->hyd.ND_STAGE[i] = 11.0f;
    m->hyd.ND_HRADIUS[i] = 1.0f;
    m->hyd.ND_FSLOPE[i] = 0.001f;
    for (int side = 1; side <= 2; ++side) {
      m->sed.SK_TAU_RATIO(i, side) = 1.0f;
      m->sed.SK_TAUC(i, side) = 5.0f;
      m->sed.SK_DENS(i, side) = 1800.0f;
      m->sed.SK_POROSITY(i, side) = 0.3f;
      m->sed.SK_COHESION(i, side) = 0.0f;
      m->sed.SK_FRICT_ANGLE(i, side) = static_cast<float>(30.0 * kPi / 180.0);
    }
    m->sed.SZ_BANK_FRCT(i, 1) = 0.4f;
    m->sed.SZ_BANK_FRCT(i, 2) = 0.6f;
  }
  return m;
}

// A trapezoid between floodplains at 12 m: bank tops at 3 and 17, toes at
// 4 and 16 on a flat bed at 10 m.
Sec trapezoid() {
  return {{{0, 12, .03f}, {3, 12, .03f}, {4, 10, .03f}, {16, 10, .03f}, {17, 12, .03f},
           {20, 12, .03f}},
          2, 3, 4, 5};
}

float W(const ModelState& m, int node, int local) {
  return m.sec.CP_W[static_cast<std::size_t>(m.sec.first(node) + local - 1)];
}
float Z(const ModelState& m, int node, int local) {
  return m.sec.CP_Z[static_cast<std::size_t>(m.sec.first(node) + local - 1)];
}

// Toe retreat of the erosion rate, m, in double: excess shear over a
// critical shear tauc with the erodibility of the bank material.
double toe_retreat(double tau, double tauc, double dens, double dt) {
  const double M = 0.0223 * (10 * tauc) * std::exp(-0.13 * 10 * tauc) * 10 / dens;
  return dt / 60 * M * (tau - tauc) / tauc;
}

}  // namespace

TEST(BankErosion, ErosionRateAndDeliveryClosedForm) {
  // Water below the bank top (stage 11, the face half wet) and over it
  // (stage 13, the face wet to the top and retreating at the top as well).
  struct Case {
    const char* what;
    float stage;
    double wet_height;   // of the face, m
    double top_share;    // retreat at the wetted top over the toe retreat
    double ret_share;    // toe retreat for the bank over the erosion retreat
    float first_reach = 100.0f;  // m; 0: nodes 1 and 2 lie at one point
  };
  const Case cases[] = {
      {"water below the bank top", 11.0f, 1.0, 0.0, 0.5},
      {"water over the bank top", 13.0f, 2.0, 1.0 / 3.0, 1.0},
      {"nodes 1 and 2 at one point: node 1 stands for no channel", 11.0f, 1.0, 0.0, 0.5, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = three_nodes({trapezoid()});
    m->net.RC_LENGTH[1] = c.first_reach;
    for (int i = 1; i <= 3; ++i) m->hyd.ND_STAGE[i] = c.stage;
    bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);

    const double tau = 1000 * 9.81 * 1 * 0.001;
    const double dWt = toe_retreat(tau, 5, 1800, 300);
    const double a = dWt * (1 + c.top_share) * c.wet_height / 2 * 0.7;  // per bank, m2
    // Delivery lengths: one reach at the link's ends, both reaches inside.
    const double Lr[] = {0, c.first_reach, c.first_reach + 200.0, 200};
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(m->sed.ND_BANK_SUPPLY[i], 2 * a * 0.5 * Lr[i], 1e-5 * a * Lr[i] + 1e-12);
      EXPECT_NEAR(m->sed.SZ_BANK_SUPPLY(i, 2), 2 * a * 0.6 * 0.5 * Lr[i], 1e-5 * a * Lr[i] + 1e-12);
      EXPECT_NEAR(m->sed.SZ_LAT_INFLOW(i, 1), 2 * a * 0.4 * 0.5 * Lr[i] / 300, 1e-5 * a);
      EXPECT_NEAR(m->sed.ND_BANK_TAUMAX[i], tau, 1e-5);
      // Nothing lay at the toes: the whole volume comes out of the banks.
      EXPECT_NEAR(m->sed.ND_BED_ACC_AREA_CHANGE[i], -2 * a, 1e-5 * a);
      EXPECT_NEAR(m->sed.SZ_BED_ACC_AREA_CHANGE(i, 1), -2 * a * 0.4, 1e-5 * a);
      EXPECT_NEAR(m->sed.ND_BANK_RETREAT[i], 2 * c.ret_share * dWt, 1e-5 * dWt);
      // Both toes move into their banks on the flat bed; the tops go back
      // by the retreat at the water's height where the water tops them, so
      // that the face lost what the flow received.
      EXPECT_NEAR(W(*m, i, 3), 4 - c.ret_share * dWt, 1e-6);
      EXPECT_NEAR(W(*m, i, 4), 16 + c.ret_share * dWt, 1e-6);
      EXPECT_EQ(Z(*m, i, 3), 10.0f);
      EXPECT_NEAR(W(*m, i, 2), 3 - c.top_share * dWt, 1e-6);
      EXPECT_NEAR(W(*m, i, 5), 17 + c.top_share * dWt, 1e-6);
      // What the faces lost, as their points show it: the toes' stations
      // move in steps of 4.8e-7 m.
      const double lost = 2 * 0.5 * c.ret_share * dWt * (1 + c.top_share) * 2;  // bulk, m2
      EXPECT_NEAR(m->sed.ND_SECT_AREA_BOOKED[i], -lost, 4 * 4.8e-7 * 2);
    }
  }
}

TEST(BankErosion, SlopeCappedWithTheNextRadiusInsideTheLinkAndTheOwnAtItsEnd) {
  auto m = three_nodes({trapezoid()});
  // A steep slope; node 4 belongs to another link.
  for (int i = 1; i <= 3; ++i) m->hyd.ND_FSLOPE[i] = 0.05f;
  m->hyd.ND_HRADIUS[2] = 0.25f;
  m->hyd.ND_HRADIUS[4] = 0.25f;
  m->sed.SK_TAUC(1, 1) = 1e6f;  // no erosion needed to see the shear
  bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);
  // Node 1: cap 0.025 / ((1 + 0.25) / 2) = 0.04 on R = 1.
  EXPECT_NEAR(m->sed.ND_BANK_TAUMAX[1], 9810 * 1 * 0.04, 1e-2);
  // Node 2: cap 0.025 / ((0.25 + 1) / 2) = 0.04 on R = 0.25.
  EXPECT_NEAR(m->sed.ND_BANK_TAUMAX[2], 9810 * 0.25 * 0.04, 1e-2);
  // Node 3, the link's last: its own radius, cap 0.025.
  EXPECT_NEAR(m->sed.ND_BANK_TAUMAX[3], 9810 * 1 * 0.025, 1e-2);
}

TEST(BankErosion, NoErosionWithoutExcessShearWaterOnTheFaceOrSlope) {
  const float tau = 1.0f * 1000.0f * 9.81f * 1.0f * 0.001f;  // as the routine forms it
  struct Case {
    const char* what;
    float stage, slope, tauc, top;
  };
  const Case cases[] = {
      {"shear exactly critical", 11.0f, 0.001f, tau, 12.0f},
      {"water level at the toe", 10.0f, 0.001f, 5.0f, 12.0f},
      {"water level below the toe", 9.5f, 0.001f, 5.0f, 12.0f},
      {"no slope", 11.0f, 0.0f, 5.0f, 12.0f},
      {"adverse slope", 11.0f, -0.001f, 5.0f, 12.0f},
      {"bank top within 1 mm of the toe", 11.0f, 0.001f, 5.0f, 10.0009f},
      {"no critical shear: erodibility undefined", 11.0f, 0.001f, 0.0f, 12.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sec s = trapezoid();
    s.pts[1].z = s.pts[4].z = c.top;
    auto m = three_nodes({s});
    for (int i = 1; i <= 3; ++i) {
      m->hyd.ND_STAGE[i] = c.stage;
      m->hyd.ND_FSLOPE[i] = c.slope;
      m->sed.SK_TAUC(i, 1) = m->sed.SK_TAUC(i, 2) = c.tauc;
      m->sed.ND_BANK_SUPPLY[i] = 9.0f;  // last step's: cleared
    }
    const std::vector<float> w0 = m->sec.CP_W, z0 = m->sec.CP_Z;
    bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);
    EXPECT_EQ(m->sec.CP_W, w0);
    EXPECT_EQ(m->sec.CP_Z, z0);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(m->sed.ND_BANK_SUPPLY[i], 0.0f);
      EXPECT_EQ(m->sed.SZ_LAT_INFLOW(i, 1), 0.0f);
      EXPECT_EQ(m->sed.ND_BED_ACC_AREA_CHANGE[i], 0.0f);
    }
  }
}

TEST(BankErosion, ToeStoreSuppliesFirstAndTheFaceStays) {
  auto m = three_nodes({trapezoid()});
  for (int side = 1; side <= 2; ++side) {
    m->sed.SZ_TOE_STORE(2, 1, side) = 1.0f;
    m->sed.SZ_TOE_STORE(2, 2, side) = 1.0f;
  }
  // Left store short of class 2 only: the bank gives the rest of it.
  const double dWt = toe_retreat(9.81, 5, 1800, 300);
  const double a = dWt * 1 / 2 * 0.7;
  m->sed.SZ_TOE_STORE(2, 2, 1) = static_cast<float>(0.25 * a);
  // Right store of class 1: one and a half times the need.
  m->sed.SZ_TOE_STORE(2, 1, 2) = static_cast<float>(1.5 * 0.4 * a);
  bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);

  // Right bank: all from the store; the face does not move.
  EXPECT_EQ(W(*m, 2, 4), 16.0f);
  EXPECT_NEAR(m->sed.SZ_TOE_STORE(2, 1, 2), 0.5 * 0.4 * a, 1e-5 * a);
  EXPECT_NEAR(m->sed.SZ_TOE_STORE(2, 2, 2), 1 - 0.6 * a, 1e-7);
  // Left bank: class 2 takes the store and 0.35 a from the bank.
  EXPECT_EQ(m->sed.SZ_TOE_STORE(2, 2, 1), 0.0f);
  EXPECT_NEAR(m->sed.SZ_BED_ACC_AREA_CHANGE(2, 2), -0.35 * a, 1e-6 * a);
  EXPECT_EQ(m->sed.SZ_BED_ACC_AREA_CHANGE(2, 1), 0.0f);
  EXPECT_LT(W(*m, 2, 3), 4.0f);
  // The whole eroded volume of both banks still reaches the flow.
  EXPECT_NEAR(m->sed.ND_BANK_SUPPLY[2], 2 * a * 0.5 * 300, 1e-5 * a * 300);
  EXPECT_NEAR(m->sed.SZ_LAT_INFLOW(2, 2), 2 * a * 0.6 * 150 / 300, 1e-5 * a);
}

TEST(BankErosion, FaceRetreatsByDepthDropsOverhangsAndFollowsARisingBed) {
  // An erodible bank (critical shear 0.77 Pa): the toe goes back 2 cm.
  const double dWt = toe_retreat(9.81, 0.77f, 1800, 300);
  ASSERT_GT(dWt, 0.02);
  // Node 1: a face with a point under water half-way between the water
  // level and the toe. Node 2: a vertical face, whose top overhangs once the
  // toe has gone back. Node 3: the face of node 1 on a bed rising 0.5 m
  // over the 12 m to the other toe, along which the toe moves down.
  Sec mid = {{{0, 12, .03f}, {2, 12, .03f}, {3, 10.5f, .03f}, {4, 10, .03f}, {16, 10, .03f},
              {17, 12, .03f}, {20, 12, .03f}},
             2, 4, 5, 6};
  Sec vertical = {{{0, 12, .03f}, {4, 12, .03f}, {4, 10, .03f}, {16, 10, .03f}, {17, 12, .03f},
                   {20, 12, .03f}},
                  2, 3, 4, 5};
  Sec rising = mid;
  rising.pts[4].z = 10.5f;
  auto m = three_nodes({mid, vertical, rising});
  for (int i = 1; i <= 3; ++i) m->sed.SK_TAUC(i, 1) = m->sed.SK_TAUC(i, 2) = 0.77f;
  m->sed.SK_TAUC(3, 2) = 1e6f;  // only the left bank of node 3 erodes
  bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);

  // Stage 11 over a toe at 10 and the wetted face ending at the bank top
  // at 12: the bank loses a = dWt x 1 / 2 x p; the toe goes back a / p.
  const double ret = dWt / 2;
  EXPECT_NEAR(W(*m, 1, 4), 4 - ret, 1e-6);
  EXPECT_NEAR(W(*m, 1, 3), 3 - 0.5 * ret, 1e-6);  // 0.5 m deep of 1 m
  EXPECT_EQ(W(*m, 1, 2), 2.0f);

  EXPECT_NEAR(W(*m, 2, 3), 4 - ret, 1e-6);
  EXPECT_EQ(W(*m, 2, 2), W(*m, 2, 3));  // the top came down onto the toe's station
  // The overhang is ret wide and 2 m high.
  EXPECT_NEAR(m->sed.SZ_TOE_STORE(2, 1, 1), ret * 0.5 * 0.7 * 0.4 * 2, 1e-4 * ret);
  EXPECT_NEAR(m->sed.SZ_TOE_STORE(2, 2, 1), ret * 0.5 * 0.7 * 0.6 * 2, 1e-4 * ret);

  // Rising bed: s = 0.5 / 12; ret = 2 E / p / (s dWt / 2 + 2); the point
  // under water moves by its depth over the depth at the lowered toe.
  const double s = 0.5 / 12;
  const double ret3 = 2 * (dWt / 2 * 0.7) / 0.7 / (s * dWt / 2 + 2);
  EXPECT_NEAR(W(*m, 3, 4), 4 - ret3, 1e-6);
  EXPECT_NEAR(Z(*m, 3, 4), 10 - ret3 * s, 1e-6);
  EXPECT_NEAR(W(*m, 3, 3), 3 - 0.5 * ret3 / (1 + ret3 * s), 4e-7);
  EXPECT_NEAR(m->sed.ND_BANK_RETREAT[3], ret3, 1e-7);
}

TEST(BankFailure, CulmannWedgeAndFactorOfSafety) {
  // A 2 m bank at 60 degrees, friction angle 30 degrees, density 1800: the
  // failure plane lies at 45 degrees and the wedge is
  // H^2 / 2 (1 / tan 45 - 1 / tan 60) = 2 - 2 / sqrt 3 = 0.8453 m2. Without
  // cohesion FS = tan 30 / tan 45 = 0.577; cohesion adds
  // c H / (sin^2 45 g rho Aw), 1.34 for 5000 Pa.
  const double H = 2, theta = kPi / 4, Aw = 2 - 2 / std::sqrt(3.0);
  const double c_crit =
      (1 - std::tan(kPi / 6) / std::tan(theta)) * std::sin(theta) * std::sin(theta) * 9.81 *
      1800 * Aw / H;  // FS = 1
  EXPECT_NEAR(Aw, 0.8453, 1e-4);
  EXPECT_NEAR(std::tan(kPi / 6) + 5000 * H / (0.5 * 9.81 * 1800 * Aw), 1.92, 0.005);

  const float toe = static_cast<float>(3 + H / std::tan(kPi / 3));
  const Sec bank60 = {{{0, 12, .03f}, {3, 12, .03f}, {toe, 10, .03f}, {20 - toe, 10, .03f},
                       {17, 12, .03f}, {20, 12, .03f}},
                      2, 3, 4, 5};
  struct Case {
    const char* what;
    float cohesion;
    bool fails;
  };
  const Case cases[] = {
      {"no cohesion: FS 0.577", 0.0f, true},
      {"just below the critical cohesion", static_cast<float>(0.99 * c_crit), true},
      {"just above the critical cohesion", static_cast<float>(1.01 * c_crit), false},
      {"5000 Pa: FS 1.92", 5000.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = three_nodes({bank60});
    for (int i = 1; i <= 3; ++i)
      for (int side = 1; side <= 2; ++side) m->sed.SK_COHESION(i, side) = c.cohesion;
    const std::vector<float> w0 = m->sec.CP_W, z0 = m->sec.CP_Z;
    testing::internal::CaptureStdout();
    bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->sed.BANK_FAIL_FLAG, c.fails);
    if (!c.fails) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(m->sec.CP_W, w0);
      EXPECT_EQ(m->sed.ND_BED_ACC_AREA_CHANGE[2], 0.0f);
      continue;
    }
    std::string expect;
    for (const char* node : {"    1", "    2", "    3"})
      expect += std::string(20, ' ') + "Left bank failure at node" + node + "\n" +
                std::string(20, ' ') + "Right bank failure at node" + node + "\n";
    EXPECT_EQ(out, expect);

    const double V = Aw * 0.7;
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      // The bank top goes to where the plane meets the floodplain, 2 m
      // from the toe; the toe stays.
      EXPECT_NEAR(W(*m, i, 2), toe - 2, 2e-5);
      EXPECT_NEAR(W(*m, i, 5), 20 - toe + 2, 2e-5);
      EXPECT_EQ(Z(*m, i, 2), 12.0f);
      EXPECT_EQ(W(*m, i, 3), toe);
      EXPECT_EQ(W(*m, i, 1), 0.0f);
      // The accumulated bed change loses the whole solid wedge of both
      // banks, and the toe store gains it, at a link's first and last node
      // as inside it: what the bank loses lies at its toe.
      EXPECT_NEAR(m->sed.ND_BED_ACC_AREA_CHANGE[i], -2 * V, 2e-4);
      EXPECT_NEAR(m->sed.SZ_BED_ACC_AREA_CHANGE(i, 2), -2 * V * 0.6, 2e-4);
      EXPECT_NEAR(m->sed.SZ_TOE_STORE(i, 1, 1), V * 0.4, 1e-4);
      EXPECT_NEAR(m->sed.SZ_TOE_STORE(i, 2, 2), V * 0.6, 1e-4);
    }
  }
}

TEST(BankFailure, FaceOfThreeSegmentsIsLaidOnThePlane) {
  // The 60-degree face with points at a third and two thirds of its height:
  // the bank angle is taken to the middle of the lowest segment,
  // atan(2 / (5/6 x 1.1547)).
  const double c = 2 / std::tan(kPi / 3);
  const float toe = static_cast<float>(3 + c);
  const float p1 = static_cast<float>(3 + c / 3), p2 = static_cast<float>(3 + 2 * c / 3);
  const float z1 = 12 - 2.0f / 3, z2 = 12 - 4.0f / 3;
  const Sec face = {{{0, 12, .03f}, {3, 12, .03f}, {p1, z1, .03f}, {p2, z2, .03f}, {toe, 10, .03f},
                     {20 - toe, 10, .03f}, {20 - p2, z2, .03f}, {20 - p1, z1, .03f},
                     {17, 12, .03f}, {20, 12, .03f}},
                    2, 5, 6, 9};
  auto m = three_nodes({face});
  testing::internal::CaptureStdout();
  bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(m->sed.BANK_FAIL_FLAG);

  const double theta = (std::atan(2 / (5 * c / 6)) + kPi / 6) / 2;
  const double wf = toe - 2 / std::tan(theta);
  const double Aw = 0.5 * 2 * (2 / std::tan(theta) - c);
  EXPECT_NEAR(W(*m, 2, 2), wf, 2e-5);
  // k positions from the toe: k / 3 of the way to the failure point.
  EXPECT_NEAR(W(*m, 2, 4), toe - (toe - wf) / 3, 2e-5);
  EXPECT_NEAR(W(*m, 2, 3), toe - 2 * (toe - wf) / 3, 2e-5);
  EXPECT_NEAR(Z(*m, 2, 4), 10 + 2.0 / 3, 1e-5);
  EXPECT_NEAR(Z(*m, 2, 3), 10 + 4.0 / 3, 1e-5);
  EXPECT_NEAR(W(*m, 2, 7), 20 - (toe - (toe - wf) / 3), 2e-5);
  EXPECT_NEAR(m->sed.ND_BED_ACC_AREA_CHANGE[2], -2 * Aw * 0.7, 2e-4);
}

TEST(BankFailure, PlaneReachingARisingFloodplainPullsItsPointsOntoTheNewTop) {
  // The 60-degree bank under a floodplain rising from 12.5 m at station 2 to
  // 14 m at station 0: the 45-degree plane passes above the point at 2 and
  // meets the segment beyond it at W = 0.6188 (14 - 0.75 W = 14.1547 - W).
  const double c = 2 / std::tan(kPi / 3);
  const float toe = static_cast<float>(3 + c);
  const Sec s = {{{0, 14, .03f}, {2, 12.5f, .03f}, {3, 12, .03f}, {toe, 10, .03f},
                  {20 - toe, 10, .03f}, {17, 12, .03f}, {20, 12, .03f}},
                 3, 4, 5, 6};
  auto m = three_nodes({s});
  testing::internal::CaptureStdout();
  bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(m->sed.BANK_FAIL_FLAG);

  const double wt = 3 + c, wf = (wt - 4) / 0.25, zf = 14 - 0.75 * wf;
  // Polygon toe, bank top, floodplain point, failure point (shoelace).
  const double px[] = {wt, 3, 2, wf}, pz[] = {10, 12, 12.5, zf};
  double area2 = 0;
  for (int k = 0; k < 4; ++k) area2 += px[k] * pz[(k + 1) % 4] - px[(k + 1) % 4] * pz[k];
  EXPECT_NEAR(W(*m, 2, 3), wf, 1e-4);
  EXPECT_NEAR(Z(*m, 2, 3), zf, 1e-4);
  // The floodplain point inside the wedge comes onto the new bank top.
  EXPECT_EQ(W(*m, 2, 2), W(*m, 2, 3));
  EXPECT_EQ(Z(*m, 2, 2), Z(*m, 2, 3));
  EXPECT_EQ(W(*m, 2, 1), 0.0f);
  EXPECT_EQ(Z(*m, 2, 1), 14.0f);
  // With the right bank's wedge of 2 - 2 / sqrt 3.
  const double both = std::abs(area2) / 2 + 2 - 2 / std::sqrt(3.0);
  EXPECT_NEAR(m->sed.SZ_BED_ACC_AREA_CHANGE(2, 1), -0.4 * 0.7 * both, 2e-4);
}

TEST(BankFailure, VerticalBankFailsWhenItsWedgeCounts) {
  struct Case {
    const char* what;
    float height;
    bool fails;
  };
  const Case cases[] = {
      {"vertical 2 m bank fails whatever its cohesion", 2.0f, true},
      {"vertical 12 mm bank: wedge of 0.00004 m2", 0.012f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float top = 10.0f + c.height;
    const Sec s = {{{0, top, .03f}, {4, top, .03f}, {4.0005f, 10, .03f}, {16, 10, .03f},
                    {17, top, .03f}, {20, top, .03f}},
                   2, 3, 4, 5};
    auto m = three_nodes({s});
    for (int i = 1; i <= 3; ++i)
      for (int side = 1; side <= 2; ++side) m->sed.SK_COHESION(i, side) = 1e6f;
    testing::internal::CaptureStdout();
    bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->sed.BANK_FAIL_FLAG, c.fails);
    EXPECT_EQ(out.find("Right bank"), std::string::npos);  // the sloped bank stands
    if (c.fails) {
      // A bank 0.5 mm wide counts as 1 mm wide: the plane at half of
      // atan(2 / 0.001) + 30 degrees meets the floodplain 2 / tan theta back
      // from the toe.
      const double theta = (std::atan(2 / 0.001) + kPi / 6) / 2;
      EXPECT_NEAR(W(*m, 2, 2), 4.0005 - 2 / std::tan(theta), 2e-5);
      EXPECT_EQ(W(*m, 2, 5), 17.0f);
    } else {
      EXPECT_EQ(W(*m, 2, 2), 4.0f);
    }
  }
}

TEST(BankProcesses, VSectionTakesNoErosionOrFailure) {
  // Both toes are the one lowest point: neither bank moves it.
  const Sec v = {{{0, 12, .03f}, {9, 12, .03f}, {10, 10, .03f}, {11, 12, .03f}, {20, 12, .03f}},
                 2, 3, 3, 4};
  auto m = three_nodes({v});
  const std::vector<float> w0 = m->sec.CP_W, z0 = m->sec.CP_Z;
  testing::internal::CaptureStdout();
  bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);
  bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m->sec.CP_W, w0);
  EXPECT_EQ(m->sec.CP_Z, z0);
  EXPECT_FALSE(m->sed.BANK_FAIL_FLAG);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(m->sed.ND_BANK_SUPPLY[i], 0.0f);
    EXPECT_EQ(m->sed.ND_BED_ACC_AREA_CHANGE[i], 0.0f);
  }

  // The same banks with a bed between the toes do erode and fail.
  const Sec bed = {{{0, 12, .03f}, {9, 12, .03f}, {9.9f, 10, .03f}, {10.1f, 10, .03f},
                    {11, 12, .03f}, {20, 12, .03f}},
                   2, 3, 4, 5};
  auto n = three_nodes({bed});
  testing::internal::CaptureStdout();
  bk_erosion(n->net, n->sec, n->hyd, n->run, n->sed, 3, 1);
  bk_failure(n->net, n->sec, 9.81f, n->sed, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(n->sed.ND_BANK_SUPPLY[2], 0.0f);
  EXPECT_TRUE(n->sed.BANK_FAIL_FLAG);
}

TEST(BankProcesses, MovedPointsAreSeenByTheKeptSectionValues) {
  // The sweeps evaluate sections through kept values, which serve while the
  // section's change stamp stands: both bank processes must give the
  // sections they move a new one.
  const float toe = static_cast<float>(3 + 2 / std::tan(kPi / 3));
  const Sec bank60 = {{{0, 12, .03f}, {3, 12, .03f}, {toe, 10, .03f}, {20 - toe, 10, .03f},
                       {17, 12, .03f}, {20, 12, .03f}},
                      2, 3, 4, 5};
  for (const bool failure : {false, true}) {
    SCOPED_TRACE(failure ? "failure" : "erosion");
    auto m = three_nodes({bank60});
    for (int i = 1; i <= 3; ++i) m->sed.SK_TAUC(i, 1) = m->sed.SK_TAUC(i, 2) = 0.77f;
    auto memo = std::make_unique<XsMemo>();
    auto area = [&](int i, bool kept) {
      float n[3] = {0, 0, 0};
      return kept ? xs_props_depth(m->sec, *memo, i, 11.5f, 0.0f, n[0], n[1], n[2]).A
                  : xs_props(m->sec, i, 11.5f, n[0], n[1], n[2]).A;
    };
    float before[4];
    for (int i = 1; i <= 3; ++i) before[i] = area(i, true);
    testing::internal::CaptureStdout();
    if (failure) bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
    else bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GT(area(i, false), before[i]) << i;  // the banks went back
      EXPECT_EQ(area(i, true), area(i, false)) << i;
    }
  }
}

namespace {

// The material under node i's points (m2 above elevation 0): trapezoid by
// trapezoid, an overhang counting back.
double material(const ModelState& m, int i) {
  double a = 0.0;
  for (int e = m.sec.first(i); e < m.sec.CS_LASTPT[i]; ++e)
    a += (double(m.sec.CP_W[e + 1]) - m.sec.CP_W[e]) * (double(m.sec.CP_Z[e]) + m.sec.CP_Z[e + 1]) / 2;
  return a;
}

double toe_store(const ModelState& m, int i) {
  double v = 0.0;
  for (int k = 1; k <= m.sed.SD_NCLASS; ++k)
    v += double(m.sed.SZ_TOE_STORE(i, k, 1)) + m.sed.SZ_TOE_STORE(i, k, 2);
  return v;
}

}  // namespace

// What a bank loses is what its points lose: the change of the material
// under them is booked at the node, and its solids (porosity 0.3) reached
// the flow or lie at the toes. A vertical face whose top comes down over a
// floodplain rising from it drags the floodplain's edge with it (more than
// the overhang's triangle); a failure plane that reaches such a floodplain
// cuts into it.
TEST(BankProcesses, WhatABankLosesIsWhatItsPointsLose) {
  const float toe60 = static_cast<float>(3 + 2 / std::tan(kPi / 3));
  struct Case {
    const char* what;
    Sec sec;
    bool failure;
    float stage = 11.0f;
  };
  const Case cases[] = {
      {"erosion under a vertical face below a rising floodplain",
       {{{0, 14, .03f}, {4, 12, .03f}, {4, 10, .03f}, {16, 10, .03f}, {16, 12, .03f},
         {20, 14, .03f}},
        2, 3, 4, 5},
       false},
      {"erosion with the water over the bank tops",
       {{{0, 12, .03f}, {3, 12, .03f}, {4, 10, .03f}, {16, 10, .03f}, {17, 12, .03f},
         {20, 12, .03f}},
        2, 3, 4, 5},
       false, 12.5f},
      {"failure reaching a rising floodplain",
       {{{0, 14, .03f}, {2, 12.5f, .03f}, {3, 12, .03f}, {toe60, 10, .03f}, {20 - toe60, 10, .03f},
         {17, 12, .03f}, {20, 12, .03f}},
        3, 4, 5, 6},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = three_nodes({c.sec});
    for (int i = 1; i <= 3; ++i) {
      m->sed.SK_TAUC(i, 1) = m->sed.SK_TAUC(i, 2) = 0.77f;
      m->hyd.ND_STAGE[i] = c.stage;
    }
    double before[4], stores[4];
    for (int i = 1; i <= 3; ++i) before[i] = material(*m, i), stores[i] = toe_store(*m, i);
    testing::internal::CaptureStdout();
    if (c.failure) bk_failure(m->net, m->sec, 9.81f, m->sed, 1);
    else bk_erosion(m->net, m->sec, m->hyd, m->run, m->sed, 3, 1);
    testing::internal::GetCapturedStdout();
    const double L[] = {0, 50, 150, 100};  // half the reaches beside each node
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const double lost = before[i] - material(*m, i);
      ASSERT_GT(lost, 1e-3);
      EXPECT_NEAR(m->sed.ND_SECT_AREA_BOOKED[i], -lost, 1e-6 * lost + 1e-9);
      EXPECT_NEAR(m->sed.ND_SECT_SOLID_BOOKED[i], -0.7 * lost, 1e-6 * lost + 1e-9);
      // Delivered per metre, less what the banks owe the flow (what their
      // points could not show yet).
      const double delivered = m->sed.ND_BANK_SUPPLY[i] / L[i];
      const double owed = m->sed.ND_BANK_OWED(i, 1) + m->sed.ND_BANK_OWED(i, 2);
      EXPECT_NEAR(toe_store(*m, i) - stores[i] + delivered - owed, 0.7 * lost, 1e-5 * lost);
    }
  }
}
