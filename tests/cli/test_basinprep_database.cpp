// basinprep's database of the small TOPAZ application of topaz_fixture.hpp
// (three sources, two junctions), worked by hand: the text dumps byte for
// byte, and the tables, shapes and index files as GDAL's ogr2ogr reads
// them; minimum orders 2 and 3; output names; the files that cannot be
// created; and shapes refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basinprep/topaz_fixture.hpp"
#include "testutil/testutil.hpp"

using kvltest::TempDir;

namespace {

// Runs basinprep once on the TOPAZ fixture and compares its outputs with values worked out by
// hand. The Kvl_*.txt dumps and the .idx files are read as text, while the dBASE tables and
// shapefiles are read through ogr2ogr's CSV output and ogrinfo's field summaries, which also
// checks that GDAL accepts them. The raw-string dumps hold the expected records, with IDs that
// cross-reference each other: nodes name raster cells, reaches name nodes, and subwatersheds name
// incremental areas. Other tests rerun with -minord 2 and 3, with a project name, with a directory
// blocking each output path, and with NETW.TAB altered so the run is refused before it writes
// anything.
const std::string kHead =
    "+++ basinprep  -  TOPAZ to KORVEL conversion utility\n\n\n"
    "--- Reading TOPAZ output files\n";
// Write-failure tests expect only the first two lines of this, followed by the writer's error
// line.
const std::string kDone =
    "--- Creating KORVEL database\n--- Writing KORVEL database files\n\n\n"
    "+++ Channel Network and Watershed data successfully converted\n";

// A table or shapefile as CSV, read by GDAL (reals with their decimals,
// integers quoted); lines in record order.
std::string csv(const TempDir& d, const std::string& file, bool wkt = false) {
  // The file is named relative to d.path, which is the working directory. /vsistdout/ sends the
  // CSV to standard output, and with wkt the geometry becomes a leading WKT column. Failures are
  // reported through EXPECT, so the caller still gets whatever was read.
  auto r = kvltest::run_shell(
      "ogr2ogr -f CSV /vsistdout/ " + file + (wkt ? " -lco GEOMETRY=AS_WKT" : ""), d.path);
  EXPECT_EQ(r.status, 0) << file;
  EXPECT_EQ(r.err, "") << file;  // no warning from the reader
  return r.out;
}

// Sorted, so callers can compare whole listings and use binary_search on them.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Minimum order 1, worked by hand. Nodes: 1 source of link 6 at (2,6), 2
// its added node in J_B (5,4), 3 source of link 5 at (1,4), 4 its added
// node in J_A (3,3), 5 source of link 4 at (1,2), 6 its added node in J_A,
// 7 the junction J_A, 8 its added node in J_B, 9 the junction J_B, 10 the
// outlet (7,4). Path lengths in cells: link 6: 1 + 1 + sqrt 2 + 1, links 5,
// 4 and J_A: 1 + sqrt 2, J_B: 2. An added node's area is that of the last
// cell of its branch.
const char* const kDumpND = R"(  NODES
      ID       ND_XC       ND_YC ND_FRMNO ND_TYPE ND_DSID ND_USID ND_US2ID  ND_RSID
       1    1055.000    2055.000     1        0        2       -1       -1        1
       2    1035.000    2025.000     2        3        9        1       -1        5
       3    1035.000    2065.000     3        0        4       -1       -1        6
       4    1025.000    2045.000     4        3        7        3       -1        8
       5    1015.000    2065.000     5        0        6       -1       -1        9
       6    1025.000    2045.000     6        3        7        5       -1       11
       7    1025.000    2045.000     7        2        8        6        4       12
       8    1035.000    2025.000     8        3        9        7       -1       14
       9    1035.000    2025.000     9        2       10        8        2       15
      10    1035.000    2005.000    10        9       10        9       -1       17
)";
// The cells of each branch's path, in node order, so a junction cell appears once per branch that
// reaches it (cells 8, 11 and 12 are all column 3, row 3). Centres follow from west 1000, south
// 2000, cell size 10 and 7 rows: column 6 gives x 1000 + 5.5 * 10 = 1055, and row 2 gives y 2000 +
// (7 - 2 + 0.5) * 10 = 2055. RS_DSID points to the next cell; the outlet, cell 17, points to
// itself.
const char* const kDumpRS = R"(  RASTER CELLS
   ID       RS_XC       RS_YC        RS_Z RS_COL RS_ROW RS_FLV     RS_ACCA RS_DSID
    1    1055.000    2055.000      47.400     6     2     8        2600.00     2
    2    1055.000    2045.000      46.400     6     3     8        3600.00     3
    3    1055.000    2035.000      45.400     6     4     7        4600.00     4
    4    1045.000    2025.000      44.500     5     5     4        5500.00     5
    5    1035.000    2025.000      44.600     4     5     8        5500.00    16
    6    1035.000    2065.000      48.600     4     1     8        1400.00     7
    7    1035.000    2055.000      47.600     4     2     7        2400.00     8
    8    1025.000    2045.000      46.700     3     3     9        2400.00    13
    9    1015.000    2065.000      48.800     2     1     8        1200.00    10
   10    1015.000    2055.000      47.800     2     2     9        2200.00    11
   11    1025.000    2045.000      46.700     3     3     9        2200.00    13
   12    1025.000    2045.000      46.700     3     3     9        3300.00    13
   13    1035.000    2035.000      45.600     4     4     8        4400.00    14
   14    1035.000    2025.000      44.600     4     5     8        4400.00    16
   15    1035.000    2025.000      44.600     4     5     8        5400.00    16
   16    1035.000    2015.000      43.600     4     6     8        6400.00    17
   17    1035.000    2005.000      42.600     4     7     8        7400.00    17
)";
// RC_NUMPTS counts the cells on each path (5 for reach 1). Reach 5 runs over two cell steps, 10 +
// 10 = 20. RC_ORDER rises from 1 at the sources to 3 below J_B.
const char* const kDumpRC = R"(  REACHES
    ID RC_NDUSID RC_NDDSID       RC_LENGTH RC_ORDER RC_NUMPTS
     1         1         2          44.142     1        5
     2         3         4          24.142     1        3
     3         5         6          24.142     1        3
     4         7         8          24.142     2        3
     5         9        10          20.000     3        3
)";
// At minimum order 1 each link covers one reach, so LK_RCUSID equals LK_RCDSID and the end nodes
// match those of the reach.
const char* const kDumpLK = R"(  LINKS
    ID LK_CMPSEQ LK_NDUSID LK_NDDSID LK_RCUSID LK_RCDSID   LK_TYPE
     1         1         1         2         1         1         1
     2         2         3         4         2         2         1
     3         3         5         6         3         3         1
     4         4         7         8         4         4         1
     5         5         9        10         5         5         1
)";
// The same node pairs as the reaches and links.
const char* const kDumpCH = R"(  CHANNELS
    ID CH_NDUSID CH_NDDSID
     1         1         2
     2         3         4
     3         5         6
     4         7         8
     5         9        10
)";
// Subwatersheds of links 2 to 6 in that order; the sources' split in two
// incremental areas: S4 - S3 cells along the channel, S3 at the source node.
const std::string kDumpSW = std::string("  SUBWATERSHEDS \n") + R"(    ID SW_SWATNO SW_NDUSID SW_NDDSID SW_HASCHN SW_NUMIAS  SW_IA1ID         SW_CHLGTH       SW_DRAREA
     1         1         9        10         1         1         1            20.000          1100.0
     2         2         7         8         1         1         2            24.142           800.0
     3         3         5         6         1         2         3            24.142           600.0
     4         4         3         4         1         2         5            24.142           500.0
     5         5         1         2         1         2         7            44.142          1200.0
)";
// Each source subwatershed splits into an area along the channel, ending at the channel's
// downstream node, and an area at the source node, whose channel length is -1. SW_DRAREA is their
// sum: 400 + 200 = 600, 200 + 300 = 500 and 900 + 300 = 1200.
const std::string kDumpIA = std::string("  INCREMENTAL AREAS \n") + R"(    ID   IA_SWID IA_NDDSID         IA_CHLGTH       IA_DRAREA
     1         1        10            20.000          1100.0
     2         2         8            24.142           800.0
     3         3         6            24.142           400.0
     4         3         5            -1.000           200.0
     5         4         4            24.142           200.0
     6         4         3            -1.000           300.0
     7         5         2            44.142           900.0
     8         5         1            -1.000           300.0
)";
// Codes 25 (position 5) and 30 (position 0) make no record.
const std::string kDumpTW = std::string("  TOPAZ SUBWATERSHEDS \n") + R"(    ID   TW_NUMB   TW_SWID
     1        22         1
     2        23         1
     3        24         1
     4        32         2
     5        33         2
     6        34         2
     7        41         3
     8        42         3
     9        43         3
    10        44         3
    11        51         4
    12        52         4
    13        54         4
    14        61         5
    15        62         5
    16        63         5
    17        64         5
)";

}  // namespace

