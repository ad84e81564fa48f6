// A whole korvel run with sediment on a generated prismatic channel: the
// sediment that enters leaves, stays in the bed or is held by the flow,
// and the run's transport, concentrations and bed changes are there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/control/run_control.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// One link of n nodes dx apart on a slope of 0.001: a 10 m bed between
// banks of 1.5 to 1, 4 m high, then overbanks; n 0.035. Bed material of
// three classes (0.5, 2 and 8 mm) everywhere.
NetworkTables sediment_channel(int n, double dx, double datum = 100.0, double slope = 0.001) {
  NetworkTables t;
  const double w[6] = {0, 20, 26, 36, 42, 62}, z[6] = {6, 4, 0, 0, 4, 6};
  t.nd_sediment = true;
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    t.nd.push_back({double(k), double(k), type, dx * k, 0, double(k == n ? k : k + 1),
                    double(k - 1), -1, double(k), -1, -1, 5, 0, 7, 0});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
    t.cs.push_back({double(k), 6, 2, 3, 4, 5});
    const double bed = datum + slope * dx * (n - k);
    for (int i = 0; i < 6; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  t.sb = {{5, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1}};
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.65}};
  t.sg = {{1, 1, 1, 0.3}, {2, 1, 2, 0.4}, {3, 1, 3, 0.3}};
  return t;
}

// What the simulation pass of a run shows after each step: the sediment
// entering at the source (m3/s), leaving at the outlet, and the solid
// volume the step put into the bed (m3); at the end, the solid volume the
// flow holds in suspension.
struct SedTrace {
  std::vector<double> in, out, bed, conc;
  double held = 0.0;
  int status = -1;
  std::string console;
  double conc_max = 0.0, cap_min = 1e30;
};

SedTrace follow(const TempDir& d) {
  auto r = kvltest::run_function(
      [] {
        auto st = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        ModelState& s = *st;
        run_setup("p.prj", s, *rc);
        const int n = s.net.ND_COUNT;
        const int nc = s.sed.SD_NCLASS;
        const SedimentState& sed = s.sed;
        // Each node stands for half the reach on either side.
        auto length = [&](int i) {
          return 0.5 * ((i > 1 ? s.net.RC_LENGTH[i - 1] : 0.0f) + (i < n ? s.net.RC_LENGTH[i] : 0.0f));
        };
        for (const bool ic_pass : {true, false}) {
          pass_start(s, *rc, ic_pass);
          for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
            event_start(s, *rc);
            for (int step = 1; step <= rc->N; ++step) {
              run_step(s, *rc, step);
              if (ic_pass) continue;
              double bed = 0.0;
              for (int i = 1; i <= n; ++i)
                bed += (1.0 - sed.ND_POROSITY[i]) * sed.ND_BED_AREA_STEP[i] * length(i);
              std::printf("sed %.12g %.12g %.12g %.9g %.9g\n", sed.ND_SED_DISCH[1], sed.ND_SED_DISCH[n],
                          bed, sed.ND_SED_CONC[n / 2], sed.SZ_SED_CAP(n / 2, nc));
            }
            event_end(s, *rc);
          }
          pass_end(s, *rc);
        }
        // Held by the flow as the transport equation stores it: Qs / U at
        // both ends of every reach.
        double held = 0.0;
        for (int i = 1; i < n; ++i) {
          auto stored = [&](int j) {
            return sed.ND_SED_DISCH[j] * s.hyd.ND_AREA_MC[j] / s.hyd.ND_Q_MC[j];
          };
          held += s.net.RC_LENGTH[i] * 0.5 * (stored(i) + stored(i + 1));
        }
        std::printf("held %.12g\n", held);
        run_end(s, *rc);
      },
      d.path);
  SedTrace tr;
  tr.status = r.status;
  tr.console = r.out;
  std::istringstream in(r.out);
  std::string word;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    l >> word;
    if (word == "sed") {
      double a, b, c, conc, cap;
      l >> a >> b >> c >> conc >> cap;
      tr.in.push_back(a);
      tr.out.push_back(b);
      tr.bed.push_back(c);
      tr.conc.push_back(conc);
      tr.conc_max = std::max(tr.conc_max, conc);
      tr.cap_min = std::min(tr.cap_min, cap);
    } else if (word == "held") {
      l >> tr.held;
    }
  }
  return tr;
}

// The tab-separated values of a result line.
std::vector<double> values(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) v.push_back(std::stod(f));
  return v;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

}  // namespace

