// basinprep's user input, output base names and TOPAZ storage presets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basinprep/storage.hpp"
#include "common/error_handler.hpp"
#include "../common/fork_run.hpp"

using namespace kvl::bp;

TEST(UserInput, NamesMinimumOrderAndOutputBaseNames) {
  struct Case {
    std::string name, nodes, tpzsub;
  } cases[] = {
      {"korvel", "korvel_nodes", "korvel_tpzsub"},
      {"two words", "two_nodes", "two_tpzsub"},  // cut at the first blank
      {"", "_nodes", "_tpzsub"},
      {std::string(45, 'p'), std::string(40, 'p') + "_nodes", std::string(40, 'p') + "_tpzsub"},
  };
  for (const Case& c : cases) {
    USR = UserInput{};
    std::string header = "HEADER.TXT";
    std::int32_t nl = static_cast<std::int32_t>(c.name.size()), hl = 10, minord = 1;
    SET_USERINP(c.name, nl, header, hl, minord);
    EXPECT_EQ(USR.PRJNAME.size(), PRJNAME_LEN);
    EXPECT_EQ(USR.HDRNAME, header + std::string(HDRNAME_LEN - 10, ' '));
    SET_FNMOUT();
    EXPECT_EQ(fnm_c_name(FNM.FNM_NODES), c.nodes);
    EXPECT_EQ(fnm_c_name(FNM.FNM_TPZSUB), c.tpzsub);
    EXPECT_EQ(FNM.FNM_NODES.size(), FNM_LEN);
    EXPECT_EQ(FNM.FNM_NODES.substr(c.nodes.size()), '\0' + std::string(FNM_LEN - c.nodes.size() - 1, ' '));
  }
  std::string s = "x";
  std::int32_t one = 1;
  for (std::int32_t order : {1, 2, 3}) {
    USR = UserInput{};
    SET_USERINP(s, one, s, one, order);
    EXPECT_EQ(USR.MINORD, order);
  }
  SET_FNMOUT();
  EXPECT_EQ(fnm_c_name(FNM.FNM_RASTER), "x_raster");
  EXPECT_EQ(fnm_c_name(FNM.FNM_REACH), "x_reach");
  EXPECT_EQ(fnm_c_name(FNM.FNM_LINK), "x_link");
  EXPECT_EQ(fnm_c_name(FNM.FNM_CHANN), "x_chann");
  EXPECT_EQ(fnm_c_name(FNM.FNM_SUBWT), "x_subwt");
  EXPECT_EQ(fnm_c_name(FNM.FNM_INCAR), "x_incar");
}

TEST(AlloTopaz, SizesAndPresets) {
  TPZ = TopazStorage{};
  TPZ.NNETW = 2;
  TPZ.NSBMAX = 3;
  DEM = kvl::DemHeader{};
  DEM.NROWS = 2;
  DEM.NCOLS = 3;
  ALLO_TOPAZ();
  ASSERT_EQ(TPZ.NETW.size(), 4u);  // records 1..3
  ASSERT_EQ(TPZ.SBCT.size(), 4u);  // records 1..3
  for (const auto& r : TPZ.NETW) {
    EXPECT_EQ(r.F1, -1);
    EXPECT_EQ(r.F7, -1);
    EXPECT_EQ(r.G4, -1);
    for (int u = 1; u <= 7; ++u) EXPECT_EQ(r.U[u], 0);
    EXPECT_EQ(r.R1, -1.0f);
    std::uint32_t bits;
    std::memcpy(&bits, &r.R2, 4);
    EXPECT_EQ(bits, 0xC7C34FF3u);
    std::memcpy(&bits, &r.R3, 4);
    EXPECT_EQ(bits, 0xC7C34FF3u);
  }
  EXPECT_EQ(TPZ.SBCT[3].S0, -1);
  EXPECT_EQ(TPZ.SBCT[3].S4, -1);
  EXPECT_EQ(TPZ.RELIEF, std::vector<std::int32_t>(6, -1));
  EXPECT_EQ(TPZ.UPAREA, std::vector<std::int32_t>(6, -1));
  EXPECT_EQ(TPZ.FLOVEC, std::vector<std::int8_t>(6, -1));
  EXPECT_EQ(TPZ.SUBWTA, std::vector<std::int32_t>(6, -1));
  EXPECT_EQ(rst_index(2, 1), 1u);
  EXPECT_EQ(rst_index(1, 2), 2u);

  // Negative counts and extents give empty arrays.
  TPZ.NNETW = -1;
  TPZ.NSBMAX = -4;
  DEM.NROWS = -2;
  ALLO_TOPAZ();
  EXPECT_EQ(TPZ.NETW.size(), 1u);
  EXPECT_EQ(TPZ.SBCT.size(), 1u);
  EXPECT_TRUE(TPZ.RELIEF.empty());
  EXPECT_TRUE(TPZ.FLOVEC.empty());
}

TEST(AlloTopaz, FailedAllocationNamesTheArray) {
  auto r = kvltest::run_in_child([] {
    TPZ = TopazStorage{};
    DEM.NROWS = 2000000000;
    DEM.NCOLS = 2000000000;
    ALLO_TOPAZ();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "basinprep: [ALLO_TOPAZ]: Error allocating Relief raster array\n");
}
