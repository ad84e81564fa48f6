// Initial-conditions files of types 0, 1 and 2: round trips, exact
// layouts, and the refusals of files that do not fit the network.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "model/input/ic_files.hpp"
#include "support/unformatted.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// Node arrays are indexed by node number from 1. In the round trip, index 4 is the slot just past
// a three-node network.
struct State {
  NodeArray<float> depth{}, q{};
};

// Three nodes with values that 4 decimals do not hold exactly.
std::unique_ptr<State> three_nodes() {
  auto s = std::make_unique<State>();
  // Index 0 is unused so that k is the node number. Values such as 0.123456f and 12.00005f do not
  // survive 4 decimals exactly: the text layout test expects 0.1235 and 12.0000 for them.
  const float depth[4] = {0, 0.123456f, 1.5f, 12.00005f};
  const float q[4] = {0, 0.0101f, 2.25f, 1234.56789f};
  for (int k = 1; k <= 3; ++k) {
    s->depth[k] = depth[k];
    s->q[k] = q[k];
  }
  return s;
}

// Builds the exact line expected on standard output when a routine stops the run. For example,
// console("dbicout", "Unknown type for the Initial Conditions file") ends in a newline after the
// message.
std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

const std::string kCount =
    "Number of records in Initial Conditions file does not match number of nodes in the network";

}  // namespace

TEST(IcFiles, RoundTripOfEachType) {
  struct Case {
    int type;
    const char* name;
    bool exact;  // 4-byte reals both ways; otherwise 4 decimals
  };
  // Types 0 and 2 keep 4 decimals, so their values are compared within a tolerance. Type 1 must
  // give back the very same floats.
  for (const Case c : {Case{0, "ic.dbf", false}, Case{1, "ic.unf", true}, Case{2, "ic.txt", false}}) {
    SCOPED_TRACE(c.type);
    TempDir d;
    auto in = three_nodes();
    // The writer gets the name with four trailing blanks, but the reader opens the bare name. The
    // round trip therefore only passes if the writer drops the blanks.
    dbicout(d.file(c.name) + "    ", c.type, 3, in->depth, in->q);
    auto out = std::make_unique<State>();
    // -7 marks slot 4: a reader told of 3 nodes must leave it as it is.
    out->depth[4] = out->q[4] = -7.0f;  // beyond the network: untouched
    db_w_ic_in(d.file(c.name), c.type, 3, out->depth, out->q);
    for (int k = 1; k <= 3; ++k) {
      if (c.exact) {
        EXPECT_EQ(out->depth[k], in->depth[k]);
        EXPECT_EQ(out->q[k], in->q[k]);
      } else {
        // The tolerance is half a unit in the fourth decimal plus a relative margin. For q =
        // 1234.56789 that is 0.00005 + 0.00123, wider than the float spacing of about 0.00012 near
        // 1234.
        EXPECT_NEAR(out->depth[k], in->depth[k], 0.00005 + 1e-6 * in->depth[k]);
        EXPECT_NEAR(out->q[k], in->q[k], 0.00005 + 1e-6 * in->q[k]);
      }
    }
    EXPECT_EQ(out->depth[4], -7.0f);
    EXPECT_EQ(out->q[4], -7.0f);
  }
}

TEST(IcFiles, UnformattedLayout) {
  TempDir d;
  auto s = three_nodes();
  dbicout(d.file("ic.unf"), 1, 3, s->depth, s->q);
  const std::string bytes = kvltest::read_file(d.file("ic.unf"));
  // Each record is framed by a 4-byte length before and after it. The type and count records are 4
  // + 4 + 4 bytes each, and the three 12-byte node triples form one 36-byte record.
  ASSERT_EQ(bytes.size(), 68u);  // 12 + 12 + (4 + 36 + 4)
  auto u = reinterpret_cast<const unsigned char*>(bytes.data());
  // The words are: the type record's frame around 1, the count record's frame around 3, then the
  // opening length 36 of the node record.
  const int words[] = {4, 1, 4, 4, 3, 4, 36};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(get_i32le(u + 4 * i), words[i]) << i;
  // The second triple: node 2, its depth, its discharge.
  EXPECT_EQ(get_i32le(u + 28 + 12), 2);
  EXPECT_EQ(get_f32le(u + 28 + 16), 1.5f);
  EXPECT_EQ(get_f32le(u + 28 + 20), 2.25f);
  // The closing length of the node record sits at the last 4 of the 68 bytes.
  EXPECT_EQ(get_i32le(u + 64), 36);
}

