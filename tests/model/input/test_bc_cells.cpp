// Cell-based event summaries: cell codes, a two-event file read block by
// block with its line pushback, the evaluation at the subwatersheds' inflow
// nodes, and the reader's messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/input/bc_cells.hpp"
#include "model/input/bc_param.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// A line of 10-column fields, each given field padded or cut to 10.
std::string cols(const std::vector<std::string>& fields) {
  std::string s;
  for (const auto& f : fields) s += (f + std::string(10, ' ')).substr(0, 10);
  return s + "\n";
}

std::string header(const std::string& number, const std::string& date, const std::string& flag,
                   const std::string& kind) {
  return cols({number, date, flag, kind});
}
// Water: runoff volume, peak (m3/s), duration (h) in columns 51-80.
std::string water(const std::string& peak, const std::string& hours) {
  return cols({"", "Water     ", "", "", "", "  123.456", peak, hours});
}
// Sediment: classes 3, 2, 1 in columns 31-60.
std::string sediment(const std::string& c3, const std::string& c2, const std::string& c1) {
  return cols({"", "Sediment  ", "", c3, c2, c1});
}
const std::string kClose = "  --------\n";
const std::string kPreamble = "summary of\nan outside\nwatershed\nmodel\n";

// Four nodes; subwatershed 1 drains to node 2, 2 to node 3, 3 half to
// node 4 and half to node 1. TOPAZ codes: 20 belongs to subwatershed 2 and
// again (the last record, which holds) to 3; 37 to 1; 102 to 2.
std::unique_ptr<Network> cell_net() {
  auto net = std::make_unique<Network>();
  net->ND_COUNT = 4;
  net->SW_COUNT = 3;
  auto sw = [&](int s, std::vector<std::pair<int, float>> pos) {
    net->SW_NINFL[s] = static_cast<int>(pos.size());
    for (int m = 1; m <= net->SW_NINFL[s]; ++m) {
      net->SW_INFL_ND(s, m) = pos[m - 1].first;
      net->SW_INFL_FR(s, m) = pos[m - 1].second;
    }
  };
  sw(1, {{2, 1.0f}});
  sw(2, {{3, 1.0f}});
  sw(3, {{4, 0.5f}, {1, 0.5f}});
  const int tw[][2] = {{20, 2}, {37, 1}, {20, 3}, {102, 2}};
  net->TW_COUNT = 4;
  for (int i = 1; i <= 4; ++i) {
    net->TW_NUMB[i] = tw[i - 1][0];
    net->TW_SWID[i] = tw[i - 1][1];
  }
  return net;
}

// Opens the file as the boundary-conditions file is opened for type 5: the
// four leading lines skipped.
void open_summary(TextReader& in, const std::string& path) {
  ASSERT_TRUE(tr_open(in, path));
  std::string s;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tr_read_raw(in, s));
}

// What the event header does for this file type: read the date line, step back.
std::string event_date(TextReader& in) {
  std::string s;
  if (!tr_read_raw(in, s)) return "";
  tr_push_back(in);
  return s.substr(10, 10);
}

std::string console(const std::string& message) {
  return "korvel: [bc_cpt_in]: " + message + "\n";
}

}  // namespace

TEST(CellSummary, CellCodes) {
  struct Case {
    int n, code;
  };
  const Case cases[] = {
      {22, 1},    {220, 21}, {221, 20}, {400, 38}, {401, 37}, {1060, 103}, {1061, 102},
      // The numbering has collisions: these cells share a code with the ones above.
      {230, 21},  {410, 38}, {1070, 103},
  };
  for (const auto& c : cases) EXPECT_EQ(bc_cpt_cell_code(c.n), c.code) << c.n;
}

