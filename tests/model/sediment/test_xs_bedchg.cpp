// Section change for the bed: area conservation by the shoelace formula
// between the old and the new section, closed forms of the trapezoid cases,
// the toe store of uniform lowering, the general section and the toe-order
// stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/flow/section_fixture.hpp"
#include "model/sediment/xs_bedchg.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using flowtest::Pt;
using flowtest::Sec;

namespace {

struct Node {
  std::unique_ptr<Sections> sec = std::make_unique<Sections>();
  std::unique_ptr<SedimentState> sed = std::make_unique<SedimentState>();
  NodeArray<float> thalweg{};
};

// Node 1 with the given section, a mixing layer 0.03 m thick above a hard
// bottom far below, and the narrowing limit of the section at entry.
std::unique_ptr<Node> make_node(const Sec& s, float bedw_min = 0.0f) {
  auto n = std::make_unique<Node>();
  flowtest::build_sections(*n->sec, {s});
  n->sed->ND_MIXLYR_THK_USER[1] = 0.03f;
  n->sed->ND_HARD_ELEV[1] = -100.0f;
  n->sed->ND_LYR_LOW(1, 1) = n->sed->ND_LYR_LOW(1, 2) = 1e9f;
  n->sed->ND_BEDW_MIN[1] = bedw_min;
  return n;
}

// Eight-point section: overbanks, bank tops at points 3 and 6, toes at 4
// and 5, given by its bank-top and toe stations and elevations.
Sec eight(float wlb, float zlb, float wlt, float zlt, float wrt, float zrt, float wrb, float zrb) {
  return Sec{{{wlb - 20, zlb + 1, 0.03f},
              {wlb - 10, zlb + 0.5f, 0.03f},
              {wlb, zlb, 0.03f},
              {wlt, zlt, 0.03f},
              {wrt, zrt, 0.03f},
              {wrb, zrb, 0.03f},
              {wrb + 10, zrb + 0.5f, 0.03f},
              {wrb + 20, zrb + 1, 0.03f}},
             3, 4, 5, 6};
}

// Area between the section's bank tops and a level high above it
// (shoelace over the points from the left to the right bank top, closed at
// that level), in double.
double area_below(const Sections& sec, int lb, int rb, double top = 100.0) {
  std::vector<std::pair<double, double>> p;
  for (int j = lb; j <= rb; ++j) p.emplace_back(sec.CP_W[j], sec.CP_Z[j]);
  p.emplace_back(sec.CP_W[rb], top);
  p.emplace_back(sec.CP_W[lb], top);
  double s = 0.0;
  for (std::size_t j = 0; j < p.size(); ++j) {
    const auto& a = p[j];
    const auto& b = p[(j + 1) % p.size()];
    s += a.first * b.second - b.first * a.second;
  }
  return std::fabs(s) / 2.0;
}

// Stations of the bank tops and toes of an eight-point section.
struct Trap {
  float wlb, wlt, wrt, wrb;
  explicit Trap(const Sec& s) : wlb(s.pts[2].w), wlt(s.pts[3].w), wrt(s.pts[4].w), wrb(s.pts[5].w) {}
};

float change(Node& n, float dA, float stage = 50.0f, float wmc = 0.0f, float amc = 0.0f) {
  n.sed->ND_BED_AREA_STEP[1] = dA;
  xs_bedchg(1, *n.sec, n.thalweg, *n.sed, stage, wmc, amc);
  return dA;
}

}  // namespace

