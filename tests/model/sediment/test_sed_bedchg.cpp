// Bed change at one node and the sorting of its layers: the class
// inventory of every sorting case, the cut of negative fractions, the
// D50/D90 stop, the safeguards of the closed form and the suspended-load
// method 3.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/sediment/sed_bedchg.hpp"
#include "sed_fixtures.hpp"
#include "sed_network.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using sedtest::classes;

namespace {

// Node 1 of a bed of three classes whose layers differ.
std::unique_ptr<SedimentState> layered_bed() {
  auto sed = std::make_unique<SedimentState>();
  sed->SD_NCLASS = 3;
  sed->SD_DIAM = classes({0.0003f, 0.002f, 0.016f});
  sed->SD_SPGR = classes({2.65f, 2.65f, 2.65f});
  sed->SD_DLIM = sedtest::limits({0.0002f, 0.0005f, 0.004f, 0.032f});
  const float top[] = {0.2f, 0.3f, 0.5f}, mid[] = {0.5f, 0.3f, 0.2f}, org[] = {0.1f, 0.8f, 0.1f};
  for (int k = 1; k <= 3; ++k) {
    sed->SZ_BED_FRCT_TOP(1, k) = top[k - 1];
    sed->SZ_BED_FRCT_MID(1, k) = mid[k - 1];
    sed->SZ_BED_FRCT_ORG(1, k) = org[k - 1];
  }
  sed->ND_BED_D50[1] = 0.003f;
  return sed;
}

}  // namespace

// Whatever way the bottom of the mixing layer moves, every class is
// accounted for: top plus middle layer after = top plus middle layer
// before + the class's bed change + its share of what came up from the
// base material.
TEST(Sortnew, ConservesTheInventoryOfEveryClass) {
  struct Case {
    const char* what;
    float a_old, a, s_old;
    SedClassArray dAk;
    float slope;  // 0: no class mobile; 0.05: all mobile, middle topped up
  };
  const Case cases[] = {
      {"bottom down into the middle layer", 0.5f, 0.7f, 0.5f, classes({0.03f, 0.01f, 0.01f}), 0.0f},
      {"bottom down through the middle layer", 0.5f, 0.7f, 0.1f, classes({-0.01f, -0.02f, -0.02f}), 0.0f},
      {"bottom up, surplus to the middle layer", 0.7f, 0.5f, 0.3f, classes({0.05f, 0.03f, 0.02f}), 0.0f},
      {"middle layer topped up from the base", 0.7f, 0.5f, 0.3f, classes({0.05f, 0.03f, 0.02f}), 0.05f},
  };
  RunSettings run;
  run.KVL_SED_MIXLAYER_THICKNESS = 0.1f;
  for (const Case& c : cases) {
    auto sed = layered_bed();
    SortLayers s;
    s.node = 1;
    s.a_old = c.a_old;
    s.a = c.a;
    s.s_old = c.s_old;
    s.d_area_k = c.dAk;
    s.d_area = c.dAk[1] + c.dAk[2] + c.dAk[3];
    s.width = 10.0f;  // topped up to 0.1 x 10 = 1 m2
    s.hradius = 1.0f;
    s.slope = c.slope;
    s.manning = 0.03f;
    const SedimentState before = *sed;
    sortnew(s, run, *sed);

    const float s_new = sed->ND_SBSLYR_AREA[1];
    const float drawn = c.a + s_new - c.a_old - c.s_old - s.d_area;
    float top = 0.0f, mid = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      const float after = c.a * sed->SZ_BED_FRCT_TOP(1, k) + s_new * sed->SZ_BED_FRCT_MID(1, k);
      const float expect = c.a_old * before.SZ_BED_FRCT_TOP(1, k) +
                           c.s_old * before.SZ_BED_FRCT_MID(1, k) + c.dAk[k] +
                           drawn * before.SZ_BED_FRCT_ORG(1, k);
      EXPECT_NEAR(after, expect, 1e-6f) << c.what << " class " << k;
      top += sed->SZ_BED_FRCT_TOP(1, k);
      mid += sed->SZ_BED_FRCT_MID(1, k);
    }
    EXPECT_NEAR(top, 1.0f, 1e-6f) << c.what;
    EXPECT_NEAR(mid, 1.0f, 1e-6f) << c.what;
    if (c.slope > 0.0f) {
      EXPECT_EQ(s_new, 1.0f) << c.what;
    } else {
      EXPECT_GE(drawn, -1e-6f) << c.what;
    }
    // Through the middle layer, the base material becomes the middle layer.
    if (s_new == 0.0f) {
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(sed->SZ_BED_FRCT_MID(1, k), before.SZ_BED_FRCT_ORG(1, k));
    }
  }
}

