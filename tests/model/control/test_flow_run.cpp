// Whole runs on generated prismatic channels, followed step by step: a
// steady inflow settles at the normal depth of Manning's formula, a
// triangular hydrograph keeps its volume, and a simulation from an
// initial-conditions file follows the run that wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/control/run_control.hpp"
#include "support/unformatted.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// Trapezoid of the channel: 10 m bed, banks 1.5 horizontal to 1 vertical,
// 4 m high, then overbanks to 6 m; n 0.035 everywhere; bed slope 0.001.
constexpr double kBed = 10.0, kSide = 1.5, kN = 0.035, kSlope = 0.001;

// One link of `n` nodes `dx` metres apart from a source to the outlet.
NetworkTables prismatic(int n, double dx) {
  NetworkTables t;
  const double w[6] = {0, 20, 26, 36, 42, 62}, z[6] = {6, 4, 0, 0, 4, 6};
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    t.nd.push_back({double(k), double(k), type, dx * k, 0, double(k == n ? k : k + 1),
                    double(k - 1), -1, double(k), -1, -1});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
    t.cs.push_back({double(k), 6, 2, 3, 4, 5});
    const double bed = 100.0 + kSlope * dx * (n - k);
    for (int i = 0; i < 6; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], kN, 1});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  return t;
}

// Normal depth of the trapezoid for discharge q, by bisection on
// Manning's formula Q = A^(5/3) S^(1/2) / (n P^(2/3)).
double normal_depth(double q) {
  auto flow = [](double h) {
    const double a = (kBed + kSide * h) * h, p = kBed + 2.0 * h * std::sqrt(1.0 + kSide * kSide);
    return std::pow(a, 5.0 / 3.0) * std::sqrt(kSlope) / (kN * std::pow(p, 2.0 / 3.0));
  };
  double lo = 0.0, hi = 4.0;
  for (int i = 0; i < 100; ++i) (flow(0.5 * (lo + hi)) < q ? lo : hi) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

// A type-3 inflow file of one event at node 1: (minute, m3/s) sets.
std::string inflow(double minutes, const std::vector<std::pair<double, double>>& sets) {
  std::ostringstream f;
  f << "3\n2\n1\n2003 6 5 0 0 0\n1\n0\n2 1 1\n" << minutes << "\n0\n0\n";
  for (auto [m, q] : sets) f << m << "\n1 " << q << "\n";
  return f.str();
}

std::string project(const std::string& run_type, const std::string& wave, int ic_type = 1) {
  return "KVL_RUN_TYPE$" + run_type + "\nKVL_RUN_WAVE$" + wave +
         "\nKVL_RUN_NUM_STORMEVENTS$1\nKVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
         "KVL_IC_FILE_NAME$ic.unf\nKVL_IC_FILE_TYPE$" + std::to_string(ic_type) +
         "\nKVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n";
}

// What a run shows at the start of the simulation pass (step 0) and after
// each of its steps: inflow at the source, outflow at the outlet and the
// water stored in the channel; and the state at the end.
struct Trace {
  std::vector<double> t, qin, qout, storage;
  std::vector<double> depth, q;  // nodes 1..n at the end, slot 0 unused
  std::vector<double> setup_depth, setup_q;
  std::string status_file;  // demo.sta after the event's last step, lines ended by '|'
  int status = -1;
  std::string console;
};

// Runs the project p.prj in `d` in a child process, as kvlmain does, and
// collects the trace of its simulation pass.
Trace follow(const TempDir& d) {
  auto r = kvltest::run_function(
      [] {
        auto st = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        ModelState& s = *st;
        run_setup("p.prj", s, *rc);
        const int n = s.net.ND_COUNT;
        for (int k = 1; k <= n; ++k) std::printf("setup %d %.9g %.9g\n", k, s.hyd.ND_DEPTH[k], s.hyd.ND_Q[k]);
        auto probe = [&](float t) {
          double v = 0.0;
          for (int k = 1; k < n; ++k)
            v += double(s.net.RC_LENGTH[k]) * 0.5 * (double(s.hyd.ND_AREA[k]) + double(s.hyd.ND_AREA[k + 1]));
          std::printf("trace %.9g %.9g %.9g %.12g\n", t, s.bc.BC_INFLOW[1], s.hyd.ND_Q[n], v);
        };
        const int type = s.run.KVL_RUN_TYPE;
        for (const bool ic_pass : {true, false}) {
          if (ic_pass ? type == 2 : type == 0) continue;
          pass_start(s, *rc, ic_pass);
          for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
            event_start(s, *rc);
            if (!ic_pass) probe(0.0f);
            for (int step = 1; step <= rc->N; ++step) {
              run_step(s, *rc, step);
              if (!ic_pass) probe(float(step) * s.run.RUN_DT);
            }
            if (!ic_pass) {
              std::string sta = kvltest::read_file("demo.sta");
              std::replace(sta.begin(), sta.end(), '\n', '|');
              std::printf("status %s\n", sta.c_str());
            }
            event_end(s, *rc);
          }
          pass_end(s, *rc);
        }
        for (int k = 1; k <= n; ++k) std::printf("final %d %.9g %.9g\n", k, s.hyd.ND_DEPTH[k], s.hyd.ND_Q[k]);
        run_end(s, *rc);
      },
      d.path);
  Trace tr;
  tr.status = r.status;
  tr.console = r.out;
  tr.depth.push_back(0);
  tr.q.push_back(0);
  tr.setup_depth.push_back(0);
  tr.setup_q.push_back(0);
  std::istringstream in(r.out);
  std::string word;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    l >> word;
    if (word == "trace") {
      double t, a, b, v;
      l >> t >> a >> b >> v;
      tr.t.push_back(t);
      tr.qin.push_back(a);
      tr.qout.push_back(b);
      tr.storage.push_back(v);
    } else if (word == "status") {
      tr.status_file = line.substr(7);
    } else if (word == "final" || word == "setup") {
      int k;
      double h, q;
      l >> k >> h >> q;
      (word == "final" ? tr.depth : tr.setup_depth).push_back(h);
      (word == "final" ? tr.q : tr.setup_q).push_back(q);
    }
  }
  return tr;
}

