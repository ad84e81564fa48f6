// The model's text-line reader, unformatted record files and dBASE tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/dbase.hpp"
#include "support/text_lines.hpp"
#include "support/unformatted.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

TEST(TextReader, CommentBlankAndCutRulesWithLineCounting) {
  TempDir d;
  kvltest::write_file(d.file("f.txt"),
                      "# header comment\n"
                      "\n"
                      "   \n"
                      "3 # trailing remark\r\n"
                      "   # only a remark after blanks\n"
                      "1.5 2.5\n"
                      "4\n"
                      "5 6\n");
  TextReader r;
  ASSERT_TRUE(tr_open(r, d.file("f.txt")));
  std::string line;
  ASSERT_TRUE(tr_next_data(r, line));
  // The remark is cut at '#' and the CR is dropped, but the blank before the '#' is kept.
  EXPECT_EQ(line, "3 ");
  // line_no counts every line of the file, including the comment and blank lines that were passed
  // over.
  EXPECT_EQ(r.line_no, 4);
  float a = 0, b = 0;
  EXPECT_EQ(tr_read_line(r, {item(a), item(b)}), ReadStatus::ok);
  EXPECT_EQ(r.line_no, 6);
  EXPECT_FLOAT_EQ(b, 2.5f);
  // One value per line is short for a one-line read ...
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(tr_read_line(r, {item(x), item(y)}), ReadStatus::bad);
  EXPECT_EQ(r.line_no, 7);
  // ... while a continued read goes on to the next line; pushback re-reads it.
  tr_push_back(r);
  EXPECT_EQ(r.line_no, 6);
  EXPECT_EQ(tr_read_values(r, {item(x), item(y), item(z)}), ReadStatus::ok);
  EXPECT_EQ(x * 100 + y * 10 + z, 456);
  EXPECT_EQ(r.line_no, 8);
  // No data line is left, so the read reports eof rather than bad.
  EXPECT_EQ(tr_read_line(r, {item(x)}), ReadStatus::eof);
  tr_close(r);
}

// A bad read keeps the value it refused, for the reader's message; a short
// line refuses none.
TEST(TextReader, KeepsTheRefusedValue) {
  TempDir d;
  kvltest::write_file(d.file("f.txt"), "1 two\n3 1e39\n4\n5 6\n");
  TextReader r;
  ASSERT_TRUE(tr_open(r, d.file("f.txt")));
  int n = 0;
  float q = 0;
  // The first n takes 1 and the second n refuses "two".
  EXPECT_EQ(tr_read_line(r, {item(n), item(n)}), ReadStatus::bad);
  EXPECT_EQ(r.refused, "two");
  EXPECT_EQ(tr_read_values(r, {item(n), item(q)}), ReadStatus::bad);
  EXPECT_EQ(r.refused, "1e39");
  // "4" has no second value, so nothing was refused and refused is cleared.
  EXPECT_EQ(tr_read_line(r, {item(n), item(q)}), ReadStatus::bad);
  EXPECT_EQ(r.refused, "");
  EXPECT_EQ(tr_read_line(r, {item(n), item(q)}), ReadStatus::ok);
  EXPECT_EQ(r.refused, "");
  tr_close(r);
}

TEST(TextReader, LongLineIsCutAndCountedOnce) {
  TempDir d;
  kvltest::write_file(d.file("f.txt"), std::string(300, '7') + "\n8\n");
  TextReader r;
  // The third argument is the longest line kept: longer lines are cut to 256 characters and the
  // rest of the line is discarded.
  ASSERT_TRUE(tr_open(r, d.file("f.txt"), 256));
  std::string line;
  ASSERT_TRUE(tr_read_raw(r, line));
  EXPECT_EQ(line.size(), 256u);
  ASSERT_TRUE(tr_read_raw(r, line));
  EXPECT_EQ(line, "8");
  EXPECT_EQ(r.line_no, 2);
  TextReader missing;
  EXPECT_FALSE(tr_open(missing, d.file("none.txt")));
}

