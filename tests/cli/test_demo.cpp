// The demo of examples/: the whole pipeline (gridconv, reachmap, basinprep,
// the node table completed with GDAL, korvel with flow and then with
// sediment and banks) run by examples/demo.sh on the small-basin example in
// a temporary directory. Checks what its summary states against the result
// files, the volume balance and the sediment budget of the storm, the
// inflow and the upland sediment against the storm file, and that the
// example's committed sections match the node table basinprep writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/dbase.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

const std::string kExample = std::string(KVL_SOURCE_DIR) + "/examples/small-basin/";

// A tab-separated result file: its column names (without the leading "#")
// and its data rows.
struct ResultFile {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  int col(const std::string& name) const {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }
};

ResultFile read_result(const std::string& path) {
  ResultFile f;
  std::istringstream in(kvltest::read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream ls(line);
    for (std::string v; std::getline(ls, v, '\t');) fields.push_back(v);
    if (line.rfind("# ", 0) == 0) {
      if (f.names.empty()) {
        fields[0].erase(0, 2);
        f.names = fields;
      }
    } else {
      std::vector<double> row;
      for (const auto& v : fields) row.push_back(std::stod(v));
      f.rows.push_back(row);
    }
  }
  return f;
}

// Rows of storm event 1 of a time series, in step order.
std::vector<std::vector<double>> event1(const ResultFile& ts) {
  std::vector<std::vector<double>> rows;
  for (const auto& r : ts.rows)
    if (r[0] == 1) rows.push_back(r);
  return rows;
}

// Volume through a node over event 1: discharge times step length, every
// step (the demo's chart data file asks for every step).
double event_volume(const ResultFile& ts) {
  const int q = ts.col("Discharge");
  double v = 0, t = 0;
  int step = 0;
  for (const auto& r : event1(ts)) {
    EXPECT_EQ(r[1], ++step);
    v += (r[2] - t) * r[q];
    t = r[2];
  }
  return v;
}

// The number printed before `unit` on the summary line that holds `label`.
double summary_value(const std::string& out, const std::string& label,
                     const std::string& unit = " m3") {
  const auto at = out.find(label);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no summary line with " << label;
    return NAN;
  }
  const auto end = out.find(unit, at + label.size());
  const auto start = out.find_last_of(' ', end - 1) + 1;
  return std::stod(out.substr(start, end - start));
}

// The storm file's time sets by node: time (s), discharge (m3/s) and the
// sediment values of each class (kg/s).
struct StormSet {
  double t, q;
  std::vector<double> sed;
};

std::map<int, std::vector<StormSet>> read_storm(const std::string& path) {
  std::istringstream in(kvltest::read_file(path));
  std::vector<std::vector<double>> data;  // the data lines' values
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream ls(line);
    std::vector<double> v;
    for (double x; ls >> x;) v.push_back(x);
    if (!v.empty()) data.push_back(v);
  }
  std::map<int, std::vector<StormSet>> sets;
  // Header: type, sub-type, events; the event's seven header lines.
  EXPECT_GE(data.size(), 10u);
  EXPECT_EQ(data[0][0], 3);
  EXPECT_EQ(data[6][0], 2);  // time unit: minutes
  EXPECT_EQ(data[6][2], 2);  // sediment unit: kg/s
  const std::size_t nhyd = static_cast<std::size_t>(data[4][0]);
  for (std::size_t i = 10; i + nhyd < data.size() + 1; i += nhyd + 1)
    for (std::size_t k = 1; k <= nhyd; ++k) {
      const auto& v = data[i + k];
      sets[static_cast<int>(v[0])].push_back({60 * data[i][0], v[1], {v.begin() + 2, v.end()}});
    }
  return sets;
}

// A value of the sets interpolated linearly in time at t.
double at_time(const std::vector<StormSet>& h, double t, const std::function<double(const StormSet&)>& value) {
  auto hi = std::find_if(h.begin(), h.end(), [t](const auto& s) { return s.t >= t; });
  EXPECT_NE(hi, h.begin());
  EXPECT_NE(hi, h.end());
  if (hi == h.begin() || hi == h.end()) return NAN;
  const auto lo = hi - 1;
  return value(*lo) + (t - lo->t) * (value(*hi) - value(*lo)) / (hi->t - lo->t);
}