void write_run(const TempDir& d, const NetworkTables& t, const std::string& bc, double baseflow,
               const std::string& extra) {
  kvltest::write_file(d.file("bc.txt"), bc);
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 " + std::to_string(baseflow) + "\n");
  kvltest::write_project(d.path, t, extra);
}

const char* const kWaves[] = {"KVL_RUN_WAVE_DIFFUSION", "KVL_RUN_WAVE_DYNAMIC"};

}  // namespace

TEST(FlowRun, SteadyInflowSettlesAtNormalDepth) {
  const double q = 10.0, hn = normal_depth(q);
  ASSERT_NEAR(hn, 1.04, 0.02);
  for (const char* wave : kWaves) {
    SCOPED_TRACE(wave);
    TempDir d;
    // Baseflow 2 m3/s, then 10 m3/s for three hours into 2 km of channel.
    write_run(d, prismatic(21, 100.0), inflow(180, {{0, q}, {180, q}}), 2.0,
              project("KVL_RUN_IC_AND_SIMUL", wave));
    const Trace tr = follow(d);
    ASSERT_EQ(tr.status, 0) << tr.console;
    ASSERT_EQ(tr.depth.size(), 22u);
    for (int k = 1; k <= 21; ++k) {
      EXPECT_NEAR(tr.q[k], q, 0.005 * q) << "node " << k;
      EXPECT_NEAR(tr.depth[k], hn, 0.01 * hn) << "node " << k;
    }
    // The status file tells of the event's last step, however soon after
    // the update before it.
    EXPECT_EQ(tr.status_file, "100|Storm:       1 of       1; Time step     180 of     180|");
    // The adjustment period before the event settled at the baseflow's
    // normal depth, which the initial-conditions file holds.
    const std::string ic = kvltest::read_file(d.file("ic.unf"));
    ASSERT_EQ(ic.size(), 32u + 12u * 21u);
    const double hb = normal_depth(2.0);
    for (int k = 1; k <= 21; ++k) {
      const auto* p = reinterpret_cast<const unsigned char*>(ic.data()) + 28 + 12 * (k - 1);
      EXPECT_NEAR(get_f32le(p + 4), hb, 0.01 * hb) << "node " << k;
      EXPECT_NEAR(get_f32le(p + 8), 2.0, 0.01) << "node " << k;
    }
  }
}