// Lines are taken from the file a block at a time: lines, line ends and
// long lines that straddle the blocks read as they would one by one.
TEST(TextReader, LinesAcrossReadBlocks) {
  std::string text;
  std::vector<std::string> want;
  // The text grows until it passes 300000 bytes. Each body is k*37 mod 700 characters of one
  // letter, so many lines are longer than 256 and every third line ends in CRLF.
  for (int k = 0; text.size() < 300000; ++k) {
    const std::string body(static_cast<std::size_t>(k * 37 % 700), static_cast<char>('a' + k % 26));
    const bool crlf = k % 3 == 0;
    text += body + (crlf ? "\r\n" : "\n");
    want.push_back(body.substr(0, 256));
  }
  // A CR inside a long line is kept where the cut leaves it last.
  const std::string inner = std::string(255, 'x') + "\r" + "tail";
  text += inner + "\n";
  want.push_back(inner.substr(0, 256));
  text += "last\r";  // no line end: the CR is still dropped
  want.push_back("last");
  TempDir d;
  kvltest::write_file(d.file("f.txt"), text);
  TextReader r;
  ASSERT_TRUE(tr_open(r, d.file("f.txt"), 256));
  std::string line;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(tr_read_raw(r, line)) << i;
    ASSERT_EQ(line, want[i]) << i;
    ASSERT_EQ(r.line_no, static_cast<int>(i) + 1);
  }
  EXPECT_FALSE(tr_read_raw(r, line));
  // After the end of the file, pushing back still steps back to the last line read.
  tr_push_back(r);  // the last line again
  ASSERT_TRUE(tr_read_raw(r, line));
  EXPECT_EQ(line, "last");
  tr_close(r);
}

TEST(UnformattedRecords, RoundTripAndDamagedRecords) {
  TempDir d;
  std::string p = d.file("r.bin");
  {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    const int32_t v[3] = {1, -2, 300000};
    // Each record is written as its 4-byte count, the data, then the count again.
    ASSERT_TRUE(uf_write_record(f, v, sizeof v));
    ASSERT_TRUE(uf_write_record(f, nullptr, 0));
    std::fclose(f);
  }
  std::string bytes = kvltest::read_file(p);
  // Layout: 4 + 12 + 4 bytes for the three int32 values, plus 8 bytes for the empty record, which
  // is just two zero counts.
  ASSERT_EQ(bytes.size(), 4u + 12 + 4 + 8);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x0c\0\0\0", 4));  // little-endian count
  std::FILE* f = std::fopen(p.c_str(), "rb");
  std::vector<unsigned char> data;
  ASSERT_EQ(uf_read_record(f, data), RecStatus::ok);
  ASSERT_EQ(data.size(), 12u);
  // Data is copied without its counts, so the second value starts at byte 4.
  EXPECT_EQ(get_i32le(&data[4]), -2);
  EXPECT_EQ(get_i32le(&data[8]), 300000);
  EXPECT_EQ(uf_read_record(f, data), RecStatus::ok);
  EXPECT_TRUE(data.empty());
  // A read at the exact end of the file is eof, not bad.
  EXPECT_EQ(uf_read_record(f, data), RecStatus::eof);
  std::fclose(f);

  // A count larger than the file, a trailing count that differs, a cut record.
  const std::vector<std::vector<unsigned char>> damaged = {
      {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4},
      {4, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0},
      {4, 0, 0, 0, 1, 2},
      {4, 0}};
  // The fourth file holds only half a leading count. That is bad rather than eof, as are the other
  // three damaged files.
  for (const auto& b : damaged) {
    kvltest::write_binary(p, b);
    f = std::fopen(p.c_str(), "rb");
    EXPECT_EQ(uf_read_record(f, data), RecStatus::bad);
    std::fclose(f);
  }
}

