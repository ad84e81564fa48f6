// korvel refusing sediment tables at set-up, naming the table, the record
// and the value: each fault below used to run to a normal end with a
// different (or NaN) sediment yield.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::NetworkTables;
using kvltest::Row;
using kvltest::TempDir;

namespace {

// Every case runs with sediment transport on unless it gives its own keys, so each table below is
// checked at set-up.
const std::string kSedimentOn = "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\n";
// The bank keys are needed for the SK checks to fire: the "banks off" cases with a broken SK
// record still end normally.
const std::string kBanksOn = kSedimentOn + "KVL_RUN_BANK$KVL_RUN_BANK_ENABLED\n";
// NaN and infinity are written into the double fields, and the stop lines print them as "nan" and
// "inf".
const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// The tiny network with bed material (SB 5: gradation 1 in the channel, 2
// on the overbanks), bank material (SK 7: gradation 2) and three classes.
NetworkTables sediment_network() {
  // Builds on the tiny network, so only the sediment tables and the node fields below are added.
  NetworkTables t = kvltest::tiny_network();
  t.nd_sediment = true;
  // Each ND row gets four more fields: 5 and 7 name the SB and SK records, as the comment above
  // says.
  for (Row& r : t.nd) r.insert(r.end(), {5, 0, 7, 0});
  // Index 10 (sb_sgmc) names gradation 1 for the channel, and index 12 (sb_sgrob) names gradation
  // 2 for the overbanks. The cases set index 11 and index 12 to -1 for overbanks without
  // gradation. Index 7 is sb_x7.
  t.sb = {{5, 0.35, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 2}};
  // Positions 1 to 6 are the left bank and 7 to 12 the right bank, for example sk_ldens at 1,
  // sk_lporos at 3 and sk_rfrict at 12. Index 13 (sk_sgid) names gradation 2.
  t.sk = {{7, 1800, 5, 0.3, 0.8, 2.0, 30, 1900, 6, 0.35, 0.9, 2.5, 45, 2, 0}};
  // Per record: id, then sd_diam, sd_dlow, sd_dupp and sd_spgr at indices 1 to 4. The SD record
  // count, 3, is the limit on the SG class numbers and on KVL_SED_WASHLOAD_CLASSES.
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.6}};
  // Per record: id, gradation, class and fraction. Gradation 1 sums 0.2 + 0.5 + 0.3 = 1, and
  // gradation 2 sums 0.6 + 0.4 = 1. So zeroing record 2 leaves 0.5, record 4 at 1.4 makes 2, and
  // record 1 at 0.1995 gives 0.9995, within the 1e-3 tolerance.
  t.sg = {{1, 1, 1, 0.2}, {2, 1, 2, 0.5}, {3, 1, 3, 0.3}, {4, 2, 1, 0.6}, {5, 2, 2, 0.4}};
  return t;
}

// mutate breaks one value of a fresh sound network. An empty message expects a normal end. keys
// replaces the sediment switch when a case needs banks or washload classes.
struct Case {
  const char* what;
  std::function<void(NetworkTables&)> mutate;
  std::string message;  // "" for a run that ends normally
  std::string keys = kSedimentOn;
  // Only "sg" selects the SG layout; any other name is written as an SD table.
  const char* emptied = nullptr;  // a table written again with its fields alone
};

// Runs a case: a normal end with its marker, or the set-up's stop line
// (status 1, no marker).
void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  NetworkTables t = sediment_network();
  c.mutate(t);
  TempDir d;
  kvltest::write_project(d.path, t, c.keys);
  // Runs after write_project, so it overwrites the table that write_project wrote with a file of
  // the same layout and no records.
  if (c.emptied)
    kvltest::write_table(d.file(std::string(c.emptied) + ".dbf"),
                         std::string(c.emptied) == "sg" ? kvl::TableCode::SG : kvl::TableCode::SD,
                         {});
  auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  if (c.message.empty()) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
    return;
  }
  // Every refusal in these tables comes from the same set-up reader, so only the text after the
  // prefix differs between cases.
  const std::string line = "korvel: [db_w_kvl_in]: " + c.message;
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.out.size(), line.size() + 1) << r.out;
  // Only the tail of the console is compared: the stop line must be the last line, whatever came
  // before it.
  EXPECT_EQ(r.out.substr(r.out.size() - line.size() - 1), line + "\n");
  EXPECT_FALSE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

}  // namespace