TEST(CellSummary, TwoEventsReadBlockByBlock) {
  const std::string d1 = "06/15/2004", d2 = "06/16/2004";
  TempDir d;
  kvltest::write_file(
      d.file("bc.txt"),
      kPreamble +
          // Cell 221 (code 20), tonnes: water 2.5 m3/s over 1.5 h.
          header("221", d1, "", "Cell      ") + water("     2.5", "     1.5") +
          sediment("1.0", "2.0", "3.0") + cols({"", "Nitrogen  ", "", "9.9"}) + kClose +
          // Gully in short tons: joins cell code 20. A water line ends
          // its block.
          header("5", d1, "units   Y", "Gully     ") + sediment("", "", "1.") +
          water("     9.0", "     9.0") +
          // A feedlot's lines are passed over.
          header("7", d1, "", "Feedlot   ") + water("     9.0", "     9.0") +
          sediment("9.", "9.", "9.") + kClose +
          // Cell 22 (code 1) in short tons; fields without a point have
          // three implied decimals: 1.5 m3/s over 0.5 h.
          header("22", d1, "y", "Cell      ") + water("      1500", "       500") +
          sediment("", "", "1.") + kClose +
          // An unknown kind: its line alone is passed over.
          header("8", d1, "", "Pond      ") +
          // Cell 401 (code 37): 0.8 m3/s over 0.25 h.
          header("401", d1, "", "Cell      ") + water("     0.8", "    0.25") + kClose +
          // Second event: a gully before any cell matches nothing.
          header("5", d2, "", "Gully     ") + sediment("", "", "5.") + kClose +
          header("401", d2, "", "Cell      ") + water("     0.3", "     1.0") +
          sediment("", "", "2.") + kClose);
  auto net = cell_net();
  TextReader in;
  open_summary(in, d.file("bc.txt"));
  const float dt = 300.0f;

  ASSERT_EQ(event_date(in), d1);
  auto bc = std::make_unique<BoundaryValues>();
  BoundaryValues& sh = *bc;
  sh.BC_NHYD = 4;  // the larger of the subwatershed and TW counts
  sh.BC_DURATION = -1.0f;
  bc_cpt_in(in, sh, dt, *net);
  ASSERT_EQ(bc_tr_count(sh), 3);
  EXPECT_EQ(sh.BC_NSIZE, 3);
  struct Hyd {
    int code, sw;
    float peak, tp, tb;   // snapped times, s
    float mass[4];        // kg by class
  };
  const Hyd want[] = {
      // 5400 s to peak, 14400 s base time before snapping.
      {20, 3, 2.5f, 5400, 14700, {0, 3000.0f + 907.18f, 2000.0f, 1000.0f}},
      {1, 1, 1.5f, 1800, 5100, {0, 907.18f, 0, 0}},
      {37, 1, 0.8f, 900, 2700, {0, 0, 0, 0}},
  };
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const Hyd& w = want[k - 1];
    EXPECT_EQ(sh.BC_HYD_ID[k], w.code);
    EXPECT_EQ(sh.BC_HYD_SW[k], w.sw);
    EXPECT_FLOAT_EQ(sh.BC_QP[k], w.peak);
    EXPECT_EQ(sh.BC_QB[k], 0.0f);
    EXPECT_EQ(sh.BC_TP[k], w.tp);
    EXPECT_EQ(sh.BC_TB[k], w.tb);
    for (int j = 1; j <= 3; ++j)
      EXPECT_FLOAT_EQ(sh.BC_SP[sh.bc_qs(k, j)] * w.tb / 2.0f, w.mass[j]) << j;
  }
  EXPECT_EQ(sh.BC_DURATION, 14700.0f);

  // The first call stopped at the second event's first line. The gully
  // that opens it takes no record: the cell's one record fits in one.
  ASSERT_EQ(event_date(in), d2);
  sh.BC_NHYD = 1;
  bc_cpt_in(in, sh, dt, *net);
  ASSERT_EQ(bc_tr_count(sh), 1);
  EXPECT_EQ(sh.BC_HYD_ID[1], 37);
  EXPECT_FLOAT_EQ(sh.BC_SP[sh.bc_qs(1, 1)] * sh.BC_TB[1] / 2.0f, 2000.0f);
  EXPECT_EQ(sh.BC_DURATION, sh.BC_TB[1]);
  EXPECT_EQ(event_date(in), "");
}

