// korvel refusing faulty network databases from the command line: the
// table readers' own messages and exit statuses, and the refusals of the
// assembly and of the link table, one row per fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using kvl::TableCode;
using kvltest::NetworkTables;
using kvltest::Row;
using kvltest::TempDir;

namespace {

// Passed as the project's extra lines for every sediment case, so that sediment_network's extra
// tables are actually read.
const std::string kSedimentOn = "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\n";

// The tiny network with bed and bank material and three size classes.
NetworkTables sediment_network() {
  // Only ND gets extra columns. Every other table of the tiny network stays as it is, and the
  // sediment tables are added beside it.
  NetworkTables t = kvltest::tiny_network();
  t.nd_sediment = true;
  // Four fields are appended to every node. Each node therefore names SB identifier 5 and SK
  // identifier 7, the first fields of the single SB and SK records below, which the Sediment test
  // then breaks at nd[0][11] and nd[0][13].
  for (Row& r : t.nd) r.insert(r.end(), {5, 0, 7, 0});
  t.sb = {{5, 0.35, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1}};
  t.sk = {{7, 1800, 5, 0.3, 0.8, 2.0, 30, 1900, 6, 0.35, 0.9, 2.5, 45, 1, 0}};
  // Classes are numbered 1 to 3 in the first field; SG rows name them in field 2, which the reader
  // range-checks against 1 to 20.
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.6}};
  t.sg = {{1, 1, 1, 0.2}, {2, 1, 2, 0.5}, {3, 1, 3, 0.3}};
  return t;
}

// The record of `rows` whose field `pos` holds `v`.
Row& find(std::vector<Row>& rows, std::size_t pos, double v) {
  for (Row& r : rows)
    if (r[pos] == v) return r;
  // Throwing makes a mutation aimed at a record the network lacks fail the test loudly rather than
  // change nothing.
  throw std::runtime_error("no such record");
}
// Unlike find, this removes every matching record and does nothing when none matches.
void erase(std::vector<Row>& rows, std::size_t pos, double v) {
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return r[pos] == v; }),
             rows.end());
}

// Collects what one run leaves behind: the exit status and console output, plus both error files
// as text.
struct Outcome {
  kvltest::RunResult r;
  std::string err2;     // the standard-error file
  std::string errfile;  // kvl_err.txt
};

// Writes the network, lets `post` change the files and the table lines,
// and runs korvel on the project.
Outcome run(const TempDir& d, const NetworkTables& t, const std::string& extra,
        const std::function<void(const TempDir&, std::string&)>& post = nullptr) {
  // write_network returns the project lines naming each table; post may edit those lines as well
  // as the files already on disk.
  std::string lines = kvltest::write_network(d.path, t);
  // post runs after the tables are written but before the project file, so it can delete or patch
  // a table and drop the line that names it.
  if (post) post(d, lines);
  kvltest::write_file(d.file("p.prj"), kvltest::project_text(lines, extra));
  Outcome out;
  // The program runs with the temporary directory as its working directory, so "p.prj" and every
  // table name resolve there.
  out.r = kvltest::run_program(KORVEL_EXE, {"p.prj"}, d.path);
  out.err2 = kvltest::read_file(d.file("kvl_err2.txt"));
  // errfile stays empty when kvl_err.txt was never created, which is what the reader cases expect.
  if (kvltest::file_exists(d.file("kvl_err.txt"))) out.errfile = kvltest::read_file(d.file("kvl_err.txt"));
  return out;
}

// Writes `bytes` over the file from byte `at` on.
void patch(const std::string& path, std::size_t at, std::initializer_list<unsigned char> bytes) {
  // Bytes are overwritten in place; the file keeps its length.
  std::string b = kvltest::read_file(path);
  for (unsigned char c : bytes) b[at++] = static_cast<char>(c);
  kvltest::write_file(path, b);
}

void drop_line(std::string& lines, const std::string& key) {
  std::size_t p = lines.find(key);
  // Erases from the key through its newline. The key is expected to begin a line, as project lines
  // do.
  lines.erase(p, lines.find('\n', p) - p + 1);
}

