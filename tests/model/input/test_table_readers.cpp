// Table readers: optional node positions, the read-if-named rule, a table
// written by GDAL read the same as one written by shapelib, fields found by
// name, and the values the model uses refused where they are no numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <initializer_list>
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

namespace {

// Runs `read` on the table `file` of `d` in a child process: a refusal
// ends the process.
kvltest::RunResult read_in_child(const TempDir& d, const std::function<void()>& read) {
  return kvltest::run_function(read, d.path);
}

// The three records of the tiny network's node table, with material
// identifiers.
std::vector<Row> node_rows() {
  std::vector<Row> rows = kvltest::tiny_network().nd;
  for (Row& r : rows) r.insert(r.end(), {5, 0, 7, 0});
  return rows;
}

}  // namespace

TEST(TableReaders, ValuesTheModelUsesMustBeNumbers) {
  // Each case writes a sound table, puts one text into a field of record
  // 2 and reads the table: a value the model uses is refused naming the
  // table, record, field and value (exit status 1); others are read.
  struct Case {
    const char* what;
    TableCode code;
    const char* field;
    const char* text;
    std::string refusal;  // after "<reader>: Table <path>, record 2: "; "" read
  };
  const Case cases[] = {
      {"blank elevation", TableCode::CP, "cp_z", "", "cp_z has no value.\n"},
      {"null elevation (asterisks)", TableCode::CP, "cp_z", "*****", "cp_z has no value.\n"},
      {"fraction in an integer field", TableCode::ND, "nd_id", "1.5",
       "nd_id 1.5 is not a whole number.\n"},
      {"text in a real field", TableCode::RC, "rc_length", "abc", "rc_length abc is not a number.\n"},
      {"real not finite", TableCode::RC, "rc_length", "nan", "rc_length nan is not a finite number.\n"},
      {"real beyond single precision", TableCode::CP, "cp_w", "1e39",
       "cp_w 1e39 is beyond single precision.\n"},
      {"integer beyond 32 bits", TableCode::LK, "lk_type", "3e9", "lk_type 3e9 is beyond the integers.\n"},
      {"text in a bank property", TableCode::SK, "sk_rtauc", "x1", "sk_rtauc x1 is not a number.\n"},
      {"whole number written with decimals", TableCode::ND, "nd_dsid", "3.000", ""},
      {"number with an exponent", TableCode::CP, "cp_n", "3.5E-2", ""},
      // Read and not used: taken as they come.
      {"text in a coordinate", TableCode::ND, "nd_xc", "abc", ""},
      {"fraction in a point number", TableCode::CP, "cp_ptno", "2.5", ""},
      // Left to the sediment check at set-up, with its record message.
      {"size class gravity not finite", TableCode::SD, "sd_spgr", "nan", ""},
      // Optional: blank reads as 0, text is refused.
      {"blank bed-material identifier", TableCode::ND, "nd_sbid", "", ""},
      {"text as bed-material identifier", TableCode::ND, "nd_sbid", "five",
       "nd_sbid five is not a number.\n"},
  };
  kvltest::NetworkTables net = kvltest::sample_network();
  net.sk = {{7, 1800, 5, 0.3, 0.8, 2.0, 30, 1900, 6, 0.35, 0.9, 2.5, 45, 1, 0},
            {8, 1800, 5, 0.3, 0.8, 2.0, 30, 1900, 6, 0.35, 0.9, 2.5, 45, 1, 0}};
  net.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string path = d.file("t.dbf");
    std::function<void()> read;
    const char* reader = "";
    switch (c.code) {
      case TableCode::ND:
        kvltest::write_dbf(path, nd_fields(15), node_rows());
        reader = "db_nd_in";
        read = [&] { auto t = std::make_unique<NdTable>(); db_nd_in(path, *t); };
        break;
      case TableCode::RC:
        kvltest::write_table(path, c.code, net.rc);
        reader = "db_rc_in";
        read = [&] { auto t = std::make_unique<RcTable>(); db_rc_in(path, *t); };
        break;
      case TableCode::LK:
        kvltest::write_table(path, c.code, net.lk);
        reader = "db_lk_in";
        read = [&] { auto t = std::make_unique<LkTable>(); db_lk_in(path, *t); };
        break;
      case TableCode::CP:
        kvltest::write_table(path, c.code, net.cp);
        reader = "db_cp_in";
        read = [&] { auto t = std::make_unique<CpTable>(); db_cp_in(path, *t); };
        break;
      case TableCode::SK:
        kvltest::write_table(path, c.code, net.sk);
        reader = "db_sk_in";
        read = [&] { auto t = std::make_unique<SkTable>(); db_sk_in(path, *t); };
        break;
      default:
        kvltest::write_table(path, c.code, net.sd);
        reader = "db_sd_in";
        read = [&] {
          auto t = std::make_unique<SdTable>();
          auto sed = std::make_unique<SedimentState>();
          db_sd_in(path, *t, *sed);
        };
        break;
    }
    kvltest::set_field_text(path, c.field, 2, c.text);
    auto r = read_in_child(d, read);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(reader) + ": Table " + path + ", record 2: " + c.refusal);
    }
  }
}