struct Table {
  std::unique_ptr<kvl::DbfTable> t = std::make_unique<kvl::DbfTable>();
  explicit Table(const std::string& path) { EXPECT_TRUE(kvl::dbf_open_read(*t, path)) << path; }
  kvl::DbfTable* operator->() const { return t.get(); }
};

class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new TempDir;
    if (!kvltest::have_command("ogrinfo")) return;
    run_ = new kvltest::RunResult(kvltest::run_program(
        "/bin/sh",
        {std::string(KVL_SOURCE_DIR) + "/examples/demo.sh", KVL_BUILD_DIR, tmp_->path + "/run"},
        tmp_->path));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete tmp_;
    run_ = nullptr;
    tmp_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(run_) << "the demo needs GDAL's ogrinfo";
    ASSERT_EQ(run_->status, 0) << run_->out << run_->err;
  }
  static std::string file(const std::string& name) { return tmp_->path + "/run/small-basin/" + name; }
  static ResultFile ts(int node) {
    return read_result(file("smallbasin_flow_ts-" + std::to_string(node) + ".txt"));
  }

  static TempDir* tmp_;
  static kvltest::RunResult* run_;
};

TempDir* Demo::tmp_ = nullptr;
kvltest::RunResult* Demo::run_ = nullptr;

// Nodes of the example as basinprep numbers them: sources 1, 3, 7, junctions
// 5 and 9, outlet 10.
const std::vector<int> kSources = {1, 3, 7};
constexpr int kOutlet = 10;

}  // namespace

TEST_F(Demo, EveryProgramEndsNormallyAndWritesItsFiles) {
  const std::string& out = run_->out;
  EXPECT_EQ(run_->err, "");
  EXPECT_NE(out.find("+++ Channel Network raster file successfully converted"), std::string::npos);
  EXPECT_NE(out.find("+++ Channel Network and Watershed data successfully converted"),
            std::string::npos);
  EXPECT_NE(out.find("END OF SIMULATION"), out.rfind("END OF SIMULATION"));  // two runs
  EXPECT_TRUE(kvltest::file_exists(file("kvl_ok.txt")));
  EXPECT_FALSE(kvltest::file_exists(file("kvl_err.txt")));
  EXPECT_EQ(kvltest::read_file(file("kvl_err2.txt")), "");
  for (const char* sta : {"smallbasin_flow.sta", "smallbasin_sed.sta"})
    EXPECT_EQ(kvltest::read_file(file(sta)), "100\nSimulation completed successfully\n") << sta;
  for (const char* f :
       {"dem.tif", "dem.tfw", "smallbasin_netful.shp", "smallbasin_nodes.shp",
        "smallbasin_reach.shp", "smallbasin_raster.shp", "smallbasin_flow_ic.dbf",
        "smallbasin_flow_ts-1.txt", "smallbasin_flow_ts-3.txt", "smallbasin_flow_ts-5.txt",
        "smallbasin_flow_ts-7.txt", "smallbasin_flow_ts-9.txt", "smallbasin_flow_ts-10.txt",
        "smallbasin_flow_prf-1-10.txt", "smallbasin_flow_cs-5.txt", "smallbasin_flow_cs-10.txt",
        "smallbasin_flow_snp-s0-t0.txt", "smallbasin_flow_snp-s1-t1080.txt",
        "smallbasin_sed_ic.dbf", "smallbasin_sed_ts-5.txt", "smallbasin_sed_ts-9.txt",
        "smallbasin_sed_ts-10.txt", "smallbasin_sed_sz-10.txt", "smallbasin_sed_prf-1-10.txt",
        "smallbasin_sed_cs-5.txt", "smallbasin_sed_cs-10.txt"})
    EXPECT_TRUE(kvltest::file_exists(file(f))) << f;
  // The summary names the files a user opens; each must be there.
  for (const char* f : {"smallbasin_flow_ts-10.txt", "smallbasin_flow_prf-1-10.txt",
                        "smallbasin_flow_cs-10.txt", "smallbasin_sed_ts-10.txt",
                        "smallbasin_sed_sz-10.txt", "smallbasin_reach.shp", "dem.tif"})
    EXPECT_NE(out.find(f, out.find("Files to open")), std::string::npos) << f;
}