// Every schematised case whose result no clamp limits moves the bed by
// exactly the area asked for: what the flow area above the bed loses
// (deposition) or gains (erosion). Uniform lowering also uncovers a strip
// of each bank, 0.5 |dA| (bank extent) / B, the material that goes to the
// toe stores.
TEST(XsBedchg, SchematisedCasesConserveArea) {
  struct Case {
    const char* what;
    Sec sec;
    float dA;
    float bedw_min;
    bool uniform;  // lowered uniformly: the bank strips come on top
  };
  const Case cases[] = {
      {"level toes, sloped banks, deposition", eight(0, 3, 6, 0, 16, 0, 22, 3), 2.0f, 7.5f, false},
      {"right toe lower, deposit beyond the triangle", eight(0, 3, 6, 0.5f, 16, 0, 22, 3), 4.0f, 7.5f, false},
      {"right toe lower, deposit within the triangle", eight(0, 3, 6, 0.5f, 16, 0, 22, 3), 1.0f, 7.5f, false},
      {"left toe lower, deposit beyond the triangle", eight(0, 3, 6, 0, 16, 0.4f, 22, 3), 5.0f, 7.5f, false},
      {"left toe lower, deposit within the triangle", eight(0, 3, 6, 0, 16, 0.4f, 22, 3), 0.5f, 7.5f, false},
      {"asymmetric banks, tilted bottom, erosion", eight(0, 3, 6, 0, 16, 0.2f, 25, 3), -2.0f, 7.5f, false},
      {"symmetric banks, erosion", eight(0, 3, 6, 0, 16, 0, 22, 3), -3.0f, 7.5f, false},
      {"walls of equal lean, erosion", eight(6, 3, 6, 0, 16, 0, 16, 3), -2.0f, 7.5f, false},
      {"low (vertical) left bank, erosion", eight(0, 0.005f, 6, 0, 16, 0, 22, 3), -2.0f, 7.5f, true},
      {"too narrow a bottom, erosion", eight(0, 3, 6, 0, 16, 0, 22, 3), -3.0f, 13.4f, true},
      {"bottom tilted too steeply, erosion", eight(0, 3, 6, 0, 16, 2.8f, 22, 3), -1.0f, 7.5f, true},
  };
  for (const Case& c : cases) {
    auto n = make_node(c.sec, c.bedw_min);
    const Trap t{c.sec};
    const double before = area_below(*n->sec, 3, 6);
    change(*n, c.dA);
    const double after = area_below(*n->sec, 3, 6);
    const double strips = c.uniform ? 0.5 * ((t.wlt - t.wlb) + (t.wrb - t.wrt)) / (t.wrt - t.wlt) : 0.0;
    EXPECT_NEAR(before - after, c.dA * (1.0 + strips), 2e-4 * std::fabs(c.dA)) << c.what;
    // The bank tops never move.
    EXPECT_EQ(n->sec->CP_W[3], t.wlb) << c.what;
    EXPECT_EQ(n->sec->CP_W[6], t.wrb) << c.what;
    EXPECT_EQ(n->thalweg[1], std::min(n->sec->CP_Z[4], n->sec->CP_Z[5])) << c.what;
  }
}

