// korvel's network assembly and link table take the tables basinprep
// writes for the small TOPAZ application: basinprep runs whole, the node
// table is completed with a section per node (an eight-point section at
// the node cell's elevation), and db_w_kvl_in and kvllnk must assemble the
// network without a fatal stop.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace

TEST(KorvelReadsBasinprepOutput, FixtureAssemblesIntoTheModelNetwork) {
  kvltest::TempDir d;
  kvltest::write_small_topaz(d.path);
  auto run = kvltest::run_program(BASINPREP_EXE, {"-name", "fx"}, d.path);
  ASSERT_EQ(run.status, 0) << run.out;

  // Sections: node k gets section k, its bed at the elevation of its cell.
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

  auto r = kvltest::run_function(
      [&] {
        auto s = std::make_unique<kvl::ModelState>();
        kvl::db_w_kvl_in(d.file("p.prj"), s->run, s->net, s->sec, s->st, s->sed);
        kvl::kvllnk(s->net, s->st);
        const kvl::Network& net = s->net;
        std::printf("nodes %d links %d channels %d subwatersheds %d tw %d\n", net.ND_COUNT,
                    net.LK_COUNT, net.CH_COUNT, net.SW_COUNT, net.TW_COUNT);
        for (int n = 1; n <= net.ND_COUNT; ++n)
          std::printf("%d %d %d %.3f\n", net.ND_TYPE[n], net.ND_DSID[n], net.ND_US2ID[n],
                      static_cast<double>(net.RC_LENGTH[n]));
        for (int l = 1; l <= net.LK_COUNT; ++l)
          std::printf("link %d %d %d %d\n", net.ILNCHR(l, 1), net.ILNCHR(l, 2), net.ILNCHR(l, 3),
                      net.ILNCHR(l, 4));
      },
      d.path);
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