// Raises the record count in the header of a dBASE table by `extra`, so
// that the header claims records the file does not hold.
void claim_more_records(const std::string& path, int extra) {
  std::string bytes = kvltest::read_file(path);
  // Each byte is cast through unsigned char first, so values of 0x80 and above are not
  // sign-extended before shifting.
  auto u = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  // In a dBASE header, bytes 4 to 7 hold the record count, least significant byte first. For
  // example, bytes 3, 0, 0, 0 give 3; adding 2 writes 5, 0, 0, 0.
  std::uint32_t n = u(4) | u(5) << 8 | u(6) << 16 | u(7) << 24;
  n += static_cast<std::uint32_t>(extra);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
  kvltest::write_file(path, bytes);
}

}  // namespace

// Reader refusals end with the reader's own status (1 or 2) and a message in kvl_err2.txt only;
// kvl_err.txt stays empty.
TEST(KorvelNetworkReaders, UnreadableTablesEndWithTheReadersStatus) {
  // post damages the written project; err builds the expected text from the directory, because
  // messages quote full paths.
  struct Case {
    const char* what;
    bool sediment;
    std::function<void(const TempDir&, std::string&)> post;
    int status;
    std::function<std::string(const TempDir&)> err;
  };
  const Case cases[] = {
      {"missing table", false, [](const TempDir& d, std::string&) { std::remove(d.file("rc.dbf").c_str()); },
       1, [](const TempDir& d) { return "db_rc_in: Unable to open dbf file: " + d.file("rc.dbf") + "\n"; }},
      {"missing subwatershed table", false,
       [](const TempDir& d, std::string&) { std::remove(d.file("sw.dbf").c_str()); }, 1,
       [](const TempDir& d) { return "db_sw_in: Unable to create dbf file: " + d.file("sw.dbf") + "\n"; }},
      {"table with no fields", false,
       [](const TempDir& d, std::string&) { kvltest::write_dbf(d.file("lk.dbf"), {}, {}); }, 2,
       [](const TempDir& d) { return "db_lk_in: Table " + d.file("lk.dbf") + " has no fields.\n"; }},
      {"table with fewer fields than read", false,
       [](const TempDir& d, std::string&) {
         // The lk table keeps one field fewer than the layout the reader expects, and its single
         // record carries only that many values.
         auto f = kvl::table_layout(TableCode::LK).fields;
         f.pop_back();
         kvltest::write_dbf(d.file("lk.dbf"), f, {{1, 1, 1, 3, 1, 2}});
       },
       2,
       [](const TempDir& d) {
         return "db_lk_in: Table " + d.file("lk.dbf") + " has incorrect number of fields.\n";
       }},
      {"size-class table with 4 fields", true,
       [](const TempDir& d, std::string&) {
         auto f = kvl::table_layout(TableCode::SD).fields;
         f.pop_back();
         kvltest::write_dbf(d.file("sd.dbf"), f, {{1, 0.5, 0.25, 1.0}});
       },
       2,
       [](const TempDir& d) {
         return "db_sd_in: Table " + d.file("sd.dbf") + " has incorrect number of fields.\n";
       }},
      {"size-class table with 6 fields", true,
       [](const TempDir& d, std::string&) {
         auto f = kvl::table_layout(TableCode::SD).fields;
         // A sixth numeric field, one more than the SD layout, must be refused just as one fewer
         // is.
         f.push_back({"sd_more", 'N', 8, 0});
         kvltest::write_dbf(d.file("sd.dbf"), f, {{1, 0.5, 0.25, 1.0, 2.65, 0}});
       },
       2,
       [](const TempDir& d) {
         return "db_sd_in: Table " + d.file("sd.dbf") + " has incorrect number of fields.\n";
       }},
      // A header that counts more records than the file holds: shapelib
      // would hand out records of zeros for the missing ones.
      {"incremental areas shorter than their header", false,
       [](const TempDir& d, std::string&) { claim_more_records(d.file("ia.dbf"), 1); }, 1,
       [](const TempDir& d) {
         return "db_ia_in: Table " + d.file("ia.dbf") +
                " holds fewer records than its header counts.\n";
       }},
      {"nodes shorter than their header", false,
       [](const TempDir& d, std::string&) { claim_more_records(d.file("nd.dbf"), 2); }, 1,
       [](const TempDir& d) {
         return "db_nd_in: Table " + d.file("nd.dbf") +
                " holds fewer records than its header counts.\n";
       }},
      {"section points shorter than their header", false,
       [](const TempDir& d, std::string&) { claim_more_records(d.file("cp.dbf"), 1); }, 1,
       [](const TempDir& d) {
         return "db_cp_in: Table " + d.file("cp.dbf") +
                " holds fewer records than its header counts.\n";
       }},
      // A header that does not describe the file is named, not read with
      // its values from the wrong bytes. RC records take 1 + 4 x 8 + 15
      // bytes; the field rc_length starts at byte 33.
      {"record length that disagrees with the fields", false,
       [](const TempDir& d, std::string&) { patch(d.file("rc.dbf"), 10, {51, 0}); }, 1,
       [](const TempDir& d) {
         // Bytes 10 and 11 of the header hold the record length; writing 51, 0 claims 51 bytes
         // against the 48 the fields add up to.
         return "db_rc_in: Table " + d.file("rc.dbf") +
                ": record length 51 does not match its fields (48 bytes with the deletion mark).\n";
       }},
      {"field of width 255", false,
       [](const TempDir& d, std::string&) { patch(d.file("rc.dbf"), 32 + 4 * 32 + 16, {255}); }, 1,
       [](const TempDir& d) {
         // Field descriptors start at byte 32, 32 bytes each, and byte 16 of a descriptor is the
         // field's width. So this patch targets the fifth descriptor, rc_length; starting at byte
         // 33 with width 255, it ends at 33 + 255 = 288.
         return "db_rc_in: Table " + d.file("rc.dbf") +
                ": field rc_length of width 255 ends at byte 288, past the record length 48.\n";
       }},
      {"header length 65535", false,
       [](const TempDir& d, std::string&) { patch(d.file("rc.dbf"), 8, {0xff, 0xff}); }, 1,
       [](const TempDir& d) {
         // Bytes 8 and 9 hold the header length; 0xff, 0xff is 65535. The expected size is read
         // after the patch, which does not change the file's length.
         return "db_rc_in: Table " + d.file("rc.dbf") + ": header length 65535 runs past the end of " +
                "the file (" + std::to_string(kvltest::read_file(d.file("rc.dbf")).size()) + " bytes).\n";
       }},
      {"sections named without points", false,
       [](const TempDir&, std::string& lines) { drop_line(lines, "KVL_CP_FILE_NAME"); }, 1,
       [](const TempDir&) { return std::string("db_cp_in: Unable to open dbf file: \n"); }},
  };
  // Each case gets a fresh directory. Sediment cases also need kSedimentOn, otherwise the SD table
  // would never be opened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    Outcome o = run(d, c.sediment ? sediment_network() : kvltest::tiny_network(),
                c.sediment ? kSedimentOn : "", c.post);
    EXPECT_EQ(o.r.status, c.status);
    EXPECT_EQ(o.err2, c.err(d));
    // Empty here means either no kvl_err.txt was created or it holds nothing.
    EXPECT_EQ(o.errfile, "");
  }

  // A record marked deleted is passed over, as a dBASE reader does: here a
  // subwatershed the model could not take (number 1201) that was deleted.
  {
    TempDir d;
    NetworkTables t = kvltest::tiny_network();
    // The record's subwatershed number 1201 is one that SubwatershedsAndTableLimits shows being
    // refused when read.
    t.sw.push_back({2, 1201, -1, 2, 0, 0, 0, 100});
    Outcome o = run(d, t, "", [](const TempDir& dd, std::string&) {
      const std::string b = kvltest::read_file(dd.file("sw.dbf"));
      // Header length (bytes 8 and 9) and record length (bytes 10 and 11), little-endian. Records
      // begin right after the header, so header + record is the first byte of the second record,
      // its deletion flag, which this test expects to be the 1201 record.
      const std::size_t header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
      const std::size_t record = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
      patch(dd.file("sw.dbf"), header + record, {'*'});
    });
    // Exit status 0 shows the deleted record was skipped; read, it would have stopped the run.
    EXPECT_EQ(o.r.status, 0) << o.r.out << o.err2;
    EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
  }

  // With sediment off no sediment table is opened, even when named.
  TempDir d;
  // The sediment network, without kSedimentOn, has its four sediment tables removed. A successful
  // run then shows none of them was opened.
  Outcome o = run(d, sediment_network(), "", [](const TempDir& dd, std::string&) {
    for (const char* f : {"sb.dbf", "sk.dbf", "sd.dbf", "sg.dbf"}) std::remove(dd.file(f).c_str());
  });
  EXPECT_EQ(o.r.status, 0) << o.r.out << o.err2;
}

