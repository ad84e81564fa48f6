// The shared frame of the structure links: record matching, perturbed
// discharges, the upstream energy balance against the specific-energy
// equation of a rectangle, the trapezoid critical and normal depths against
// their defining equations, and the set-up check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/flow/st_frame.hpp"
#include "structure_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using sttest::kS;
using sttest::root;

TEST(StFrame, LinksOfAKindMeetTheirRecordsInLinkOrder) {
  // Links: 1 culvert, 2 plain, 3 bridge, 4 culvert, 5 culvert (one record
  // short), 6 two-node link of kind 6 (ends above a culvert: not a
  // structure link itself), 7 an MF structure, 8 the MF outlet (kind 1, not
  // one of the MF links of the network).
  Network net;
  const int rows[][3] = {{1, 10, 6}, {3, 11, 3}, {1, 20, 7}, {1, 30, 6},
                         {1, 40, 6}, {2, 50, 6}, {1, 60, 8}, {1, 70, 1}};
  net.LK_COUNT = 8;
  for (int l = 1; l <= 8; ++l) {
    net.ILNCHR(l, 1) = rows[l - 1][0];
    net.ILNCHR(l, 5) = rows[l - 1][1];
    net.ILNCHR(l, 7) = rows[l - 1][2];
  }
  std::vector<std::pair<int, int>> cl, br;
  st_links(net, LK_KIND_CULVERT, 2, [&](int k, int S) { cl.push_back({k, S}); });
  st_links(net, LK_KIND_BRIDGE, 1, [&](int k, int S) { br.push_back({k, S}); });
  EXPECT_EQ(cl, (std::vector<std::pair<int, int>>{{1, 10}, {2, 30}}));
  EXPECT_EQ(br, (std::vector<std::pair<int, int>>{{1, 20}}));
  std::vector<std::pair<int, int>> mf;
  st_links(net, LK_KIND_MF, 2, [&](int k, int S) { mf.push_back({k, S}); });
  EXPECT_EQ(mf, (std::vector<std::pair<int, int>>{{1, 60}}));
}