TEST(IcFiles, TextLayoutAndFreeFormatReading) {
  TempDir d;
  auto s = three_nodes();
  dbicout(d.file("ic.txt"), 2, 3, s->depth, s->q);
  // Type and count come on their own lines, width 5. Each node line has the node in width 5, then
  // depth and discharge in width 15 with 4 decimals.
  EXPECT_EQ(kvltest::read_file(d.file("ic.txt")),
            "    1\n"
            "    3\n"
            "    1         0.1235         0.0101\n"
            "    2         1.5000         2.2500\n"
            "    3        12.0000      1234.5679\n");

  // Reverse order, values spread over lines and spaced any way.
  kvltest::write_file(d.file("rev.txt"), "1 3\n3 3.5\n 30.0\n2 2.5 20\n1\n1.5 10\n");
  auto r = std::make_unique<State>();
  // The reader takes whitespace-separated tokens regardless of line breaks. Here they are type 1,
  // count 3, then the triples for nodes 3, 2 and 1.
  db_w_ic_in(d.file("rev.txt"), 2, 3, r->depth, r->q);
  for (int k = 1; k <= 3; ++k) {
    // Node k must get depth k + 0.5 and discharge 10k, showing each value lands by its node number
    // and not by its record position.
    EXPECT_EQ(r->depth[k], 0.5f + static_cast<float>(k));
    EXPECT_EQ(r->q[k], 10.0f * static_cast<float>(k));
  }
}