TEST(TableReaders, FieldsAreFoundByTheirNamesWhereTheTableCarriesThem) {
  const std::vector<Row> rows = node_rows();
  auto read = [](const std::string& path) {
    auto t = std::make_unique<NdTable>();
    db_nd_in(path, *t);
    return t;
  };
  TempDir d;
  kvltest::write_dbf(d.file("nd.dbf"), nd_fields(15), rows);
  const auto expected = read(d.file("nd.dbf"));

  // The same fields in the opposite order, and in upper case.
  std::vector<DbfField> fields = nd_fields(15);
  std::vector<Row> reversed = rows;
  std::reverse(fields.begin(), fields.end());
  for (DbfField& f : fields)
    for (char& ch : f.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (Row& r : reversed) std::reverse(r.begin(), r.end());
  kvltest::write_dbf(d.file("reversed.dbf"), fields, reversed);
  // Fields of other names are read by position.
  std::vector<DbfField> other = nd_fields(15);
  for (std::size_t k = 0; k < other.size(); ++k) other[k].name = "f" + std::to_string(k);
  kvltest::write_dbf(d.file("other.dbf"), other, rows);

  for (const char* file : {"reversed.dbf", "other.dbf"}) {
    SCOPED_TRACE(file);
    const auto t = read(d.file(file));
    ASSERT_EQ(t->count, 3);
    for (int k = 1; k <= 3; ++k)
      for (auto col : {&NdTable::id, &NdTable::frmno, &NdTable::type, &NdTable::dsid,
                       &NdTable::us2id, &NdTable::csid, &NdTable::stid, &NdTable::sbid,
                       &NdTable::skid})
        EXPECT_EQ((t.get()->*col)[k], (expected.get()->*col)[k]);
    EXPECT_EQ(t->csid[2], 2);
    EXPECT_EQ(t->skid[3], 7);
  }

  // Read by position, a refused value names the table's field and the
  // layout's.
  kvltest::set_field_text(d.file("other.dbf"), "f0", 3, "abc");
  auto bad = kvltest::run_function([&] { read(d.file("other.dbf")); }, d.path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "db_nd_in: Table " + d.file("other.dbf") +
                         ", record 3: f0 (nd_id) abc is not a number.\n");

  // A table without a field the model needs is refused naming it, even
  // when the fields that follow would fill its position; one without a
  // field read and not used is read.
  for (const char* missing : {"nd_csid", "nd_xc", "nd_yc", "nd_usid", "nd_rsid"}) {
    SCOPED_TRACE(missing);
    std::vector<DbfField> f = nd_fields(15);
    std::vector<Row> rs = rows;
    const auto at = std::find_if(f.begin(), f.end(), [&](const DbfField& x) { return x.name == missing; });
    const auto pos = at - f.begin();
    f.erase(at);
    for (Row& r : rs) r.erase(r.begin() + pos);
    kvltest::write_dbf(d.file("short.dbf"), f, rs);
    auto r = kvltest::run_function(
        [&] {
          const auto t = read(d.file("short.dbf"));
          std::printf("csid %d sbid %d\n", t->csid[2], t->sbid[2]);
        },
        d.path);
    if (std::string(missing) == "nd_csid") {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "db_nd_in: Table " + d.file("short.dbf") + " has no field nd_csid.\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "csid 2 sbid 5\n");
    }
  }
}

// Tables made by other tools name their fields their own way: where their
// fields stand at the layout's positions they read as the layout's names
// read; where known names stand elsewhere and one the reader uses is
// missing, the table is refused naming that field (read by position, its
// columns would land in the wrong places).
TEST(TableReaders, OtherFieldNamesAtTheLayoutsPositionsReadAsTheLayoutsNames) {
  TempDir d;
  auto renamed = [](TableCode code, std::initializer_list<std::pair<int, const char*>> names) {
    std::vector<DbfField> f = table_layout(code).fields;
    for (const auto& [pos, name] : names) f[static_cast<std::size_t>(pos)].name = name;
    return f;
  };

  // A culvert: 3 barrels, outlet and inlet levels 100.9 and 101.1.
  const Row cl = {1, 1, 8, 1, 0.5, 0.013, 3, 20, 3, 4, 100.9, 101.1, 0, 0};
  kvltest::write_dbf(d.file("cl.dbf"), table_layout(TableCode::CL).fields, {cl});
  kvltest::write_dbf(d.file("cl_other.dbf"),
                     renamed(TableCode::CL, {{cl::NBARREL, "cl_nbarrl"}, {cl::ZOUTLET, "cl_zoutlt"}}), {cl});
  auto read_cl = [](const std::string& path) {
    auto t = std::make_unique<ClTable>();
    auto s = std::make_unique<StructureRecords>();
    db_cl_in(path, *t, *s);
    return s;
  };
  const auto named = read_cl(d.file("cl.dbf"));
  const auto other = read_cl(d.file("cl_other.dbf"));
  EXPECT_EQ(other->CL_NBARREL[1], 3);
  EXPECT_EQ(other->CL_ZOUTLET[1], 100.9f);
  for (auto col : {&StructureRecords::CL_TYPE, &StructureRecords::CL_INLET, &StructureRecords::CL_NBARREL})
    EXPECT_EQ((other.get()->*col)[1], (named.get()->*col)[1]);
  for (auto col : {&StructureRecords::CL_KE, &StructureRecords::CL_MANN, &StructureRecords::CL_LENGTH,
                   &StructureRecords::CL_RISE, &StructureRecords::CL_SPAN, &StructureRecords::CL_ZOUTLET,
                   &StructureRecords::CL_ZINLET})
    EXPECT_EQ((other.get()->*col)[1], (named.get()->*col)[1]);

  // Bed material whose exchange flag is named sb_bedex.
  const Row sb = {5, 0.35, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 2};
  kvltest::write_dbf(d.file("sb.dbf"), renamed(TableCode::SB, {{sb::BEDEXCH, "sb_bedex"}}), {sb});
  auto t = std::make_unique<SbTable>();
  db_sb_in(d.file("sb.dbf"), *t);
  EXPECT_EQ(t->bed_exch[1], 1);
  EXPECT_EQ(t->porosity[1], 0.35f);
  EXPECT_EQ(t->sg_lob[1], 2);

  // Known names moved (ke and mann change places with their values) and a
  // used name missing: refused naming it.
  std::vector<DbfField> moved = renamed(TableCode::CL, {{cl::NBARREL, "cl_nbarrl"}});
  std::swap(moved[cl::KE], moved[cl::MANN]);
  Row swapped = cl;
  std::swap(swapped[cl::KE], swapped[cl::MANN]);
  kvltest::write_dbf(d.file("cl_moved.dbf"), moved, {swapped});
  auto r = read_in_child(d, [&] { read_cl(d.file("cl_moved.dbf")); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "db_cl_in: Table " + d.file("cl_moved.dbf") + " has no field cl_nbarrel.\n");
}