TEST(KorvelSedimentTables, RefusedAtSetUpWithTableRecordAndValue) {
  const Case cases[] = {
      {"sound tables", [](NetworkTables&) {}, ""},
      {"sound tables with banks", [](NetworkTables&) {}, "", kBanksOn},
      // Sums within 1e-3 of 1 are taken as they are.
      {"fractions summing to 0.9995",
       [](NetworkTables& t) { t.sg[0][3] = 0.1995; }, ""},
      {"overbanks without gradation", [](NetworkTables& t) { t.sb[0][11] = t.sb[0][12] = -1; }, ""},
      {"fraction not a number", [](NetworkTables& t) { t.sg[1][3] = kNaN; },
       "SG record     2: sg_frct nan is not a finite number"},
      {"negative fraction",
       [](NetworkTables& t) {
         // The fraction -0.1 is paired with 0.9 so that gradation 1 still sums to 0.2 - 0.1 + 0.9
         // = 1. This way only the negative value is reported, not the sum.
         t.sg[1][3] = -0.1;
         t.sg[2][3] = 0.9;
       },
       "SG record     2: sg_frct -0.1 is negative"},
      {"fractions summing to 0.5", [](NetworkTables& t) { t.sg[1][3] = 0.0; },
       "SG record     1: fractions of gradation     1 sum to 0.5, not 1"},
      {"fractions summing to 2", [](NetworkTables& t) { t.sg[4][3] = 1.4; },
       "SG record     4: fractions of gradation     2 sum to 2, not 1"},
      {"class listed twice", [](NetworkTables& t) { t.sg[2][2] = 2; },
       "SG record     3: class     2 of gradation     1 already given by record     2"},
      // The first record of the table gives it first; the fractions still sum to 1.
      {"class listed twice, first by record 1", [](NetworkTables& t) { t.sg[1][2] = 1; },
       "SG record     2: class     1 of gradation     1 already given by record     1"},
      {"class beyond the SD count", [](NetworkTables& t) { t.sg[2][2] = 4; },
       "SG record     3: class     4 beyond the     3 classes of the SD table"},
      {"empty SG table", [](NetworkTables&) {},
       "Table SG holds no records while sediment transport is on", kSedimentOn, "sg"},
      {"SD table without records", [](NetworkTables&) {},
       "Table SD holds no records while sediment transport is on", kSedimentOn, "sd"},
      {"diameter of 0", [](NetworkTables& t) { t.sd[1][1] = 0; },
       "SD record     2: sd_diam 0 is not above 0"},
      {"negative upper limit", [](NetworkTables& t) { t.sd[2][3] = -16; },
       "SD record     3: sd_dupp -16 is not above 0"},
      {"lower limit of class 1 not a number", [](NetworkTables& t) { t.sd[0][2] = kNaN; },
       "SD record     1: sd_dlow nan is not above 0"},
      {"specific gravity not a number", [](NetworkTables& t) { t.sd[2][4] = kNaN; },
       "SD record     3: sd_spgr nan is not a finite number"},
      {"channel gradation that no SG record has", [](NetworkTables& t) { t.sb[0][10] = 9; },
       "SB record     1: sb_sgmc     9 names no gradation of the SG table"},
      {"channel without gradation", [](NetworkTables& t) { t.sb[0][10] = -1; },
       "SB record     1: sb_sgmc    -1 names no gradation of the SG table"},
      {"overbank gradation that no SG record has", [](NetworkTables& t) { t.sb[0][12] = 3; },
       "SB record     1: sb_sgrob     3 names no gradation of the SG table"},
      {"bed material value not a number", [](NetworkTables& t) { t.sb[0][7] = kNaN; },
       "SB record     1: sb_x7 nan is not a finite number"},
      {"bank gradation that no SG record has", [](NetworkTables& t) { t.sk[0][13] = 8; },
       "SK record     1: sk_sgid     8 names no gradation of the SG table", kBanksOn},
      {"bank value not a number", [](NetworkTables& t) { t.sk[0][9] = kNaN; },
       "SK record     1: sk_rporos nan is not a finite number", kBanksOn},
      // The last bank field, the right bank's friction angle.
      {"last bank value not a number", [](NetworkTables& t) { t.sk[0][12] = kNaN; },
       "SK record     1: sk_rfrict nan is not a finite number", kBanksOn},
      {"last bank value infinite", [](NetworkTables& t) { t.sk[0][12] = kInf; },
       "SK record     1: sk_rfrict inf is not a finite number", kBanksOn},
      {"infinite diameter", [](NetworkTables& t) { t.sd[1][1] = kInf; },
       "SD record     2: sd_diam inf is not above 0"},
      {"infinite upper limit", [](NetworkTables& t) { t.sd[2][3] = kInf; },
       "SD record     3: sd_dupp inf is not above 0"},
      // Bank material takes no part without banks.
      {"bank gradation missing, banks off", [](NetworkTables& t) { t.sk[0][13] = 8; }, ""},
  };
  // Each case builds its own network and temporary directory, so no mutation carries over to the
  // next case.
  for (const Case& c : cases) run_case(c);
}

