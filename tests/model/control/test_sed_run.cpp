// Whole korvel runs with sediment on a generated prismatic channel and on
// a crowded junction cell, in process: the sediment that enters leaves,
// stays in the bed or is held by the flow; the sediment budget of a storm
// closes whatever the reach length, time step and banks, and through two
// nodes at one point; the run's transport, concentrations and bed changes
// are in the result files.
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
#include "testutil/flow_network.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// Node k of a sediment network: its record (type, the nodes below and
// above it) and its section, a bed `width` wide (10 m) at level `bed`
// between banks of 1.5 to 1, 4 m high, then overbanks; n 0.035; bed
// material 5 and bank material 7 (see sediment_materials).
void add_sediment_node(NetworkTables& t, int k, int type, int ds, int us, int us2, double x,
                       double bed, double width = 10.0) {
  const double w[6] = {0, 20, 26, 26 + width, 32 + width, 52 + width}, z[6] = {6, 4, 0, 0, 4, 6};
  t.nd.push_back({double(k), double(k), double(type), x, 0, double(ds), double(us), double(us2),
                  double(k), -1, -1, 5, 0, 7, 0});
  t.cs.push_back({double(k), 6, 2, 3, 4, 5});
  for (int i = 0; i < 6; ++i)
    t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
}

// Bed material of three classes (0.5, 2 and 8 mm) everywhere, porosity
// 0.4. The banks (when a run turns them on) are erodible sand that fails
// under its own weight: critical shear 2 Pa, no cohesion, friction angle 30
// degrees, porosity 0.4.
void sediment_materials(NetworkTables& t) {
  t.nd_sediment = true;
  t.sb = {{5, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1}};
  t.sk = {{7, 1800, 2, 0.4, 1, 0, 30, 1800, 2, 0.4, 1, 0, 30, 1, 0}};
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.65}};
  t.sg = {{1, 1, 1, 0.3}, {2, 1, 2, 0.4}, {3, 1, 3, 0.3}};
}

// One link of n nodes dx apart on a slope of 0.001 (by default), sections
// and materials of add_sediment_node and sediment_materials.
NetworkTables sediment_channel(int n, double dx, double datum = 100.0, double slope = 0.001) {
  NetworkTables t;
  sediment_materials(t);
  for (int k = 1; k <= n; ++k) {
    const int type = k == 1 ? 0 : (k == n ? 9 : 1);
    add_sediment_node(t, k, type, k == n ? k : k + 1, k - 1, -1, dx * k,
                      datum + slope * dx * (n - k));
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, dx});
  }
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  return t;
}

// The crowded raster cell of real terrain, where basinprep puts a junction
// and the node added after it in one cell: source links A (nodes 1-3) and
// B (7-9) join at junction 10, whose link runs to its added node 11 over a
// reach of length 0; source link C (4-6) and node 11 join at junction 12,
// whose link of 7 nodes runs to the outlet 18. Reaches of 100 m on a slope
// of 0.002; the cell's nodes (3, 9, 10, 11) and the end of C lie level with
// junction 12, at 101.2 m. Sections of a 3 m bed, materials as in
// sediment_channel but a bed of the finest class alone.
NetworkTables crowded_cell() {
  NetworkTables t;
  sediment_materials(t);
  t.sg = {{1, 1, 1, 1.0}};
  const double dx = 100.0, slope = 0.002, cell = 100.0 + 6 * dx * slope;
  int reach = 0, link = 0;
  auto add_link = [&](int f, int l) {
    const double rc0 = reach + 1;
    for (int k = f; k < l; ++k)
      t.rc.push_back({double(++reach), double(k), double(k + 1), 1, k == 10 ? 0.0 : dx});
    ++link;
    t.lk.push_back({double(link), double(link), double(f), double(l), rc0, double(reach), 1});
    t.ch.push_back({double(link), double(f), double(l)});
  };
  for (int f : {1, 4, 7}) {  // sources A, C, B
    const int ds = f == 4 ? 12 : 10;
    for (int k = f; k < f + 3; ++k)
      add_sediment_node(t, k, k == f ? 0 : (k == f + 2 ? 3 : 1), k == f + 2 ? ds : k + 1,
                        k == f ? -1 : k - 1, -1, 10.0 * k, cell + slope * dx * (f + 2 - k), 3.0);
    add_link(f, f + 2);
  }
  add_sediment_node(t, 10, 2, 11, 9, 3, 100, cell, 3.0);
  add_sediment_node(t, 11, 3, 12, 10, -1, 110, cell, 3.0);
  add_link(10, 11);
  for (int k = 12; k <= 18; ++k)
    add_sediment_node(t, k, k == 12 ? 2 : (k == 18 ? 9 : 1), k == 18 ? 18 : k + 1, k - 1,
                      k == 12 ? 6 : -1, 10.0 * k, cell - slope * dx * (k - 12), 3.0);
  add_link(12, 18);
  return t;
}