TEST(XsBedchg, TrapezoidClosedForms) {
  // Deposition on a level bottom B = 10 between banks of run 2 per unit
  // rise: (B + h) h ... area B h + m h^2 / 2 = dA with m = 4.
  {
    auto n = make_node(eight(0, 3, 6, 0, 16, 0, 22, 3));
    change(*n, 2.0f);
    const double h = (std::sqrt(100.0 + 2.0 * 4.0 * 2.0) - 10.0) / 4.0;
    EXPECT_NEAR(n->sec->CP_Z[4], h, 1e-5);
    EXPECT_NEAR(n->sec->CP_Z[5], h, 1e-5);
    EXPECT_NEAR(n->sec->CP_W[4], 6.0 - 2.0 * h, 1e-5);
    EXPECT_NEAR(n->sec->CP_W[5], 16.0 + 2.0 * h, 1e-5);
    EXPECT_NEAR(n->sed->ND_LYR_BOT(1, 1), h - 0.03, 1e-5);
  }
  // Symmetric narrowing: the bottom sinks by h along banks of run s = 2,
  // h (B - s h) = -dA, and narrows to B - 2 s h.
  {
    auto n = make_node(eight(0, 3, 6, 0, 16, 0, 22, 3), 7.5f);
    change(*n, -3.0f);
    const double s = 2.0, B = 10.0;
    const double h = (B - std::sqrt(B * B - 4.0 * s * 3.0)) / (2.0 * s);
    EXPECT_NEAR(n->sec->CP_Z[4], -h, 1e-5);
    EXPECT_NEAR(n->sec->CP_Z[5], -h, 1e-5);
    EXPECT_NEAR(n->sec->CP_W[5] - n->sec->CP_W[4], B - 2.0 * s * h, 1e-4);
    EXPECT_NEAR(n->sed->ND_LYR_BOT(1, 2), -h - 0.03, 1e-5);
    EXPECT_NEAR(n->sed->ND_LYR_LOW(1, 2), -h - 0.03, 1e-5);
  }
  // A tilted bottom, the right toe 0.5 m below the left: the deposit first
  // fills the triangle up to the left toe's level, whose top reaches the
  // right bank at 16 + 2 x 0.5 = 17 m: 11 m wide and 0.5 m deep, area 2.75
  // (a half of 11 x 0.5). The rest, 1.25, raises the 11 m bottom by h
  // between banks of run 2.4 and 2 per unit rise:
  // 11 h + 4.4 h^2 / 2 = 1.25.
  {
    auto n = make_node(eight(0, 3, 6, 0.5f, 16, 0, 22, 3));
    change(*n, 4.0f);
    const double h = (std::sqrt(121.0 + 2.0 * 4.4 * 1.25) - 11.0) / 4.4;
    EXPECT_NEAR(n->sec->CP_Z[4], 0.5 + h, 1e-5);
    EXPECT_NEAR(n->sec->CP_Z[5], 0.5 + h, 1e-5);
    EXPECT_NEAR(n->sec->CP_W[4], 6.0 - 2.4 * h, 1e-5);
    EXPECT_NEAR(n->sec->CP_W[5], 17.0 + 2.0 * h, 1e-5);
  }
  // Level toes between low banks rise by dA over the mean of bottom and
  // top widths: (10 + 16) / 2 = 13; they fall by dA over the bottom width.
  {
    auto n = make_node(eight(3, 0.005f, 6, 0, 16, 0, 19, 0.005f));
    change(*n, 2.6f);
    EXPECT_NEAR(n->sec->CP_Z[4], 0.2, 1e-6);
    EXPECT_NEAR(n->sec->CP_Z[5], 0.2, 1e-6);
    EXPECT_EQ(n->sec->CP_W[4], 6.0f);
  }
}

TEST(XsBedchg, SmallDepositMovesOnlyTheLowerToeAlongItsBank) {
  auto n = make_node(eight(0, 3, 6, 0.5f, 16, 0, 22, 3));
  change(*n, 1.0f);
  EXPECT_EQ(n->sec->CP_W[4], 6.0f);
  EXPECT_EQ(n->sec->CP_Z[4], 0.5f);
  // Along the right bank line from (16, 0) to (22, 3).
  const float w = n->sec->CP_W[5], z = n->sec->CP_Z[5];
  EXPECT_GT(z, 0.0f);
  EXPECT_NEAR((w - 16.0f) / (z - 0.0f), 2.0f, 1e-4);
  EXPECT_EQ(n->thalweg[1], z);
}

