// Whole runs fed by parametric hydrographs and by cell-based event
// summaries on a generated channel with three subwatersheds, followed step
// by step: the water that enters leaves at the outlet or stays stored.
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

// One link of 21 nodes 100 m apart from a source to the outlet: a 10 m
// trapezoid (banks 1.5:1, 4 m high, overbanks to 6 m), n 0.035, slope
// 0.001. Subwatershed 1 delivers half at node 2 and half at node 4,
// subwatershed 2 all at node 8, subwatershed 3 a sixth, a third and a half
// at nodes 10, 12 and 15 (shares by channel length). TOPAZ codes 20, 37 and
// 102 belong to subwatersheds 1, 2 and 3, and 21 and 38 to 1 and 3 as well:
// more TOPAZ subwatersheds than subwatersheds, as TOPAZ draws them. No
// subwatershed delivers at the source node, which has its baseflow.
NetworkTables channel_with_subwatersheds() {
  NetworkTables t;
  const int n = 21;
  const double dx = 100.0;
  const double w[6] = {0, 20, 26, 36, 42, 62}, z[6] = {6, 4, 0, 0, 4, 6};
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    t.nd.push_back({double(k), double(k), type, dx * k, 0, double(k == n ? k : k + 1),
                    double(k - 1), -1, double(k), -1, -1});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
    t.cs.push_back({double(k), 6, 2, 3, 4, 5});
    const double bed = 100.0 + 0.001 * dx * (n - k);
    for (int i = 0; i < 6; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  // sw_id, sw_swatno, sw_ndusid, sw_nddsid, sw_haschn, sw_numias, sw_chlgth, sw_drarea
  t.sw = {{1, 1, 2, 2, 1, 2, 600, 1e6}, {2, 2, 8, 8, 1, 1, 400, 5e5}, {3, 3, 10, 10, 1, 3, 600, 8e5}};
  // ia_id, ia_swid, ia_posidx, ia_nddsid, ia_chlgth, ia_drarea
  t.ia = {{1, 1, 1, 2, 300, 5e5}, {2, 1, 2, 4, 300, 5e5}, {3, 2, 1, 8, 400, 5e5},
          {4, 3, 1, 10, 100, 2e5}, {5, 3, 2, 12, 200, 3e5}, {6, 3, 3, 15, 300, 3e5}};
  // tw_id, tw_numb, tw_swid
  t.tw = {{1, 20, 1}, {2, 37, 2}, {3, 102, 3}, {4, 21, 1}, {5, 38, 3}};
  return t;
}

// Per event of the simulation pass, at its start (t = 0) and after each
// step: the inflow of all nodes, the outflow at the outlet and the water
// stored in the channel.
struct EventTrace {
  std::vector<double> t, qin, qout, storage;
};
struct Trace {
  std::vector<EventTrace> events;
  int status = -1;
  std::string console;
};

// Runs p.prj in `d` in a child process, as kvlmain does, tracing the
// simulation pass.
Trace follow(const TempDir& d) {
  auto r = kvltest::run_function(
      [] {
        auto st = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        ModelState& s = *st;
        run_setup("p.prj", s, *rc);
        const int n = s.net.ND_COUNT;
        auto probe = [&](float t) {
          double v = 0.0, in = 0.0;
          for (int k = 1; k < n; ++k)
            v += double(s.net.RC_LENGTH[k]) * 0.5 *
                 (double(s.hyd.ND_AREA[k]) + double(s.hyd.ND_AREA[k + 1]));
          for (int k = 1; k <= n; ++k) in += s.bc.BC_INFLOW[k];
          std::printf("trace %.9g %.12g %.9g %.12g\n", t, in, s.hyd.ND_Q[n], v);
        };
        for (const bool ic_pass : {true, false}) {
          pass_start(s, *rc, ic_pass);
          for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
            event_start(s, *rc);
            if (!ic_pass) {
              std::printf("event\n");
              probe(0.0f);
            }
            for (int step = 1; step <= rc->N; ++step) {
              run_step(s, *rc, step);
              if (!ic_pass) probe(float(step) * s.run.RUN_DT);
            }
            event_end(s, *rc);
          }
          pass_end(s, *rc);
        }
        run_end(s, *rc);
      },
      d.path);
  Trace tr;
  tr.status = r.status;
  tr.console = r.out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string word;
    l >> word;
    if (word == "event") tr.events.emplace_back();
    if (word != "trace" || tr.events.empty()) continue;
    double t, a, b, v;
    l >> t >> a >> b >> v;
    EventTrace& e = tr.events.back();
    e.t.push_back(t);
    e.qin.push_back(a);
    e.qout.push_back(b);
    e.storage.push_back(v);
  }
  return tr;
}