// Runs the project p.prj of the working directory through its passes (in a
// forked child, see kvltest::run_function): `begin` before the first step of
// the simulation pass, `step` after every step of it, `end` after its last.
using Watch = std::function<void(const ModelState&)>;
void run_passes(const Watch& step, const Watch& end, const Watch& begin = [](const ModelState&) {}) {
  auto st = std::make_unique<ModelState>();
  auto rc = std::make_unique<RunControl>();
  ModelState& s = *st;
  run_setup("p.prj", s, *rc);
  for (const bool ic_pass : {true, false}) {
    pass_start(s, *rc, ic_pass);
    if (!ic_pass) begin(s);
    for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
      event_start(s, *rc);
      for (int k = 1; k <= rc->N; ++k) {
        run_step(s, *rc, k);
        if (!ic_pass) step(s);
      }
      event_end(s, *rc);
    }
    pass_end(s, *rc);
  }
  end(s);
  run_end(s, *rc);
}

// The channel node i stands for: half the reaches beside it in its link, m.
double node_length(const ModelState& s, int i) {
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const int f = s.net.ILNCHR(L, 5), l = f + s.net.ILNCHR(L, 1) - 1;
    if (i < f || i > l) continue;
    return 0.5 * ((i > f ? s.net.RC_LENGTH[i - 1] : 0.0f) + (i < l ? s.net.RC_LENGTH[i] : 0.0f));
  }
  return 0.0;
}

// Solid volume of a bed-area change at node i over the node's length, m3.
double solid(const ModelState& s, int i, double area) {
  return (1.0 - s.sed.ND_POROSITY[i]) * area * node_length(s, i);
}

// What the banks of node i owe the flow: solids they gave that their
// points could not show yet, m3.
double owed(const ModelState& s, int i) {
  return node_length(s, i) * (double(s.sed.ND_BANK_OWED(i, 1)) + s.sed.ND_BANK_OWED(i, 2));
}

