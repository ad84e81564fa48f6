// Junction bed levels: an inflowing end above the junction bed is lowered
// with its section area kept.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/flow/xs_hydraulics.hpp"
#include "model/flow/xs_jnbed.hpp"
#include "section_fixture.hpp"

using namespace kvl;
using flowtest::build_sections;
using flowtest::Pt;
using flowtest::Sec;

namespace {

// Link 1: nodes 1-2, link 2: nodes 3-4, both sources; link 3: nodes 5-6,
// starting at junction 5 whose second inflow is node 2 (node 4 = 5 - 1 is
// the end of the first inflowing link).
struct JunctionNet {
  std::unique_ptr<Network> net = std::make_unique<Network>();
  Sections sec;
  NodeArray<float> level{}, depth{};

  explicit JunctionNet(const std::vector<Sec>& secs) {
    build_sections(sec, secs);
    const int rows[3][5] = {{2, 1, 0, -1, 1}, {2, 3, 0, -1, 3}, {2, 5, 2, 2, 5}};
    for (int L = 1; L <= 3; ++L)
      for (int c = 1; c <= 5; ++c) net->ILNCHR(L, c) = rows[L - 1][c - 1];
    for (int k = 1; k <= 6; ++k) {
      level[k] = 3.0f;
      depth[k] = -99.0f;
      net->ND_THALWEG[k] = 99.0f;
    }
  }
  void run() { xs_jnbed(*net, sec, 3, level, depth); }
  float area(int k, float y) const {
    float a = 0, b = 0, c = 0;
    return xs_props(sec, k, y, a, b, c).A;
  }
  std::vector<float> points(int k) const {
    return {sec.CP_Z.begin() + sec.first(k), sec.CP_Z.begin() + sec.CS_LASTPT[k] + 1};
  }
};

Sec flat(float bed) {
  return {{{0, 4, 0.03f}, {1, bed, 0.03f}, {3, bed, 0.03f}, {4, 4, 0.03f}}, 1, 2, 3, 4};
}

// Toe range 3..6 whose lowest level 0.5 is held by points 4 and 5.
Sec high_end() {
  return {{{0, 3, 0.03f},
           {1, 2, 0.03f},
           {2, 1, 0.03f},
           {3, 0.5f, 0.03f},
           {4, 0.5f, 0.03f},
           {5, 1, 0.03f},
           {6, 2, 0.03f},
           {7, 3, 0.03f}},
          2, 3, 6, 7};
}

}  // namespace

TEST(XsJnbed, HighInflowEndIsLoweredWithItsAreaKept) {
  // Node 2 (second inflow) lies 0.5 m above the junction, node 4 below it.
  JunctionNet j({flat(0.0f), high_end(), flat(0.0f), flat(-0.2f), flat(0.0f), flat(0.0f)});
  const float area_before = j.area(2, 10.0f);
  const std::vector<float> node4_before = j.points(4);
  // The sweeps' kept section values must see the lowered end (taken above
  // one bed, 0, so that only the change stamp can renew them).
  auto memo = std::make_unique<XsMemo>();
  float n[3] = {0, 0, 0};
  const float kept_before = xs_props_depth(j.sec, *memo, 2, 0.75f, 0.0f, n[0], n[1], n[2]).A;
  j.run();
  EXPECT_EQ(xs_props_depth(j.sec, *memo, 2, 0.75f, 0.0f, n[0], n[1], n[2]).A, j.area(2, 0.75f));
  EXPECT_GT(j.area(2, 0.75f), kept_before);

  // The first of the two lowest points drops by 0.5; the other toe points
  // rise by the removed area 0.5 * 0.5 * 2 over the spread width 3.
  const float rise = 0.5f * 0.5f * 2.0f / 3.0f;
  const std::vector<float> want = {3, 2, 1 + rise, 0, 0.5f + rise, 1 + rise, 2, 3};
  const std::vector<float> got = j.points(2);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  EXPECT_NEAR(j.area(2, 10.0f), area_before, 1e-5 * area_before);

  EXPECT_EQ(j.net->ND_THALWEG[5], 0.0f);
  EXPECT_EQ(j.net->ND_THALWEG[2], 0.0f);
  EXPECT_EQ(j.depth[2], 3.0f);      // level kept, depth follows the new bed
  EXPECT_EQ(j.net->ND_THALWEG[4], -0.2f);  // below the junction: only its bed is set
  EXPECT_EQ(j.depth[4], -99.0f);
  EXPECT_EQ(j.points(4), node4_before);
  EXPECT_EQ(j.net->ND_THALWEG[1], 99.0f);  // not a junction end

  // Nothing is left to lower: a second call moves no point.
  const std::vector<float> after = j.sec.CP_Z;
  j.run();
  EXPECT_EQ(j.sec.CP_Z, after);
}