TEST(StFrame, PerturbedDischarges) {
  struct Case {
    const char* what;
    StQpair got;
    float m, p;
  };
  const Case cases[] = {
      {"culvert 0.3: by a tenth", st_qpert(0.3f), 0.27f, 0.33f},
      {"bridge 1: by 0.1", st_qpert(1.0f), 0.9f, 1.1f},
      {"culvert 10: by 0.25 at most", st_qpert(10.0f), 9.75f, 10.25f},
      {"drop 0.3: Q- 0.05 is too small, half and one and a half", st_qpert_step(0.3f, 0.25f), 0.15f,
       0.45f},
      {"drop 0.4: Q- 0.15", st_qpert_step(0.4f, 0.25f), 0.2f, 0.6f},
      {"outlet 0.75: Q- exactly 0.25 still halves", st_qpert_step(0.75f, 0.5f), 0.375f, 1.125f},
      {"drop 2: by 0.25", st_qpert_step(2.0f, 0.25f), 1.75f, 2.25f},
      {"outlet 0.6", st_qpert_step(0.6f, 0.5f), 0.3f, 0.9f},
      {"outlet 3", st_qpert_step(3.0f, 0.5f), 2.5f, 3.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(c.got.m, c.m);
    EXPECT_FLOAT_EQ(c.got.p, c.p);
  }
}

TEST(StEbal, SubcriticalDepthOfARectangle) {
  // Rectangle 3 m wide at U, Q 6 m3/s, specific energy 2 m: y = 1.94617.
  auto s = sttest::structure_net(LK_KIND_CULVERT);
  const float bed = s->net.ND_THALWEG[sttest::kU];
  const float y = st_ebal(s->sec, s->hyd, kS, 6.0f, 9.81f, bed, 2.0f, 1.0f, 2.0f);
  const double want = root(1.0, 2.0, [](double d) { return sttest::rect_energy(d, 6.0) - 2.0; });
  EXPECT_NEAR(want, 1.94617, 1e-5);
  EXPECT_NEAR(y, want, 0.0005 * want);

  // The same through the target form: E* above L* gives the upper bound E*.
  EXPECT_FLOAT_EQ(st_ebal_target(s->sec, s->hyd, kS, 6.0f, 9.81f, bed, 2.0f, 1.0f), y);
}

TEST(StEbal, MomentumCoefficientOfASectionWithOverbanks) {
  // U with floodplains 20 m wide 1 m above a main channel 3 m wide (n 0.08
  // on the floodplains, 0.03 in the channel), 30 m3/s, specific energy
  // 2 m. The balance takes beta V^2/2g, beta = A sum(K_i^2/A_i) / K^2,
  // which differs there from alpha = A^2 sum(K_i^3/A_i^2) / K^3.
  auto s = sttest::structure_net(LK_KIND_CULVERT);
  const float bed = s->net.ND_THALWEG[sttest::kU];
  const float nf = 0.08f, nc = 0.03f;
  const sttest::Sec compound{{{0, bed + 3, nf},
                              {0, bed + 1, nf},
                              {20, bed + 1, nc},
                              {20, bed, nc},
                              {23, bed, nc},
                              {23, bed + 1, nf},
                              {43, bed + 1, nf},
                              {43, bed + 3, nf}},
                             3, 4, 5, 6};
  std::vector<sttest::Sec> secs;
  for (int k = 1; k <= 5; ++k) secs.push_back(k == sttest::kU ? compound : sttest::rect(bed));
  sttest::build_sections(s->sec, secs);
  const double Q = 30.0, target = 2.0;
  // Zones at depth y > 1: each floodplain (area 20 (y - 1), perimeter
  // 20 + (y - 1)), the channel (3 y, 3 + 2).
  auto coef = [](double y, bool energy) {
    const double Af = 20 * (y - 1), Pf = 20 + (y - 1), Ac = 3 * y, Pc = 5;
    const double Kf = std::pow(Af, 5.0 / 3) / (0.08 * std::pow(Pf, 2.0 / 3));
    const double Kc = std::pow(Ac, 5.0 / 3) / (0.03 * std::pow(Pc, 2.0 / 3));
    const double A = 2 * Af + Ac, K = 2 * Kf + Kc;
    if (energy)
      return A * A * (2 * Kf * Kf * Kf / (Af * Af) + Kc * Kc * Kc / (Ac * Ac)) / (K * K * K);
    return A * (2 * Kf * Kf / Af + Kc * Kc / Ac) / (K * K);
  };
  auto depth = [&](bool energy) {
    return root(1.5, 3.0, [&](double y) {
      const double v = Q / (40 * (y - 1) + 3 * y);
      return coef(y, energy) * v * v / (2 * 9.81) + y - target;
    });
  };
  const double want = depth(false), with_alpha = depth(true);
  ASSERT_GT(std::fabs(with_alpha - want), 0.005 * want);
  const float y = st_ebal(s->sec, s->hyd, kS, 30.0f, 9.81f, bed, 3.0f, 1.5f, 2.0f);
  EXPECT_NEAR(y, want, 0.0005 * want);
}

TEST(StEbal, TargetMetAtTheFirstMidpointAndTheDepthFloor) {
  auto s = sttest::structure_net(LK_KIND_CULVERT);
  const float bed = s->net.ND_THALWEG[sttest::kU];
  // No flow: the specific energy is the depth, met exactly at 1.5.
  EXPECT_EQ(st_ebal(s->sec, s->hyd, kS, 0.0f, 9.81f, bed, 2.0f, 1.0f, 1.5f), 1.5f);
  // A target below the minimum depth: the lower bound is held at 0.005.
  const float y = st_ebal(s->sec, s->hyd, kS, 0.0f, 9.81f, bed, 1.0f, -1.0f, 0.001f);
  EXPECT_GE(y, 0.005f);
  EXPECT_NEAR(y, 0.005f, 1e-5f);
}

TEST(StFrame, SecantOfEqualDepthsIsTheSteepestRating) {
  EXPECT_FLOAT_EQ(st_secant({1.0f, 2.0f}, 0.5f, 0.75f), 4.0f);
  EXPECT_FLOAT_EQ(st_secant({1.0f, 2.0f}, 0.5f, 0.5f), 100.0f);
}

TEST(StTrapezoid, GeometryCriticalAndNormalDepth) {
  struct Case {
    float b, z;
  };
  const Case cases[] = {{3.0f, 0.0f}, {2.0f, 1.5f}, {0.0f, 2.0f}};
  const double g = 9.81;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "b " << c.b << " z " << c.z);
    const double b = c.b, z = c.z;
    auto A = [&](double y) { return y * (b + z * y); };
    auto T = [&](double y) { return b + 2 * z * y; };
    auto R = [&](double y) { return A(y) / (b + 2 * y * std::sqrt(1 + z * z)); };
    EXPECT_NEAR(st_trap_area(0.8f, c.b, c.z), A(0.8), 1e-5);
    EXPECT_NEAR(st_trap_width(0.8f, c.b, c.z), T(0.8), 1e-5);
    EXPECT_NEAR(st_trap_rh(0.8f, c.b, c.z), R(0.8), 1e-5);

    // Critical flow: Q^2 T = g A^3; normal flow: Q = (1/n) A R^(2/3) sqrt(S).
    // Ceilings from well above the depth to below it: a depth outside
    // [0.01 H, H] is reported and still found.
    const double Q = 4.0;
    const double yc =
        root(1e-3, 5.0, [&](double y) { return g * std::pow(A(y), 3) - Q * Q * T(y); });
    const double n = 0.03, S = 0.002;
    const double yn = root(1e-3, 5.0, [&](double y) {
      return A(y) * std::pow(R(y), 2.0 / 3.0) * std::sqrt(S) / n - Q;
    });
    for (const float H : {5.0f, 0.5f, 300.0f}) {
      SCOPED_TRACE(testing::Message() << "ceiling " << H);
      float ycf, hcf;
      EXPECT_EQ(st_trap_yc(c.b, c.z, 4.0f, ycf, hcf, 9.81f, H), 0.01 * H <= yc && yc <= H);
      EXPECT_NEAR(ycf, yc, 0.0005 * yc);
      EXPECT_NEAR(hcf, A(ycf) / (2 * T(ycf)), 1e-5);
      float ynf = -1.0f;
      EXPECT_EQ(st_trap_yn(4.0f, 0.03f, 0.002f, c.b, c.z, H, 1.0f, ynf),
                0.01 * H <= yn && yn <= H);
      EXPECT_NEAR(ynf, yn, 0.001 * yn);
    }
  }
  // No discharge has no critical depth; a level surface no normal depth.
  float yc0 = -1.0f, hc0 = -1.0f;
  EXPECT_FALSE(st_trap_yc(3.0f, 0.0f, 0.0f, yc0, hc0, 9.81f, 5.0f));
  EXPECT_EQ(yc0, 0.0f);
  EXPECT_EQ(hc0, 0.0f);
  // A level surface gives no normal depth: the result keeps its value.
  float keep = 0.42f;
  EXPECT_FALSE(st_trap_yn(4.0f, 0.03f, 0.0f, 3.0f, 0.0f, 5.0f, 1.0f, keep));
  EXPECT_EQ(keep, 0.42f);
}