// What the flow holds at the end, as the transport equation stores it:
// over each reach, its length times Qs / U of its two nodes, weighted by
// the reach's storage weight of its lower node (0.5 unless raised), m3.
double held(const ModelState& s) {
  auto per_u = [&](int i) {
    const double u = s.hyd.ND_AREA_MC[i] > 0.0f ? s.hyd.ND_Q_MC[i] / s.hyd.ND_AREA_MC[i] : 0.0;
    return u > 0.0 ? s.sed.ND_SED_DISCH[i] / u : 0.0;
  };
  double v = 0.0;
  for (int L = 1; L <= s.net.LK_COUNT; ++L) {
    const int f = s.net.ILNCHR(L, 5), l = f + s.net.ILNCHR(L, 1) - 1;
    for (int i = f; i < l; ++i) {
      const double ts = s.sed.ND_SED_THETA[i + 1];
      v += s.net.RC_LENGTH[i] * (ts * per_u(i + 1) + (1 - ts) * per_u(i));
    }
  }
  return v;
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
        run_passes(
            [](const ModelState& s) {
              const int n = s.net.ND_COUNT;
              const SedimentState& sed = s.sed;
              double bed = 0.0;
              for (int i = 1; i <= n; ++i) bed += solid(s, i, sed.ND_BED_AREA_STEP[i]);
              std::printf("sed %.12g %.12g %.12g %.9g %.9g\n", sed.ND_SED_DISCH[1], sed.ND_SED_DISCH[n],
                          bed, sed.ND_SED_CONC[n / 2], sed.SZ_SED_CAP(n / 2, sed.SD_NCLASS));
            },
            [](const ModelState& s) { std::printf("held %.12g\n", held(s)); });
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

struct Storm {
  int n = 21;
  double dx = 100.0;
  double dt = 60.0;
  bool banks = false;
  double datum = 100.0;
  // Sediment entering at the outlet node as well (m3/s of the finest
  // class, over the whole storm).
  double outlet_sediment = 0.0;
};

// A three-hour storm at the source: 2 m3/s rising to 10 and falling back,
// carrying sand and gravel near the channel's capacity at its peak.
std::string storm_file(const Storm& st) {
  std::ostringstream f;
  const int hyd = st.outlet_sediment > 0.0 ? 2 : 1;
  f << "3\n2\n1\n2003 6 5 0 0 0\n" << hyd << "\n3\n2 1 1\n180\n0\n0\n";
  const double t[] = {0, 40, 90, 180}, q[] = {2, 10, 5, 2};
  for (int j = 0; j < 4; ++j) {
    const double r = (q[j] - 2) / 8;  // no sediment at baseflow
    f << t[j] << "\n1 " << q[j] << " " << 0.001 * r << " " << 0.0008 * r << " " << 0.0004 * r
      << "\n";
    if (hyd == 2) f << st.n << " 0 " << st.outlet_sediment << " 0 0\n";
  }
  return f.str();
}

// The area under a node's section points (m2 above elevation 0), trapezoid
// by trapezoid, in double: its change is the material the section gained.
double area_under(const Sections& sec, int i) {
  double a = 0.0;
  for (int j = sec.first(i); j < sec.CS_LASTPT[i]; ++j)
    a += (double(sec.CP_W[j + 1]) - sec.CP_W[j]) * (double(sec.CP_Z[j]) + sec.CP_Z[j + 1]) / 2.0;
  return a;
}

// Solid volumes of the storm, m3, and how the flow went.
struct Budget {
  double upland = 0.0, bank = 0.0, out = 0.0;
  double booked = 0.0;    // bed change the sediment step booked
  // The change of the material under the sections (beds and banks) as the
  // model booked it.
  double sections = 0.0;
  // Bed change booked that the sections have still to take (what single
  // precision could not show yet, ND_BED_AREA_CARRY), less what the banks
  // gave the flow and have still to give up (ND_BANK_OWED), at the end less
  // at the start: a point moved by a whole step of its elevation takes up
  // to two steps' area more or less than asked, and repays it at the next
  // changes.
  double carry = 0.0;
  double measured = 0.0;  // change of the area under the section points
  double held = 0.0;      // in the flow at the end
  // The banks' own account: the solid volume they lost to erosion and
  // failure, and what lies at their toes at the end (none at the start).
  double bank_lost = 0.0, store = 0.0;
  // The largest mean velocity |Q| / A of any node at any step (m/s), the
  // largest outlet discharge and the largest total inflow of a step (m3/s).
  double vmax = 0.0, qout_max = 0.0, inflow_max = 0.0;
  // The outlet discharge and the total inflow of the last step, m3/s.
  double qout_end = 0.0, inflow_end = 0.0;
  // Water: what entered and left over the steps (each step's end values
  // times the step), and what the reaches held more at the end, m3.
  double water_in = 0.0, water_out = 0.0, water_stored = 0.0;
  int status = -1;
  std::string console;
  // What entered the flow, from the uplands and the banks.
  double in() const { return upland + bank; }
  // The budget: what entered from the uplands left, stays in the beds and
  // banks (as booked, or as the points show), at the toes or in the flow.
  double residual() const { return upland - out - (sections + carry) - held - store; }
  double residual_measured() const { return upland - out - (measured + carry) - held - store; }
};

// Runs p.prj of `d`, whose last node is its outlet, and draws the budget of
// its storm.
Budget run_budget(const TempDir& d) {
  auto r = kvltest::run_function(
      [] {
        double upland = 0, bank = 0, out = 0, booked = 0, vmax = 0, qout_max = 0, inflow_max = 0,
               inflow = 0, water_in = 0, water_out = 0, water0 = 0;
        std::vector<double> a0(IPND + 1), bed_acc(IPND + 1);
        double carry0 = 0.0;
        run_passes(
            [&](const ModelState& s) {
              const int n = s.net.ND_COUNT;
              const SedimentState& sed = s.sed;
              const double dt = s.run.RUN_DT;
              inflow = 0.0;
              for (int i = 1; i <= n; ++i) {
                for (int k = 1; k <= sed.SD_NCLASS; ++k) upland += dt * s.bc.BC_SED_INFLOW(k, i);
                bank += sed.ND_BANK_SUPPLY[i];
                booked += solid(s, i, sed.ND_BED_AREA_STEP[i]);
                bed_acc[static_cast<std::size_t>(i)] += sed.ND_BED_AREA_CHANGE[i];
                inflow += s.bc.BC_INFLOW[i];
                if (s.hyd.ND_AREA[i] > 0.0f)
                  vmax = std::max(vmax, std::fabs(double(s.hyd.ND_Q[i])) / s.hyd.ND_AREA[i]);
              }
              out += dt * sed.ND_SED_DISCH[n];
              water_in += dt * inflow;
              water_out += dt * s.hyd.ND_Q[n];
              qout_max = std::max(qout_max, double(s.hyd.ND_Q[n]));
              inflow_max = std::max(inflow_max, inflow);
            },
            [&](const ModelState& s) {
              const SedimentState& sed = s.sed;
              double sections = 0.0, measured = 0.0, carry = -carry0;
              // What the banks lost: the accumulated bed-area change counts
              // the bed's change of every step less the banks' losses.
              double bank_lost = 0.0, store = 0.0;
              for (int i = 1; i <= s.net.ND_COUNT; ++i) {
                const std::size_t u = static_cast<std::size_t>(i);
                sections += node_length(s, i) * sed.ND_SECT_SOLID_BOOKED[i];
                carry += solid(s, i, sed.ND_BED_AREA_CARRY[i]) - owed(s, i);
                measured += solid(s, i, area_under(s.sec, i) - a0[u]);
                bank_lost += node_length(s, i) * (bed_acc[u] - sed.ND_BED_ACC_AREA_CHANGE[i]);
                for (int k = 1; k <= sed.SD_NCLASS; ++k)
                  store += node_length(s, i) * (sed.SZ_TOE_STORE(i, k, 1) + sed.SZ_TOE_STORE(i, k, 2));
              }
              std::printf("run-budget %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g "
                          "%.12g %.12g %.12g %.12g %.12g %.12g %.12g\n",
                          upland, bank, out, booked, sections, measured, held(s), bank_lost, store,
                          vmax, qout_max, inflow_max, double(s.hyd.ND_Q[s.net.ND_COUNT]), inflow,
                          carry, water_in, water_out, flowtest::reach_volume(s) - water0);
            },
            [&](const ModelState& s) {
              water0 = flowtest::reach_volume(s);
              for (int i = 1; i <= s.net.ND_COUNT; ++i) {
                a0[static_cast<std::size_t>(i)] = area_under(s.sec, i);
                carry0 += solid(s, i, s.sed.ND_BED_AREA_CARRY[i]) - owed(s, i);
              }
            });
      },
      d.path);
  Budget b;
  b.status = r.status;
  b.console = r.out;
  const std::size_t at = r.out.find("run-budget ");
  if (at != std::string::npos)
    std::istringstream(r.out.substr(at + 11)) >> b.upland >> b.bank >> b.out >> b.booked >>
        b.sections >> b.measured >> b.held >> b.bank_lost >> b.store >> b.vmax >> b.qout_max >>
        b.inflow_max >> b.qout_end >> b.inflow_end >> b.carry >> b.water_in >> b.water_out >>
        b.water_stored;
  return b;
}

// The project lines of a storm run with sediment: inflow file bc.txt (type
// 3), baseflow file baseflow.txt, Engelund-Hansen, no washload classes.
std::string storm_project(double dt, bool banks) {
  std::ostringstream prj;
  prj << "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\nKVL_RUN_NUM_STORMEVENTS$1\n"
      << "KVL_RUN_TIMESTEP_SECONDS$" << dt << "\n"
      << "KVL_BC_FILE_NAME$bc.txt\nKVL_BC_FILE_TYPE$3\n"
      << "KVL_BSF_METHOD$1\nKVL_BSF_FILE_NAME$baseflow.txt\n"
      << "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\nKVL_SED_EQUATION$4\n"
      << "KVL_SED_WASHLOAD_CLASSES$0\n"
      << (banks ? "KVL_RUN_BANK$KVL_RUN_BANK_ENABLED\n" : "");
  return prj.str();
}

// The same budget as a user draws it from the result files (see
// docs/results.md): the outlet's yields at the storm's last step, and each
// node's Bed_Acc_Area_Change, Sed_Held and Toe_Store in the snapshots of
// the storm's end and of the adjustment's, over the channel the node
// stands for.
struct FileBudget {
  double in = 0.0, banks = 0.0, out = 0.0, bed = 0.0, held = 0.0, toes = 0.0;
  double residual() const { return in - out - bed - held - toes; }
};

FileBudget file_budget(const TempDir& d, const Storm& st) {
  FileBudget f;
  const auto ts = lines_of(kvltest::read_file(d.file("res_ts-" + std::to_string(st.n) + ".txt")));
  if (ts.size() < 3) return f;
  const std::vector<double> end = values(ts.back());  // Bed_Acc, yields, Sed_Held, Toe_Store
  f.out = end[7];
  f.banks = end[8];
  f.in = end[9];
  const int steps = static_cast<int>(end[1]);
  for (const char* snp : {"res_snp-s0-t0.txt", "res_snp-s1-t%d.txt"}) {
    char name[64];
    std::snprintf(name, sizeof name, snp, steps);
    const bool last = std::string(snp).find("s1") != std::string::npos;
    const auto rows = lines_of(kvltest::read_file(d.file(name)));
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::vector<double> v = values(rows[r]);
      const int i = static_cast<int>(v[0]);
      const double L = (i == 1 || i == st.n) ? st.dx / 2 : st.dx;
      if (last) f.bed += (1 - 0.4) * L * v[1];
      f.held += (last ? L : -L) * v[5];
      f.toes += (last ? L : -L) * v[6];
    }
  }
  return f;
}

