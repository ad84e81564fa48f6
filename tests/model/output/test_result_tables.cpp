// Result tables of output type 0, read back by GDAL's ogrinfo: fields,
// widths and no records; and the stop when a table cannot be created or
// written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "model/output/mp_setup.hpp"
#include "model/output/mp_tables.hpp"
#include "support/dbase.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// The field lines and the record count of a table as ogrinfo reports them;
// anything ogrinfo says on standard error fails the test.
std::string ogr_summary(const std::string& dbf) {
  auto r = kvltest::run_shell("ogrinfo -ro -al -so '" + dbf + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string out;
  for (std::size_t p = 0; p < r.out.size();) {
    std::size_t e = r.out.find('\n', p);
    std::string line = r.out.substr(p, e - p);
    if (line.rfind("Feature Count", 0) == 0 || line.find(": Integer (") != std::string::npos ||
        line.find(": Real (") != std::string::npos)
      out += line + "\n";
    p = e == std::string::npos ? r.out.size() : e + 1;
  }
  return out;
}

const std::string kLead =
    "MP_ID: Integer (8.0)\nMP_FRMNO: Integer (8.0)\nMP_DAY: Integer (8.0)\n"
    "MP_TSTEP: Integer (8.0)\nMP_SIMTM: Real (15.2)\nMP_YMD: Integer (8.0)\n"
    "MP_DHR: Real (15.8)\n";

}  // namespace

TEST(ResultTables, CreatedWithTheirFieldsAndNoRecords) {
  if (!kvltest::have_command("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  TempDir d;
  // An earlier table of the same name, with a record, is replaced.
  {
    DbfTable old;
    const DbfField f[] = {{"OLD", 'N', 8, 0}};
    ASSERT_TRUE(dbf_create(old, d.file("ts.dbf"), f));
    old.write_int(0, 0, 5);
  }
  auto run = std::make_unique<RunSettings>();
  auto net = std::make_unique<Network>();
  auto mp = std::make_unique<OutputRequests>();
  net->ND_COUNT = 4;
  run->KVL_MP_FILE_TYPE = 0;
  run->KVL_MP_TS_FILE_NAME = d.file("ts");
  run->KVL_MP_SZ_FILE_NAME = d.file("sz");
  run->KVL_MP_CS_FILE_NAME = d.file("sec.v2");  // named without its last extension
  run->KVL_MD_FILE_NAME = d.file("chart.dat");
  kvltest::write_file(run->KVL_MD_FILE_NAME,
                      "TS\n5\n1 2 23 -1 1\n1\n2 1\nSZ\n3\n41 -1 52\n1\n2 1\nCS\n1\n4 1\n"
                      "PR\n1\n1\n1\n1 1\n3\nSNP\n1\n");
  mp_setup(*run, *net, *mp);

  // A code below 0 has no field; a code listed twice has two.
  EXPECT_EQ(ogr_summary(d.file("ts.dbf")),
            "Feature Count: 0\n" + kLead +
                "MP_VAR_1: Real (16.6)\nMP_VAR_2: Real (16.6)\nMP_VAR_23: Real (16.6)\n"
                "MP_VAR_1: Real (16.6)\n");
  EXPECT_EQ(ogr_summary(d.file("sz.dbf")),
            "Feature Count: 0\n" + kLead +
                "MP_SZCID: Integer (8.0)\nMP_VAR_41: Real (16.7)\nMP_VAR_52: Real (16.7)\n");
  EXPECT_EQ(ogr_summary(d.file("sec.dbf")),
            "Feature Count: 0\n" + kLead +
                "MP_POSIDX: Integer (8.0)\nMP_CS_W: Real (15.4)\nMP_CS_Z: Real (15.4)\n");
  // Profiles and snapshots have no table.
  auto ls = kvltest::run_shell("ls", d.path);
  EXPECT_EQ(ls.out, "chart.dat\nsec.dbf\nsz.dbf\nts.dbf\n");
}

TEST(ResultTables, WithoutTheDateFields) {
  if (!kvltest::have_command("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  TempDir d;
  mp_cs_ini(d.file("cs"), false);
  EXPECT_EQ(ogr_summary(d.file("cs.dbf")),
            "Feature Count: 0\nMP_ID: Integer (8.0)\nMP_FRMNO: Integer (8.0)\n"
            "MP_DAY: Integer (8.0)\nMP_TSTEP: Integer (8.0)\nMP_SIMTM: Real (15.2)\n"
            "MP_POSIDX: Integer (8.0)\nMP_CS_W: Real (15.4)\nMP_CS_Z: Real (15.4)\n");
}

TEST(ResultTables, ATableThatCannotBeCreatedOrWrittenEndsTheRun) {
  OutputRequests::CodeList vars{};
  vars[1] = 1;
  struct Case {
    const char* routine;
    std::function<void(const std::string&)> create;
  };
  const Case cases[] = {
      {"mp_ts_ini", [&](const std::string& p) { mp_ts_ini(p, 1, vars, true); }},
      {"mp_sz_ini", [&](const std::string& p) { mp_sz_ini(p, 1, vars, true); }},
      {"mp_cs_ini", [](const std::string& p) { mp_cs_ini(p, true); }},
  };
  for (const auto& c : cases) {
    // A table in a directory that does not exist is not created; one on a
    // full device is created but cannot be written.
    for (const bool full : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.routine << (full ? " on a full device" : ""));
      TempDir d;
      if (full) {
        ASSERT_EQ(symlink("/dev/full", d.file("t.dbf").c_str()), 0);
      }
      const std::string prefix = full ? "t" : "no/such/t";
      auto r = kvltest::run_function([&] { c.create(prefix); }, d.path);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(c.routine) + ": Unable to " + (full ? "write" : "create") +
                           " dbf file: " + prefix + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
    }
  }
}