// The middle layer is topped up from the base material where more than a
// tenth of the new top layer (before the cut of negative fractions) is
// mobile. Under this shear the two finer classes move and the coarsest
// does not.
TEST(Sortnew, TopUpWhenMoreThanATenthIsMobile) {
  struct Case {
    const char* what;
    SedClassArray dAk;  // new top fractions (top x 0.4 + dAk) / 0.5
    float s_new;        // 0.6 without the top-up, 0.1 m x 10 m with it
  };
  const Case cases[] = {
      {"0.05 and 0.06 mobile", classes({-0.055f, -0.09f, 0.245f}), 1.0f},
      {"0.3 and -0.25 mobile", classes({0.07f, -0.245f, 0.275f}), 0.6f},
  };
  RunSettings run;
  run.KVL_SED_MIXLAYER_THICKNESS = 0.1f;
  for (const Case& c : cases) {
    auto sed = layered_bed();
    SortLayers s;
    s.node = 1;
    s.a_old = 0.7f;
    s.a = 0.5f;
    s.s_old = 0.3f;
    s.d_area_k = c.dAk;
    s.d_area = 0.1f;
    s.width = 10.0f;
    s.hradius = 1.0f;
    s.slope = 8.1e-4f;
    s.manning = 0.03f;
    sortnew(s, run, *sed);
    EXPECT_FLOAT_EQ(sed->ND_SBSLYR_AREA[1], c.s_new) << c.what;
  }
}

TEST(Sortnew, CutsNegativeFractionsAndRenormalises) {
  auto sed = layered_bed();
  RunSettings run;
  SortLayers s;
  s.node = 1;
  s.a_old = 0.7f;
  s.a = 0.5f;
  s.s_old = 0.3f;
  s.d_area_k = classes({0.3f, -0.25f, 0.05f});  // more of class 2 leaves than the layer holds
  s.d_area = 0.1f;
  sortnew(s, run, *sed);
  EXPECT_EQ(sed->SZ_BED_FRCT_TOP(1, 2), 0.0f);
  float sum = 0.0f;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_GE(sed->SZ_BED_FRCT_TOP(1, k), 0.0f);
    sum += sed->SZ_BED_FRCT_TOP(1, k);
  }
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // D50 of the new top layer.
  float d50 = 0.0f, d90 = 0.0f;
  SedClassArray f{};
  for (int k = 1; k <= 3; ++k) f[k] = sed->SZ_BED_FRCT_TOP(1, k);
  sed_d50d90(3, sed->SD_DLIM, f, d50, d90);
  EXPECT_EQ(sed->ND_BED_D50[1], d50);
  EXPECT_EQ(sed->ND_BED_D90[1], d90);
}

TEST(Sortnew, BouldersAboveOneMetreStopTheRun) {
  kvltest::TempDir d;
  const auto r = kvltest::run_function(
      [] {
        SedimentState sed;
        sed.SD_NCLASS = 2;
        sed.SD_DIAM = classes({0.5f, 2.0f});
        sed.SD_SPGR = classes({2.65f, 2.65f});
        sed.SD_DLIM = sedtest::limits({0.1f, 1.0f, 3.0f});
        sed.SZ_BED_FRCT_TOP(7, 2) = 1.0f;
        sed.SZ_BED_FRCT_MID(7, 2) = 1.0f;
        SortLayers s;
        s.node = 7;
        s.a_old = s.a = 1.0f;
        sortnew(s, RunSettings{}, sed);
      },
      d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" aaaaaaa           7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error detected in D50 or D90 (either > 1.0)"), std::string::npos);
  EXPECT_NE(kvltest::read_file(d.file("kvl_err.txt")).find("sortnew"), std::string::npos);
}