Budget run_storm(const Storm& st, FileBudget* from_files = nullptr) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), storm_file(st));
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 2.0\n");
  kvltest::write_file(d.file("charts.txt"), "TS\n6\n29 31 33 35 37 38\n1\n" +
                                                std::to_string(st.n) + " 100000\nSNP\n100000\n");
  kvltest::write_project(d.path, sediment_channel(st.n, st.dx, st.datum),
                         storm_project(st.dt, st.banks) +
                             "KVL_MD_FILE_NAME$charts.txt\nKVL_MP_FILE_TYPE$1\n"
                             "KVL_MP_TS_FILE_NAME$res\n");
  Budget b = run_budget(d);
  if (from_files) *from_files = file_budget(d, st);
  return b;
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
          run_passes([](const ModelState&) {},
                     [](const ModelState& s) { std::printf("q %.9g\n", s.hyd.ND_Q[s.net.ND_COUNT]); });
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

// A storm on a 21-node channel at reaches of 100 and 300 m, steps of 5 and
// 60 s, banks on (eroding, and failing at every node) and off: what enters
// equals what leaves, what the sections took and what the flow holds, to a
// thousandth of the inflow; the sections took what the sediment step
// booked, less what they carry to their next change (a point moved by a
// whole step of its elevation can leave a node owing or owed up to two
// steps' area at the storm's end); the change of the area under the section
// points, banks and beds, is what the model booked (the banks' erosion and
// failure once moved 0.65 to 2.2 % more or less than any account held),
// and with banks what they lost reached the flow or lies at their toes.
// Each case stands for a way sediment was once lost or made: at 300 m and
// short steps the storage weight of the transport equation rises, at 600 m
// datum a point moves in steps of 6e-5 m, the banks deliver at a link's end
// nodes and fail there, and sediment enters at the outlet.
TEST(SedRun, StormBudgetClosesOnAPrismaticChannel) {
  struct Case {
    double dx, dt;
    bool banks;
    double datum = 100.0;
    double outlet_sediment = 0.0;
  };
  const Case cases[] = {
      {100, 5, false},  {100, 60, false}, {300, 5, false}, {300, 60, false},
      {100, 5, true},   {100, 60, true},  {300, 5, true},  {300, 60, true},
      {300, 10, false, 600.0, 0.0002},
  };
  for (const Case& c : cases) {
    Storm st;
    st.dx = c.dx;
    st.dt = c.dt;
    st.banks = c.banks;
    st.datum = c.datum;
    st.outlet_sediment = c.outlet_sediment;
    FileBudget f;
    const Budget b = run_storm(st, &f);
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dt " << c.dt << " banks " << c.banks
                                    << " datum " << c.datum << ": uplands " << b.upland
                                    << " banks " << b.bank << " out " << b.out << " booked "
                                    << b.booked << " sections " << b.sections << " carried "
                                    << b.carry << " measured " << b.measured << " held "
                                    << b.held << "; water in " << b.water_in << " out "
                                    << b.water_out << " stored " << b.water_stored);
    ASSERT_EQ(b.status, 0) << b.console.substr(0, 2000);
    EXPECT_NEAR(b.upland, 9.405 + 10800 * c.outlet_sediment, 1e-3);
    // Water in equals water out and what the reaches hold more, within a
    // fifth of the ground the bed gave or took (and what single-precision
    // storage loses over the steps): a node that kept its level over a
    // changed section filled a scour or a retreated bank with water no
    // inflow brought, and gave up water where the bed filled (here 1.4 to
    // 2.1 times the bed's change).
    EXPECT_NEAR(b.water_in - b.water_out - b.water_stored, 0.0,
                0.2 * std::fabs(b.sections) + 5e-5 * b.water_in);
    if (c.banks) {
      EXPECT_GT(b.bank, b.upland);
      // What the banks lost was delivered to the flow or lies at their toes.
      EXPECT_GT(b.store, 0.0);
      EXPECT_NEAR(b.bank_lost, b.bank + b.store, 1e-3 * b.bank_lost);
    }
    EXPECT_GT(std::fabs(b.sections), 0.1 * b.in());
    EXPECT_NEAR(b.measured, b.sections, 1e-4 * std::fabs(b.sections));
    EXPECT_NEAR(b.residual_measured(), 0.0, 1e-3 * b.in());
    EXPECT_NEAR(b.residual(), 0.0, 1e-3 * b.in());
    if (!c.banks) {
      EXPECT_NEAR(b.sections + b.carry, b.booked, 1e-3 * std::fabs(b.booked));
    }
    EXPECT_LT(std::fabs(b.carry), 0.02 * std::fabs(b.booked));
    // From the result files the budget closes to what the sections have
    // still to show, within half a per cent of what entered.
    EXPECT_NEAR(f.in, b.upland, 1e-5 * b.upland);
    EXPECT_NEAR(f.banks, b.bank, 1e-5 * b.in());
    EXPECT_NEAR(f.bed, b.sections + b.carry, 1e-4 * std::fabs(b.sections));
    EXPECT_NEAR(f.held, b.held, 1e-4 * b.held);
    EXPECT_NEAR(f.toes, b.store, 1e-4 * b.store + 1e-9);
    EXPECT_NEAR(f.residual(), 0.0, 0.005 * b.in())
        << "from the files: in " << f.in << " out " << f.out << " bed " << f.bed << " held "
        << f.held << " toes " << f.toes;
  }
}