TEST(XsBedchg, UniformLoweringFeedsBothToeStoresByBankExtent) {
  // Too narrow to narrow further: uniform lowering by dA / B, and the bank
  // material of each side goes to its toe store as solid volume.
  auto n = make_node(eight(0, 3, 6, 0, 16, 0, 25, 3), 20.0f);
  SedimentState& sed = *n->sed;
  sed.SD_NCLASS = 2;
  sed.SZ_BANK_FRCT(1, 1) = 0.25f;
  sed.SZ_BANK_FRCT(1, 2) = 0.75f;
  sed.SK_POROSITY(1, 1) = 0.4f;
  sed.SK_POROSITY(1, 2) = 0.2f;
  sed.ND_POROSITY[1] = 0.4f;
  change(*n, -2.0f);
  EXPECT_NEAR(n->sec->CP_Z[4], -0.2f, 1e-6);
  EXPECT_NEAR(n->sec->CP_Z[5], -0.2f, 1e-6);
  EXPECT_EQ(n->sec->CP_W[4], 6.0f);
  EXPECT_EQ(n->sec->CP_W[5], 16.0f);
  // 0.5 |dA| (bank extent / B) (1 - porosity) f_k: 6 m left, 9 m right.
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 1, 1), 0.25 * 0.5 * 2.0 * 0.6 * 0.6, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 2, 1), 0.75 * 0.5 * 2.0 * 0.6 * 0.6, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 1, 2), 0.25 * 0.5 * 2.0 * 0.9 * 0.8, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 2, 2), 0.75 * 0.5 * 2.0 * 0.9 * 0.8, 1e-6);
  // The section's whole change is booked: the bed's 2 m2 and the strips of
  // 0.6 and 0.9 m2 uncovered, each at its own porosity.
  EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[1], -3.5, 1e-5);
  EXPECT_NEAR(sed.ND_SECT_SOLID_BOOKED[1], -(2.0 * 0.6 + 0.6 * 0.6 + 0.9 * 0.8), 1e-5);

  // Narrowing along the banks leaves the toe stores alone.
  auto m = make_node(eight(0, 3, 6, 0, 16, 0, 25, 3), 7.5f);
  m->sed->SD_NCLASS = 2;
  m->sed->SZ_BANK_FRCT(1, 1) = 1.0f;
  change(*m, -2.0f);
  EXPECT_LT(m->sec->CP_W[5] - m->sec->CP_W[4], 10.0f);
  EXPECT_EQ(m->sed->SZ_TOE_STORE(1, 1, 1), 0.0f);
}

// Without a bank table (no bank fractions, no bank porosity) the strips a
// uniform lowering uncovers are the bed's material: each toe store takes
// its strip's solids at the bed's porosity, by the mixing layer's
// fractions, and the section's booked solids are all at that porosity.
TEST(XsBedchg, UniformLoweringWithoutABankTableGivesTheToesTheBedsMaterial) {
  auto n = make_node(eight(0, 3, 6, 0, 16, 0, 25, 3), 20.0f);
  SedimentState& sed = *n->sed;
  sed.SD_NCLASS = 2;
  sed.ND_POROSITY[1] = 0.3f;
  sed.SZ_BED_FRCT_TOP(1, 1) = 0.4f;
  sed.SZ_BED_FRCT_TOP(1, 2) = 0.6f;
  change(*n, -2.0f);
  // Strips of 0.6 (left, 6 m) and 0.9 m2 (right, 9 m) over B = 10.
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 1, 1), 0.4 * 0.6 * 0.7, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 2, 1), 0.6 * 0.6 * 0.7, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 1, 2), 0.4 * 0.9 * 0.7, 1e-6);
  EXPECT_NEAR(sed.SZ_TOE_STORE(1, 2, 2), 0.6 * 0.9 * 0.7, 1e-6);
  EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[1], -3.5, 1e-5);
  EXPECT_NEAR(sed.ND_SECT_SOLID_BOOKED[1], -3.5 * 0.7, 1e-5);
}

TEST(XsBedchg, NarrowingBelowTheLimitLowersUniformlyFromTheEntrySection) {
  // Symmetric narrowing of dA = -6 would leave a bottom of about 7.2 m;
  // with a limit of 0.75 x 9.9 = 7.425 it is done as uniform lowering.
  auto n = make_node(eight(0, 3, 6, 0, 16, 0, 22, 3), 9.9f);
  change(*n, -6.0f);
  EXPECT_EQ(n->sec->CP_W[4], 6.0f);
  EXPECT_EQ(n->sec->CP_W[5], 16.0f);
  EXPECT_NEAR(n->sec->CP_Z[4], -0.6f, 1e-6);
}

