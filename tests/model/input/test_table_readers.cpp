// Table readers: optional node positions, the read-if-named rule, and a
// table written by GDAL read the same as one written by shapelib.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/input/db_tables.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::Row;
using kvltest::TempDir;

namespace {

std::vector<DbfField> nd_fields(int count) {
  std::vector<DbfField> f = table_layout(TableCode::ND).fields;
  for (const DbfField& x : nd_sediment_fields()) f.push_back(x);
  f.resize(static_cast<std::size_t>(count));
  return f;
}

}  // namespace

TEST(TableReaders, NodeTableOptionalPositionsFollowTheFieldCount) {
  // 11 fields: no SB or SK identifiers; 12 or 13: SB only; 14 or more: both.
  struct Case {
    int fields, sb, sk;
  };
  const Case cases[] = {{11, -1, -1}, {12, 5, -1}, {13, 5, -1}, {14, 5, 8}, {15, 5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    TempDir d;
    Row r = {4, 2, 1, 10.5, 20.25, 5, 3, -1, 7, 9, -1, 5, 6, 8, 9};
    r.resize(static_cast<std::size_t>(c.fields));
    kvltest::write_dbf(d.file("nd.dbf"), nd_fields(c.fields), {r});
    auto t = std::make_unique<NdTable>();
    db_nd_in(d.file("nd.dbf"), *t);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(t->id[1], 4);
    EXPECT_EQ(t->frmno[1], 2);
    EXPECT_EQ(t->xc[1], 10.5f);
    EXPECT_EQ(t->yc[1], 20.25f);
    EXPECT_EQ(t->us2id[1], -1);
    EXPECT_EQ(t->stid[1], -1);
    EXPECT_EQ(t->sbid[1], c.sb);
    EXPECT_EQ(t->skid[1], c.sk);
  }
}

TEST(TableReaders, ReadIfNamedNeedsThreeCharacters) {
  EXPECT_FALSE(db_table_named(""));
  EXPECT_FALSE(db_table_named(" "));
  EXPECT_FALSE(db_table_named("ab"));
  EXPECT_TRUE(db_table_named("abc"));
  EXPECT_FALSE(db_table_named(std::string("ab\0cdef", 7)));
}

TEST(TableReaders, RecordsBeyondTheCapacityAreCountedNotStored) {
  TempDir d;
  std::vector<Row> rows;
  for (int k = 1; k <= MAX_BR + 2; ++k) rows.push_back({double(k), double(k), 1, 2, 3, 4, 5, 6});
  kvltest::write_table(d.file("br.dbf"), TableCode::BR, rows);
  auto t = std::make_unique<BrTable>();
  auto st = std::make_unique<StructureRecords>();
  db_br_in(d.file("br.dbf"), *t, *st);
  EXPECT_EQ(t->count, MAX_BR + 2);
  EXPECT_EQ(st->BR_COUNT, MAX_BR + 2);
  EXPECT_EQ(t->stid[MAX_BR], MAX_BR);
}

TEST(TableReaders, TableWrittenByOgr2ogrReadsLikeTheShapelibOne) {
  if (!kvltest::have_command("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  TempDir d;
  const std::vector<Row> rows = {{101, 1, 0, 512.125, 4000.5, 57, -1, -1, 201, 1, -1, 5, 0, 7, 0},
                                 {57, 2, 2, -3.25, 0, 3, 101, 12, 202, 2, 42, 6, 0, 8, 0},
                                 {3, 3, 9, 0, 1e6, 3, 57, -1, 203, 3, -1, 5, 0, 7, 0}};
  kvltest::write_dbf(d.file("nd.dbf"), nd_fields(15), rows);
  auto r = kvltest::run_shell("ogr2ogr -f 'ESRI Shapefile' gdal.dbf nd.dbf", d.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // GDAL's own reader sees the same field list.
  auto info = kvltest::run_shell("ogrinfo -so gdal.dbf gdal", d.path);
  EXPECT_NE(info.out.find("Feature Count: 3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("nd_skid"), std::string::npos) << info.out;

  auto a = std::make_unique<NdTable>();
  auto b = std::make_unique<NdTable>();
  db_nd_in(d.file("nd.dbf"), *a);
  db_nd_in(d.file("gdal.dbf"), *b);
  ASSERT_EQ(a->count, 3);
  ASSERT_EQ(b->count, 3);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    for (auto col : {&NdTable::id, &NdTable::frmno, &NdTable::type, &NdTable::dsid,
                     &NdTable::usid, &NdTable::us2id, &NdTable::csid, &NdTable::rsid,
                     &NdTable::stid, &NdTable::sbid, &NdTable::skid})
      EXPECT_EQ((a.get()->*col)[k], (b.get()->*col)[k]);
    EXPECT_EQ(a->xc[k], b->xc[k]);
    EXPECT_EQ(a->yc[k], b->yc[k]);
    EXPECT_EQ(b->frmno[k], k);
  }
  EXPECT_EQ(b->xc[1], 512.125f);
  EXPECT_EQ(b->us2id[2], 12);
}