// A storm through the crowded cell of real terrain with sediment and banks
// on: clear water scours the cell and the links around it. The junction and
// the node added after it stand for no length of channel, but their beds
// must go down with the beds around them: a junction bed that stays where
// it was stands as a sill above the water level the point shares with its
// neighbours, the sweeps hold its depth at the minimum and the flow through
// the point breaks down (it made water: after the storm the outlet passed
// three times the baseflow, at 11 m/s through 5 mm of depth at the
// junction). The budget closes to a thousandth, the outlet passes the
// baseflow after the storm, and no node carries water faster than 5 m/s.
TEST(SedRun, ACrowdedJunctionOfNoLengthKeepsTheFlowAndTheBudget) {
  TempDir d;
  // Three sources on 0.02 m3/s each; a storm at A and B of two hours (peaks
  // 12 and 6 m3/s at 40 min), then ten hours of baseflow.
  kvltest::write_file(d.file("bc.txt"),
                      "3\n2\n1\n2003 6 5 0 0 0\n3\n0\n2 1 1\n720\n0\n0\n"
                      "0\n1 0.02\n4 0.02\n7 0.02\n40\n1 12\n4 0.02\n7 6\n"
                      "120\n1 0.02\n4 0.02\n7 0.02\n720\n1 0.02\n4 0.02\n7 0.02\n");
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n3\n1 0.02\n2 0.02\n3 0.02\n");
  kvltest::write_project(d.path, crowded_cell(), storm_project(60.0, true));
  const Budget b = run_budget(d);
  SCOPED_TRACE(testing::Message() << "banks " << b.bank << " out " << b.out << " sections "
                                  << b.sections << " booked " << b.booked << " held " << b.held
                                  << " largest velocity " << b.vmax << " outlet at the end "
                                  << b.qout_end);
  ASSERT_EQ(b.status, 0) << b.console.substr(0, 2000);
  EXPECT_GT(b.bank, 10.0);
  EXPECT_GT(b.out, 0.5 * b.in());
  EXPECT_NEAR(b.residual(), 0.0, 1e-3 * b.in());
  EXPECT_NEAR(b.measured, b.sections, 1e-4 * std::fabs(b.sections));
  EXPECT_NEAR(b.inflow_end, 0.06, 1e-6);
  EXPECT_NEAR(b.qout_end, b.inflow_end, 0.01 * b.inflow_end);
  EXPECT_LT(b.qout_max, b.inflow_max);
  EXPECT_LT(b.vmax, 5.0);
}