TEST(XsBedchg, HardBottomLimitsTheLayerOnErosionOnly) {
  auto n = make_node(eight(0, 3, 6, 0, 16, 0, 22, 3), 7.5f);
  n->sed->ND_HARD_ELEV[1] = -0.1f;
  change(*n, -3.0f);
  EXPECT_EQ(n->sed->ND_LYR_BOT(1, 1), -0.1f);
  EXPECT_EQ(n->sed->ND_LYR_LOW(1, 1), -0.1f);
  // Deposition places the bottom below the toe, hard bottom or not, and
  // leaves the lowest bottom reached.
  change(*n, 4.0f);
  EXPECT_NEAR(n->sed->ND_LYR_BOT(1, 1), n->sec->CP_Z[4] - 0.03f, 1e-6);
  EXPECT_EQ(n->sed->ND_LYR_LOW(1, 1), -0.1f);
}

// A general section takes the area asked on its wet points between the
// bank points: across a wide channel they all move by the same height, in
// a narrow deep one each by its depth below the water; none rises above the
// water, and points above it or outside the banks stay. The trapezoids
// beside a moved point change with it, so the height is the area over the
// sum of (W_(j+1) - W_(j-1)) / 2 times the points' weights.
TEST(XsBedchg, GeneralSectionTakesTheAreaOnItsWetPointsBetweenTheBanks) {
  // Toes at 3 and 5 (not neighbours); banks at 2 and 6.
  const Sec s{{{0, 5, 0.03f}, {10, 2, 0.03f}, {12, 0, 0.03f}, {15, -1, 0.03f},
               {18, 0, 0.03f}, {20, 2.5f, 0.03f}, {30, 6, 0.03f}},
              2, 3, 5, 6};
  // Wide channel (W / D > 1), water at 2.2: points 2 to 5 are wet; they
  // stand for 5 + 2 + 3 + 3 + 1 = 14 m of width (point 2 for half of the
  // 10 m beyond the bank point), so dA = 1 raises them by 1 / 14.
  {
    auto n = make_node(s);
    const double before = area_below(*n->sec, 1, 7);
    change(*n, 1.0f, 2.2f, 10.0f, 12.0f);
    const Sections& sec = *n->sec;
    EXPECT_NEAR(before - area_below(sec, 1, 7), 1.0, 1e-6);
    EXPECT_EQ(sec.CP_Z[1], 5.0f);  // outside the bank points
    EXPECT_NEAR(sec.CP_Z[2], 2.0f + 1.0f / 14.0f, 1e-6);
    EXPECT_NEAR(sec.CP_Z[4], -1.0f + 1.0f / 14.0f, 1e-6);
    EXPECT_EQ(sec.CP_Z[6], 2.5f);  // above the water
    EXPECT_EQ(sec.CP_Z[7], 6.0f);
    EXPECT_NEAR(n->thalweg[1], -1.0f + 1.0f / 14.0f, 1e-6);
    EXPECT_NEAR(n->sed->ND_SECT_AREA_BOOKED[1], 1.0f, 1e-6);
  }
  // Narrow deep channel (W / D <= 1): each point by its depth, 0.2, 2.2,
  // 3.2 and 2.2 m; weighted widths 1 + 2.4 + 8.1 + 8.1 + 2.2 = 21.8 m2, so
  // dA = 4 moves a point by 4 / 21.8 of its depth. A deposit that would
  // fill the channel stops at the water level.
  {
    auto n = make_node(s);
    const double before = area_below(*n->sec, 1, 7);
    change(*n, 4.0f, 2.2f, 4.0f, 20.0f);
    const Sections& sec = *n->sec;
    EXPECT_NEAR(before - area_below(sec, 1, 7), 4.0, 1e-5);
    const float h = 4.0f / 21.8f;
    EXPECT_NEAR(sec.CP_Z[4], -1.0f + 3.2f * h, 1e-6);
    EXPECT_NEAR(sec.CP_Z[3], 0.0f + 2.2f * h, 1e-6);
    EXPECT_NEAR(sec.CP_Z[2], 2.0f + 0.2f * h, 1e-6);
    change(*n, 200.0f, 2.2f, 4.0f, 20.0f);
    EXPECT_EQ(sec.CP_Z[4], 2.2f);
  }
  // A dry main channel moves nothing, and keeps what it was asked for.
  {
    auto n = make_node(s);
    change(*n, 1.0f, 2.2f, 0.0f, 0.0f);
    EXPECT_EQ(n->sec->CP_Z[4], -1.0f);
    EXPECT_EQ(n->sed->ND_BED_AREA_CARRY[1], 1.0f);
  }
}