TEST(DbaseTables, CreateWriteAndReadByPosition) {
  TempDir d;
  // Each field lists its name, type, width and decimals. Records and fields are addressed by
  // zero-based position.
  const DbfField fields[] = {{"nd_id", 'N', 10, 0}, {"nd_xc", 'F', 19, 6}, {"nd_nm", 'C', 12, 0}};
  {
    DbfTable t;
    ASSERT_TRUE(dbf_create(t, d.file("nodes.x.dbf"), fields));
    ASSERT_TRUE(t.write_int(0, 0, 7));
    ASSERT_TRUE(t.write_double(0, 1, 1234.5));
    ASSERT_TRUE(t.write_string(0, 2, "outlet"));
  }
  EXPECT_TRUE(kvltest::file_exists(d.file("nodes.x.dbf")));  // ".dbf" replaced, not added
  DbfTable t;
  ASSERT_TRUE(dbf_open_read(t, d.file("nodes.x.dbf")));
  EXPECT_EQ(t.records(), 1);
  EXPECT_EQ(t.fields(), 3);
  EXPECT_EQ(t.read_int(0, 0), 7);
  EXPECT_DOUBLE_EQ(t.read_double(0, 1), 1234.5);
  EXPECT_EQ(t.read_string(0, 2), "outlet");
  DbfTable none;
  DbfOpenFault fault = DbfOpenFault::none;
  // The optional fault pointer says why opening failed.
  EXPECT_FALSE(dbf_open_read(none, d.file("absent.dbf"), &fault));
  EXPECT_EQ(fault, DbfOpenFault::cannot_open);
  // Only a trailing ".dbf" on the last component is removed, so a dot in a folder name or in the
  // base name stays.
  EXPECT_EQ(dbf_base_name("dir.v1/tab"), "dir.v1/tab");
  EXPECT_EQ(dbf_base_name("a/b.c.dbf"), "a/b.c");
}

TEST(DbaseTables, TableShorterThanItsHeaderIsRefused) {
  // Three records of 8 bytes; the header's count is then raised by one, or
  // the file cut inside its last record. An end-of-file mark after the last
  // record may be there or not.
  TempDir d;
  const DbfField fields[] = {{"id", 'N', 7, 0}};
  {
    DbfTable t;
    ASSERT_TRUE(dbf_create(t, d.file("t.dbf"), fields));
    // Each record is a 1-byte deletion mark plus a 7-byte field, 8 bytes in all, holding 1, 2 and
    // 3.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(t.write_int(k, 0, k + 1));
  }
  const std::string good = kvltest::read_file(d.file("t.dbf"));
  // end is the length without the optional 0x1A end-of-file mark, if the writer added one.
  const std::size_t end = good.size() - (good.back() == '\x1a' ? 1 : 0);
  std::string more = good;
  // Byte 4 is the low byte of the dBASE record count, so the header now claims 4 records.
  more[4] = static_cast<char>(more[4] + 1);
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"as written", good, true},
      {"without the end-of-file mark", good.substr(0, end), true},
      {"header counts one record more", more, false},
      {"last record cut short", good.substr(0, end - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvltest::write_file(d.file("t.dbf"), c.bytes);
    DbfTable t;
    DbfOpenFault fault = DbfOpenFault::cannot_open;
    EXPECT_EQ(dbf_open_read(t, d.file("t.dbf"), &fault), c.ok);
    // The fault is set on success as well: none when the file opens, short_file when it is shorter
    // than its header claims.
    EXPECT_EQ(fault, c.ok ? DbfOpenFault::none : DbfOpenFault::short_file);
    if (c.ok) {
      // The third record, holding 3, is the last one and must be fully readable.
      EXPECT_EQ(t.read_int(2, 0), 3);
    }
  }
}

