// The link-characteristics table on networks laid out in memory, and the
// structure order.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/input/kvllnk.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;

namespace {

struct Layout {
  std::vector<int> type;          // ND_TYPE of nodes 1..n
  std::vector<int> ds;            // ND_DSID
  std::vector<std::array<int, 3>> links;  // first node, last node, LK_TYPE
};

std::unique_ptr<Network> make(const Layout& g) {
  auto net = std::make_unique<Network>();
  net->ND_COUNT = static_cast<int>(g.type.size());
  for (int n = 1; n <= net->ND_COUNT; ++n) {
    net->ND_TYPE[n] = g.type[n - 1];
    net->ND_DSID[n] = g.ds[n - 1];
    net->ND_US2ID[n] = -1;
  }
  net->LK_COUNT = static_cast<int>(g.links.size());
  for (int l = 1; l <= net->LK_COUNT; ++l) {
    net->LK_NDUSID[l] = g.links[l - 1][0];
    net->LK_NDDSID[l] = g.links[l - 1][1];
    net->LK_TYPE[l] = g.links[l - 1][2];
  }
  return net;
}

std::array<int, 7> row(const Network& net, int l) {
  std::array<int, 7> r{};
  for (int c = 1; c <= 7; ++c) r[c - 1] = net.ILNCHR(l, c);
  return r;
}

}  // namespace

TEST(LinkTable, OneSourceLinkToTheOutlet) {
  auto net = make({{0, 1, 1, 9}, {2, 3, 4, 4}, {{1, 4, 1}}});
  kvllnk(*net, StructureRecords{});
  EXPECT_EQ(row(*net, 1), (std::array<int, 7>{4, 1, 0, -1, 1, 4, 2}));
}

TEST(LinkTable, CulvertLinkDecidedByItsOwnNodeAboveALinkStart) {
  // 1-2 source link, 3 culvert (one-node link), 4-5 link start to outlet.
  StructureRecords st;
  st.CL_COUNT = 1;
  auto net = make({{0, 1, 12, 10, 9}, {2, 3, 4, 5, 5}, {{1, 2, 1}, {3, 3, 2}, {4, 5, 1}}});
  kvllnk(*net, st);
  EXPECT_EQ(row(*net, 1), (std::array<int, 7>{2, 1, 0, -1, 1, 3, 6}));
  EXPECT_EQ(row(*net, 2), (std::array<int, 7>{1, 3, 1, -1, 3, 4, 6}));
  EXPECT_EQ(row(*net, 3), (std::array<int, 7>{2, 4, 1, -1, 4, 5, 2}));
}

TEST(LinkTable, OtherStructureOnTheLastLinkGivesKindOneToItAndTheLinkBefore) {
  // 1-2 source link, 3 an MF node at the outlet end: the last link.
  StructureRecords st;
  st.MF_COUNT = 1;
  auto net = make({{0, 1, 14}, {2, 3, 3}, {{1, 2, 1}, {3, 3, 2}}});
  kvllnk(*net, st);
  EXPECT_EQ(net->ILNCHR(1, 7), 1);
  EXPECT_EQ(net->ILNCHR(2, 7), 1);
}

TEST(LinkTable, JunctionLinksAndTheLastLinkAboveAJunctionCellNode) {
  // Two source links meet at junction 5; the link below ends at a node of
  // type 3 as the last link.
  auto net = make({{0, 1, 0, 1, 2, 3}, {2, 5, 4, 5, 6, 6}, {{1, 2, 1}, {3, 4, 4}, {5, 5, 1}}});
  net->ND_US2ID[5] = 2;
  kvllnk(*net, StructureRecords{});
  EXPECT_EQ(net->ILNCHR(1, 7), 3);
  EXPECT_EQ(net->ILNCHR(2, 7), 4);  // its LK_TYPE is 4
  EXPECT_EQ(row(*net, 3), (std::array<int, 7>{1, 5, 2, 2, 5, 6, 2}));
}