TEST(BasinprepDatabase, MinimumOrderOneDumpsWorkedByHand) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  // ASSERT, because every later check reads files that only a successful run writes.
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + kDone);
  const std::pair<const char*, std::string> dumps[] = {
      {"Kvl_ND.txt", kDumpND}, {"Kvl_RS.txt", kDumpRS}, {"Kvl_RC.txt", kDumpRC},
      {"Kvl_LK.txt", kDumpLK}, {"Kvl_CH.txt", kDumpCH}, {"Kvl_SW.txt", kDumpSW},
      {"Kvl_IA.txt", kDumpIA}, {"Kvl_TW.txt", kDumpTW}};
  // Each dump is compared whole, so column widths, the blank after the SUBWATERSHEDS and
  // INCREMENTAL AREAS titles, and the trailing newline all count.
  for (const auto& [file, text] : dumps) EXPECT_EQ(kvltest::read_file(d.file(file)), text) << file;
  // Node index: the count, then each node's place; reach index: the node
  // count, then the reach that starts at each node (0 for added nodes and
  // the outlet).
  EXPECT_EQ(kvltest::read_file(d.file("korvel_nodes.idx")), "10\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  EXPECT_EQ(kvltest::read_file(d.file("korvel_reach.idx")), "10\n1\n0\n2\n0\n3\n0\n4\n0\n5\n0\n");
}

