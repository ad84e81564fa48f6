// Index checks of the model state's 1-based arrays and accessors: in the
// sanitizer build every index outside the slots an array owns stops the
// program, slot 0 and the neighbouring class of a flat layout included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/state.hpp"

using namespace kvl;

TEST(StateIndexDeathTest, WrongSlotsStopTheSanitizerBuild) {
  if (!kCheckIndexes) GTEST_SKIP() << "index checks are on in the sanitizer build only";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto s = std::make_unique<ModelState>();
  // The first and last slot of each are fine.
  s->hyd.ND_Q[1] = s->hyd.ND_Q[IPND] = 1.0f;
  s->net.LK_TYPE[IPNL] = 1;
  s->sed.SZ_BED_FRCT_TOP(IPND, NSIZE_MAX) = 1.0f;
  s->net.ILNCHR(1, 7) = 2;
  s->net.ND_IDMAP(-1) = s->net.ND_IDMAP(ND_IDMAX) = 3;

  struct Case {
    const char* what;
    std::function<void(ModelState&)> touch;
  };
  const Case cases[] = {
      {"node slot 0", [](ModelState& m) { m.hyd.ND_Q[0] = 1.0f; }},
      {"node past the last", [](ModelState& m) { m.hyd.ND_Q[IPND + 1] = 1.0f; }},
      {"link slot 0", [](ModelState& m) { m.net.LK_TYPE[0] = 1; }},
      {"node 0 of a class array", [](ModelState& m) { m.sed.SZ_BED_FRCT_TOP(0, 2) = 1.0f; }},
      {"node past the last of a class array",
       [](ModelState& m) { m.sed.SZ_SED_DISCH(IPND + 1, 1) = 1.0f; }},
      {"class 21", [](ModelState& m) { m.sed.SZ_BED_FRCT_TOP(1, NSIZE_MAX + 1) = 1.0f; }},
      {"class 0 of the inflow", [](ModelState& m) { m.bc.BC_SED_INFLOW(0, 1) = 1.0f; }},
      {"bank side 3", [](ModelState& m) { m.sed.SK_DENS(1, 3) = 1.0f; }},
      {"toe store side 0", [](ModelState& m) { m.sed.SZ_TOE_STORE(1, 1, 0) = 1.0f; }},
      {"link-table column 8", [](ModelState& m) { m.net.ILNCHR(1, 8) = 1; }},
      {"link-table link 0", [](ModelState& m) { m.net.ILNCHR(0, 1) = 1; }},
      {"identifier -2", [](ModelState& m) { m.net.ND_IDMAP(-2) = 1; }},
      {"inflow position 0", [](ModelState& m) { m.net.SW_INFL_ND(1, 0) = 1; }},
      {"subwatershed list entry past the node's list",
       [](ModelState& m) {
         m.net.ND_SWLIST_add(1, 7);
         (void)m.net.ND_SWLIST(1, 2);
       }},
      {"chain column 3", [](ModelState& m) { m.net.LK_CHAIN(1, 3) = 1; }},
      {"section of node 0", [](ModelState& m) { (void)m.sec.first(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.touch(*s), "array index -?[0-9]+ outside");
  }
}

TEST(ZeroedArray, StartsAtZeroCopiesItsValuesAndSetsThemBack) {
  // The storage of the large arrays is fresh pages, never written at the
  // start: they must still read as zeros, and copies must be copies.
  auto s = std::make_unique<ModelState>();
  EXPECT_EQ(s->sed.SZ_BED_FRCT_TOP(1, 1), 0.0f);
  EXPECT_EQ(s->sed.SZ_TOE_STORE(IPND, NSIZE_MAX, 2), 0.0f);
  EXPECT_EQ(s->net.SW_INFL_ND(IPWW, IPWI), 0);
  s->sed.SZ_BED_FRCT_TOP(7, 3) = 0.25f;
  s->net.SW_INFL_FR(5, 2) = 0.5f;
  const ModelState copy = *s;
  s->sed.SZ_BED_FRCT_TOP(7, 3) = 0.75f;
  EXPECT_EQ(copy.sed.SZ_BED_FRCT_TOP(7, 3), 0.25f);
  EXPECT_EQ(copy.net.SW_INFL_FR(5, 2), 0.5f);
  s->sed = copy.sed;
  EXPECT_EQ(s->sed.SZ_BED_FRCT_TOP(7, 3), 0.25f);
  s->net.SW_INFL_FR_v.zero();
  EXPECT_EQ(s->net.SW_INFL_FR(5, 2), 0.0f);
  EXPECT_EQ(copy.net.SW_INFL_FR(5, 2), 0.5f);
}