// The same runner is used for the range checks: porosity must be in 0 to below 1, the friction
// angle in 0 to below 90 degrees, and densities and critical shears above 0.
TEST(KorvelSedimentTables, BankValuesAndWashloadClassesOutsideTheirMeaning) {
  // SK record 1: left bank at positions 1 to 6, right bank at 7 to 12.
  const Case cases[] = {
      {"bank density of 0", [](NetworkTables& t) { t.sk[0][1] = 0; },
       "SK record     1: sk_ldens 0 is not above 0", kBanksOn},
      {"critical shear of 0", [](NetworkTables& t) { t.sk[0][8] = 0; },
       "SK record     1: sk_rtauc 0 is not above 0", kBanksOn},
      {"bank porosity of 1", [](NetworkTables& t) { t.sk[0][3] = 1; },
       "SK record     1: sk_lporos 1 is outside 0 to below 1", kBanksOn},
      {"negative shear ratio", [](NetworkTables& t) { t.sk[0][10] = -0.5; },
       "SK record     1: sk_rtaur -0.5 is negative", kBanksOn},
      {"negative cohesion", [](NetworkTables& t) { t.sk[0][5] = -1; },
       "SK record     1: sk_lcohes -1 is negative", kBanksOn},
      {"friction angle of 90 degrees", [](NetworkTables& t) { t.sk[0][12] = 90; },
       "SK record     1: sk_rfrict 90 is outside 0 to below 90 degrees", kBanksOn},
      {"bank without cohesion or friction", [](NetworkTables& t) { t.sk[0][5] = t.sk[0][6] = 0; },
       "", kBanksOn},
      // Without banks the bank material takes no part.
      {"bank density of 0, banks off", [](NetworkTables& t) { t.sk[0][1] = 0; }, ""},
      {"more washload classes than size classes", [](NetworkTables&) {},
       "KVL_SED_WASHLOAD_CLASSES     4 beyond the     3 size classes of the SD table",
       kSedimentOn + "KVL_SED_WASHLOAD_CLASSES$4\n"},
      {"every class washload", [](NetworkTables&) {}, "",
       kSedimentOn + "KVL_SED_WASHLOAD_CLASSES$3\n"},
  };
  // The last two cases show that 3 washload classes of 3 size classes runs, while 4 is refused.
  for (const Case& c : cases) run_case(c);
}