// The outlet's peak, as the summary states it: the largest discharge of the
// event and its time. The storm peaks at the sources after 30 minutes; the
// channels delay and flatten it.
TEST_F(Demo, OutletPeakIsTheLargestDischargeOfTheEvent) {
  const ResultFile outlet = ts(kOutlet);
  const int q = outlet.col("Discharge");
  const auto rows = event1(outlet);
  ASSERT_EQ(rows.size(), 1080u);
  const auto peak = *std::max_element(rows.begin(), rows.end(),
                                      [q](const auto& a, const auto& b) { return a[q] < b[q]; });
  EXPECT_NEAR(summary_value(run_->out, "peak discharge", " m3/s"), peak[q], 0.0005);
  const int t = static_cast<int>(peak[2]);
  const std::string when = "at " + std::to_string(t / 60) + " min " +
                           (t % 60 < 10 ? "0" : "") + std::to_string(t % 60) + " s after";
  EXPECT_NE(run_->out.find(when), std::string::npos) << when;
  EXPECT_GT(t, 1800);

  double inflow_peak = 0;  // the sum of the source peaks, with baseflow
  for (int n : kSources) {
    const ResultFile src = ts(n);
    double m = 0;
    for (const auto& r : event1(src)) m = std::max(m, r[src.col("Discharge")]);
    inflow_peak += m;
  }
  EXPECT_LT(peak[q], inflow_peak);
  EXPECT_GT(peak[q], 0.8 * inflow_peak);
}

// What enters at the sources, what leaves at the outlet and the change of
// the water stored in the reaches (length times the mean area of the two
// nodes, from the snapshots before and after the event) must balance. The
// reach lengths come from basinprep's reach table, not from the text dump
// the demo reads.
TEST_F(Demo, VolumeBalanceOfTheStormClosesAsTheSummarySays) {
  double vin = 0;
  for (int n : kSources) vin += event_volume(ts(n));
  const double vout = event_volume(ts(kOutlet));

  Table rc(file("smallbasin_reach.dbf"));
  auto storage = [&](const std::string& snapshot) {
    const ResultFile snp = read_result(file(snapshot));
    const int a = snp.col("Flow_Area");
    std::map<int, double> area;
    for (const auto& r : snp.rows) area[static_cast<int>(r[0])] = r[a];
    EXPECT_EQ(area.size(), 10u);
    double s = 0;
    for (int k = 0; k < rc->records(); ++k)
      s += rc->read_double(k, 4) * (area[rc->read_int(k, 1)] + area[rc->read_int(k, 2)]) / 2;
    return s;
  };
  const double ds = storage("smallbasin_flow_snp-s1-t1080.txt") -
                    storage("smallbasin_flow_snp-s0-t0.txt");
  const double err = vin - vout - ds;

  EXPECT_GT(vin, 7000.0);
  EXPECT_LT(std::abs(err), 0.001 * vin) << "inflow " << vin << ", outflow " << vout
                                        << ", storage change " << ds;
  const std::string& out = run_->out;
  EXPECT_NEAR(summary_value(out, "inflow at the sources (nodes 1, 3, 7)"), vin, 0.05);
  EXPECT_NEAR(summary_value(out, "outflow at the outlet"), vout, 0.05);
  EXPECT_NEAR(summary_value(out, "storage change in the channels"), ds, 0.05);
  EXPECT_NEAR(summary_value(out, "inflow - outflow - storage change"), err, 0.05);
}

// The discharge at each source is the storm file's hydrograph, interpolated
// linearly between its sets (minutes), or the source's baseflow when that is
// larger.
TEST_F(Demo, SourcesCarryTheStormFileOrTheirBaseflow) {
  const auto sets = read_storm(kExample + "smallbasin_storm.txt");
  ASSERT_EQ(sets.size(), kSources.size());

  std::map<int, double> baseflow;  // BASEFLOW.TXT: node, type, downstream node, discharge
  {
    std::istringstream in(kvltest::read_file(file("BASEFLOW.TXT")));
    for (std::string line; std::getline(in, line);) {
      std::istringstream ls(line);
      int node, type, ds;
      double q;
      if (ls >> node >> type >> ds >> q && type == 0) baseflow[node] = q;
    }
  }

  for (int n : kSources) {
    const ResultFile src = ts(n);
    double worst = 0;
    for (const auto& r : event1(src)) {
      const double q = at_time(sets.at(n), r[2], [](const StormSet& s) { return s.q; });
      worst = std::max(worst, std::abs(r[src.col("Discharge")] - std::max(q, baseflow.at(n))));
    }
    EXPECT_LT(worst, 0.001) << "source node " << n;
  }
}