TEST(BasinprepDatabase, GdalReadsTablesShapesAndLayouts) {
  // The test fails rather than skips when either tool is not on the PATH.
  ASSERT_TRUE(kvltest::have_command("ogr2ogr") && kvltest::have_command("ogrinfo"));
  TempDir d;
  kvltest::write_small_topaz(d.path);
  // The node table also carries nd_csid and nd_stid, which are -1 for every node here and do not
  // appear in the dump.
  ASSERT_EQ(kvltest::run_program(BASINPREP_EXE, {}, d.path).status, 0);

  // The node table as korvel reads it: no section, no structure.
  EXPECT_EQ(csv(d, "korvel_nodes.dbf"),
            "nd_id,nd_frmno,nd_type,nd_xc,nd_yc,nd_dsid,nd_usid,nd_us2id,nd_csid,nd_rsid,nd_stid\n"
            "\"1\",\"1\",\"0\",1055.000,2055.000,\"2\",\"-1\",\"-1\",\"-1\",\"1\",\"-1\"\n"
            "\"2\",\"2\",\"3\",1035.000,2025.000,\"9\",\"1\",\"-1\",\"-1\",\"5\",\"-1\"\n"
            "\"3\",\"3\",\"0\",1035.000,2065.000,\"4\",\"-1\",\"-1\",\"-1\",\"6\",\"-1\"\n"
            "\"4\",\"4\",\"3\",1025.000,2045.000,\"7\",\"3\",\"-1\",\"-1\",\"8\",\"-1\"\n"
            "\"5\",\"5\",\"0\",1015.000,2065.000,\"6\",\"-1\",\"-1\",\"-1\",\"9\",\"-1\"\n"
            "\"6\",\"6\",\"3\",1025.000,2045.000,\"7\",\"5\",\"-1\",\"-1\",\"11\",\"-1\"\n"
            "\"7\",\"7\",\"2\",1025.000,2045.000,\"8\",\"6\",\"4\",\"-1\",\"12\",\"-1\"\n"
            "\"8\",\"8\",\"3\",1035.000,2025.000,\"9\",\"7\",\"-1\",\"-1\",\"14\",\"-1\"\n"
            "\"9\",\"9\",\"2\",1035.000,2025.000,\"10\",\"8\",\"2\",\"-1\",\"15\",\"-1\"\n"
            "\"10\",\"10\",\"9\",1035.000,2005.000,\"10\",\"9\",\"-1\",\"-1\",\"17\",\"-1\"\n");
  // The incremental areas carry their position, which the dump leaves out.
  EXPECT_EQ(csv(d, "korvel_incar.dbf"),
            "ia_id,ia_swid,ia_posidx,ia_nddsid,ia_chlgth,ia_drarea\n"
            "\"1\",\"1\",\"1\",\"10\",20.000,1100.000\n\"2\",\"2\",\"1\",\"8\",24.142,800.000\n"
            "\"3\",\"3\",\"1\",\"6\",24.142,400.000\n\"4\",\"3\",\"2\",\"5\",-1.000,200.000\n"
            "\"5\",\"4\",\"1\",\"4\",24.142,200.000\n\"6\",\"4\",\"2\",\"3\",-1.000,300.000\n"
            "\"7\",\"5\",\"1\",\"2\",44.142,900.000\n\"8\",\"5\",\"2\",\"1\",-1.000,300.000\n");
  // Unlike the dump, the table has no sw_ia1id column.
  EXPECT_EQ(csv(d, "korvel_subwt.dbf"),
            "sw_id,sw_swatno,sw_ndusid,sw_nddsid,sw_haschn,sw_numias,sw_chlgth,sw_drarea\n"
            "\"1\",\"1\",\"9\",\"10\",\"1\",\"1\",20.000,1100.000\n"
            "\"2\",\"2\",\"7\",\"8\",\"1\",\"1\",24.142,800.000\n"
            "\"3\",\"3\",\"5\",\"6\",\"1\",\"2\",24.142,600.000\n"
            "\"4\",\"4\",\"3\",\"4\",\"1\",\"2\",24.142,500.000\n"
            "\"5\",\"5\",\"1\",\"2\",\"1\",\"2\",44.142,1200.000\n");
  EXPECT_EQ(csv(d, "korvel_link.dbf"),
            "lk_id,lk_cmpseq,lk_ndusid,lk_nddsid,lk_rcusid,lk_rcdsid,lk_type\n"
            "\"1\",\"1\",\"1\",\"2\",\"1\",\"1\",\"1\"\n\"2\",\"2\",\"3\",\"4\",\"2\",\"2\",\"1\"\n"
            "\"3\",\"3\",\"5\",\"6\",\"3\",\"3\",\"1\"\n\"4\",\"4\",\"7\",\"8\",\"4\",\"4\",\"1\"\n"
            "\"5\",\"5\",\"9\",\"10\",\"5\",\"5\",\"1\"\n");
  EXPECT_EQ(csv(d, "korvel_chann.dbf"),
            "ch_id,ch_ndusid,ch_nddsid\n\"1\",\"1\",\"2\"\n\"2\",\"3\",\"4\"\n\"3\",\"5\",\"6\"\n"
            "\"4\",\"7\",\"8\"\n\"5\",\"9\",\"10\"\n");
  // Each reach line runs through the cell centres of its path; its length
  // is rc_length (44.142 = 10 + 10 + 14.142 + 10).
  EXPECT_EQ(csv(d, "korvel_reach.shp", true),
            "WKT,rc_id,rc_ndusid,rc_nddsid,rc_order,rc_length\n"
            "\"LINESTRING (1055 2055,1055 2045,1055 2035,1045 2025,1035 2025)\",\"1\",\"1\",\"2\","
            "\"1\",44.142\n"
            "\"LINESTRING (1035 2065,1035 2055,1025 2045)\",\"2\",\"3\",\"4\",\"1\",24.142\n"
            "\"LINESTRING (1015 2065,1015 2055,1025 2045)\",\"3\",\"5\",\"6\",\"1\",24.142\n"
            "\"LINESTRING (1025 2045,1035 2035,1035 2025)\",\"4\",\"7\",\"8\",\"2\",24.142\n"
            "\"LINESTRING (1035 2025,1035 2015,1035 2005)\",\"5\",\"9\",\"10\",\"3\",20.000\n");
  // A cell outline, clockwise from its north-west corner and closed; a node
  // point at its cell centre.
  std::string rs = csv(d, "korvel_raster.shp", true);
  // Only cell 1 is checked: its outline is the 10 by 10 square around the centre (1055, 2055), and
  // rs_acca is printed with the two decimals of its Real (15.2) field.
  EXPECT_NE(rs.find("\"LINESTRING (1050 2060,1060 2060,1060 2050,1050 2050,1050 2060)\",\"1\",\"2\","
                    "\"6\",1055.000,2055.000,47.400,\"8\",2600.00,\"2\"\n"),
            std::string::npos)
      << rs;
  std::string nd = csv(d, "korvel_nodes.shp", true);
  // The outlet, node 10, with type 9, at the centre of its cell.
  EXPECT_NE(nd.find("\"POINT (1035 2005)\",\"10\",\"10\",\"9\""), std::string::npos) << nd;

  // Field layouts: every table's fields with their dBASE widths.
  auto info = kvltest::run_shell("ogrinfo -ro -so korvel_subwt.dbf korvel_subwt", d.path);
  // ogrinfo -so prints each field as type (width.precision), so this pins the dBASE layout rather
  // than the values.
  EXPECT_NE(info.out.find("sw_haschn: Integer (2.0)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("sw_drarea: Real (15.3)"), std::string::npos);
  info = kvltest::run_shell("ogrinfo -ro -so korvel_raster.dbf korvel_raster", d.path);
  EXPECT_NE(info.out.find("rs_acca: Real (15.2)"), std::string::npos) << info.out;
  // Matches the 17 records of kDumpRS.
  EXPECT_NE(info.out.find("Feature Count: 17"), std::string::npos);
  // Only the header and the start of the first record are checked.
  EXPECT_EQ(csv(d, "korvel_tpzsub.dbf").substr(0, 30), "tw_id,tw_numb,tw_swid\n\"1\",\"22\"");
}

TEST(BasinprepDatabase, HigherMinimumOrders) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  // Order 2: the order-1 sources lose their nodes. J_A becomes a source of
  // order 2, J_B a plain node; links 4 and 5 drain to node 1, link 6 to node
  // 2, without a channel.
  auto r = kvltest::run_program(BASINPREP_EXE, {"-minord", "2"}, d.path);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + kDone);
  // Node 1 sits at J_A's cell with type 0, node 2 at J_B with type 1, and the outlet has type 9.
  // ND_RSID indexes a renumbered raster list (1, 3, 5).
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_ND.txt")), R"(  NODES
      ID       ND_XC       ND_YC ND_FRMNO ND_TYPE ND_DSID ND_USID ND_US2ID  ND_RSID
       1    1025.000    2045.000     1        0        2       -1       -1        1
       2    1035.000    2025.000     2        1        3        1       -1        3
       3    1035.000    2005.000     3        9        3        2       -1        5
)");
  // Only the two reaches below J_A remain, from J_A to J_B (order 2, 24.142) and from J_B to the
  // outlet (order 3, 20.000).
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_RC.txt")), R"(  REACHES
    ID RC_NDUSID RC_NDDSID       RC_LENGTH RC_ORDER RC_NUMPTS
     1         1         2          24.142     2        3
     2         2         3          20.000     3        3
)");
  // One link spans both reaches, from node 1 to node 3, passing node 2.
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_LK.txt")), R"(  LINKS
    ID LK_CMPSEQ LK_NDUSID LK_NDDSID LK_RCUSID LK_RCDSID   LK_TYPE
     1         1         1         3         1         2         1
)");
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_CH.txt")), R"(  CHANNELS
    ID CH_NDUSID CH_NDDSID
     1         1         3
)");
  // The subwatersheds of the order-1 links keep their areas but have no upstream node (-1), no
  // channel (SW_HASCHN 0, length -1) and a single incremental area each.
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_SW.txt")), std::string("  SUBWATERSHEDS \n") + R"(    ID SW_SWATNO SW_NDUSID SW_NDDSID SW_HASCHN SW_NUMIAS  SW_IA1ID         SW_CHLGTH       SW_DRAREA
     1         1         2         3         1         1         1            20.000          1100.0
     2         2         1         2         1         1         2            24.142           800.0
     3         3        -1         1         0         1         3            -1.000           600.0
     4         4        -1         1         0         1         4            -1.000           500.0
     5         5        -1         2         0         1         5            -1.000          1200.0
)");
  // A source subwatershed no longer splits: link 4's 400 + 200 becomes one area of 600 draining to
  // node 1.
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_IA.txt")), std::string("  INCREMENTAL AREAS \n") + R"(    ID   IA_SWID IA_NDDSID         IA_CHLGTH       IA_DRAREA
     1         1         3            20.000          1100.0
     2         2         2            24.142           800.0
     3         3         1            -1.000           600.0
     4         4         1            -1.000           500.0
     5         5         2            -1.000          1200.0
)");

  // Order 3: only J_B has a node. Link 4's downstream cell J_A holds none:
  // the search follows J_A's record on to J_B.
  r = kvltest::run_program(BASINPREP_EXE, {"-minord", "3"}, d.path);
  ASSERT_EQ(r.status, 0);
  // All four subwatersheds above J_B drain to node 1, which is J_B itself.
  EXPECT_EQ(kvltest::read_file(d.file("Kvl_SW.txt")), std::string("  SUBWATERSHEDS \n") + R"(    ID SW_SWATNO SW_NDUSID SW_NDDSID SW_HASCHN SW_NUMIAS  SW_IA1ID         SW_CHLGTH       SW_DRAREA
     1         1         1         2         1         1         1            20.000          1100.0
     2         2        -1         1         0         1         2            -1.000           800.0
     3         3        -1         1         0         1         3            -1.000           600.0
     4         4        -1         1         0         1         4            -1.000           500.0
     5         5        -1         1         0         1         5            -1.000          1200.0
)");
}