// Small changes at a high datum, where a level holds only steps of 6.1e-5 m:
// each call takes what its points can show and carries the rest to the
// next, so that after a thousand calls the section has moved by what was
// asked, to less than a step of its points (without the carry such changes
// vanish or round up to whole steps).
TEST(XsBedchg, RepeatedSmallChangesAtAHighDatumAddUp) {
  const Sec wide{{{0, 605, 0.03f}, {10, 602, 0.03f}, {12, 600, 0.03f}, {15, 599, 0.03f},
                  {18, 600, 0.03f}, {20, 602.5f, 0.03f}, {30, 606, 0.03f}},
                 2, 3, 5, 6};
  const Sec trapezoid = eight(0, 603, 6, 600, 16, 600, 22, 603);
  struct Case {
    const char* what;
    Sec sec;
    float dA;
    float stage, wmc, amc;
  };
  const Case cases[] = {
      {"general section, wide, erosion", wide, -5e-5f, 602.2f, 10.0f, 12.0f},
      {"general section, narrow, erosion", wide, -5e-5f, 602.2f, 4.0f, 20.0f},
      {"general section, wide, erosion", wide, -1e-4f, 602.2f, 10.0f, 12.0f},
      {"general section, wide, deposition", wide, 3e-5f, 602.2f, 10.0f, 12.0f},
      {"schematised section, erosion", trapezoid, -5e-5f, 602.0f, 0.0f, 0.0f},
      {"schematised section, deposition", trapezoid, 1e-4f, 602.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto n = make_node(c.sec, 7.5f);
    const int last = n->sec->CS_LASTPT[1];
    const double before = area_below(*n->sec, 1, last, 700.0);
    for (int k = 0; k < 1000; ++k) change(*n, c.dA, c.stage, c.wmc, c.amc);
    const double moved = before - area_below(*n->sec, 1, last, 700.0);
    EXPECT_NEAR(moved, 1000.0 * c.dA, 2e-4) << c.what << " " << c.dA;
    // What the section took and what it still carries make up the whole.
    const SedimentState& sed = *n->sed;
    EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[1], moved, 1e-6) << c.what;
    EXPECT_NEAR(sed.ND_SECT_AREA_BOOKED[1] + sed.ND_BED_AREA_CARRY[1], 1000.0 * c.dA, 1e-5)
        << c.what;
  }
}