// Three hours of 10 m3/s carrying about twice the sand and gravel it can
// carry: the channel fills near the source and the outlet passes what the
// bed does not keep. Sediment in = out + bed change + held in the flow, to
// a thousandth.
TEST(SedRun, SedimentEnteringLeavesOrStaysInTheBed) {
  TempDir d;
  const int n = 21;
  const double dt = 60.0;
  kvltest::write_file(d.file("bc.txt"),
                      "3\n2\n1\n2003 6 5 0 0 0\n1\n3\n2 1 1\n180\n0\n0\n"
                      "0\n1 10.0 0.001 0.0008 0.0004\n180\n1 10.0 0.001 0.0008 0.0004\n");
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 10.0\n");
  kvltest::write_project(d.path, sediment_channel(n, 100.0),
                         "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$1\n"
                         "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
                         "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n"
                         "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\nKVL_SED_EQUATION$4\n"
                         "KVL_SED_WASHLOAD_CLASSES$0\n"
                         "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_FILE_TYPE$1\nKVL_MP_TS_FILE_NAME$res\n"
                         "KVL_MP_CS_FILE_NAME$res\nKVL_MP_SZ_FILE_NAME$res\n");
  // Bed and transport at node 10 every step, its classes and the section of
  // node 1 at the end.
  kvltest::write_file(d.file("charts.txt"),
                      "TS\n5\n21 22 23 24 27\n1\n10 1\nSZ\n3\n41 42 45\n1\n10 180\n"
                      "CS\n1\n1 180\n");
  const SedTrace tr = follow(d);
  ASSERT_EQ(tr.status, 0) << tr.console;
  ASSERT_EQ(tr.in.size(), 180u);
  double in = 0.0, out = 0.0, bed = 0.0;
  for (std::size_t j = 0; j < tr.in.size(); ++j) {
    in += dt * tr.in[j];
    out += dt * tr.out[j];
    bed += tr.bed[j];
  }
  EXPECT_NEAR(in, 3 * 3600 * 0.0022, 1e-3 * in);
  EXPECT_GT(bed, 0.1 * in);  // the overload fills the bed
  EXPECT_GT(out, 0.1 * in);
  EXPECT_NEAR(in, out + bed + tr.held, 0.001 * in)
      << "in " << in << " out " << out << " bed " << bed << " held " << tr.held;
  EXPECT_GT(tr.conc_max, 0.0);
  EXPECT_GT(tr.cap_min, 0.0);
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));

  // The time series: one line at the end of the adjustment, then one per
  // step, with the concentration the run held.
  const auto ts = lines_of(kvltest::read_file(d.file("res_ts-10.txt")));
  ASSERT_EQ(ts.size(), 2u + 180u);
  EXPECT_EQ(ts[0],
            "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc\tDate\tHour\tThalweg\tSed_Disch\t"
            "Sed_Conc\tBed_D50\tBed_SbsLyr_Thick");
  EXPECT_EQ(values(ts[1])[7], 0.0);  // no sediment in the adjustment
  for (int j = 1; j <= 180; ++j) {
    const std::vector<double> v = values(ts[static_cast<std::size_t>(j + 1)]);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[1], j);
    EXPECT_NEAR(v[8], tr.conc[static_cast<std::size_t>(j - 1)], 1e-5 * tr.conc[static_cast<std::size_t>(j - 1)]);
    EXPECT_GT(v[7], 0.0);
    EXPECT_GT(v[9], 0.00025);  // D50 within the sand and gravel
    EXPECT_LT(v[9], 0.016);
  }
  // The classes at the last step: their discharges make up the node's.
  const auto sz = lines_of(kvltest::read_file(d.file("res_sz-10.txt")));
  ASSERT_GE(sz.size(), 4u);
  EXPECT_EQ(sz[0].substr(sz[0].find("Sed_Class")),
            "Sed_Class\tSed_Disch\tSed_Conc\tBed_Area_Change");
  double total = 0.0;
  for (std::size_t j = sz.size() - 3; j < sz.size(); ++j) total += values(sz[j])[7];
  EXPECT_NEAR(total, values(ts.back())[7], 1e-5 * total);
  // The section of node 1 at the end: the toes rose above the 102.0 m bed.
  const auto cs = lines_of(kvltest::read_file(d.file("res_cs-1.txt")));
  ASSERT_GE(cs.size(), 7u);
  EXPECT_GT(values(cs[cs.size() - 4])[1], 102.0);
  EXPECT_GT(values(cs[cs.size() - 3])[1], 102.0);
}

// The sediment block sets each node's depth over its new bed. Where the bed
// did not move, the depth the flow solution carries (finer than a level of
// several hundred metres can hold in single precision) must stay as it is:
// taking it again as level minus bed every step throws away the sweeps'
// small corrections and with them water. Shallow steady flow down a steep
// bed near 600 m that exchanges nothing with the flow (a capacity formula
// without a threshold moves even boulders a little, and the sections now
// show every change), no sediment in: the outflow is the flow run's own,
// to the bit.
TEST(SedRun, ABedThatDoesNotMoveLeavesTheFlowAsItIs) {
  NetworkTables t = sediment_channel(11, 300.0, 600.0, 0.02);
  t.sb = {{5, 0.4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}};
  auto outflow = [&](const char* sediment) {
    TempDir d;
    kvltest::write_file(d.file("bc.txt"),
                        "3\n2\n1\n2003 6 5 0 0 0\n1\n1\n2 1 1\n180\n0\n0\n"
                        "0\n1 0.2 0\n180\n1 0.2 0\n");
    kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 0.2\n");
    kvltest::write_project(d.path, t,
                           std::string("KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\n"
                                       "KVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\n"
                                       "KVL_BC_FILE_TYPE$3\nKVL_BSF_METHOD$1\n"
                                       "KVL_BSF_FILE_NAME$baseflow.txt\nKVL_SED_EQUATION$4\n"
                                       "KVL_SED_WASHLOAD_CLASSES$0\n") +
                               sediment);
    auto r = kvltest::run_function(
        [] {
          auto st = std::make_unique<ModelState>();
          auto rc = std::make_unique<RunControl>();
          ModelState& s = *st;
          run_setup("p.prj", s, *rc);
          for (const bool ic_pass : {true, false}) {
            pass_start(s, *rc, ic_pass);
            for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
              event_start(s, *rc);
              for (int step = 1; step <= rc->N; ++step) run_step(s, *rc, step);
              if (!ic_pass) std::printf("q %.9g\n", s.hyd.ND_Q[s.net.ND_COUNT]);
              event_end(s, *rc);
            }
            pass_end(s, *rc);
          }
          run_end(s, *rc);
        },
        d.path);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::size_t at = r.out.find("q ");
    double q = -1.0;
    if (at != std::string::npos) std::istringstream(r.out.substr(at + 2)) >> q;
    return q;
  };
  const double flow_alone = outflow("");
  EXPECT_NEAR(flow_alone, 0.2, 0.01);
  EXPECT_EQ(outflow("KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\n"), flow_alone);
}
