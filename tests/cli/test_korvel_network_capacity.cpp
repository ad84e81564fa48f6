// korvel's capacity checks from the command line: a 1500-node network runs,
// one node more stops with the IPND line; the subwatershed counts are
// compared in their order. The big network is written once for all cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::NetworkTables;
using kvltest::Row;
using kvltest::TempDir;

namespace {

// One link of `n` nodes from a source to the outlet, 50 m reaches,
// four-point sections.
NetworkTables chain(int n) {
  NetworkTables t;
  // Node 1 is the source (type 0), node n the outlet (type 9) and the rest type 1; each node
  // points downstream to k + 1, except the outlet, which points to itself.
  for (int k = 1; k <= n; ++k) {
    const double type = k == 1 ? 0 : (k == n ? 9 : 1);
    t.nd.push_back({double(k), double(k), type, 0, 0, double(k == n ? k : k + 1), double(k - 1), -1,
                    double(k), double(k), -1});
    if (k < n) t.rc.push_back({double(k), double(k), double(k + 1), 1, 50});
    t.cs.push_back({double(k), 4, 1, 2, 3, 4});
    // The bed drops 0.05 m per 50 m reach, a slope of 0.001.
    const double bed = 100.0 - 0.05 * k;
    // A 3 m flat bed between stations 1 and 4, with banks 2 m high.
    const double w[4] = {0, 1, 4, 5}, z[4] = {2, 0, 0, 2};
    for (int i = 0; i < 4; ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(k), double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  // A single link from node 1 to node n, spanning reaches 1 to n - 1.
  t.lk = {{1, 1, 1, double(n), 1, double(n - 1), 1}};
  t.ch = {{1, 1, double(n)}};
  return t;
}

std::vector<Row> subwatersheds(int count) {
  std::vector<Row> rows;
  // The rows differ only in their first field, k.
  for (int k = 1; k <= count; ++k) rows.push_back({double(k), 1, 1, 1, 0, 0, 0, 1000});
  return rows;
}

// The count is right-aligned in six columns: 1501 gets two spaces after "than".
std::string capacity_line(const char* param, int count) {
  std::string c = std::to_string(count);
  return std::string("Parameter ") + param + " must be greater than" + std::string(6 - c.size(), ' ') +
         c + ". Please modify the file \"korvel.inc\" and recompile the program.";
}

}  // namespace

TEST(KorvelNetworkCapacity, CountsAtAndAboveTheirCapacities) {
  TempDir shared;
  // The 1500-node tables are written once, and the returned table lines are reused by every case;
  // the other tables are single files that only some cases name.
  const std::string lines = kvltest::write_network(shared.path, chain(1500));
  kvltest::write_table(shared.file("nd1501.dbf"), kvl::TableCode::ND, chain(1501).nd);
  kvltest::write_table(shared.file("sw2501.dbf"), kvl::TableCode::SW, subwatersheds(2501));
  kvltest::write_table(shared.file("sw1201.dbf"), kvl::TableCode::SW, subwatersheds(1201));
  kvltest::write_table(shared.file("ia.dbf"), kvl::TableCode::IA, {{1, 1, 1, 1, 0, 1000}});
  const std::string ia = "KVL_IA_FILE_NAME$" + shared.file("ia.dbf") + "\n";

  struct Case {
    const char* what;
    std::string extra;     // lines after the table lines
    std::string nd_table;  // replaces nd.dbf when given
    std::string message;   // empty: a normal end
  };
  // 2501 subwatersheds exceed both limits, so the expected IPSW line shows that IPSW is checked
  // first; 1201 passes IPSW and stops at IPWW.
  const Case cases[] = {
      {"1500 nodes pass", "", "", ""},
      {"1501 nodes", "", "nd1501.dbf", capacity_line("IPND", 1501)},
      {"2501 subwatersheds: IPSW before IPWW",
       "KVL_SW_FILE_NAME$" + shared.file("sw2501.dbf") + "\n" + ia, "",
       capacity_line("IPSW", 2501)},
      {"1201 subwatersheds", "KVL_SW_FILE_NAME$" + shared.file("sw1201.dbf") + "\n" + ia, "",
       capacity_line("IPWW", 1201)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::string tl = lines;
    // Swaps the shared nd.dbf path in the table lines for the alternative node table; every other
    // table stays the 1500-node one.
    if (!c.nd_table.empty()) {
      const std::string from = shared.file("nd.dbf");
      tl.replace(tl.find(from), from.size(), shared.file(c.nd_table));
    }
    kvltest::write_file(d.file("p.prj"), kvltest::project_text(tl, c.extra));
    auto r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << kvltest::read_file(d.file("kvl_err2.txt"));
      EXPECT_NE(r.out.find("END OF SIMULATION"), std::string::npos);
      EXPECT_FALSE(kvltest::file_exists(d.file("kvl_err.txt")));
      continue;
    }
    // A capacity stop prints its line as the last line of the console.
    const std::string line = "korvel: [db_w_kvl_in]: " + c.message;
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), line.size() + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - line.size() - 1), line + "\n");
    // kvl_err.txt holds that same line padded with spaces to 180 characters, then a newline.
    std::string file_line = line;
    file_line.resize(180, ' ');
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")), file_line + "\n");
    // The run stops before it reaches the CPU-time report.
    EXPECT_FALSE(kvltest::file_exists(d.file("kvl_cpu.txt")));
  }
}