TEST(FlowRun, TriangularHydrographKeepsItsVolume) {
  std::vector<double> peaks;
  for (const char* wave : kWaves) {
    SCOPED_TRACE(wave);
    TempDir d;
    // 2 m3/s rising to 30 at one hour, back to 2 at four; eight hours in all
    // so that the wave leaves 4 km of channel.
    write_run(d, prismatic(41, 100.0), inflow(480, {{0, 2}, {60, 30}, {240, 2}, {480, 2}}), 2.0,
              project("KVL_RUN_IC_AND_SIMUL", wave));
    const Trace tr = follow(d);
    ASSERT_EQ(tr.status, 0) << tr.console;
    ASSERT_EQ(tr.t.size(), 481u);
    double vin = 0.0, vout = 0.0;
    for (std::size_t i = 1; i < tr.t.size(); ++i) {
      const double dt = tr.t[i] - tr.t[i - 1];
      vin += 0.5 * dt * (tr.qin[i] + tr.qin[i - 1]);
      vout += 0.5 * dt * (tr.qout[i] + tr.qout[i - 1]);
    }
    const double dv = tr.storage.back() - tr.storage.front();
    // The triangle alone holds (30 - 2) x 4 h / 2 = 201600 m3 over the
    // baseflow's 57600.
    EXPECT_NEAR(vin, 201600.0 + 57600.0, 0.002 * vin);
    EXPECT_NEAR(vin, vout + dv, 0.001 * vin) << "in " << vin << " out " << vout << " stored " << dv;
    // The peak is damped on its way down.
    double peak = 0.0;
    for (double x : tr.qout) peak = std::max(peak, x);
    EXPECT_LT(peak, 30.0);
    EXPECT_GT(peak, 10.0);
    peaks.push_back(peak);
  }
  // The dynamic form carries the inertia terms: its peak is not the
  // diffusion form's (here they differ by about 0.02 %).
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_GT(std::fabs(peaks[1] - peaks[0]), 1e-5 * peaks[0]);
}

TEST(FlowRun, SimulationFromTheInitialConditionsFileFollowsTheFullRun) {
  const NetworkTables net = prismatic(31, 100.0);
  const std::string bc = inflow(240, {{0, 3}, {60, 25}, {180, 3}, {240, 3}});
  for (const char* wave : kWaves) {
    SCOPED_TRACE(wave);
    TempDir full, ic_only, sim;
    write_run(full, net, bc, 3.0, project("KVL_RUN_IC_AND_SIMUL", wave));
    write_run(ic_only, net, bc, 3.0, project("KVL_RUN_INIT_COND", wave));
    write_run(sim, net, bc, 3.0, project("KVL_RUN_SIMULATION", wave));

    const Trace one = follow(full);
    ASSERT_EQ(one.status, 0) << one.console;
    const Trace zero = follow(ic_only);
    ASSERT_EQ(zero.status, 0) << zero.console;
    EXPECT_TRUE(zero.t.empty());  // no simulation pass

    // The file of the run of type 0 starts the run of type 2: its set-up
    // state is the file's, bit for bit.
    std::vector<unsigned char> bytes;
    {
      const std::string b = kvltest::read_file(ic_only.file("ic.unf"));
      bytes.assign(b.begin(), b.end());
    }
    ASSERT_EQ(bytes.size(), 24u + 8u + 12u * 31u);
    kvltest::write_binary(sim.file("ic.unf"), bytes);
    const Trace two = follow(sim);
    ASSERT_EQ(two.status, 0) << two.console;
    for (int k = 1; k <= 31; ++k) {
      const unsigned char* p = bytes.data() + 28 + 12 * (k - 1);
      ASSERT_EQ(get_i32le(p), k);
      EXPECT_EQ(float(two.setup_depth[std::size_t(k)]), get_f32le(p + 4)) << k;
      EXPECT_EQ(float(two.setup_q[std::size_t(k)]), get_f32le(p + 8)) << k;
    }

    // Outlet hydrographs of types 1 and 2 agree within 1 %.
    ASSERT_EQ(one.qout.size(), two.qout.size());
    for (std::size_t i = 0; i < one.qout.size(); ++i)
      ASSERT_NEAR(two.qout[i], one.qout[i], 0.01 * one.qout[i]) << "step " << i;
  }
}