namespace {

using Mutate = std::function<void(NetworkTables&)>;
// routine is the name printed in brackets; message is the rest of the console's last line.
struct Refusal {
  const char* what;
  bool sediment;
  Mutate mutate;
  const char* routine;
  std::string message;
};

// Sample network: ND records hold nodes 5, 9, 1, 7, 3, 2, 8, 4, 6 in that
// order; identifiers 7, 3, 101, 88, 12, 57, 640, 1500, 0. Sediment cases
// start from the tiny network with bed and bank material.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Non-sediment cases start from sample_network, so the record numbers and identifiers in the
    // messages refer to the layout described above.
    NetworkTables t = c.sediment ? sediment_network() : kvltest::sample_network();
    c.mutate(t);
    TempDir d;
    Outcome o = run(d, t, c.sediment ? kSedimentOn : "");
    // Every refusal ends stdout with "korvel: [routine]: message" and a newline.
    const std::string line = std::string("korvel: [") + c.routine + "]: " + c.message;
    EXPECT_EQ(o.r.status, 1);
    // Checked first so that the substr below cannot start before the beginning of the output.
    ASSERT_GE(o.r.out.size(), line.size() + 1) << o.r.out << o.err2;
    EXPECT_EQ(o.r.out.substr(o.r.out.size() - line.size() - 1), line + "\n") << o.err2;
    std::string file_line = line;
    // kvl_err.txt is expected to hold the same line blank-padded to 180 characters. resize would
    // also cut a longer line to 180.
    file_line.resize(180, ' ');
    EXPECT_EQ(o.errfile, file_line + "\n");
  }
}

}  // namespace

