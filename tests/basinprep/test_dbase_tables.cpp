// Storage of basinprep's tables: sizes and presets of the allocation
// routines, the allocation failure message, the cell position code and the
// lookup of items by cell.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../common/fork_run.hpp"
#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"

using namespace kvl::bp;

TEST(DbaseTables, AllocationSizesAndPresets) {
  Database db;
  NodeTable& ND = db.ND;
  ALLO_ND(ND, 3);
  ASSERT_EQ(ND.ND_ID.size(), 4u);  // records 1..3
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    // Counters start at 0, identifiers at -1 (no record), reals at 0.0.
    EXPECT_EQ(ND.ND_NUMB[k], 0);
    EXPECT_EQ(ND.ND_TYPE[k], 0);
    EXPECT_EQ(ND.ND_NCLR[k], 0);
    for (const auto* a : {&ND.ND_ID, &ND.ND_ORD, &ND.ND_USID, &ND.ND_DSID, &ND.ND_US2ID,
                          &ND.ND_RSID, &ND.ND_IDX, &ND.ND_RCIDX, &ND.ND_COL, &ND.ND_ROW})
      EXPECT_EQ((*a)[k], -1);
    EXPECT_EQ(ND.ND_XC[k], 0.0f);
    EXPECT_EQ(ND.ND_YC[k], 0.0f);
    EXPECT_EQ(ND.ND_DSTC[k], 0.0f);
  }
  ALLO_SW(db.SW, 2);
  EXPECT_EQ(db.SW.SW_HASCHN[2], -1);  // "no node found" until the builder ties it
  EXPECT_EQ(db.SW.SW_CHLGTH[2], 0.0f);
  ALLO_RS(db.RS, 1);
  EXPECT_EQ(db.RS.RS_DSID[1], -1);
  EXPECT_EQ(db.RS.RS_ACCA[1], 0.0f);
  ALLO_RC(db.RC, 2);
  EXPECT_EQ(db.RC.RC_NUMPTS[2], -1);
  ALLO_LK(db.LK, 1);
  ALLO_CH(db.CH, 1);
  ALLO_TW(db.TW, 1);
  ALLO_IA(db.IA, 1);
  EXPECT_EQ(db.LK.LK_CMPSEQ[1], -1);
  EXPECT_EQ(db.CH.CH_NDDSID[1], -1);
  EXPECT_EQ(db.TW.TW_SWID[1], -1);
  EXPECT_EQ(db.IA.IA_POSIDX[1], -1);

  // A size of 0 or below gives empty groups; the counts stay untouched.
  ND.NND = 7;
  ALLO_ND(ND, -5);
  EXPECT_EQ(ND.ND_ID.size(), 1u);
  EXPECT_EQ(ND.ND_DSTC.size(), 1u);
  EXPECT_EQ(ND.NND, 7);
  ALLO_IA(db.IA, 0);
  EXPECT_EQ(db.IA.IA_DRAREA.size(), 1u);
}

TEST(DbaseTables, FailedAllocationNamesRoutineAndArray) {
  auto r = kvltest::run_in_child([] {
    ReachTable rc;
    ALLO_RC(rc, std::int64_t{1} << 61);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "basinprep: [ALLO_RC]: Error allocating database array RC_ID\n");
}

TEST(DbaseTables, PositionCodeOfEveryNeighbour) {
  // Cell 1 as seen from cell 2 at (5, 5); row 1 is the northern row.
  const int expected[3][3] = {{1, 2, 3}, {4, 0, 6}, {7, 8, 9}};
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const int code = POSCOD(5 + dr, 5 + dc, 5, 5);
      EXPECT_EQ(code, expected[dr + 1][dc + 1]) << dr << "," << dc;
      // The flow vector of that code steps from cell 2 onto cell 1.
      if (code != 0) {
        EXPECT_EQ(FLV_DROW[code], dr);
        EXPECT_EQ(FLV_DCOL[code], dc);
        EXPECT_EQ(FLV_LEN[code], dr != 0 && dc != 0 ? 1.4142135f : 1.0f);
      }
    }
  for (auto [r1, c1] : {std::pair{3, 5}, {7, 5}, {5, 7}, {5, 3}, {3, 3}, {7, 7}, {4, 8}})
    EXPECT_EQ(POSCOD(r1, c1, 5, 5), 0) << r1 << "," << c1;
  EXPECT_EQ(FLV_LEN[5], 0.0f);
  EXPECT_EQ(FLV_LEN[1], static_cast<float>(std::sqrt(2.0)));
}

// Items grouped by cell, in ascending order, against a plain search of the
// items; with the DEM's raster set (its bits answer for the cells inside
// it) and without one, and for cells outside the raster, which TOPAZ's
// records can name.
TEST(CellIndexLookup, GroupsEveryCellInItemOrder) {
  std::vector<std::pair<int, int>> cells = {{1, 1}, {3, 2}, {1, 1}, {0, 5},  {4, 4},
                                            {3, 2}, {-2, 7}, {4, 1}, {1, 1}, {9, 9}};
  for (int k = 0; k < 3000; ++k) cells.emplace_back(1 + k * 7 % 4, 1 + k * 3 % 4);  // collisions
  const auto n = static_cast<std::int32_t>(cells.size());
  for (int rows : {0, 4}) {
    SCOPED_TRACE(rows);
    kvl::DemHeader dem;
    dem.NROWS = rows;
    dem.NCOLS = rows;
    const CellIndex index(dem, n, [&](std::int32_t k) { return cells[static_cast<std::size_t>(k - 1)]; });
    for (int row = -3; row <= 10; ++row) {
      for (int col = -1; col <= 10; ++col) {
        std::vector<std::int32_t> want;
        for (std::int32_t k = 1; k <= n; ++k)
          if (cells[static_cast<std::size_t>(k - 1)] == std::pair(row, col)) want.push_back(k);
        const auto got = index.in(row, col);
        ASSERT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), want) << row << " " << col;
      }
    }
  }
}