TEST(CellSummary, EvaluatedAtTheSubwatershedsInflowNodes) {
  auto net = cell_net();
  auto sed = std::make_unique<SedimentState>();
  sed->SD_NCLASS = 2;  // class 3 of the file is not evaluated
  sed->SD_SPGR[1] = 2.65f;
  sed->SD_SPGR[2] = 2.5f;
  auto bc = std::make_unique<BoundaryValues>();
  BoundaryValues& sh = *bc;
  sh.BC_NSIZE = 3;
  // Codes 20 (subwatershed 3 by its last TW record), 1 (no TW record: the
  // code itself) and 102 (subwatershed 2).
  const int codes[] = {20, 1, 102};
  for (int i = 0; i < 3; ++i) {
    const int k = bc_tr_add(sh);
    sh.BC_HYD_ID[k] = codes[i];
    sh.BC_HYD_SW[k] = bc_cpt_subwatershed(*net, codes[i]);
    sh.BC_QP[k] = 2.0f * static_cast<float>(k);
    sh.BC_TP[k] = 1800.0f;
    sh.BC_TB[k] = 4800.0f;
    ASSERT_TRUE(bc_tr_shape(sh, k, {0, 1000.0f, 500.0f, 250.0f}, 300.0f));
  }
  EXPECT_EQ(sh.BC_HYD_SW[1], 3);
  EXPECT_EQ(sh.BC_HYD_SW[2], 1);
  EXPECT_EQ(sh.BC_HYD_SW[3], 2);

  const float t = 900.0f;  // half way up to every peak
  bc_cpt_q(t, *net, sh);
  bc_cpt_qs(t, *net, *sed, sh);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[4], 0.5f * 1.0f);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[1], 0.5f * 1.0f);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[2], 2.0f);
  EXPECT_FLOAT_EQ(bc->BC_INFLOW[3], 3.0f);
  for (int j = 1; j <= 2; ++j) {
    const float rate = bc_tr_sval(sh, 1, j, t) / (sed->SD_SPGR[j] * 1000.0f);
    EXPECT_FLOAT_EQ(bc->BC_SED_INFLOW(j, 4), 0.5f * rate) << j;
    EXPECT_FLOAT_EQ(bc->BC_SED_INFLOW(j, 3), bc_tr_sval(sh, 3, j, t) / (sed->SD_SPGR[j] * 1000.0f));
  }
  EXPECT_EQ(bc->BC_SED_INFLOW(3, 4), 0.0f);
}

TEST(CellSummary, ReaderMessages) {
  const std::string d1 = "06/15/2004";
  const std::string cell = header("221", d1, "", "Cell      ");
  const std::string unknown = "Unknown error reading Boundary Conditions file";
  struct Case {
    const char* what;
    std::string events;
    int nhyd;
    std::string out;
  };
  const Case cases[] = {
      {"no event left", "", 4,
       console("Error reading Boundary Conditions file. End of file encountered.")},
      {"source number not a number", header("22x", d1, "", "Cell      ") + kClose, 4,
       console(unknown)},
      {"peak not a number", cell + water("     abc", "     1.0") + kClose, 4, console(unknown)},
      {"sediment not a number", cell + sediment("1..0", "", "") + kClose, 4, console(unknown)},
      {"more water records than hydrographs", cell + water("1.", "1.") + water("1.", "1.") + kClose,
       1,
       console("More than     1 water records in the event, at line    3")},
      {"more sediment records than hydrographs",
       cell + sediment("1.", "", "") + kClose + header("5", d1, "", "Gully     ") +
           sediment("1.", "", ""),
       1,
       console("More than     1 sediment records in the event, at line    5")},
      {"code whose subwatershed is not in the network",
       header("1000", d1, "", "Cell      ") + water("1.", "1.") + kClose, 4,
       console("Cell code    97 gives subwatershed    97 outside the network, at line    2")},
      {"negative duration", cell + water("1.", "-1.") + kClose, 4,
       console("Negative duration, at line    2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), kPreamble + c.events);
    auto r = kvltest::run_function(
        [&] {
          auto net = cell_net();
          TextReader in;
          open_summary(in, "bc.txt");
          auto bc = std::make_unique<BoundaryValues>();
          bc->BC_NHYD = c.nhyd;
          bc_cpt_in(in, *bc, 300.0f, *net);
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(CellSummary, NegativePeakDischargeIsRefusedWithItsLine) {
  const std::string cell = header("221", "06/15/2004", "", "Cell      ");
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kPreamble + cell + water("    -2.5", "1.") + kClose);
  auto r = kvltest::run_function(
      [&] {
        auto net = cell_net();
        TextReader in;
        open_summary(in, "bc.txt");
        auto bc = std::make_unique<BoundaryValues>();
        bc->BC_NHYD = 4;
        bc_cpt_in(in, *bc, 300.0f, *net);
      },
      d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console("Negative peak discharge -2.5, at line    2"));
}