TEST(LinkTable, LinksTheTableCannotClassifyStopTheRun) {
  struct Case {
    const char* what;
    Layout g;
    std::string out;
  };
  const Case cases[] = {
      // Below a link start the kind comes from the link's own last node,
      // here a plain node, not from its first node, a junction.
      {"several nodes from a junction, last node plain above a link start",
       {{2, 1, 10, 9}, {2, 3, 4, 4}, {{1, 2, 1}, {3, 4, 1}}},
       "korvel: [kvllnk]: Logical error. Could not assign 7th element of ILNCHR for link    1: its "
       "last node    2, above a link start, is of type  1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvltest::TempDir d;
    auto r = kvltest::run_function(
        [&] {
          auto net = make(c.g);
          kvllnk(*net, StructureRecords{});
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

namespace {

// A structure array with its name, for the failure messages.
template <class T, std::size_t N>
struct Named {
  const char* name;
  std::array<T, N>* a;
};

// Array i of a list holds 100 i + r at record r, for records 1 to
// records + 1 (the one past the count must not move).
template <class T, std::size_t N>
void fill(const std::vector<Named<T, N>>& arrays, int records) {
  for (std::size_t i = 0; i < arrays.size(); ++i)
    for (int r = 1; r <= records + 1; ++r)
      (*arrays[i].a)[static_cast<std::size_t>(r)] = static_cast<T>(100 * (i + 1) + r);
}

// Element k must hold what record rec[k - 1] held; the element past the
// count keeps its own.
template <class T, std::size_t N>
void expect_moved(const std::vector<Named<T, N>>& arrays, const std::vector<int>& rec) {
  const int count = static_cast<int>(rec.size());
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    SCOPED_TRACE(arrays[i].name);
    for (int k = 1; k <= count + 1; ++k) {
      const int from = k <= count ? rec[static_cast<std::size_t>(k - 1)] : k;
      EXPECT_EQ((*arrays[i].a)[static_cast<std::size_t>(k)], static_cast<T>(100 * (i + 1) + from))
          << "element " << k;
    }
  }
}

template <std::size_t N>
void set_recno(std::array<int, N>& recno, int& count, const std::vector<int>& rec) {
  count = static_cast<int>(rec.size());
  for (int k = 1; k <= count; ++k) recno[static_cast<std::size_t>(k)] = rec[static_cast<std::size_t>(k - 1)];
}

}  // namespace

TEST(StructureOrder, EveryArrayOfEveryKindFollowsItsStructureNodes) {
  // Each kind gets its own count and order, so that a kind reordered by
  // another kind's list or count shows; all but the two culverts are
  // orders whose inverse differs from themselves.
  const std::vector<int> br_rec = {2, 5, 1, 3, 4}, cl_rec = {2, 1}, dr_rec = {2, 3, 1},
                         mf_rec = {3, 1, 4, 2};
  auto st = std::make_unique<StructureRecords>();
  set_recno(st->BR_RECNO, st->BR_COUNT, br_rec);
  set_recno(st->CL_RECNO, st->CL_COUNT, cl_rec);
  set_recno(st->DR_RECNO, st->DR_COUNT, dr_rec);
  set_recno(st->MF_RECNO, st->MF_COUNT, mf_rec);

  using BrReal = Named<float, MAX_BR + 1>;
  using ClReal = Named<float, MAX_CL + 1>;
  using ClInt = Named<int, MAX_CL + 1>;
  using DrReal = Named<float, MAX_DR + 1>;
  using MfReal = Named<float, MAX_MF + 1>;
  using MfInt = Named<int, MAX_MF + 1>;
  const std::vector<BrReal> br = {{"BR_ELEV", &st->BR_ELEV},     {"BR_LOSSC", &st->BR_LOSSC},
                                  {"BR_KPIER", &st->BR_KPIER},   {"BR_SSLOPE", &st->BR_SSLOPE},
                                  {"BR_WIDTH", &st->BR_WIDTH},   {"BR_WPIER", &st->BR_WPIER}};
  const std::vector<ClInt> cl_int = {{"CL_TYPE", &st->CL_TYPE}, {"CL_INLET", &st->CL_INLET},
                                     {"CL_NBARREL", &st->CL_NBARREL}};
  const std::vector<ClReal> cl_real = {
      {"CL_KE", &st->CL_KE},           {"CL_MANN", &st->CL_MANN},       {"CL_LENGTH", &st->CL_LENGTH},
      {"CL_RISE", &st->CL_RISE},       {"CL_SPAN", &st->CL_SPAN},       {"CL_ZOUTLET", &st->CL_ZOUTLET},
      {"CL_ZINLET", &st->CL_ZINLET},   {"CL_EXTRA1", &st->CL_EXTRA1},   {"CL_EXTRA2", &st->CL_EXTRA2}};
  const std::vector<DrReal> dr = {{"DR_BWIDTH", &st->DR_BWIDTH}, {"DR_LOSSC", &st->DR_LOSSC},
                                  {"DR_LENGTH", &st->DR_LENGTH}, {"DR_SSLOPE", &st->DR_SSLOPE},
                                  {"DR_ELEV", &st->DR_ELEV}};
  const std::vector<MfInt> mf_int = {{"MF_SHAPE", &st->MF_SHAPE}};
  const std::vector<MfReal> mf_real = {
      {"MF_MANN", &st->MF_MANN},       {"MF_LENGTH", &st->MF_LENGTH},   {"MF_ZINLET", &st->MF_ZINLET},
      {"MF_ZRATING", &st->MF_ZRATING}, {"MF_ZOUTLET", &st->MF_ZOUTLET}, {"MF_EXTRA1", &st->MF_EXTRA1},
      {"MF_EXTRA2", &st->MF_EXTRA2}};
  fill(br, 5);
  fill(cl_int, 2);
  fill(cl_real, 2);
  fill(dr, 3);
  fill(mf_int, 4);
  fill(mf_real, 4);
  // Laws: record r, segment j of law array c holds 1000 c + 10 r + j; the
  // records use 4, 1, 2 and 3 segments.
  const int nseg[6] = {0, 4, 1, 2, 3, 2};
  const std::array laws = {&st->MF_NLAW_A, &st->MF_NLAW_B, &st->MF_NLAW_C};
  for (int c = 0; c < 3; ++c)
    for (int r = 1; r <= 5; ++r)
      for (int j = 1; j <= 4; ++j) (*laws[c])[r][j] = static_cast<float>(1000 * (c + 1) + 10 * r + j);
  for (int r = 1; r <= 5; ++r) st->MF_NSEG[r] = nseg[r];

  db_st_order(*st);

  expect_moved(br, br_rec);
  expect_moved(cl_int, cl_rec);
  expect_moved(cl_real, cl_rec);
  expect_moved(dr, dr_rec);
  expect_moved(mf_int, mf_rec);
  expect_moved(mf_real, mf_rec);
  for (int k = 1; k <= 5; ++k) {
    const int from = k <= 4 ? mf_rec[static_cast<std::size_t>(k - 1)] : k;
    EXPECT_EQ(st->MF_NSEG[k], nseg[from]) << k;
    // Row k takes the segments its record uses (counted before MF_NSEG
    // moved) and keeps its own beyond them.
    for (int c = 0; c < 3; ++c)
      for (int j = 1; j <= 4; ++j) {
        const int src = j <= nseg[from] ? from : k;
        EXPECT_EQ((*laws[c])[k][j], static_cast<float>(1000 * (c + 1) + 10 * src + j))
            << "law " << c << " row " << k << " segment " << j;
      }
  }
}

TEST(StructureOrder, TablesAlreadyInNodeOrderStay) {
  StructureRecords st;
  st.DR_COUNT = 2;
  st.DR_RECNO[1] = 1;
  st.DR_RECNO[2] = 2;
  st.DR_ELEV[1] = 5.0f;
  st.DR_ELEV[2] = 6.0f;
  db_st_order(st);
  EXPECT_EQ(st.DR_ELEV[1], 5.0f);
  EXPECT_EQ(st.DR_ELEV[2], 6.0f);
}

TEST(StructureOrder, LawRowsMoveOnlyTheSegmentsInUse) {
  std::array<std::array<float, MF_MAXSEG + 1>, MAX_MF + 1> law{};
  std::array<int, MAX_MF + 1> rec{}, nseg{};
  rec[1] = 2;
  rec[2] = 1;
  nseg[1] = 3;
  nseg[2] = 1;
  for (int j = 1; j <= 4; ++j) {
    law[1][j] = 10.0f + j;
    law[2][j] = 20.0f + j;
  }
  db_perm_rows(law, rec, nseg, 2);
  EXPECT_EQ(law[1][1], 21.0f);  // one segment of old row 2
  EXPECT_EQ(law[1][2], 12.0f);  // the rest of row 1 stays
  EXPECT_EQ(law[2][3], 13.0f);  // three segments of old row 1
  EXPECT_EQ(law[2][4], 24.0f);
}