TEST(FlowRun, DiffusionFromASavedStateHoldsAtShortSteps) {
  // A run from an initial-conditions file (type 2) with the diffusion wave
  // must keep a steady inflow steady and route a flood as the run of type 1
  // does, at short steps too: the sweeps' lower limits of E/Q are made for
  // the friction weight the sweeps use.
  const NetworkTables net = prismatic(31, 100.0);
  const std::string flood = inflow(180, {{0, 3}, {40, 20}, {120, 3}, {180, 3}});
  const std::string steady = inflow(120, {{0, 3}, {120, 3}});
  for (const int dt : {5, 10, 15, 60}) {
    SCOPED_TRACE(testing::Message() << "dt " << dt << " s");
    const std::string step = "KVL_RUN_TIMESTEP_SECONDS$" + std::to_string(dt) + "\n";
    const std::string wave = "KVL_RUN_WAVE_DIFFUSION";
    TempDir ic_only, full, from_file, held;
    write_run(ic_only, net, flood, 3.0, project("KVL_RUN_INIT_COND", wave) + step);
    write_run(full, net, flood, 3.0, project("KVL_RUN_IC_AND_SIMUL", wave) + step);
    write_run(from_file, net, flood, 3.0, project("KVL_RUN_SIMULATION", wave) + step);
    write_run(held, net, steady, 3.0, project("KVL_RUN_SIMULATION", wave) + step);
    ASSERT_EQ(follow(ic_only).status, 0);
    const std::string ic = kvltest::read_file(ic_only.file("ic.unf"));
    const std::vector<unsigned char> bytes(ic.begin(), ic.end());
    kvltest::write_binary(from_file.file("ic.unf"), bytes);
    kvltest::write_binary(held.file("ic.unf"), bytes);

    // The steady inflow leaves the outlet where it was.
    const Trace h = follow(held);
    ASSERT_EQ(h.status, 0) << h.console;
    ASSERT_EQ(h.qout.size(), std::size_t(120 * 60 / dt + 1));
    for (std::size_t i = 0; i < h.qout.size(); ++i)
      ASSERT_NEAR(h.qout[i], 3.0, 0.001 * 3.0) << "step " << i;

    // The flood from the file: the volume and peak of the run of type 1.
    const Trace one = follow(full), two = follow(from_file);
    ASSERT_EQ(one.status, 0) << one.console;
    ASSERT_EQ(two.status, 0) << two.console;
    ASSERT_EQ(one.qout.size(), two.qout.size());
    double v1 = 0, v2 = 0, p1 = 0, p2 = 0;
    for (std::size_t i = 1; i < one.qout.size(); ++i) {
      v1 += 0.5 * dt * (one.qout[i] + one.qout[i - 1]);
      v2 += 0.5 * dt * (two.qout[i] + two.qout[i - 1]);
      p1 = std::max(p1, one.qout[i]);
      p2 = std::max(p2, two.qout[i]);
    }
    EXPECT_NEAR(v2, v1, 0.005 * v1);
    EXPECT_NEAR(p2, p1, 0.005 * p1);
    EXPECT_GT(p1, 10.0);
  }
}