// The messages show the ND fields used here: 0 nd_id, 1 nd_frmno, 2 node type, 5 nd_dsid, 7
// nd_us2id, 8 nd_csid and 10 nd_stid. LK fields 1 to 3 are lk_cmpseq, lk_ndusid and lk_nddsid.
TEST(KorvelNetworkChecks, NodesLinksAndReferences) {
  expect_refusals({
      {"negative node identifier", false, [](NetworkTables& t) { t.nd[0][0] = -5; }, "db_w_kvl_in",
       "ND record     1: nd_id    -5 is negative"},
      {"node identifier above 1500", false, [](NetworkTables& t) { t.nd[0][0] = 1501; },
       "db_w_kvl_in", "Parameter IPND too small. KORVEL must be recompiled"},
      {"node number beyond the node count", false, [](NetworkTables& t) { t.nd[1][1] = 10; },
       "db_w_kvl_in", "ND record     2: nd_frmno    10 outside 1 to     9"},
      {"node number given twice", false, [](NetworkTables& t) { t.nd[1][1] = 5; }, "db_w_kvl_in",
       "ND record     2: nd_frmno     5 already given by record     1"},
      {"node identifier given twice", false, [](NetworkTables& t) { t.nd[1][0] = 7; },
       "db_w_kvl_in", "ND record     2: nd_id     7 already given by record     1"},
      {"reference above 3000", false, [](NetworkTables& t) { t.nd[2][5] = 3001; }, "db_w_kvl_in",
       "ND record     3: nd_dsid  3001 outside -1 to  3000"},
      {"reference below -1", false, [](NetworkTables& t) { t.nd[2][7] = -2; }, "db_w_kvl_in",
       "ND record     3: nd_us2id    -2 outside -1 to  3000"},
      {"reach at an unknown node", false, [](NetworkTables& t) { t.rc[0][1] = 2000; }, "db_w_kvl_in",
       "RC record     1: rc_ndusid  2000 names no node"},
      {"link number 0", false, [](NetworkTables& t) { t.lk[0][1] = 0; }, "db_w_kvl_in",
       "LK record     1: lk_cmpseq     0 outside 1 to     5"},
      {"link from an unknown node", false, [](NetworkTables& t) { find(t.lk, 1, 3)[2] = 42; },
       "db_w_kvl_in", "LK record     1: lk_ndusid    42 names no node"},
      {"link to no node", false, [](NetworkTables& t) { find(t.lk, 1, 3)[3] = -1; },
       "db_w_kvl_in", "LK record     1: lk_nddsid    -1 names no node"},
      {"link running upstream", false,
       [](NetworkTables& t) {
         // The link with lk_cmpseq 3 runs from identifier 7 (node 5) to identifier 0 (node 6).
         // Swapping its ends makes it run from node 6 to node 5, against the rule that numbers
         // grow downstream.
         Row& l = find(t.lk, 1, 3);
         std::swap(l[2], l[3]);
       },
       "db_w_kvl_in", "LK record     1: lk_nddsid     7 (node     5) lies above lk_ndusid     0 (node     6)"},
      // Node 6 ends link 3 and drains to the culvert node 7 (identifier 88).
      {"link end draining back up: a cycle", false, [](NetworkTables& t) { find(t.nd, 0, 0)[5] = 7; },
       "db_w_kvl_in",
       "ND record     9: nd_dsid     7 of node     6 names node     5, numbered before it (numbers grow "
       "downstream)"},
      {"link end draining to no node", false, [](NetworkTables& t) { find(t.nd, 0, 0)[5] = -1; },
       "db_w_kvl_in",
       "ND record     9: nd_dsid    -1 of node     6, the last node of link     3, names no node"},
      {"junction without second upstream node", false, [](NetworkTables& t) { t.nd[0][7] = -1; },
       "db_w_kvl_in", "ND record     1: junction node     5 has no second upstream node"},
  });
}