// A header that does not describe the file is refused with what is wrong
// with it, not read with its values from the wrong bytes (or refused
// without a reason by shapelib).
TEST(DbaseTables, HeaderThatDoesNotDescribeTheFileIsNamed) {
  TempDir d;
  const DbfField fields[] = {{"id", 'N', 7, 0}, {"x", 'N', 10, 3}};
  {
    DbfTable t;
    ASSERT_TRUE(dbf_create(t, d.file("t.dbf"), fields));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(t.write_int(k, 0, k + 1) && t.write_double(k, 1, 0.5));
  }
  // Header of 32 + 2 x 32 + 1 bytes; records of 1 + 7 + 10 bytes.
  const std::string good = kvltest::read_file(d.file("t.dbf"));
  // with copies the good file and overwrites consecutive bytes starting at offset at.
  auto with = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
    std::string b = good;
    for (unsigned char c : bytes) b[at++] = static_cast<char>(c);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string why;
  };
  // Bytes 8 to 9 hold the header length and bytes 10 to 11 the record length, both little-endian.
  // The width of field x is byte 16 of its descriptor at 32 + 32, and 1 + 7 + 255 = 263. Two bytes
  // of -10 read unsigned give 65526.
  const Case cases[] = {
      {"record length longer than the fields", with(10, {21, 0}),
       "record length 21 does not match its fields (18 bytes with the deletion mark)"},
      {"record length -10", with(10, {0xf6, 0xff}),
       "record length 65526 does not match its fields (18 bytes with the deletion mark)"},
      {"field of width 255", with(32 + 32 + 16, {255}),
       "field x of width 255 ends at byte 263, past the record length 18"},
      {"header length 65535", with(8, {0xff, 0xff}),
       "header length 65535 runs past the end of the file (" + std::to_string(good.size()) + " bytes)"},
      {"header length 20", with(8, {20, 0}), "header length 20 is shorter than a dBASE header"},
      {"a file shorter than a header", good.substr(0, 10),
       "the file is shorter than a dBASE header (10 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvltest::write_file(d.file("t.dbf"), c.bytes);
    DbfTable t;
    DbfOpenFault fault = DbfOpenFault::none;
    std::string why;
    EXPECT_FALSE(dbf_open_read(t, d.file("t.dbf"), &fault, &why));
    // Every case is a bad_header fault whose reason names the header value and what it fails
    // against.
    EXPECT_EQ(fault, DbfOpenFault::bad_header);
    EXPECT_EQ(why, c.why);
    // dbf_header_fault gives the same reason directly from the file. It returns an empty string
    // when the header fits the file.
    EXPECT_EQ(dbf_header_fault(d.file("t.dbf")), c.why);
  }
  kvltest::write_file(d.file("t.dbf"), good);
  EXPECT_EQ(dbf_header_fault(d.file("t.dbf")), "");
}

// Records marked deleted ('*') are passed over, as a dBASE reader does; the
// record numbers of messages are those of the file.
TEST(DbaseTables, DeletedRecordsArePassedOver) {
  TempDir d;
  const DbfField fields[] = {{"id", 'N', 7, 0}};
  {
    DbfTable t;
    ASSERT_TRUE(dbf_create(t, d.file("t.dbf"), fields));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(t.write_int(k, 0, k + 1));
  }
  const std::string good = kvltest::read_file(d.file("t.dbf"));
  // The header is 32 bytes plus one 32-byte field descriptor plus a terminator byte. Each record
  // is 1 mark byte plus 7.
  const std::size_t header = 32 + 32 + 1, record = 8;
  auto deleting = [&](std::initializer_list<int> recs) {
    std::string b = good;
    // The first byte of each record is its deletion mark.
    for (int k : recs) b[header + record * static_cast<std::size_t>(k)] = '*';
    return b;
  };
  kvltest::write_file(d.file("t.dbf"), deleting({1, 3}));
  DbfTable t;
  ASSERT_TRUE(dbf_open_read(t, d.file("t.dbf")));
  // Deleting records 1 and 3 (zero-based) leaves two live records, holding 1 and 3.
  EXPECT_EQ(t.records(), 2);
  EXPECT_EQ(t.read_int(0, 0), 1);
  EXPECT_EQ(t.read_int(1, 0), 3);
  EXPECT_EQ(t.read_raw(1, 0), "      3");
  // Live record 1 is the third record of the file, and record_number reports it counted from 1,
  // which gives 3.
  EXPECT_EQ(t.record_number(1), 3);
  EXPECT_EQ(t.read_raw(2, 0), "");  // no such live record

  kvltest::write_file(d.file("t.dbf"), deleting({0, 1, 2, 3}));
  DbfTable none;
  ASSERT_TRUE(dbf_open_read(none, d.file("t.dbf")));
  // A table with every record deleted still opens, with zero records.
  EXPECT_EQ(none.records(), 0);
}