TEST(BasinprepDatabase, OutputNamesKeepAPeriodAndDumpsKeepTheirNames) {
  TempDir d;
  kvltest::write_small_topaz(d.path);
  const auto inputs = listing(d.path);
  // The name is cut at its blank to "v1.2". The period stays in the output names rather than being
  // taken as the start of an extension.
  auto r = kvltest::run_program(BASINPREP_EXE, {"-name", "v1.2 draft"}, d.path);
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> made;
  // binary_search relies on listing's sorted order.
  for (const auto& f : listing(d.path))
    if (!std::binary_search(inputs.begin(), inputs.end(), f)) made.push_back(f);
  // The Kvl_ dumps keep fixed names whatever -name is given.
  EXPECT_EQ(made, (std::vector<std::string>{
                      "Kvl_CH.txt", "Kvl_IA.txt", "Kvl_LK.txt", "Kvl_ND.txt", "Kvl_RC.txt",
                      "Kvl_RS.txt", "Kvl_SW.txt", "Kvl_TW.txt", "v1.2_chann.dbf", "v1.2_incar.dbf",
                      "v1.2_link.dbf", "v1.2_nodes.dbf", "v1.2_nodes.idx", "v1.2_nodes.shp",
                      "v1.2_nodes.shx", "v1.2_raster.dbf", "v1.2_raster.shp", "v1.2_raster.shx",
                      "v1.2_reach.dbf", "v1.2_reach.idx", "v1.2_reach.shp", "v1.2_reach.shx",
                      "v1.2_subwt.dbf", "v1.2_tpzsub.dbf"}));
  EXPECT_EQ(csv(d, "v1.2_link.dbf").substr(0, 20), "lk_id,lk_cmpseq,lk_n");
}