namespace {

// Node 1, the first node of a source link of a channel with steady flow,
// about to change its bed: the previous level shifted, every class in bed
// load with coefficient `alpha`, capacity `cap` and arriving discharge
// `qs`.
struct FirstNode {
  std::unique_ptr<ModelState> s;
  BedChangeNode nd;
};

FirstNode first_node(float alpha, float cap, float qs) {
  sedtest::NetSpec g;
  g.bed = {10.0f, 9.8f};
  g.links = {{1, 2}};
  FirstNode f{sedtest::make_network(g), {}};
  ModelState& s = *f.s;
  sedtest::set_flow(s, 20.0f, sedtest::normal_depth(s, 1, 20.0f, 0.002f));
  sedtest::set_sediment(s, {0.0003f, 0.002f, 0.016f}, {0.0002f, 0.0005f, 0.004f, 0.032f},
                        {0.3f, 0.4f, 0.3f});
  SedimentState& sed = s.sed;
  sed.ND_MIXLYR_AREA[1] = s.hyd.ND_WIDTH_MC[1] * s.run.KVL_SED_MIXLAYER_THICKNESS;
  sed_shift(2, 3, s.hyd, sed);
  for (int k = 1; k <= 3; ++k) {
    sed.SED_CAP_POT[k] = cap;
    sed.SZ_ADAPT_COEF(1, k) = alpha;
    sed.SZ_SED_DISCH(1, k) = qs;
  }
  sed.SED_ALPHA_BED = 0.01f;
  BedChangeNode& nd = f.nd;
  nd.node = nd.first = 1;
  nd.dmax = 0.05f * s.hyd.ND_HDEPTH_MC[1];
  nd.width = s.hyd.ND_WIDTH_MC[1];
  nd.dx = 1e-4f;
  nd.u = nd.u_up = nd.u_old = nd.u_up_old = s.hyd.ND_Q_MC[1] / s.hyd.ND_AREA_MC[1];
  nd.hradius = s.hyd.ND_HRADIUS[1];
  nd.slope = s.hyd.ND_FSLOPE[1];
  return f;
}

}  // namespace

TEST(SedBedchg, DepositionIsHeldToTheLimitAndTheMixingLayer) {
  FirstNode f = first_node(0.01f, 0.001f, 1.0f);  // a hundredfold overload
  f.nd.dmax = 0.01f;
  sed_bedchg(f.nd, f.s->run, f.s->hyd, f.s->sed);
  const SedimentState& sed = f.s->sed;
  const float dA = sed.ND_BED_AREA_STEP[1];
  EXPECT_GT(dA, 0.0f);
  EXPECT_LE(dA, 0.01f * f.nd.width);
  EXPECT_LE(dA, sed.ND_MIXLYR_AREA[1]);
  // The coefficients were scaled down to get there, by at least half.
  EXPECT_LE(sed.SZ_ADAPT_COEF(1, 1), 0.005f);
  // The first node passes what arrives.
  EXPECT_EQ(sed.SZ_SED_DISCH(1, 2), 1.0f);
}

TEST(SedBedchg, ErosionIsHeldToTheMixingLayer) {
  FirstNode f = first_node(0.01f, 1.0f, 0.0f);  // capacity far above the supply
  sed_bedchg(f.nd, f.s->run, f.s->hyd, f.s->sed);
  const SedimentState& sed = f.s->sed;
  const float dA = sed.ND_BED_AREA_STEP[1];
  EXPECT_LT(dA, 0.0f);
  EXPECT_LE(-dA, sed.ND_MIXLYR_AREA_OLD[1]);
  EXPECT_GE(dA + sed.ND_MIXLYR_AREA_OLD[1] + sed.ND_SBSLYR_AREA_OLD[1], sed.ND_MIXLYR_AREA[1]);
  EXPECT_LT(sed.SZ_ADAPT_COEF(1, 1), 0.01f);
}