// What single precision rounds off a general section's change is taken up
// by its moved points, from the one whose smallest move shifts the most
// area to the finest, each by what is left over its sensitivity (half the
// width beside it), rounded to whole steps. At a datum of 600 m a level
// moves in steps u = 2^-14 m. Wide channel, water at 602.2: points 2 to 5
// are wet and stand for 6, 2.5, 3 and 2.5 m of width, 14 m together. A
// change of 4.9 u m2 raises each by 0.35 u, which rounds away: the trim has
// 4.9 u m2 to take. Point 2 first: 4.9 / 6 = 0.82 steps, so one step (6 u
// m2); the 1.1 u m2 too much is less than half a step of every other point
// (-1.1 / 3 and -1.1 / 2.5 round to 0) and stays with the section. (Finest
// first, point 3 or 5 would take two steps and point 2 none; a sensitivity
// of the whole width beside a point would move each by half its due, and
// point 4 would take the step.)
TEST(XsBedchg, GeneralSectionTrimMovesTheCoarsestPointFirst) {
  const Sec wide{{{0, 605, 0.03f}, {10, 602, 0.03f}, {12, 600, 0.03f}, {15, 599, 0.03f},
                  {18, 600, 0.03f}, {20, 602.5f, 0.03f}, {30, 606, 0.03f}},
                 2, 3, 5, 6};
  const double u = std::ldexp(1.0, -14);
  for (const double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    auto n = make_node(wide);
    const Sections& sec = *n->sec;
    const std::vector<float> z0 = sec.CP_Z;
    const float dA = static_cast<float>(sign * 4.9 * u);
    change(*n, dA, 602.2f, 10.0f, 12.0f);
    EXPECT_EQ(sec.CP_Z[2], static_cast<float>(602.0 + sign * u));
    for (int j : {1, 3, 4, 5, 6, 7}) EXPECT_EQ(sec.CP_Z[j], z0[j]) << j;
    EXPECT_FLOAT_EQ(n->sed->ND_SECT_AREA_BOOKED[1], static_cast<float>(sign * 6.0 * u));
    EXPECT_FLOAT_EQ(n->sed->ND_BED_AREA_CARRY[1], static_cast<float>(dA - sign * 6.0 * u));
  }
}

TEST(XsBedchg, OnlyAChangeThatMovesThePointsGivesTheSectionANewStamp) {
  // At a datum of 600 m a point moves in steps of 6e-5 m: a change of area
  // far smaller leaves every point where it was (the section carries it),
  // and the section keeps the stamp its kept evaluations were taken at; a
  // change the points can show gives it a new one.
  const Sec wide{{{0, 605, 0.03f}, {10, 602, 0.03f}, {12, 600, 0.03f}, {15, 599, 0.03f},
                  {18, 600, 0.03f}, {20, 602.5f, 0.03f}, {30, 606, 0.03f}},
                 2, 3, 5, 6};
  const Sec trapezoid = eight(0, 603, 6, 600, 16, 600, 22, 603);
  for (const Sec& sec : {wide, trapezoid}) {
    auto n = make_node(sec, 7.5f);
    Sections& x = *n->sec;
    change(*n, 1e-7f, 602.2f, 10.0f, 12.0f);  // sets the bed level
    const std::vector<float> w = x.CP_W, z = x.CP_Z;
    const std::uint64_t stamp = x.CS_STAMP[1];
    change(*n, 1e-7f, 602.2f, 10.0f, 12.0f);
    EXPECT_EQ(x.CP_W, w);
    EXPECT_EQ(x.CP_Z, z);
    EXPECT_EQ(x.CS_STAMP[1], stamp);
    EXPECT_FLOAT_EQ(n->sed->ND_BED_AREA_CARRY[1], 2e-7f);
    change(*n, -0.05f, 602.2f, 10.0f, 12.0f);
    EXPECT_NE(x.CP_Z, z);
    EXPECT_GT(x.CS_STAMP[1], stamp);
  }
}

TEST(XsBedchg, RightToeLeftOfLeftToeStopsTheRun) {
  kvltest::TempDir d;
  const auto r = kvltest::run_function(
      [] {
        auto n = make_node(eight(0, 3, 16, 0, 6, 0, 22, 3));
        change(*n, 0.0f);
      },
      d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Cross-Section Problem: X4>X5 at           1"), std::string::npos) << r.out;
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
}

