// korvel's network assembly and link table take the tables basinprep
// writes for the small TOPAZ application: basinprep runs whole, the node
// table is completed with a section per node (an eight-point section at
// the node cell's elevation), and db_w_kvl_in and kvllnk must assemble the
// network without a fatal stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "../common/fork_run.hpp"
#include "basinprep/topaz_fixture.hpp"
#include "model/input/db_w_kvl_in.hpp"
#include "model/input/kvllnk.hpp"
#include "support/dbase.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvl::TableCode;
using kvltest::Row;

namespace {

// The records of a table written by basinprep, as rows of numbers.
std::vector<Row> read_rows(const std::string& path) {
  kvl::DbfTable t;
  EXPECT_TRUE(kvl::dbf_open_read(t, path)) << path;
  std::vector<Row> rows;
  for (int r = 0; r < t.records(); ++r) {
    Row row;
    for (int f = 0; f < t.fields(); ++f) row.push_back(t.read_double(r, f));
    rows.push_back(row);
  }
  return rows;
}

// Completes the node table basinprep wrote in `dir` (project fx) with a
// section for every node, k for node k: eight points, the bed at the
// elevation of the node's cell. Writes the project file p.prj naming the
// completed tables.
void complete_network(const kvltest::TempDir& d) {
  std::vector<Row> nd = read_rows(d.file("fx_nodes.dbf"));
  const std::vector<Row> rs = read_rows(d.file("fx_raster.dbf"));
  std::vector<Row> cs, cp;
  const double w[8] = {0, 10, 20, 22, 28, 30, 40, 50};
  const double z[8] = {3, 2.5, 2, 0, 0, 2, 2.5, 3};
  for (Row& node : nd) {
    const double id = node[kvl::nd::ID];
    node[kvl::nd::CSID] = id;
    const double bed = rs[static_cast<std::size_t>(node[kvl::nd::RSID]) - 1][kvl::rs::Z];
    cs.push_back({id, 8, 3, 4, 5, 6});
    for (int i = 0; i < 8; ++i)
      cp.push_back({double(cp.size() + 1), id, double(i + 1), w[i], bed + z[i], 0.035, 1});
  }
  kvltest::write_table(d.file("nd.dbf"), TableCode::ND, nd);
  kvltest::write_table(d.file("cs.dbf"), TableCode::CS, cs);
  kvltest::write_table(d.file("cp.dbf"), TableCode::CP, cp);
  std::string lines = "KVL_ND_FILE_NAME$" + d.file("nd.dbf") + "\n";
  for (const char* t : {"RC fx_reach", "LK fx_link", "CH fx_chann", "SW fx_subwt", "IA fx_incar",
                        "TW fx_tpzsub", "CS cs", "CP cp"}) {
    const std::string s = t;
    lines += "KVL_" + s.substr(0, 2) + "_FILE_NAME$" + d.file(s.substr(3) + ".dbf") + "\n";
  }
  kvltest::write_file(d.file("p.prj"), kvltest::project_text(lines));
}

// Runs korvel's network assembly and link table on `dir`/p.prj in a child
// process (a refusal ends it) and lets `show` print from the network.
kvltest::RunResult assemble_in_child(const kvltest::TempDir& d,
                                     const std::function<void(const kvl::Network&)>& show) {
  return kvltest::run_function(
      [&] {
        auto s = std::make_unique<kvl::ModelState>();
        kvl::db_w_kvl_in(d.file("p.prj"), s->run, s->net, s->sec, s->st, s->sed);
        kvl::kvllnk(s->net, s->st);
        show(s->net);
      },
      d.path);
}

}  // namespace