namespace {

// A steep small tributary ending in the backwater of a stem: tributary A
// (nodes 1-3, 1 m bed, falling 10 m in each 100 m reach, 0.05 m3/s carrying
// 0.002 m3/s of medium sand; its nodes 1-2 exchange nothing with their
// beds, so that the water reaching node 3 carries just that) and stem B
// (nodes 4-6, 10 m bed, 2 m3/s) join at junction 7, whose link runs on to
// the outlet 12 on a slope of 0.002. The outlet's stage stands 6 m above
// its bed, drowning the tributary's end 5 m deep, where its water hardly
// moves; after 90 minutes it rises 2 m in half an hour, turning the flow
// at the tributary's end up the tributary, and falls back from 150 to 180
// minutes.
NetworkTables backwater_tributary() {
  NetworkTables t;
  sediment_materials(t);
  t.sb.push_back({6, 0.4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1});  // no exchange
  const double dx = 100.0, slope = 0.002, junction = 101.0;
  int reach = 0, link = 0;
  auto add_link = [&](int f, int l) {
    const double rc0 = reach + 1;
    for (int k = f; k < l; ++k) t.rc.push_back({double(++reach), double(k), double(k + 1), 1, dx});
    ++link;
    t.lk.push_back({double(link), double(link), double(f), double(l), rc0, double(reach), 1});
    t.ch.push_back({double(link), double(f), double(l)});
  };
  for (int f : {1, 4}) {
    const double fall = f == 1 ? 0.1 : slope;
    for (int k = f; k < f + 3; ++k)
      add_sediment_node(t, k, k == f ? 0 : (k == f + 2 ? 3 : 1), k == f + 2 ? 7 : k + 1,
                        k == f ? -1 : k - 1, -1, 10.0 * k, junction + fall * dx * (f + 2 - k),
                        f == 1 ? 1.0 : 10.0);
    add_link(f, f + 2);
  }
  t.nd[0][11] = t.nd[1][11] = 6;
  for (int k = 7; k <= 12; ++k)
    add_sediment_node(t, k, k == 7 ? 2 : (k == 12 ? 9 : 1), k == 12 ? 12 : k + 1, k - 1,
                      k == 7 ? 3 : -1, 10.0 * k, junction - slope * dx * (k - 7), 10.0);
  add_link(7, 12);
  return t;
}

// The storm of backwater_tributary (sand at a concentration of 0.04 by
// volume) and the outlet's stage series.
const char* kBackwaterStorm =
    "3\n2\n1\n2003 6 5 0 0 0\n2\n3\n2 1 1\n240\n0\n0\n"
    "0\n1 0.05 2e-3 0 0\n4 2 0 0 0\n240\n1 0.05 2e-3 0 0\n4 2 0 0 0\n";
const char* kBackwaterStage =
    "1\n14400\n0 106\n5400 106\n7200 108\n9000 108\n10800 106\n14400 106\n";

struct BackwaterTrace {
  int status = -1;
  std::string console;
  std::vector<double> q3, c3, c_in, q8;
};

BackwaterTrace run_backwater(bool sediment) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kBackwaterStorm);
  kvltest::write_file(d.file("stage.txt"), kBackwaterStage);
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n2\n1 0.05\n2 2.0\n");
  std::string prj = storm_project(60.0, false) + "KVL_BCY_METHOD$1\nKVL_BCY_FILE_NAME$stage.txt\n";
  if (!sediment)
    prj.replace(prj.find("KVL_RUN_SEDIM_ENABLED"), 21, "KVL_RUN_SEDIM_DISABLED");
  kvltest::write_project(d.path, backwater_tributary(), prj);
  auto r = kvltest::run_function(
      [] {
        run_passes(
            [](const ModelState& s) {
              std::printf("bw %.9g %.9g %.9g %.9g\n", s.hyd.ND_Q[3], s.sed.ND_SED_CONC[3],
                          s.sed.ND_SED_CONC[2], s.hyd.ND_Q[8]);
            },
            [](const ModelState&) {});
      },
      d.path);
  BackwaterTrace tr;
  tr.status = r.status;
  tr.console = r.out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("bw ", 0) != 0) continue;
    std::istringstream l(line.substr(3));
    double q3, c3, cin, q8;
    l >> q3 >> c3 >> cin >> q8;
    tr.q3.push_back(q3);
    tr.c3.push_back(c3);
    tr.c_in.push_back(cin);
    tr.q8.push_back(q8);
  }
  return tr;
}

}  // namespace