// The run with sediment: the yield at the outlet that the summary states is
// the sediment that passed it, step by step; its upland part is the
// sediment of the storm file (kg/s of solids of density 2650 kg/m3, taken at
// each step's time); the banks' part is what they delivered.
TEST_F(Demo, SedimentYieldAtTheOutletAsTheSummarySays) {
  const ResultFile outlet =
      read_result(file("smallbasin_sed_ts-" + std::to_string(kOutlet) + ".txt"));
  const auto rows = event1(outlet);
  ASSERT_EQ(rows.size(), 1080u);
  double passed = 0, t = 0;
  for (const auto& r : rows) {
    passed += (r[2] - t) * r[outlet.col("Sed_Disch")];
    t = r[2];
  }
  const auto& end = rows.back();
  const double yield = end[outlet.col("Sed_Yld_Hydr")];
  const double upland = end[outlet.col("Upland_Sed_Yld_Hydr")];
  const double bank = end[outlet.col("Bank_Sed_Yld_Hydr")];
  EXPECT_NEAR(yield, passed, 0.001 * passed);

  double storm = 0;
  for (const auto& [node, h] : read_storm(kExample + "smallbasin_storm.txt")) {
    t = 0;
    for (const auto& r : rows) {
      const double kg = at_time(h, r[2], [](const StormSet& s) {
        double sum = 0;
        for (double v : s.sed) sum += v;
        return sum;
      });
      storm += (r[2] - t) * kg / 2650;
      t = r[2];
    }
  }
  EXPECT_NEAR(upland, storm, 0.001 * storm);
  EXPECT_GT(bank, 0.0);
  EXPECT_GT(yield, upland + bank);  // the storm scours the bed

  const std::string sed = run_->out.substr(run_->out.find("Flow with sediment and banks"));
  EXPECT_NEAR(summary_value(sed, "out at the outlet"), yield, 0.005);
  EXPECT_NEAR(summary_value(sed, "in from the uplands (the storm file)"), upland, 0.005);
  EXPECT_NEAR(summary_value(sed, "(of it given to the flow by the banks)"), bank, 0.005);
}