// CS fields are the section identifier, its point count and four bank and toe point indices; CP
// field 1 names the section.
TEST(KorvelNetworkChecks, Sections) {
  expect_refusals({
      {"toes out of order", false, [](NetworkTables& t) { t.cs[0] = {206, 5, 1, 4, 2, 5}; },
       "db_w_kvl_in",
       "CS record     1: bank and toe points     1     4     2     5 not ordered within     5 points"},
      {"bank beyond the section", false, [](NetworkTables& t) { t.cs[0] = {206, 5, 1, 2, 4, 6}; },
       "db_w_kvl_in",
       "CS record     1: bank and toe points     1     2     4     6 not ordered within     5 points"},
      {"point count above the CP record count", false,
       [](NetworkTables& t) { find(t.cs, 0, 201)[1] = 38; }, "db_w_kvl_in",
       "CS record     2: point count    38 above the    33 CP records"},
      {"point count wider than six columns", false,
       [](NetworkTables& t) { find(t.cs, 0, 201)[1] = 99999999; }, "db_w_kvl_in",
       "CS record     2: point count 99999999 above the    33 CP records"},
      {"node without section", false, [](NetworkTables& t) { t.nd[4][8] = 999; }, "db_w_kvl_in",
       "ND record     5: node     3 has no cross section (nd_csid   999)"},
      {"section with fewer points than announced", false,
       [](NetworkTables& t) { find(t.cs, 0, 201)[1] = 5; }, "db_w_kvl_in",
       "ND record     3: node     1 has     4 section points, its CS record announces     5"},
      {"points shared beyond the allotment", false,
       [](NetworkTables& t) {
         // Section 208 and its points are removed, and the node with identifier 640 is pointed at
         // section 209.
         erase(t.cs, 0, 208);
         erase(t.cp, 1, 208);
         find(t.nd, 0, 640)[8] = 209;
       },
       "db_w_kvl_in", "ND record     2: node     9 needs more section points than the    33 allotted"},
      {"structure node numbered 1", false, [](NetworkTables& t) { t.nd[2][2] = 12; }, "db_w_kvl_in",
       "ND record     3: structure node     1 has no node above it"},
      {"structure record that no node names", false,
       [](NetworkTables& t) {
         // The copy's field 1 becomes 77, leaving two CL records for the network's single culvert
         // node.
         t.cl.push_back(t.cl[0]);
         t.cl[1][1] = 77;
       },
       "db_w_kvl_in", "Table CL holds     2 records for     1 culvert nodes"},
      {"structure record not found", false, [](NetworkTables& t) { t.nd[3][10] = 43; },
       "db_w_kvl_in", "ND record     4: nd_stid    43 names no CL record"},
  });
}