// Erosion that takes the bottom of the mixing layer down exchanges with
// the middle layer: the class changes still close with the new top
// fractions, dA_k = dt alpha (Qs - TOP_k CAP) / (1 - p).
TEST(SedBedchg, ErosionIntoTheMiddleLayerClosesEveryClassBalance) {
  FirstNode f = first_node(0.01f, 0.004f, 0.0005f);
  SedimentState& sed = f.s->sed;
  const float mid[] = {0.6f, 0.3f, 0.1f};
  for (int k = 1; k <= 3; ++k) sed.SZ_BED_FRCT_MID(1, k) = mid[k - 1];
  sed_bedchg(f.nd, f.s->run, f.s->hyd, sed);
  ASSERT_LT(sed.ND_BED_AREA_STEP[1], 0.0f);
  ASSERT_LT(sed.ND_MIXLYR_AREA_OLD[1] + sed.ND_BED_AREA_STEP[1], sed.ND_MIXLYR_AREA[1]);
  const float dt = f.s->run.RUN_DT;
  for (int k = 1; k <= 3; ++k) {
    const float w = dt / (1.0f - sed.ND_POROSITY[1]) * sed.SZ_ADAPT_COEF(1, k);
    EXPECT_NEAR(sed.SZ_BED_AREA_CHANGE(1, k), w * (0.0005f - sed.SZ_SED_CAP(1, k)), 1e-7f) << k;
  }
}

// A node whose layers are used up above the hard bottom cannot supply its
// mixing layer: after every safeguard has run out, exchange is switched
// off and the node accepted.
TEST(SedBedchg, ExhaustedLayersEndTheSafeguards) {
  FirstNode f = first_node(0.01f, 0.002f, 0.002f);
  SedimentState& sed = f.s->sed;
  sed.ND_MIXLYR_AREA_OLD[1] = 0.0f;
  sed.ND_SBSLYR_AREA_OLD[1] = 0.0f;
  const float a0 = sed.ND_MIXLYR_AREA[1];
  sed_bedchg(f.nd, f.s->run, f.s->hyd, sed);
  EXPECT_EQ(sed.ND_BED_AREA_STEP[1], 0.0f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(sed.SZ_ADAPT_COEF(1, k), 0.0f);
  EXPECT_NEAR(sed.ND_MIXLYR_AREA[1], a0 * std::pow(0.9, 50), 1e-3 * a0 * std::pow(0.9, 50));
}

TEST(SedBedchg, SuspendedMethodThreeRecomputesTheNodeOnce) {
  struct Case {
    const char* what;
    float alpha, cap, qs;
    float a_sus3;  // expected factor, times KVL_SED_ADAPTLTH_SUSPLOAD
  };
  const Case cases[] = {{"only deposition", 0.01f, 0.001f, 0.01f, 0.5f},
                        {"only erosion", 0.01f, 0.01f, 0.001f, 2.0f},
                        {"no exchange at first", 0.0f, 0.01f, 0.001f, 2.0f}};
  for (const Case& c : cases) {
    FirstNode f = first_node(c.alpha, c.cap, c.qs);
    ModelState& s = *f.s;
    s.run.KVL_SED_METH_SUS_ADAPTLTH = 3;
    s.run.KVL_SED_ADAPTLTH_SUSPLOAD = 0.4f;
    f.nd.class_susp = 2;  // classes 1 and 2 in suspension
    for (int k = 1; k <= 3; ++k) s.sed.SD_FALL_VEL[k] = 0.01f * static_cast<float>(k);
    sed_bedchg(f.nd, s.run, s.hyd, s.sed);
    EXPECT_FLOAT_EQ(s.sed.SED_A_SUS3, c.a_sus3 * 0.4f) << c.what;
    const float uh = f.nd.u * s.hyd.ND_AREA_MC[1] / f.nd.width;
    for (int k = 1; k <= 2; ++k)
      EXPECT_FLOAT_EQ(s.sed.SZ_ADAPT_COEF(1, k),
                      std::min(s.sed.SED_A_SUS3 * s.sed.SD_FALL_VEL[k] / (uh + 1e-5f), 0.01f))
          << c.what << " class " << k;
    EXPECT_EQ(s.sed.SZ_ADAPT_COEF(1, 3), c.alpha) << c.what;  // bed load keeps its own
  }
}