TEST(BasinprepDatabase, FileThatCannotBeCreatedStopsTheRun) {
  // A directory in the way of the file.
  struct Case {
    const char* blocked;
    std::string line;
  } cases[] = {
      {"korvel_nodes.shp", "write_nd: Unable to create shapefile: korvel_nodes"},
      {"korvel_nodes.dbf", "write_nd: Unable to create dbf file: korvel_nodes"},
      {"korvel_nodes.idx", "write_nd: Unable to create index file: korvel_nodes.idx"},
      {"korvel_raster.shp", "write_rs: Unable to create shapefile: korvel_raster"},
      {"korvel_raster.dbf", "write_rs: Unable to create dbf file: korvel_raster"},
      {"korvel_reach.shp", "write_rc: Unable to create shapefile: korvel_reach"},
      {"korvel_reach.dbf", "write_rc: Unable to create dbf file: korvel_reach"},
      {"korvel_reach.idx", "write_rc: Unable to create index file: korvel_reach.idx"},
      {"korvel_link.dbf", "write_lk: Unable to create dbf file: korvel_link"},
      {"korvel_chann.dbf", "write_ch: Unable to create dbf file: korvel_chann"},
      {"korvel_subwt.dbf", "write_sw: Unable to create dbf file: korvel_subwt"},
      {"korvel_incar.dbf", "write_ia: Unable to create dbf file: korvel_incar"},
      {"korvel_tpzsub.dbf", "write_tw: Unable to create dbf file: korvel_tpzsub"},
      {"Kvl_SW.txt", "WRITE_DBASE: Unable to create file: Kvl_SW.txt"},
  };
  for (const Case& c : cases) {
    TempDir d;
    kvltest::write_small_topaz(d.path);
    // A directory at the output path makes creating that file fail.
    std::filesystem::create_directory(d.file(c.blocked));
    auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
    EXPECT_EQ(r.status, 1) << c.blocked;
    // Writer errors carry no "basinprep:" prefix. They appear after both database phase lines, and
    // the run ends with status 1.
    EXPECT_EQ(r.out, kHead + "--- Creating KORVEL database\n--- Writing KORVEL database files\n" +
                         c.line + "\n")
        << c.blocked;
  }
}