TEST(DbaseTables, NumberOfAFieldAsTheModelsReadersTakeIt) {
  struct Case {
    std::string_view text;
    // whole asks for a value that is a whole number within 32-bit integers. Otherwise any value
    // within single precision is accepted.
    bool whole;
    DbfNumber status;
    double value;  // when ok
  };
  const Case cases[] = {
      {"      12", true, DbfNumber::ok, 12},
      {"  -3.000", true, DbfNumber::ok, -3},
      {"+7", true, DbfNumber::ok, 7},
      {"1.5", true, DbfNumber::not_whole, 0},
      {"1e3", true, DbfNumber::ok, 1000},
      {"3e9", true, DbfNumber::too_large, 0},
      {"-2147483648", true, DbfNumber::ok, -2147483648.0},
      {"nan", true, DbfNumber::not_number, 0},
      {"   0.125   ", false, DbfNumber::ok, 0.125},
      {".5", false, DbfNumber::ok, 0.5},
      {"5.", false, DbfNumber::ok, 5},
      {"-1.5E-2", false, DbfNumber::ok, -0.015},
      {"1e39", false, DbfNumber::too_large, 0},
      {"3.4e38", false, DbfNumber::ok, 3.4e38},
      {"", false, DbfNumber::blank, 0},
      {"        ", false, DbfNumber::blank, 0},
      {"********", false, DbfNumber::blank, 0},  // dBASE's null
      {std::string_view("\0\0\0", 3), false, DbfNumber::blank, 0},
      {"abc", false, DbfNumber::not_number, 0},
      {"12abc", false, DbfNumber::not_number, 0},
      {"1 2", false, DbfNumber::not_number, 0},
      {"1e", false, DbfNumber::not_number, 0},
      {".", false, DbfNumber::not_number, 0},
      {"-", false, DbfNumber::not_number, 0},
      {"0x10", false, DbfNumber::not_number, 0},
      {"1,5", false, DbfNumber::not_number, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // -99 marks v as untouched: it is set only when the status is ok.
    double v = -99.0;
    EXPECT_EQ(dbf_number(c.text, c.whole, v), c.status);
    EXPECT_EQ(v, c.status == DbfNumber::ok ? c.value : -99.0);
  }
  // Reals that are not finite, as writers print them: numbers the caller
  // may refuse.
  for (const char* text : {"nan", "-nan", "NaN", "inf", "-Infinity"}) {
    SCOPED_TRACE(text);
    double v = 0.0;
    EXPECT_EQ(dbf_number(text, false, v), DbfNumber::ok);
    EXPECT_FALSE(std::isfinite(v));
  }
}

TEST(DbaseTables, FieldsByNameAndTheirTextAsStored) {
  TempDir d;
  const DbfField fields[] = {{"cp_w", 'N', 10, 3}, {"cp_z", 'N', 8, 0}};
  {
    DbfTable t;
    ASSERT_TRUE(dbf_create(t, d.file("t.dbf"), fields));
    ASSERT_TRUE(t.write_double(0, 0, 2.5));
    ASSERT_TRUE(t.write_int(0, 1, -4));
  }
  DbfTable t;
  ASSERT_TRUE(dbf_open_read(t, d.file("t.dbf")));
  // Names match without regard to case, and -1 means no such field.
  EXPECT_EQ(t.field_index("cp_z"), 1);
  EXPECT_EQ(t.field_index("CP_W"), 0);
  EXPECT_EQ(t.field_index("cp_n"), -1);
  EXPECT_EQ(t.field_name(1), "cp_z");
  // read_raw returns the field's stored, right-aligned text: width 10 with 3 decimals gives "
  // 2.500", and width 8 gives "      -4".
  EXPECT_EQ(t.read_raw(0, 0), "     2.500");
  EXPECT_EQ(t.read_raw(0, 1), "      -4");
  EXPECT_EQ(t.read_raw(1, 0), "");  // no such record
}