// The tributary's end in the stem's backwater: its water slackens to a few
// millimetres a second, then flows back up the tributary and comes down
// again. The sand reaching it settles as it arrives: its concentration
// never rises above what the tributary brings (held in water that hardly
// moved, it rose to 60 times that), and when the flow turns no load held
// there drops at once, so the flow below the junction runs as it does
// without sediment (a bed raised 9 cm at once pushed out a pulse). The
// sediment and water budgets close.
TEST(SedRun, SandReachingSlackOrReturningWaterSettlesAsItArrives) {
  const BackwaterTrace flow = run_backwater(false);
  const BackwaterTrace sed = run_backwater(true);
  ASSERT_EQ(flow.status, 0) << flow.console.substr(0, 2000);
  ASSERT_EQ(sed.status, 0) << sed.console.substr(0, 2000);
  ASSERT_EQ(sed.q3.size(), flow.q8.size());
  ASSERT_GT(sed.q3.size(), 200u);
  // The case: the end slackens and its flow turns.
  EXPECT_LT(*std::min_element(sed.q3.begin(), sed.q3.end()), -0.05);
  const double c_in = *std::max_element(sed.c_in.begin(), sed.c_in.end());
  EXPECT_NEAR(c_in, 0.04, 1e-3);
  double c3 = 0.0, dq = 0.0, q8max = 0.0;
  for (std::size_t j = 0; j < sed.q3.size(); ++j) {
    c3 = std::max(c3, sed.c3[j]);
    dq = std::max(dq, std::fabs(sed.q8[j] - flow.q8[j]));
    q8max = std::max(q8max, flow.q8[j]);
  }
  EXPECT_LE(c3, c_in * (1.0 + 1e-4));
  EXPECT_LT(dq, 0.01 * q8max) << "largest difference " << dq << " of a peak of " << q8max;

  TempDir d;
  kvltest::write_file(d.file("bc.txt"), kBackwaterStorm);
  kvltest::write_file(d.file("stage.txt"), kBackwaterStage);
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n2\n1 0.05\n2 2.0\n");
  kvltest::write_project(d.path, backwater_tributary(),
                         storm_project(60.0, false) +
                             "KVL_BCY_METHOD$1\nKVL_BCY_FILE_NAME$stage.txt\n");
  const Budget b = run_budget(d);
  ASSERT_EQ(b.status, 0) << b.console.substr(0, 2000);
  EXPECT_NEAR(b.upland, 4 * 3600 * 2e-3, 1e-3 * b.upland);
  EXPECT_NEAR(b.residual(), 0.0, 1e-3 * b.in())
      << "in " << b.in() << " out " << b.out << " bed " << b.sections << " held " << b.held
      << " carry " << b.carry << " measured " << b.measured;
  EXPECT_NEAR(b.water_in - b.water_out - b.water_stored, 0.0, 1e-4 * b.water_in);
}

// A storm event's sediment budget is drawn from the section points: a
// section moved behind the bookings' back (node 11's toes lowered by d
// before the event's end, as a rule that moved points without booking
// would) shows as sediment the event made. Beyond 0.1 % of what entered the
// run warns on the console and in the status file, and still ends
// normally; beyond 1 % it goes on to its end without kvl_ok.txt and with
// status 3.
namespace {

// Runs the storm on the sediment channel in d to its end in a child
// process, with `spoil` applied to the state after the last step of every
// simulation event, before the event's end draws its balances.
kvltest::RunResult run_spoiled(const TempDir& d, std::function<void(ModelState&)> spoil) {
  Storm st;
  kvltest::write_file(d.file("bc.txt"), storm_file(st));
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 2.0\n");
  kvltest::write_project(d.path, sediment_channel(st.n, st.dx), storm_project(60.0, false));
  return kvltest::run_function(
      [spoil] {
        auto s = std::make_unique<ModelState>();
        auto rc = std::make_unique<RunControl>();
        run_setup("p.prj", *s, *rc);
        for (const bool ic_pass : {true, false}) {
          pass_start(*s, *rc, ic_pass);
          for (rc->event = 1; rc->event <= rc->nevent; ++rc->event) {
            event_start(*s, *rc);
            for (int k = 1; k <= rc->N; ++k) run_step(*s, *rc, k);
            if (!ic_pass) spoil(*s);
            event_end(*s, *rc);
          }
          pass_end(*s, *rc);
        }
        std::exit(run_end(*s, *rc));
      },
      d.path);
}

}  // namespace

TEST(SedRun, AnEventThatMakesWaterWarnsOrEndsWithoutTheMarker) {
  // The storm brings about 55800 m3 (2 m3/s rising to 10 at 40 minutes, 5
  // at 90, 2 at 180). Water put into node 11 at the event's end (its area
  // over the 100 m it stands for) that no inflow brought: 0.5 % and 5 % of
  // the storm.
  struct Case {
    const char* what;
    float area;  // m2
    int status;
    const char* warning;  // in the console, "" none
    const char* sta;
  };
  const Case cases[] = {
      {"none made", 0.0f, 0, "", "Simulation completed successfully"},
      {"0.5 % made", 2.79f, 0, "WARNING: the water balance of storm event 1 misses by +0.5",
       "Simulation completed successfully (WARNING: the water balance of storm event 1 misses "
       "by +0.5"},
      {"5 % made", 27.9f, kRunBudgetOut, "misses by +5.0",
       "Simulation completed, but its water balance does not close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const float extra = c.area;
    auto r = run_spoiled(d, [extra](ModelState& s) { s.hyd.ND_AREA[11] += extra; });
    const std::size_t at = r.out.find("Water balance of storm event 1 (m3)");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.status, c.status) << r.out.substr(at, 600);
    if (*c.warning) {
      EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out.substr(at, 600);
    } else {
      EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out.substr(at, 600);
    }
    const std::string sta = kvltest::read_file(d.file("demo.sta"));
    EXPECT_EQ(sta.rfind(std::string("100\n") + c.sta, 0), 0u) << sta;
    EXPECT_EQ(kvltest::file_exists(d.file("kvl_ok.txt")), c.status == 0);
  }
}