TEST(IcFiles, TableFieldsSeenByGdal) {
  if (!kvltest::have_command("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  TempDir d;
  auto s = three_nodes();
  dbicout(d.file("ic.dbf"), 0, 3, s->depth, s->q);
  // Run in the temporary directory so that the relative name ic.dbf resolves to the written table.
  auto r = kvltest::run_shell("ogrinfo -al -q ic.dbf", d.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // Feature 2: node 2 with its discharge and depth in 4 decimals.
  EXPECT_NE(r.out.find("OGRFeature(ic):1\n  ic_id (Integer) = 2\n  ic_frmndn (Integer) = 2\n"
                       "  ic_q (Real) = 2.2500\n  ic_h (Real) = 1.5000\n"),
            std::string::npos)
      << r.out;
  auto schema = kvltest::run_shell("ogrinfo -al -so ic.dbf", d.path);
  // Integer width 8 with no decimals, reals width 15 with 4 decimals, matching the 4 decimals the
  // round trip allows for.
  EXPECT_NE(schema.out.find("ic_id: Integer (8.0)"), std::string::npos) << schema.out;
  EXPECT_NE(schema.out.find("ic_q: Real (15.4)"), std::string::npos) << schema.out;
}

TEST(IcFiles, Refusals) {
  struct Case {
    const char* what;
    int type;
    std::function<void(const TempDir&)> write;  // writes "ic" in the type's form
    std::string line;
  };
  auto text = [](const std::string& body) {
    return [body](const TempDir& d) { kvltest::write_file(d.file("ic"), body); };
  };
  auto table = [](std::vector<kvltest::Row> rows) {
    return [rows](const TempDir& d) { kvltest::write_table(d.file("ic.dbf"), TableCode::IC, rows); };
  };
  // Hand-builds a type 1 file: the type record, a count record of n, and one record of 12 zero
  // bytes per listed node with only the node number set. For example, records(3, {1, 2}) gives a
  // 24-byte last record for 3 nodes.
  auto records = [](int n, std::vector<int> nodes) {
    return [n, nodes](const TempDir& d) {
      std::FILE* f = std::fopen(d.file("ic").c_str(), "wb");
      int one = 1;
      uf_write_record(f, &one, 4);
      uf_write_record(f, &n, 4);
      std::vector<unsigned char> b(nodes.size() * 12, 0);
      for (std::size_t i = 0; i < nodes.size(); ++i) put_i32le(b.data() + 12 * i, nodes[i]);
      uf_write_record(f, b.data(), static_cast<std::uint32_t>(b.size()));
      std::fclose(f);
    };
  };
  // Each case breaks one rule against a network of 3 nodes. The type comes first, then the record
  // count, then the node range, then duplicates and record length. Node numbers in the messages
  // are padded to fixed widths.
  const Case cases[] = {
      {"unknown type", 3, text("1\n3\n"), "Unknown type for the Initial Conditions file"},
      {"table with a record fewer", 0, table({{1, 1, 0.1, 1}, {2, 2, 0.1, 1}}), kCount},
      {"records file with more nodes", 1, records(4, {1, 2, 3, 4}), kCount},
      {"text with fewer nodes", 2, text("1\n2\n1 1 1\n2 1 1\n"), kCount},
      {"node 0 in a table", 0, table({{1, 1, 0.1, 1}, {2, 0, 0.1, 1}, {3, 3, 0.1, 1}}),
       "Node number     0 in Initial Conditions file outside 1 to    3"},
      {"node beyond the network", 2, text("1\n3\n1 1 1\n4 1 1\n3 1 1\n"),
       "Node number     4 in Initial Conditions file outside 1 to    3"},
      {"node given twice", 1, records(3, {1, 3, 3}),
       "Node number    3 given twice in Initial Conditions file, records    2 and    3"},
      {"node of record 1 given again", 2, text("1\n3\n2 1 1\n3 1 1\n2 1 1\n"),
       "Node number    2 given twice in Initial Conditions file, records    1 and    3"},
      {"short records", 1, records(3, {1, 2}),
       "Record 3 of the Initial Conditions file does not hold     3 nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    c.write(d);
    // The refusal stops the run, so the read goes through run_function. That call returns the exit
    // status and the captured standard output.
    auto r = kvltest::run_function(
        [&] {
          auto s = std::make_unique<State>();
          // The table helper writes ic.dbf; the other writers write ic.
          db_w_ic_in(c.type == 0 ? "ic.dbf" : "ic", c.type, 3, s->depth, s->q);
        },
        d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, console("db_w_ic_in", c.line));
  }

  // Faults of the files themselves, reported by the routine that reads them.
  struct Io {
    const char* what;
    int type;
    std::string body;  // "" writes no file
    std::string out;
    int status;
  };
  // These faults are reported by the reader of each type, not by db_w_ic_in.
  const Io io[] = {
      {"text ends early", 2, "1\n3\n1 1 1\n2 1\n",
       console("db_ic_txt_in", "Error reading Initial Conditions file. End of file encountered."), 1},
      {"text value not a number", 2, "1\n3\n1 1 1\n# next\n2 x 1\n",
       console("db_ic_txt_in", "Error reading Initial Conditions file, at line    5"), 1},
      {"records file missing", 1, "", console("db_ic_unf_in", "Error opening Initial Conditions file,ic"), 1},
      {"records file cut short", 1, std::string("\x04\0\0\0\x01\0\0\0\x04\0\0\0", 12),
       console("db_ic_unf_in", "Error reading Initial Conditions file. End of file encountered."), 1},
  };
  for (const Io& c : io) {
    SCOPED_TRACE(c.what);
    TempDir d;
    if (!c.body.empty()) kvltest::write_file(d.file("ic"), c.body);
    auto r = kvltest::run_function(
        [&] {
          auto s = std::make_unique<State>();
          db_w_ic_in("ic", c.type, 3, s->depth, s->q);
        },
        d.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }

  // Tables that cannot be read are reported on standard error with the
  // table readers' statuses: 1 when missing, 2 without fields.
  TempDir d;
  // bare.dbf has no fields, and none.dbf is never written. These give statuses 2 and 1, reported
  // on standard error.
  kvltest::write_dbf(d.file("bare.dbf"), {}, {});
  struct Bad {
    const char* file;
    int status;
    const char* err;
  };
  for (const Bad& b : {Bad{"none.dbf", 1, "db_ic_in: Unable to open dbf file: none.dbf\n"},
                       Bad{"bare.dbf", 2, "db_ic_in: Table bare.dbf has no fields.\n"}}) {
    SCOPED_TRACE(b.file);
    auto r = kvltest::run_function(
        [&] {
          auto s = std::make_unique<State>();
          db_w_ic_in(b.file, 0, 3, s->depth, s->q);
        },
        d.path);
    EXPECT_EQ(r.status, b.status);
    EXPECT_EQ(r.err, b.err);
  }

  // Writing an unknown type.
  auto r = kvltest::run_function(
      [&] {
        auto s = three_nodes();
        // Type 5 is not a known type; the writer must stop before creating the file, as checked
        // below.
        dbicout("ic", 5, 3, s->depth, s->q);
      },
      d.path);
  EXPECT_EQ(r.out, console("dbicout", "Unknown type for the Initial Conditions file"));
  EXPECT_FALSE(kvltest::file_exists(d.file("ic")));
}