TEST(XsJnbed, ToeRangeAtTheSectionEdgesStaysInsideTheSection) {
  // The second inflow's toe range is its whole section (first to last
  // point); the point before it in the list belongs to node 1 and lies far
  // away, so reading it would break the area balance.
  Sec edge = {{{0, 1, 0.03f}, {2, 0.6f, 0.03f}, {4, 1, 0.03f}, {6, 1.2f, 0.03f}}, 1, 1, 4, 4};
  Sec far = {{{-500, 40, 0.03f}, {-400, 40, 0.03f}, {-300, 40, 0.03f}, {900, 40, 0.03f}},
             1, 2, 3, 4};
  JunctionNet j({far, edge, flat(0.0f), flat(0.0f), flat(0.0f), flat(0.0f)});
  const float area_before = j.area(2, 10.0f);
  j.run();
  EXPECT_NEAR(j.area(2, 10.0f), area_before, 1e-5 * area_before);
  EXPECT_EQ(j.net->ND_THALWEG[2], 0.0f);
  EXPECT_NEAR(j.points(2)[1], 0.0f, 1e-6);
  EXPECT_GT(j.points(2)[0], 1.0f);
}

TEST(XsJnbed, TwoPointToeRangeDropsWhole) {
  // Either inflowing end: U (node 2, the second inflow) or P (node 4, the
  // node before the junction); the lowest toe point at the left or at the
  // right toe is the end's thalweg and lands on the junction bed, the other
  // toe point drops as far, so the bottom keeps its slope.
  struct Case {
    const char* what;
    int node;
    std::vector<float> z, want;
  };
  const Case cases[] = {
      {"U, lowest at the left toe", 2, {3, 0.5f, 0.75f, 3}, {3, 0, 0.25f, 3}},
      {"U, lowest at the right toe", 2, {5, 2, 1, 5}, {5, 1, 0, 5}},
      {"P, lowest at the right toe", 4, {5, 2, 1, 5}, {5, 1, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sec two = {{{0, c.z[0], 0.03f}, {1, c.z[1], 0.03f}, {2, c.z[2], 0.03f}, {3, c.z[3], 0.03f}},
               1, 2, 3, 4};
    std::vector<Sec> secs(6, flat(0.0f));
    secs[static_cast<std::size_t>(c.node - 1)] = two;
    JunctionNet j(secs);
    j.run();
    EXPECT_EQ(j.points(c.node), c.want);
    EXPECT_EQ(j.net->ND_THALWEG[c.node], 0.0f);
    EXPECT_EQ(j.depth[c.node], 3.0f);
  }
}

TEST(XsJnbed, FirstInflowEndIsLoweredToo) {
  // Node 4 = 5 - 1 (end of the first inflowing link) lies 0.5 m above the
  // junction; the second inflow, node 2, lies below it.
  JunctionNet j({flat(0.0f), flat(-0.1f), flat(0.0f), high_end(), flat(0.0f), flat(0.0f)});
  const float area_before = j.area(4, 10.0f);
  j.run();
  const float rise = 0.5f * 0.5f * 2.0f / 3.0f;
  const std::vector<float> want = {3, 2, 1 + rise, 0, 0.5f + rise, 1 + rise, 2, 3};
  const std::vector<float> got = j.points(4);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  EXPECT_NEAR(j.area(4, 10.0f), area_before, 1e-5 * area_before);
  EXPECT_EQ(j.net->ND_THALWEG[4], 0.0f);
  EXPECT_EQ(j.depth[4], 3.0f);
  EXPECT_EQ(j.net->ND_THALWEG[2], -0.1f);
  EXPECT_EQ(j.depth[2], -99.0f);
}

TEST(XsJnbed, BankSidePointsAreLiftedOutwardsStepByStep) {
  // Banks at points 2 and 7 hug the toe range 3..6. The rise of 1/6 m takes
  // the outer toe points to 1 + 1/6, above both banks (1.05) and the points
  // beyond them; each bank-side point is lifted to its inner neighbour as
  // it now stands, so point 1 reaches the lifted bank, not the bank's old
  // level. Point 8 lies higher and stays.
  Sec banks = {{{0, 1.0f, 0.03f},
                {1, 1.05f, 0.03f},
                {2, 1.0f, 0.03f},
                {3, 0.5f, 0.03f},
                {4, 1.0f, 0.03f},
                {5, 1.0f, 0.03f},
                {6, 1.05f, 0.03f},
                {7, 3.0f, 0.03f}},
               2, 3, 6, 7};
  JunctionNet j({flat(0.0f), banks, flat(0.0f), flat(-0.1f), flat(0.0f), flat(0.0f)});
  j.run();
  const float up = 1.0f + 0.5f * 0.5f * 2.0f / 3.0f;
  const std::vector<float> want = {up, up, up, 0, up, up, up, 3};
  const std::vector<float> got = j.points(2);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(XsJnbed, ToeRangeDropsWholeWhenTheSpreadWidthIsAtMostFiveCentimetres) {
  // Toe range 3..5 around the lowest point 4 (0.5 m above the junction).
  // The spread width is half the span around each other toe point: here
  // exactly 0.05 m (the widths are exact binary halvings of 0.05f), too
  // narrow to take the removed area, and the whole toe range drops by the
  // 0.5 m; twice as wide, the other points rise by the removed area
  // 0.5 * 0.5 * (w5 - w3) over the spread width.
  struct Case {
    const char* what;
    float scale;  // of the point spacing
    float rise;
  };
  const Case cases[] = {
      {"spread width 0.05", 1.0f, -0.5f},
      {"spread width 0.1", 2.0f, 0.5f * 0.5f * 0.1f / 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float s = c.scale;
    Sec narrow = {{{-1, 3, 0.03f},
                   {0, 2, 0.03f},
                   {0.025f * s, 1, 0.03f},
                   {0.05f * s, 0.5f, 0.03f},
                   {0.075f * s, 1, 0.03f},
                   {0.1f * s, 2, 0.03f},
                   {1, 3, 0.03f}},
                  2, 3, 5, 6};
    JunctionNet j({flat(0.0f), narrow, flat(0.0f), flat(-0.1f), flat(0.0f), flat(0.0f)});
    j.run();
    const std::vector<float> want = {3, 2, 1 + c.rise, 0, 1 + c.rise, 2, 3};
    const std::vector<float> got = j.points(2);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
  }
}

TEST(XsJnbed, JunctionAtOnePointWithTheNodeAfterItGoesDownWithIt) {
  // Junction 5 at 0.3 m; the node after it, 6, scoured to 0; the ends 2
  // and 4 at 0.2 and 0.25. Across a reach of length 0 the junction takes
  // node 6's bed (it would stand as a 30 cm sill across one point) and the
  // ends follow it down; over a reach of 100 m the junction is a channel
  // node of its own and the ends, below it, stay.
  struct Case {
    const char* what;
    float reach;
    float junction, ends;
  };
  const Case cases[] = {
      {"one point", 0.0f, 0.0f, 0.0f},
      {"a reach of 100 m", 100.0f, 0.3f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JunctionNet j({flat(0.0f), flat(0.2f), flat(0.0f), flat(0.25f), flat(0.3f), flat(0.0f)});
    j.net->RC_LENGTH[5] = c.reach;
    j.run();
    EXPECT_EQ(j.net->ND_THALWEG[5], c.junction);
    EXPECT_EQ(j.points(5), (std::vector<float>{4, c.junction, c.junction, 4}));
    if (c.ends < 0.0f) {
      EXPECT_EQ(j.net->ND_THALWEG[2], 0.2f);
      EXPECT_EQ(j.net->ND_THALWEG[4], 0.25f);
      EXPECT_EQ(j.depth[5], -99.0f);
    } else {
      EXPECT_EQ(j.depth[5], 3.0f);  // the level kept, the depth over the new bed
      for (int X : {2, 4}) {
        EXPECT_EQ(j.net->ND_THALWEG[X], c.ends) << X;
        EXPECT_EQ(j.points(X), (std::vector<float>{4, 0, 0, 4})) << X;
        EXPECT_EQ(j.depth[X], 3.0f) << X;
      }
    }
  }
}