std::string project(int bc_type, int events) {
  return "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$" + std::to_string(events) +
         "\nKVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$" + std::to_string(bc_type) +
         "\nKVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n";
}

// Volumes of a traced event, m3: in, out and the change of storage. The
// continuity equation is fully implicit in time (a time weight of 1): a
// step moves dt times the inflow and outflow of its new time level.
struct Volumes {
  double in = 0, out = 0, stored = 0;
};
Volumes volumes(const EventTrace& e) {
  Volumes v;
  for (std::size_t i = 1; i < e.t.size(); ++i) {
    const double dt = e.t[i] - e.t[i - 1];
    v.in += dt * e.qin[i];
    v.out += dt * e.qout[i];
  }
  v.stored = e.storage.back() - e.storage.front();
  return v;
}

// 10-column fields of an event summary line.
std::string cols(const std::vector<std::string>& fields) {
  std::string s;
  for (const auto& f : fields) s += (f + std::string(10, ' ')).substr(0, 10);
  return s + "\n";
}
std::string cell(const std::string& number, const std::string& date, const std::string& peak,
                 const std::string& hours) {
  return cols({number, date, "", "Cell      "}) +
         cols({"", "Water     ", "", "", "", "1.", peak, hours}) +
         cols({"", "Sediment  ", "", "0.1", "0.2", "0.3"}) + cols({"", "Nitrogen  "}) +
         "  --------\n";
}

}  // namespace