namespace {

// One culvert link at node 3, one bridge at node 5, one drop at node 7 and
// an MF structure on the last link, each with one valid record.
std::unique_ptr<ModelState> checked_network() {
  auto s = std::make_unique<ModelState>();
  Network& net = s->net;
  const int kinds[] = {3, 6, 3, 7, 3, 9, 1};
  net.LK_COUNT = 7;
  for (int l = 1; l <= 7; ++l) {
    net.ILNCHR(l, 1) = l % 2 == 0 || l == 7 ? 1 : 2;
    net.ILNCHR(l, 5) = l;
    net.ILNCHR(l, 7) = kinds[l - 1];
  }
  StructureRecords& st = s->st;
  st.CL_COUNT = st.BR_COUNT = st.DR_COUNT = st.MF_COUNT = 1;
  st.CL_RECNO[1] = 1;
  st.CL_TYPE[1] = 1;
  st.CL_INLET[1] = 1;
  st.CL_NBARREL[1] = 1;
  st.CL_LENGTH[1] = 10.0f;
  st.CL_RISE[1] = 1.0f;
  st.CL_ZINLET[1] = 10.0f;
  st.CL_ZOUTLET[1] = 9.9f;
  st.BR_WIDTH[1] = 5.0f;
  st.BR_WPIER[1] = 1.0f;
  st.DR_BWIDTH[1] = 2.0f;
  st.MF_NSEG[1] = 2;
  st.MF_NLAW_B[1][1] = st.MF_NLAW_B[1][2] = 2.0f;
  st.MF_NLAW_C[1][1] = st.MF_NLAW_C[1][2] = 1.5f;
  return s;
}

}  // namespace