// The sediment budget of the storm closes: what the uplands gave equals
// what left at the outlet, plus what the beds and banks gained as their
// sections took it (each node's Bed_Acc_Area_Change over half the reaches
// beside it, less the pores of 0.4), plus what lies at the bank toes and
// what the flow holds at the end (Toe_Store and Sed_Held over the same
// lengths), to half a per cent of what entered the flow. The lengths come
// from basinprep's reach table. And Bed_Acc_Area_Change is what the section
// points show: the material under each node's points at the storm's end
// less at the adjustment period's end (the first and last sections of its
// chart), within what six printed digits of the points can show, so that a
// rule that moves points without booking what it moved fails here.
TEST_F(Demo, SedimentBudgetOfTheStormCloses) {
  const ResultFile snp = read_result(file("smallbasin_sed_snp-s1-t1080.txt"));
  const int sect = snp.col("Bed_Acc_Area_Change"), held_col = snp.col("Sed_Held");
  const int toe_col = snp.col("Toe_Store");
  ASSERT_GE(sect, 0);
  ASSERT_GE(held_col, 0);
  ASSERT_GE(toe_col, 0);
  ASSERT_EQ(snp.rows.size(), 10u);
  Table rc(file("smallbasin_reach.dbf"));
  std::map<int, double> length;
  for (int k = 0; k < rc->records(); ++k) {
    length[rc->read_int(k, 1)] += rc->read_double(k, 4) / 2;
    length[rc->read_int(k, 2)] += rc->read_double(k, 4) / 2;
  }
  double bed = 0, held = 0, toes = 0;
  for (const auto& r : snp.rows) {
    const int node = static_cast<int>(r[0]);
    const double L = length.at(node);
    bed += (1 - 0.4) * L * r[static_cast<std::size_t>(sect)];
    held += L * r[static_cast<std::size_t>(held_col)];
    toes += L * r[static_cast<std::size_t>(toe_col)];

    // The section's first and last chart: (station, elevation) points.
    std::vector<std::vector<std::pair<double, double>>> charts;
    std::istringstream cs(kvltest::read_file(file("smallbasin_sed_cs-" + std::to_string(node) + ".txt")));
    for (std::string line; std::getline(cs, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      std::vector<double> v;
      for (double x; ls >> x;) v.push_back(x);
      if (v.size() > 2) charts.emplace_back();
      else if (v.size() == 2 && !charts.empty()) charts.back().emplace_back(v[0], v[1]);
    }
    ASSERT_GE(charts.size(), 2u) << node;
    auto under = [](const std::vector<std::pair<double, double>>& p) {
      double a = 0;
      for (std::size_t j = 0; j + 1 < p.size(); ++j)
        a += (p[j + 1].first - p[j].first) * (p[j].second + p[j + 1].second) / 2;
      return a;
    };
    const auto& first = charts.front();
    const auto& last = charts.back();
    ASSERT_EQ(first.size(), last.size()) << node;
    ASSERT_EQ(first.front().first, last.front().first) << node;  // the ends stay
    ASSERT_EQ(first.back().first, last.back().first) << node;
    // Points printed to six digits, at some 600 m: off by up to 5e-4 m, and
    // stations by up to 5e-5 m over the 6 m the floodplain rises.
    double rounding = 0;
    for (std::size_t j = 0; j < first.size(); ++j) {
      if (first[j] == last[j]) continue;
      const double w = first[std::min(j + 1, first.size() - 1)].first - first[j ? j - 1 : 0].first;
      rounding += 2 * (5e-4 * w / 2 + 5e-5 * 6);
    }
    EXPECT_NEAR(under(last) - under(first), r[static_cast<std::size_t>(sect)], rounding + 1e-5)
        << "node " << node;
  }
  const ResultFile outlet =
      read_result(file("smallbasin_sed_ts-" + std::to_string(kOutlet) + ".txt"));
  const std::vector<double> end = event1(outlet).back();
  const double out = end[outlet.col("Sed_Yld_Hydr")];
  const double in = end[outlet.col("Upland_Sed_Yld_Hydr")];
  const double bank = end[outlet.col("Bank_Sed_Yld_Hydr")];
  const double err = in - out - bed - toes - held;
  EXPECT_LT(bed, 0.0);  // the storm scours the beds and banks
  EXPECT_GT(held, 0.0);
  EXPECT_LT(std::abs(err), 0.005 * (in + bank))
      << "in " << in << ", out " << out << ", bed " << bed << ", toes " << toes << ", held "
      << held;

  const std::string sed = run_->out.substr(run_->out.find("Flow with sediment and banks"));
  EXPECT_NEAR(summary_value(sed, "beds and banks, from the sections"), bed, 0.005);
  EXPECT_NEAR(summary_value(sed, "at the bank toes at the end"), toes, 0.005);
  EXPECT_NEAR(summary_value(sed, "held in the flow at the end"), held, 0.005);
  EXPECT_NEAR(summary_value(sed, "in - out - beds, banks, toes, flow"), err, 0.01);
}

// The committed sections belong to the nodes basinprep writes for the
// example: one CS record per node under the node's identifier, its points in
// the CP table, and the lowest point at the elevation of the node's cell.
TEST_F(Demo, ExampleSectionsMatchBasinprepsNodes) {
  Table nd(file("smallbasin_nodes.dbf")), rs(file("smallbasin_raster.dbf"));
  Table cs(kExample + "smallbasin_xsect.dbf"), cp(kExample + "smallbasin_xspts.dbf");
  ASSERT_EQ(cs->records(), nd->records());
  for (int k = 0; k < nd->records(); ++k) {
    const int id = nd->read_int(k, 0);
    SCOPED_TRACE("node " + std::to_string(id));
    int rec = -1;
    for (int j = 0; j < cs->records(); ++j)
      if (cs->read_int(j, 0) == id) {
        EXPECT_EQ(rec, -1) << "two sections";
        rec = j;
      }
    ASSERT_GE(rec, 0);
    int npts = 0;
    double bed = 1e9;
    for (int j = 0; j < cp->records(); ++j)
      if (cp->read_int(j, 1) == id) {
        ++npts;
        bed = std::min(bed, cp->read_double(j, 4));
      }
    EXPECT_EQ(npts, cs->read_int(rec, 1));
    const int cell = nd->read_int(k, 9);  // nd_rsid: record number of the node's cell
    ASSERT_GE(cell, 1);
    ASSERT_LE(cell, rs->records());
    EXPECT_NEAR(bed, rs->read_double(cell - 1, 5), 0.0005);  // rs_z
  }
}