TEST(SedRun, AnEventWhoseBudgetIsOutWarnsOrEndsWithoutTheMarker) {
  struct Case {
    const char* what;
    float d;  // m
    int status;
    const char* warning;  // in the console, "" none
    const char* sta;
  };
  // 16 d m2 of section at node 11 over its 100 m, less the pores, against
  // the 9.405 m3 the storm brings: about 0.5 % and 5 %.
  const Case cases[] = {
      {"as booked", 0.0f, 0, "", "Simulation completed successfully"},
      {"0.5 % made", 4.9e-5f, 0, "WARNING: the sediment budget of storm event 1 misses by +0.4",
       "Simulation completed successfully (WARNING: the sediment budget of storm event 1 "
       "misses by +0.4"},
      {"5 % made", 4.9e-4f, kRunBudgetOut,
       "misses by +4.9", "Simulation completed, but its sediment budget does not close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const float lower = c.d;
    auto r = run_spoiled(d, [lower](ModelState& s) {
      const int f = s.sec.first(11);
      s.sec.CP_Z[static_cast<std::size_t>(f + 2)] -= lower;
      s.sec.CP_Z[static_cast<std::size_t>(f + 3)] -= lower;
    });
    EXPECT_EQ(r.status, c.status) << r.out.substr(r.out.find("Sediment budget"), 600);
    EXPECT_NE(r.out.find("Sediment budget of storm event 1 (m3 of solids, from the sections)"),
              std::string::npos);
    if (*c.warning) {
      EXPECT_NE(r.out.find(c.warning), std::string::npos)
          << r.out.substr(r.out.find("Sediment budget"), 600);
    } else {
      EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
    }
    const std::string sta = kvltest::read_file(d.file("demo.sta"));
    EXPECT_EQ(sta.rfind(std::string("100\n") + c.sta, 0), 0u) << sta;
    EXPECT_EQ(kvltest::file_exists(d.file("kvl_ok.txt")), c.status == 0);
  }
}

// A bank that fails changes its section between two steps: the node keeps
// the water it held (its flow area) over the widened section, and the flow
// of the next step goes on from there. Under the dynamic wave, on the
// prismatic channel whose sand banks fail at every node two hours into the
// storm and at its end, no node's discharge jumps at the step after a
// failure: it changes no more than over the steps before it, the water
// moves no faster than 3 m/s, and the storm's water balance holds.
TEST(SedRun, ABankThatFailsUnderTheDynamicWaveLeavesTheFlowWithoutAJump) {
  TempDir d;
  Storm st;
  kvltest::write_file(d.file("bc.txt"), storm_file(st));
  kvltest::write_file(d.file("baseflow.txt"), "1\n1\n1\n1 2.0\n");
  kvltest::write_project(d.path, sediment_channel(st.n, st.dx),
                         storm_project(60.0, true) + "KVL_RUN_WAVE$KVL_RUN_WAVE_DYNAMIC\n");
  auto r = kvltest::run_function(
      [] {
        run_passes(
            [](const ModelState& s) {
              std::printf("q %d", s.sed.BANK_FAIL_FLAG ? 1 : 0);
              for (int i = 1; i <= s.net.ND_COUNT; ++i)
                std::printf(" %.9g %.9g", s.hyd.ND_Q[i], s.hyd.ND_AREA[i]);
              std::printf("\n");
            },
            [](const ModelState&) {});
      },
      d.path);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  std::vector<std::vector<double>> q, a;
  std::vector<int> failed;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("q ", 0) != 0) continue;
    std::istringstream l(line.substr(2));
    int f = 0;
    l >> f;
    std::vector<double> qs, as;
    for (double x, y; l >> x >> y;) qs.push_back(x), as.push_back(y);
    q.push_back(qs);
    a.push_back(as);
    failed.push_back(f);
  }
  ASSERT_GT(q.size(), 150u);
  int failures = 0;
  double vmax = 0.0;
  for (std::size_t j = 0; j < q.size(); ++j)
    for (std::size_t i = 0; i < q[j].size(); ++i) vmax = std::max(vmax, std::fabs(q[j][i]) / a[j][i]);
  EXPECT_LT(vmax, 3.0);
  for (std::size_t j = 4; j + 1 < q.size(); ++j) {
    if (!failed[j]) continue;
    ++failures;
    for (std::size_t i = 0; i < q[j].size(); ++i) {
      double before = 0.0;
      for (std::size_t b = j - 3; b <= j; ++b) before = std::max(before, std::fabs(q[b][i] - q[b - 1][i]));
      EXPECT_LE(std::fabs(q[j + 1][i] - q[j][i]), 2.0 * before + 1e-3 * std::fabs(q[j][i]))
          << "node " << i + 1 << " after the failure at step " << j + 1;
    }
  }
  EXPECT_GE(failures, 1);
  // The failed banks' sections took no water that no inflow brought.
  const Budget b = run_budget(d);
  ASSERT_EQ(b.status, 0);
  EXPECT_NEAR(b.water_in - b.water_out - b.water_stored, 0.0, 2e-5 * b.water_in)
      << "water in " << b.water_in << " out " << b.water_out << " stored " << b.water_stored;
}