TEST(KorvelReadsBasinprepOutput, FixtureAssemblesIntoTheModelNetwork) {
  kvltest::TempDir d;
  kvltest::write_small_topaz(d.path);
  auto run = kvltest::run_program(BASINPREP_EXE, {"-name", "fx"}, d.path);
  ASSERT_EQ(run.status, 0) << run.out;
  complete_network(d);

  auto r = assemble_in_child(d, [](const kvl::Network& net) {
        std::printf("nodes %d links %d channels %d subwatersheds %d tw %d\n", net.ND_COUNT,
                    net.LK_COUNT, net.CH_COUNT, net.SW_COUNT, net.TW_COUNT);
        for (int n = 1; n <= net.ND_COUNT; ++n)
          std::printf("%d %d %d %.3f\n", net.ND_TYPE[n], net.ND_DSID[n], net.ND_US2ID[n],
                      static_cast<double>(net.RC_LENGTH[n]));
        for (int l = 1; l <= net.LK_COUNT; ++l)
          std::printf("link %d %d %d %d\n", net.ILNCHR(l, 1), net.ILNCHR(l, 2), net.ILNCHR(l, 3),
                      net.ILNCHR(l, 4));
      });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Node type, downstream node, second upstream node and distance to the
  // next node (-1 where no reach starts), by node number; then per link its
  // node count, first node, upstream connection (0 source, 2 junction) and
  // the second upstream node of its first node.
  EXPECT_EQ(r.out,
            "nodes 10 links 5 channels 5 subwatersheds 5 tw 17\n"
            "0 2 -1 44.142\n"
            "3 9 -1 -1.000\n"
            "0 4 -1 24.142\n"
            "3 7 -1 -1.000\n"
            "0 6 -1 24.142\n"
            "3 7 -1 -1.000\n"
            "2 8 4 24.142\n"
            "3 9 -1 -1.000\n"
            "2 10 2 20.000\n"
            "9 10 -1 -1.000\n"
            "link 2 1 0 -1\n"
            "link 2 3 0 -1\n"
            "link 2 5 0 -1\n"
            "link 2 7 2 4\n"
            "link 2 9 2 2\n");
}

// Three or four source channels ending in one cell: the cell holds two or
// three junction nodes, chained. Every junction's node k - 1 and its
// nd_us2id drain to it, every node that drains to a junction is one of the
// two, and the drainage area that korvel gathers down the node numbering
// reaches the outlet as the sum of the subwatershed areas.
TEST(KorvelReadsBasinprepOutput, CrowdedJunctionCellsListEveryInflow) {
  for (const int nsources : {3, 4}) {
    SCOPED_TRACE(std::to_string(nsources) + " sources");
    kvltest::TempDir d;
    kvltest::write_crowded_topaz(d.path, nsources);
    auto run = kvltest::run_program(BASINPREP_EXE, {"-name", "fx"}, d.path);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(run.out.find("Logical error"), std::string::npos) << run.out;

    // The node table as basinprep wrote it.
    const std::vector<Row> nd = read_rows(d.file("fx_nodes.dbf"));
    const int n = static_cast<int>(nd.size());
    auto at = [&](int k, int field) { return static_cast<int>(nd[static_cast<std::size_t>(k - 1)][field]); };
    int junctions = 0;
    for (int k = 1; k <= n; ++k) {
      ASSERT_EQ(at(k, kvl::nd::FRMNO), k);
      const int type = at(k, kvl::nd::TYPE);
      if (type != 0) {
        EXPECT_EQ(at(k - 1, kvl::nd::DSID), k) << "node " << k;
      }
      if (type != 2) continue;
      ++junctions;
      const int us = at(k, kvl::nd::USID), us2 = at(k, kvl::nd::US2ID);
      EXPECT_EQ(us, k - 1);
      ASSERT_GE(us2, 1) << "junction " << k;
      EXPECT_EQ(at(us2, kvl::nd::DSID), k) << "junction " << k;
      for (int j = 1; j < n; ++j) {
        if (at(j, kvl::nd::DSID) == k) {
          EXPECT_TRUE(j == us || j == us2) << j << " -> " << k;
        }
      }
    }
    EXPECT_EQ(junctions, nsources - 1);

    complete_network(d);
    auto r = assemble_in_child(d, [](const kvl::Network& net) {
      float sum = 0.0f;
      for (int sw = 1; sw <= net.SW_COUNT; ++sw) sum += net.SW_DRAREA[sw];
      std::printf("subwatersheds %d area %.1f outlet %.1f\n", net.SW_COUNT,
                  static_cast<double>(sum), static_cast<double>(net.ND_DRAREA[net.ND_COUNT]));
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 63 cells of 100 m2 less the outlet cell, in nsources + 1 subwatersheds.
    EXPECT_EQ(r.out, "subwatersheds " + std::to_string(nsources + 1) + " area 6200.0 outlet 6200.0\n");
  }
}