// Section 206 (CS record 1) has five points, CP records 1 to 5: stations
// 0, 2, 5, 8, 10 m, n 0.030 to 0.034.
TEST(KorvelNetworkChecks, SectionPoints) {
  // Applies f to every CP record of section 206; field 3 is cp_w (the station) and field 5 is
  // cp_n.
  auto points_of_206 = [](NetworkTables& t, auto f) {
    for (Row& r : t.cp)
      if (r[1] == 206) f(r);
  };
  expect_refusals({
      {"section of one point", false, [](NetworkTables& t) { t.cs[0] = {206, 1, 1, 1, 1, 1}; },
       "db_w_kvl_in", "CS record     1: section   206 of     1 points; a section needs at least 2"},
      {"station going back: an overhang", false, [](NetworkTables& t) { t.cp[2][3] = 1.5; },
       "db_w_kvl_in",
       "CP record     3: cp_w 1.5 below the 2 of CP record     2 before it in section   206: an "
       "overhang"},
      {"points from right to left", false,
       [&](NetworkTables& t) { points_of_206(t, [](Row& r) { r[3] = 10 - r[3]; }); },
       "db_w_kvl_in",
       "CP record     2: cp_w 8 below the 10 of CP record     1 before it in section   206: an "
       "overhang"},
      {"every point at one station", false,
       [&](NetworkTables& t) { points_of_206(t, [](Row& r) { r[3] = 4; }); }, "db_w_kvl_in",
       "CS record     1: section   206 has no width: every point at cp_w 4"},
      {"Manning n of 0", false, [](NetworkTables& t) { t.cp[1][5] = 0; }, "db_w_kvl_in",
       "CP record     2: cp_n 0 of section   206 is not above 0"},
      {"negative Manning n", false, [](NetworkTables& t) { t.cp[4][5] = -0.03; }, "db_w_kvl_in",
       "CP record     5: cp_n -0.03 of section   206 is not above 0"},
      {"Manning n of 1e8", false, [](NetworkTables& t) { t.cp[3][5] = 1e8; }, "db_w_kvl_in",
       "CP record     4: cp_n 1e+08 of section   206 is above 10: no surface is that rough"},
      {"Manning n just above 10", false, [](NetworkTables& t) { t.cp[3][5] = 10.01; }, "db_w_kvl_in",
       "CP record     4: cp_n 10.01 of section   206 is above 10: no surface is that rough"},
  });

  // A vertical wall (two points at one station) is a section as any other:
  // the tiny network's first section with its left toe below the bank top;
  // and a point's Manning n may be as high as 10.
  NetworkTables t = kvltest::tiny_network();
  // The station and n values are set to the edges the cases above refuse just past: a station
  // equal to its neighbour's, and n exactly 10, where 10.01 is refused.
  t.cp[2][3] = 10;
  t.cp[1][5] = 10;
  TempDir d;
  Outcome o = run(d, t, "");
  EXPECT_EQ(o.r.status, 0) << o.r.out << o.err2;
  EXPECT_TRUE(kvltest::file_exists(d.file("kvl_ok.txt")));
}

// SW field 1 is sw_swatno, 5 sw_numias and 6 the channel length. IA field 2 is ia_posidx and field
// 3 ia_nddsid, with field 1 naming the subwatershed.
TEST(KorvelNetworkChecks, SubwatershedsAndTableLimits) {
  expect_refusals({
      {"subwatershed number above 1200", false, [](NetworkTables& t) { t.sw[0][1] = 1201; },
       "db_w_kvl_in", "SW record     1: sw_swatno  1201 outside 1 to  1200"},
      {"inflow position 501", false, [](NetworkTables& t) { t.ia[0][2] = 501; }, "db_w_kvl_in",
       "IA record     1: ia_posidx   501 outside 1 to   500"},
      // Subwatershed 3 (record 11) has areas at positions 2 and 1.
      {"inflow positions with a gap", false, [](NetworkTables& t) { t.ia[0][2] = 3; },
       "db_w_kvl_in",
       "Subwatershed     3: no incremental area at inflow position     2 of     2 (ia_posidx "
       "must number its areas from 1)"},
      {"inflow position taken twice", false, [](NetworkTables& t) { t.ia[0][2] = 1; },
       "db_w_kvl_in",
       "Subwatershed     3: no incremental area at inflow position     2 of     2 (ia_posidx "
       "must number its areas from 1)"},
      // Each subwatershed counts its incremental areas: an IA table a record
      // short, or holding one more, would deliver its runoff nowhere or twice.
      {"an incremental area fewer than sw_numias", false,
       [](NetworkTables& t) { erase(t.ia, 1, 13); }, "db_w_kvl_in",
       "SW record     3: sw_numias     1, but the IA table holds     0 areas with ia_swid    13"},
      {"an incremental area more than sw_numias", false, [](NetworkTables& t) { t.sw[0][5] = 1; },
       "db_w_kvl_in",
       "SW record     1: sw_numias     1, but the IA table holds     2 areas with ia_swid    11"},
      {"inflow at an unknown node", false, [](NetworkTables& t) { t.ia[0][3] = 2222; },
       "db_w_kvl_in", "IA record     1: ia_nddsid  2222 names no node"},
      {"share over a channel length of 0", false, [](NetworkTables& t) { t.sw[0][6] = 0; },
       "db_w_kvl_in", "Subwatershed     3 has a channel length of 0: its inflow cannot be shared"},
      {"structure table above its limit", false,
       [](NetworkTables& t) {
         // Identifiers 2 to 46 add 45 records to the one already present, giving the 46 in the
         // message, one over the limit of 45.
         for (int k = 2; k <= 46; ++k) t.st.push_back({double(k), 1, 12, 0, 0});
       },
       "db_w_kvl_in", "Table ST holds    46 records; the model holds at most    45"},
  });
}

