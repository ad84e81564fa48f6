// basinprep's user input, output base names and TOPAZ storage presets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basinprep/storage.hpp"
#include "../common/fork_run.hpp"

using namespace kvl::bp;

// Each case derives the output base names from the user's name. The name is cut at its first blank
// and kept to 40 characters, so 45 'p' become 40 'p' followed by "_nodes".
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
    UserInput usr;
    OutputFiles fnm;
    SET_USERINP(c.name, "HEADER.TXT  ", 1, usr);
    EXPECT_EQ(usr.HDRNAME, "HEADER.TXT");  // without its trailing blanks
    SET_FNMOUT(usr, fnm);
    EXPECT_EQ(fnm.FNM_NODES, c.nodes);
    EXPECT_EQ(fnm.FNM_TPZSUB, c.tpzsub);
  }
  // A header name is kept whole, however long.
  UserInput usr;
  const std::string long_name = std::string(200, 'h') + "/HEADER.TXT";
  SET_USERINP("x", long_name, 1, usr);
  EXPECT_EQ(usr.HDRNAME, long_name);
  for (std::int32_t order : {1, 2, 3}) {
    usr = UserInput{};
    SET_USERINP("x", "x", order, usr);
    EXPECT_EQ(usr.MINORD, order);
  }
  // usr still holds the name "x" from the loop, so each base name is "x" plus its suffix.
  OutputFiles fnm;
  SET_FNMOUT(usr, fnm);
  EXPECT_EQ(fnm.FNM_RASTER, "x_raster");
  EXPECT_EQ(fnm.FNM_REACH, "x_reach");
  EXPECT_EQ(fnm.FNM_LINK, "x_link");
  EXPECT_EQ(fnm.FNM_CHANN, "x_chann");
  EXPECT_EQ(fnm.FNM_SUBWT, "x_subwt");
  EXPECT_EQ(fnm.FNM_INCAR, "x_incar");
}

TEST(AlloTopaz, SizesAndPresets) {
  TopazStorage TPZ;
  TPZ.NNETW = 2;
  TPZ.NSBMAX = 3;
  kvl::DemHeader DEM;
  DEM.NROWS = 2;
  DEM.NCOLS = 3;
  // NETW gets NNETW + 2 slots and SBCT gets NSBMAX + 1, with slot 0 unused: 2 + 2 = 4 and 3 + 1 =
  // 4. Each raster gets NROWS x NCOLS = 6 cells.
  ALLO_TOPAZ(DEM, TPZ);
  ASSERT_EQ(TPZ.NETW.size(), 4u);  // records 1..3
  ASSERT_EQ(TPZ.SBCT.size(), 4u);  // records 1..3
  for (const auto& r : TPZ.NETW) {
    EXPECT_EQ(r.F1, -1);
    EXPECT_EQ(r.F7, -1);
    EXPECT_EQ(r.G4, -1);
    for (int u = 1; u <= 7; ++u) EXPECT_EQ(r.U[u], 0);
    EXPECT_EQ(r.R1, -1.0f);
    std::uint32_t bits;
    // Comparing the bit patterns through memcpy makes the check exact instead of a float
    // comparison.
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
  // The row index runs fastest and is zero-based. With 2 rows, (row r, column c) is (c - 1) x 2 +
  // r - 1, so (2,1) gives 1 and (1,2) gives 2.
  EXPECT_EQ(rst_index(DEM, 2, 1), 1u);
  EXPECT_EQ(rst_index(DEM, 1, 2), 2u);

  // Negative counts and extents give empty arrays.
  TPZ.NNETW = -1;
  TPZ.NSBMAX = -4;
  DEM.NROWS = -2;
  ALLO_TOPAZ(DEM, TPZ);
  // NNETW -1 leaves -1 + 2 = 1 slot, and SBCT also keeps a single slot at NSBMAX -4.
  EXPECT_EQ(TPZ.NETW.size(), 1u);
  EXPECT_EQ(TPZ.SBCT.size(), 1u);
  EXPECT_TRUE(TPZ.RELIEF.empty());
  EXPECT_TRUE(TPZ.FLOVEC.empty());
}

TEST(AlloTopaz, FailedAllocationNamesTheArray) {
  // 2e9 x 2e9 cells cannot be allocated, and ALLO_TOPAZ then ends the process. The call therefore
  // runs in a child whose exit status and output are checked.
  auto r = kvltest::run_in_child([] {
    TopazStorage TPZ;
    kvl::DemHeader DEM;
    DEM.NROWS = 2000000000;
    DEM.NCOLS = 2000000000;
    ALLO_TOPAZ(DEM, TPZ);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "basinprep: [ALLO_TOPAZ]: Error allocating Relief raster array\n");
}