TEST(StCheck, RefusesRecordsTheRelationsCannotUse) {
  struct Case {
    const char* what;
    void (*spoil)(ModelState&);
    std::string message;  // expected console line after "korvel: [st_check]: "
  };
  const Case cases[] = {
      {"valid records pass", [](ModelState&) {}, ""},
      {"a second culvert link without a record",
       [](ModelState& s) { s.net.ILNCHR(4, 7) = 6; },
       "CL table holds 1 records for 2 culvert links: link 4 would read record 2"},
      {"the MF outlet counts with the MF links",
       [](ModelState& s) { s.net.ILNCHR(6, 7) = 8; },
       "MF table holds 1 records for 2 other-structure links: link 7 would read record 2"},
      {"unknown barrel code, named by its table record",
       [](ModelState& s) {
         s.st.CL_TYPE[1] = 4;
         s.st.CL_RECNO[1] = 3;
       },
       "CL record 3: unknown CL_TYPE 4 (1 to 3 circular, 8 to 13 box)"},
      {"barrel no longer than its drop",
       [](ModelState& s) {
         s.st.CL_ZOUTLET[1] = 9.875f;
         s.st.CL_LENGTH[1] = 0.125f;
       },
       "CL record 1: culvert length 0.125 not above its level drop 0.125"},
      {"no barrel", [](ModelState& s) { s.st.CL_NBARREL[1] = 0; },
       "CL record 1: number of barrels 0 below 1"},
      {"box without span",
       [](ModelState& s) { s.st.CL_TYPE[1] = 8; },
       "CL record 1: barrel rise 1 or span 0 not above 0"},
      {"bridge piers fill the opening",
       [](ModelState& s) { s.st.BR_WPIER[1] = 5.0f; },
       "BR record 1: opening width less pier width 0, side slope 0: no flow area"},
      {"drop crest with a negative side slope",
       [](ModelState& s) { s.st.DR_SSLOPE[1] = -1.0f; },
       "DR record 1: crest width 2, side slope -1: no flow area"},
      {"MF exponent 0", [](ModelState& s) { s.st.MF_NLAW_C[1][2] = 0.0f; },
       "MF record 1: law segment 2 has B 2 and C 0: both must be above 0"},
      {"MF coefficient negative", [](ModelState& s) { s.st.MF_NLAW_B[1][1] = -2.0f; },
       "MF record 1: law segment 1 has B -2 and C 1.5: both must be above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = checked_network();
    c.spoil(*s);
    kvltest::TempDir d;
    auto r = kvltest::run_function(
        [&] {
          st_check(s->net, s->st);
          std::exit(0);
        },
        d.path);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "korvel: [st_check]: " + c.message + "\n");
    }
  }
}