TEST(ParamInflowRun, EveryHydrographEntersAndLeavesOrStays) {
  struct Case {
    const char* what;
    int type;
    std::string bc;
    // Inflow volume of each event, m3: the hydrographs' volumes above their
    // base discharge (their shares sum to 1), the base discharge over the
    // whole event (whole steps of 60 s), and the source's baseflow of 2
    // m3/s where no hydrograph rises above it. 0: not worked out by hand.
    std::vector<double> vin;
    // Inflow of all nodes at each event's start: the hydrographs at time 0
    // and the source's baseflow, nothing left from the event before.
    std::vector<double> q0;
  };
  // Event headers: three hydrographs, times in hours; two, in minutes. The
  // triangles' duration replaces the header's.
  const std::string head4 = "2003 6 5 0 0 0\n3\n0\n3 1 1\n9.9\n0\n0\n";
  const std::string head2 = "2003 6 5 0 0 0\n2\n0\n2 1 1\n9.9\n0\n0\n";
  const Case cases[] = {
      {"type 4 by subwatershed, two events", 4,
       "4\n1\n2\n" + head4 +
           "# sw  Qb   Qp   tp    tb\n1 0.0 20.0 0.5 2.0\n2 0.5 8.0 1.0 3.0\n3 0.0 12.0 0.25 1.5\n" +
           head4 + "3 1.0 15.0 0.5 2.5\n1 0.0 6.0 0.2 0.9\n2 0.0 0.0 0.0 0.0\n",
       // 200 steps: 72000 + 40500 + 0.5 x 12000 + 32400 + 2 x 12000;
       // 167 steps: 63000 + 1 x 10020 + 9720 + 2 x 10020.
       {174900.0, 102780.0},
       {2.5, 3.0}},
      {"type 4 by node", 4,
       "4\n2\n1\n" + head2 + "1 2.0 25.0 30 150\n12 0.0 10.0 45 120\n",
       // 167 steps; the source's own hydrograph never falls below its baseflow.
       {103500.0 + 2.0 * 10020 + 36000.0},
       {2.0}},
      // The gamma form keeps the header's duration: 4 hours.
      {"type 4 gamma", 4,
       "4\n3\n1\n2003 6 5 0 0 0\n2\n0\n2 1 1\n240\n0\n0\n1 2.0 18.0 40 4.0\n8 0.0 6.0 30 2.5\n",
       {0.0},
       {2.0}},
      {"type 5, two events", 5,
       "summary\nof an outside\nwatershed\nmodel\n" + cell("221", "06/05/2003", "15.0", "0.75") +
           cell("401", "06/05/2003", "6.0", "0.5") + cell("1061", "06/05/2003", "9.0", "0.25") +
           cell("1061", "06/06/2003", "12.0", "1.0") + cell("221", "06/06/2003", "4.0", "0.2"),
       // 134 steps: 54000 + 14400 + 10800 + 2 x 8040; 178 steps: 57600 +
       // 3840 + 2 x 10680.
       {95280.0, 82800.0},
       {2.0, 2.0}},
      // Five cells, more than the three subwatersheds: the event holds as
      // many hydrographs as there are TW records.
      {"type 5, a hydrograph per TW record", 5,
       "summary\nof an outside\nwatershed\nmodel\n" + cell("221", "06/05/2003", "15.0", "0.75") +
           cell("220", "06/05/2003", "6.0", "0.5") + cell("401", "06/05/2003", "6.0", "0.5") +
           cell("400", "06/05/2003", "9.0", "0.25") + cell("1061", "06/05/2003", "4.0", "0.5"),
       // 134 steps: 54000 + 14400 + 14400 + 10800 + 9600 + 2 x 8040.
       {119280.0},
       {2.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), c.bc);
    kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 2.0\n");
    kvltest::write_project(d.path, channel_with_subwatersheds(), project(c.type, static_cast<int>(c.vin.size())));
    const Trace tr = follow(d);
    ASSERT_EQ(tr.status, 0) << tr.console << kvltest::read_file(d.file("kvl_err2.txt"));
    ASSERT_EQ(tr.events.size(), c.vin.size());
    for (std::size_t e = 0; e < tr.events.size(); ++e) {
      SCOPED_TRACE(e + 1);
      const Volumes v = volumes(tr.events[e]);
      EXPECT_FLOAT_EQ(tr.events[e].qin.front(), c.q0[e]);
      if (c.vin[e] > 0.0) {
        EXPECT_NEAR(v.in, c.vin[e], 1e-4 * c.vin[e]);
      }
      // More than the baseflow came in: the hydrographs reached the channel.
      EXPECT_GT(v.in, 1.5 * 2.0 * tr.events[e].t.back());
      EXPECT_NEAR(v.in, v.out + v.stored, 0.001 * v.in)
          << "in " << v.in << " out " << v.out << " stored " << v.stored;
    }
  }
}

TEST(ParamInflowRun, UnknownSubTypeStopsTheEvent) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), "4\n4\n1\n2003 6 5 0 0 0\n1\n0\n2 1 1\n60\n0\n0\n1 1 2 3 4\n");
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 2.0\n");
  kvltest::write_project(d.path, channel_with_subwatersheds(), project(4, 1));
  const Trace tr = follow(d);
  EXPECT_EQ(tr.status, 1);
  const std::string line = "korvel: [kvlmain]: Unknown Boundary Conditions file sub-type =  4\n";
  ASSERT_GE(tr.console.size(), line.size());
  EXPECT_EQ(tr.console.substr(tr.console.size() - line.size()), line);
  EXPECT_TRUE(tr.events.empty());
}