// Every case enables sediment, starting from sediment_network's single SB and SK record and three
// size classes.
TEST(KorvelNetworkChecks, Sediment) {
  expect_refusals({
      {"size class 21", true, [](NetworkTables& t) { t.sg[0][2] = 21; }, "db_w_kvl_in",
       "SG record     1: class    21 outside 1 to    20"},
      {"first node without bed material", true, [](NetworkTables& t) { t.nd[0][11] = 99; },
       "db_w_kvl_in", "ND record     1: SB identifier    99 matches no SB record"},
      {"first node without bank material", true, [](NetworkTables& t) { t.nd[0][13] = 99; },
       "db_w_kvl_in", "ND record     1: SK identifier    99 matches no SK record"},
      {"21 size classes", true,
       [](NetworkTables& t) {
         // Classes 4 to 21 add 18 records to the three present, giving 21 against a limit of 20.
         for (int k = 4; k <= 21; ++k) t.sd.push_back({double(k), 20, 16, 32, 2.65});
       },
       "db_w_kvl_in", "Table SD holds    21 records; the model holds at most    20"},
  });
}

// These refusals come from kvllnk, so each mutation has to pass db_w_kvl_in's checks and fail only
// in the link assembly.
TEST(KorvelNetworkChecks, LinkTable) {
  expect_refusals({
      {"link starting at a plain node", false, [](NetworkTables& t) { t.nd[4][2] = 1; }, "kvllnk",
       "Logical error. Could not assign 3rd element of ILNCHR for link    2: its first node    3 is "
       "of type  1, not 0, 2 or 10"},
      {"link ending above a plain node", false, [](NetworkTables& t) { t.nd[6][2] = 1; }, "kvllnk",
       "Logical error. Could not assign 7th element of ILNCHR for link    4: node    8 below it is "
       "of type  1"},
      {"link other than the last ending above an added node", false,
       [](NetworkTables& t) { find(t.nd, 0, 7)[2] = 3; }, "kvllnk",
       "Logical error. Could not assign 7th element of ILNCHR for link    1: node    5 below it is "
       "of type  3 (last link only)"},
      {"culvert node inside a longer link", false,
       [](NetworkTables& t) {
         // Link 3 runs on through the culvert node; the one-node link goes.
         find(t.lk, 1, 3)[3] = 88;
         // The link numbered 4 is dropped and link 5 renumbered 4, so lk_cmpseq stays 1 to 4 and
         // passes the range check that the "link number 0" case exercises.
         erase(t.lk, 1, 4);
         find(t.lk, 1, 5)[1] = 4;
       },
       "kvllnk", "One-node culvert links:    0, records in the CL table:    1"},
      {"culvert right above the outlet", false,
       [](NetworkTables& t) {
         // Node 9 goes; node 8 becomes the outlet below the culvert node.
         erase(t.nd, 0, 3);
         // Node 9 (identifier 3) was removed above; node 8 (identifier 640) gets type 9 and
         // nd_dsid 640.
         Row& n8 = find(t.nd, 0, 640);
         n8[2] = 9;
         n8[5] = 640;
         // The reach starting at identifier 640, link 5, and section 209 with its points all go,
         // so no table still refers to what was removed.
         erase(t.rc, 1, 640);
         erase(t.lk, 1, 5);
         erase(t.cs, 0, 209);
         erase(t.cp, 1, 209);
       },
       "kvllnk",
       "Link    4 at structure node    7 is of kind 2, not 6: a structure may not stand right above "
       "a junction or the outlet"},
  });
}