TEST(BasinprepDatabase, RefusedNetworkWritesNothing) {
  // Link 6 drains straight to the outlet instead of J_B: two branches reach
  // the outlet, and the first link would have no last node.
  TempDir d;
  kvltest::write_small_topaz(d.path);
  std::string netw = kvltest::read_file(d.file("NETW.TAB"));
  // The line is built by netw_line from the same values the fixture uses, so find locates it. The
  // replacement changes three of the values.
  const std::string l6 = kvltest::netw_line(3, 1, 2, 6, 5, 5, 5, 4, {6});
  netw.replace(netw.find(l6), l6.size(), kvltest::netw_line(3, 1, 2, 6, 6, 4, 7, 4, {6}));
  kvltest::write_file(d.file("NETW.TAB"), netw);
  const auto before = listing(d.path);
  auto r = kvltest::run_program(BASINPREP_EXE, {}, d.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kHead + "--- Creating KORVEL database\n" +
                       "basinprep: [make_lk]: Link 1 from node 1 has no last node (two branches "
                       "reach the outlet, or a branch joins a node that is no junction)\n");
  // An unchanged listing shows that no table, shapefile, index or dump was created.
  EXPECT_EQ(listing(d.path), before);
}

TEST(BasinprepDatabase, OneLargeNumberInNetwStopsBeforeAllocating) {
  // A link or record number of two thousand million would size gigabytes of
  // storage; under a memory cap the run must still end with its message.
  struct Case {
    // The fixture line to replace, its replacement, and the expected message.
    std::string from, to, line;
  } cases[] = {
      {kvltest::netw_line(4, 2, 3, 3, 4, 4, 5, 4, {3}),
       kvltest::netw_line(4, 2, 3, 3, 4, 4, 5, 4, {3, 2000000000}),
       "basinprep: [scan_netw]: Link number out of range in input file NETW.TAB at line   31"},
      {kvltest::netw_line(4, 2, 3, 3, 4, 4, 5, 4, {3}),
       kvltest::netw_line(2000000000, 2, 3, 3, 4, 4, 5, 4, {3}),
       "basinprep: [scan_netw]: Record number out of range in input file NETW.TAB at line   31"},
  };
  for (const Case& c : cases) {
    TempDir d;
    kvltest::write_small_topaz(d.path);
    std::string netw = kvltest::read_file(d.file("NETW.TAB"));
    netw.replace(netw.find(c.from), c.from.size(), c.to);
    kvltest::write_file(d.file("NETW.TAB"), netw);
    // Under the memory cap, an attempted allocation of that size would not end with the scan_netw
    // message.
    auto r = kvltest::run_memory_capped(BASINPREP_EXE, d.path);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, kHead + c.line + "\n");
  }
}
