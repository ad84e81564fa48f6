// Boundary-conditions file: the leading header, event headers and the
// time-series hydrographs of type 3, with the readers' messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "model/input/bc_files.hpp"
#include "support/unformatted.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// Builds the whole expected console output of a fatal stop: the program prefix, the routine's name
// in brackets, the message and one newline. Any extra printing makes the comparison fail.
std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

// Runs `fn` in a child and returns its console: the fatal line, if any.
std::string fatal_line(const TempDir& d, const std::function<void()>& fn) {
  // The directory becomes the child's working directory, which lets cases pass the bare name
  // "bc.txt". If the status is wrong, r.out is printed so the failure shows what the child wrote.
  kvltest::RunResult r = kvltest::run_function(fn, d.path);
  EXPECT_EQ(r.status, 1) << r.out;
  return r.out;
}

// Every reader stops with this exact text when the file ends where a value is due. Unlike the
// other refusals, it carries no line number.
const std::string kEof = "Error reading Boundary Conditions file. End of file encountered.";

// A type-3 event header: start date, hydrograph count, sizes, units,
// duration and the two lines that are not used.
std::string header(int nhyd, int nsize, int tunit, const std::string& duration, int sunit = 1) {
  return "2003 6 5 10 30 0\n" + std::to_string(nhyd) + "\n" + std::to_string(nsize) + "\n" +
         std::to_string(tunit) + " 1 " + std::to_string(sunit) + "\n" + duration + "\nx\ny\n";
}

}  // namespace

TEST(BcOpen, LeadingHeaderOfTypes3And4) {
  TempDir d;
  kvltest::write_file(d.file("bc.txt"), "# inflow\n\n3   # file type\n2\n# storms\n4\n");
  struct Case {
    int run_storms;
    bool passes;
  };
  // The file's 4 storms satisfy a request for 3 or 4; a request for 5 is fatal.
  for (const Case c : {Case{3, true}, Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.run_storms);
    std::string out = kvltest::run_function(
                          [&] {
                            auto s = std::make_unique<BcStream>();
                            int sub = 0, nsize = 0;
                            bc_open(d.file("bc.txt"), *s, 3, sub, nsize, c.run_storms, 0);
                            // Printed so that the child's output carries both results. line_no 6
                            // shows reading stopped at the storm count's line.
                            std::printf("sub %d line %d\n", sub, s->text.line_no);
                          },
                          d.path)
                          .out;
    if (c.passes)
      EXPECT_EQ(out, "sub 2 line 6\n");
    else
      EXPECT_EQ(out, console("bc_open",
                             "Boundary Conditions file contains    4 storm events, while "
                             "KVL_RUN_NUM_STORMEVENTS asks for    5"));
  }
}

TEST(BcOpen, Refusals) {
  struct Case {
    const char* what;
    int type;
    std::string file;  // "" writes no file
    std::string line;
  };
  const Case cases[] = {
      {"type code differs", 3, "4 2 1\n",
       "Boundary Conditions file type  4 does not match KVL_BC_FILE_TYPE  3. Wrong file type code."},
      {"header value not a number, after a comment", 3, "# c\n3\ntwo\n",
       "Error reading Boundary Conditions file, at line    3"},
      {"end of file in the header", 4, "4\n# only two values\n1\n", kEof},
      {"type 2 with fewer storms", 2, "title\n1 1 3\n",
       "Boundary Conditions file contains    1 storm events, while KVL_RUN_NUM_STORMEVENTS asks for    2"},
      {"type 2 with other subwatersheds", 2, "title\n2 3 3\n",
       "Number of subwatersheds in Boundary Conditions file does not match the channel network data"},
      {"type 2 with 21 size values", 2, "title\n2\n1\n21\n",
       "Number of sediment size classes greater than current limit of   20"},
      {"type 6", 6, "6 2 2\n", "Boundary Conditions File Type not supported"},
      {"missing file", 3, "", "Error opening Boundary Conditions file,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    if (!c.file.empty()) kvltest::write_file(d.file("bc.txt"), c.file);
    std::string out = fatal_line(d, [&] {
      auto s = std::make_unique<BcStream>();
      int sub = 0, nsize = 0;
      // The name carries trailing blanks, which reach neither the open nor the missing-file
      // message. The relative name resolves in the child's working directory.
      bc_open("bc.txt   ", *s, c.type, sub, nsize, 2, 1);
    });
    // Only the missing-file message is followed by the name, appended right after its comma.
    EXPECT_EQ(out, console("bc_open", c.line + (c.file.empty() ? "bc.txt" : "")));
  }
}

TEST(BcOpen, TypesWithoutAStormHeader) {
  TempDir d;
  // Type 2 accepts comma-separated counts: storms 2, subwatersheds 1 (equal to the last argument
  // passed below) and sizes 20.
  kvltest::write_file(d.file("t2.txt"), "title line\n2, 1, 20\n");
  kvltest::write_file(d.file("t5.txt"), "a\nb\nc\nd\n    event 06 05 2003\n");
  {
    std::FILE* f = std::fopen(d.file("t1.bin").c_str(), "wb");
    int v = 7;
    // Two unformatted records, each a single four-byte int of 7, written with the record framing
    // that uf_write_record gives.
    uf_write_record(f, &v, 4);
    uf_write_record(f, &v, 4);
    std::fclose(f);
  }
  auto s = std::make_unique<BcStream>();
  int sub = 0, nsize = 0;
  bc_open(d.file("t2.txt"), *s, 2, sub, nsize, 2, 1);
  EXPECT_EQ(nsize, 20);
  nsize = 0;
  // The same stream object is reopened for each type. Type 1 sets nsize to 3 here rather than to
  // the records' value 7, and the arguments 9, 9 are not refused.
  bc_open(d.file("t1.bin"), *s, 1, sub, nsize, 9, 9);
  EXPECT_EQ(nsize, 3);

  // Type 5: the event's date comes from fixed columns of its first line,
  // which is then read again.
  bc_open(d.file("t5.txt"), *s, 5, sub, nsize, 9, 9);
  // Preset so that the checks below show the type-5 header overwrites the hour and the duration.
  BoundaryValues bc;
  bc.BC_HOUR = 4;
  bc.BC_DURATION = 77.0f;
  // bc_open skipped the four lines before the event line, whose columns 11-20 hold "06 05 2003".
  bc_hyd_hdr(*s, 5, bc);
  EXPECT_EQ(bc.BC_MONTH, 6);
  EXPECT_EQ(bc.BC_DAY, 5);
  EXPECT_EQ(bc.BC_YEAR, 2003);
  EXPECT_EQ(bc.BC_HOUR, 0);
  // Type 5 carries no hydrograph count, and the header sets -1; the size count comes out as 3.
  EXPECT_EQ(bc.BC_NHYD, -1);
  EXPECT_EQ(bc.BC_NSIZE, 3);
  EXPECT_EQ(bc.BC_DURATION, 0.0f);
  std::string line;
  ASSERT_TRUE(tr_read_raw(s->text, line));
  EXPECT_EQ(line, "    event 06 05 2003");
  // After the pushback the same line comes back with the same number, 5, so the event reader
  // starts at the date line.
  EXPECT_EQ(s->text.line_no, 5);
}

TEST(BcHydHdr, DurationInSecondsFromEachTimeUnit) {
  struct Case {
    int tunit;
    const char* duration;
    float seconds;
  };
  // Unit 1 is seconds, 2 minutes and 3 hours: 2.5 stays 2.5, 2.5 × 60 = 150 and 2.5 × 3600 = 9000
  // seconds.
  for (const Case c : {Case{1, "2.5", 2.5f}, Case{2, "2.5", 150.0f}, Case{3, "2.5", 9000.0f}}) {
    SCOPED_TRACE(c.tunit);
    TempDir d;
    // A comment line before the event header is skipped, and sediment unit 2 is passed so BC_SUNIT
    // can be checked.
    kvltest::write_file(d.file("bc.txt"), "3 2 1\n# event 1\n" + header(2, 0, c.tunit, c.duration, 2));
    auto s = std::make_unique<BcStream>();
    BoundaryValues bc;
    bc_open(d.file("bc.txt"), *s, 3, bc.BC_SUBTYPE, bc.BC_NSIZE, 1, 0);
    bc_hyd_hdr(*s, 3, bc);
    EXPECT_EQ(bc.BC_DURATION, c.seconds);
    EXPECT_EQ(bc.BC_YEAR * 10000 + bc.BC_MONTH * 100 + bc.BC_DAY, 20030605);
    EXPECT_EQ(bc.BC_HOUR * 100 + bc.BC_MINUTE, 1030);
    EXPECT_EQ(bc.BC_NHYD, 2);
    EXPECT_EQ(bc.BC_TUNIT, c.tunit);
    EXPECT_EQ(bc.BC_SUNIT, 2);
  }
}

TEST(BcHydHdr, RefusalsNameTheLineWithinTheHeader) {
  struct Case {
    const char* what;
    std::string event;
    std::string line;
  };
  const std::string at = " of the current header";
  const Case cases[] = {
      {"value not a number, after a comment", "2003 6 5 0 0 0\n# count\nmany\n",
       "Error reading Boundary Conditions file, at line    3" + at},
      {"21 size values", header(1, 21, 1, "60"),
       "Number of sediment size classes greater than current limit of   20, at line    3" + at},
      {"negative hydrograph count", header(-1, 0, 1, "60"),
       "Negative number of hydrographs      -1, at line    2" + at},
      {"unknown time unit", header(1, 0, 4, "60"), "Unknown time unit code    4, at line    4" + at},
      {"negative storm duration, named as written", header(1, 0, 2, "-0.5"),
       "Negative storm duration -0.5, at line    5" + at},
      {"end of file in the header", "2003 6 5 0 0 0\n1\n0\n1 1 1\n60\n", kEof},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    kvltest::write_file(d.file("bc.txt"), "3 2 1\n" + c.event);
    std::string out = fatal_line(d, [&] {
      auto s = std::make_unique<BcStream>();
      BoundaryValues bc;
      bc_open(d.file("bc.txt"), *s, 3, bc.BC_SUBTYPE, bc.BC_NSIZE, 1, 0);
      bc_hyd_hdr(*s, 3, bc);
    });
    EXPECT_EQ(out, console("bc_hyd_hdr", c.line));
  }
  // 20 size values pass.
  TempDir d;
  // 20 is the limit itself, and it passes.
  kvltest::write_file(d.file("bc.txt"), "3 2 1\n" + header(1, 20, 1, "60"));
  auto s = std::make_unique<BcStream>();
  BoundaryValues bc;
  bc_open(d.file("bc.txt"), *s, 3, bc.BC_SUBTYPE, bc.BC_NSIZE, 1, 0);
  bc_hyd_hdr(*s, 3, bc);
  EXPECT_EQ(bc.BC_NSIZE, 20);
}

namespace {

// Opens a type-3 file of one event with the given header and sets, and
// reads the header.
struct TsFile {
  // The fixture owns the directory, so the file outlives every read made through s; the large
  // structs live on the heap.
  TempDir d;
  std::unique_ptr<BcStream> s = std::make_unique<BcStream>();
  std::unique_ptr<BoundaryValues> bc = std::make_unique<BoundaryValues>();
  TsFile(const std::string& hdr, const std::string& sets) {
    kvltest::write_file(d.file("bc.txt"), "3 2 1\n" + hdr + sets);
    bc_open(d.file("bc.txt"), *s, 3, bc->BC_SUBTYPE, bc->BC_NSIZE, 1, 0);
    bc_hyd_hdr(*s, 3, *bc);
    // Runs after the header and before the event's first bc_ts_in; the tests then read set 1 and
    // set 2 in that order.
    bc_ts_clear(*bc);
  }
};

}  // namespace

TEST(BcTimeSeries, InterpolatedBetweenSetsAndExtrapolatedBeyond) {
  // Hydrograph 1 at node 4, hydrograph 2 at node 2; two sediment values,
  // in kg/s (unit 2): divided by 2650.
  TsFile f(header(2, 2, 2, "10", 2),
           "0\n4 1.0 2650 0\n2, 10.0, 0, 5300  # node 2\n"
           "# second set\n10\n4 3.0 5300 0\n\n2 20.0 0 0\n");
  BoundaryValues& bc = *f.bc;
  // The third argument picks the set slot. The fourth bounds node numbers, so node 4 needs 5 here,
  // while tests passing 3 refuse it. Sediment 2650 and 5300 kg/s become 1 and 2.
  bc_ts_in(*f.s, bc, 1, 5);
  bc_ts_in(*f.s, bc, 2, 5);
  EXPECT_EQ(bc.BC_TSET1, 0.0f);
  // Set 2's time 10 is in minutes (unit 2), so it is stored as 600 s.
  EXPECT_EQ(bc.BC_TSET2, 600.0f);  // minutes
  EXPECT_EQ(bc.BC_QS1[bc.bc_qs(1, 1)], 1.0f);
  EXPECT_EQ(bc.BC_QS1[bc.bc_qs(2, 2)], 2.0f);
  struct Case {
    float t, q4, q2, s4;
  };
  // Between sets, values are linear in time: at 300 s node 4 gets 1 + (3 - 1) × 300/600 = 2. Past
  // the second set the same line continues, so at 900 s node 4 gets 4 and node 2 gets 10 + 10 ×
  // 1.5 = 25.
  for (const Case c : {Case{0, 1, 10, 1}, Case{300, 2, 15, 1.5f}, Case{600, 3, 20, 2}, Case{900, 4, 25, 2.5f}}) {
    SCOPED_TRACE(c.t);
    bc_ts_q(c.t, bc);
    bc_ts_qs(c.t, bc);
    EXPECT_FLOAT_EQ(bc.BC_INFLOW[4], c.q4);
    EXPECT_FLOAT_EQ(bc.BC_INFLOW[2], c.q2);
    EXPECT_FLOAT_EQ(bc.BC_SED_INFLOW(1, 4), c.s4);
    EXPECT_EQ(bc.BC_INFLOW[3], 0.0f);  // no hydrograph there
  }
  // Moves the second set into the first slot: the first time becomes 600 and hydrograph 2's
  // discharge becomes 20.
  bc_ts_shift(bc);
  EXPECT_EQ(bc.BC_TSET1, 600.0f);
  EXPECT_EQ(bc.BC_Q1[2], 20.0f);
}

TEST(BcTimeSeries, HoursUnitNoSedimentAndALaterHydrographAtTheSameNode) {
  // Time unit 3 is hours, so 0.5 and 1.0 become 1800 and 3600 s. With no sediment classes, the
  // trailing 99 is not refused.
  TsFile f(header(2, 0, 3, "1"), "0.5\n3 1.0\n3 2.0 99\n1.0\n3 1.0\n3 4.0\n");
  BoundaryValues& bc = *f.bc;
  bc_ts_in(*f.s, bc, 1, 3);
  bc_ts_in(*f.s, bc, 2, 3);
  EXPECT_EQ(bc.BC_TSET1, 1800.0f);
  EXPECT_EQ(bc.BC_TSET2, 3600.0f);
  // At 2700 s, midway between the sets, the first hydrograph gives 1 and the second gives 3. Node
  // 3 receives 3, not their sum, so the later hydrograph at a node replaces the earlier one.
  bc_ts_q(2700.0f, bc);
  EXPECT_FLOAT_EQ(bc.BC_INFLOW[3], 3.0f);  // the second hydrograph's 2 .. 4
}

TEST(BcTimeSeries, Refusals) {
  struct Case {
    const char* what;
    std::string sets;
    const char* routine;
    std::string line;
  };
  // The sets begin at line 9 of the file, after its leading header and
  // the event's header.
  const std::string bad = "Error reading Boundary Conditions file, at line";
  const Case cases[] = {
      {"two sets at one time", "60\n1 1\n60\n1 2\n", "bc_ts_q",
       "Error in Boundary Conditions file. Two time sets with the same time:    60.00 (lines    9 "
       "and   11)"},
      {"sets out of order", "120\n1 1\n# later\n60\n1 2\n", "bc_ts_q",
       "Error in Boundary Conditions file. Time sets out of order:     60.0000 (line   12) follows"
       "    120.0000 (line    9)"},
      {"node outside the network", "0\n1 1\n60\n# node\n4 2\n", "bc_ts_in",
       "Hydrograph node     4 outside the network, at time    60.00, input entry    1, at line   13"},
      {"node 0", "0\n0 1\n", "bc_ts_in",
       "Hydrograph node     0 outside the network, at time     0.00, input entry    1, at line   10"},
      {"discharge not a number", "0\n1 1\n60\n1 lots\n", "bc_ts_in",
       bad + "   12, input entry    1: discharge lots is not a number"},
      {"discharge nan", "0\n1 nan\n", "bc_ts_in", bad + "   10, input entry    1: discharge nan is not a number"},
      {"discharge beyond single precision", "0\n1 1e39\n", "bc_ts_in",
       bad + "   10, input entry    1: discharge 1e39 beyond single precision"},
      {"node not a whole number", "0\n1.5 1\n", "bc_ts_in",
       bad + "   10, input entry    1: node 1.5 is not a whole number"},
      {"time not a number", "0\n1 1\nsoon\n", "bc_ts_in",
       bad + "   11, input entry    0: time soon is not a number"},
      // The next set's time read where a hydrograph line belongs.
      {"a hydrograph line missing", "0\n1 1\n60\n120\n1 2\n", "bc_ts_in",
       bad + "   12, input entry    1: 1 of the 2 values of a hydrograph line"},
      {"end of file inside a set", "0\n1 1\n60\n", "bc_ts_in", kEof},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TsFile f(header(1, 0, 1, "60"), c.sets);
    std::string out = fatal_line(f.d, [&] {
      bc_ts_in(*f.s, *f.bc, 1, 3);
      bc_ts_in(*f.s, *f.bc, 2, 3);
      // 30 s lies between the first two sets, where bc_ts_q meets the time-order checks.
      bc_ts_q(30.0f, *f.bc);
    });
    EXPECT_EQ(out, console(c.routine, c.line));
  }
}

TEST(BcTimeSeries, ListsGrowOnlyWithTheLinesRead) {
  // A count far beyond what the file holds ends at its last line with no
  // room set aside for the count.
  TsFile f(header(2000000000, 0, 1, "60"), "0\n1 1\n");
  // The file holds only one hydrograph line, so reading the second meets end of file, not a
  // failure over the huge count.
  std::string out = fatal_line(f.d, [&] { bc_ts_in(*f.s, *f.bc, 1, 3); });
  EXPECT_EQ(out, console("bc_ts_in", kEof));
}

TEST(BcHydHdr, StartDateMustBeADayOfTheCalendar) {
  // Types 3 and 4 read the date from the header's first data line, type 5
  // from columns 11-20 of the event's first line.
  struct Case {
    int year, month, day;
    bool accepted;
  };
  // Months 13 and 0 and days 45 and 0 are refused. February 29 passes only in leap years: 1900, a
  // century not divisible by 400, is refused and 2000 accepted. All zeros stands for an undated
  // event and passes.
  const Case cases[] = {{2024, 13, 5, false}, {2024, 0, 5, false},   {2024, 6, 45, false},
                        {2024, 6, 0, false},  {2023, 2, 29, false},  {1900, 2, 29, false},
                        {2024, 2, 29, true},  {2000, 2, 29, true},   {2024, 12, 31, true},
                        {0, 0, 0, true}};  // the undated event
  for (const Case& c : cases) {
    for (const int type : {3, 5}) {
      SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(c.year) + "/" +
                   std::to_string(c.month) + "/" + std::to_string(c.day));
      TempDir d;
      char date[32];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", c.month, c.day, c.year);
      kvltest::write_file(d.file("bc.txt"),
                          type == 3 ? "3 2 1\n# storm\n" + std::to_string(c.year) + " " +
                                          std::to_string(c.month) + " " + std::to_string(c.day) +
                                          " 10 30 0\n1\n0\n2 1 1\n30\n0\n0\n"
                                    : "a\nb\nc\nd\n       221" + std::string(date) + "\n");
      auto r = kvltest::run_function(
          [&] {
            auto s = std::make_unique<BcStream>();
            BoundaryValues bc;
            bc_open(d.file("bc.txt"), *s, type, bc.BC_SUBTYPE, bc.BC_NSIZE, 1, 0);
            bc_hyd_hdr(*s, type, bc);
            std::printf("%d %d %d\n", bc.BC_YEAR, bc.BC_MONTH, bc.BC_DAY);
          },
          d.path);
      // Status 0 means the header was accepted; the printed date is not compared.
      if (c.accepted) {
        EXPECT_EQ(r.status, 0) << r.out;
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, console("bc_hyd_hdr", "Storm start date year " + std::to_string(c.year) +
                                                 ", month " + std::to_string(c.month) + ", day " +
                                                 std::to_string(c.day) +
                                                 " is no calendar date, at line" +
                                                 (type == 3 ? "    2" : "    1") +
                                                 " of the current header"));
    }
  }
}

TEST(BcOpen, FileThatIsADirectoryOrCountsBeyondFiveColumns) {
  for (const int type : {1, 3}) {
    SCOPED_TRACE(type);
    TempDir d;
    // A directory under the file's name is refused for both the binary type 1 and the text type 3.
    std::filesystem::create_directory(d.file("bc.txt"));
    std::string out = fatal_line(d, [&] {
      auto s = std::make_unique<BcStream>();
      int sub = 0, nsize = 0;
      bc_open("bc.txt", *s, type, sub, nsize, 1, 1);
    });
    EXPECT_EQ(out, console("bc_open", "Error opening Boundary Conditions file,bc.txt: it is a directory"));
  }
  // Counts are printed whole, not as asterisks.
  TempDir d;
  // 123456 storms has six digits and the request 2000000000 has ten, both wider than the five
  // columns counts take elsewhere.
  kvltest::write_file(d.file("bc.txt"), "3 2 123456\n");
  std::string out = fatal_line(d, [&] {
    auto s = std::make_unique<BcStream>();
    int sub = 0, nsize = 0;
    bc_open("bc.txt", *s, 3, sub, nsize, 2000000000, 1);
  });
  EXPECT_EQ(out, console("bc_open", "Boundary Conditions file contains 123456 storm events, while "
                                    "KVL_RUN_NUM_STORMEVENTS asks for 2000000000"));
}

TEST(BcTimeSeries, NegativeDischargeIsRefusedWithItsLine) {
  TsFile f(header(2, 0, 1, "60"), "0\n1 1\n2 0\n# later\n60\n1 1\n2 -5.0\n");
  std::string out = fatal_line(f.d, [&] {
    bc_ts_in(*f.s, *f.bc, 1, 3);
    bc_ts_in(*f.s, *f.bc, 2, 3);
  });
  EXPECT_EQ(out, console("bc_ts_in",
                         "Negative discharge -5.0 at time    60.00, input entry    2, at line   15"));
  // No discharge at all is an inflow like any other.
  TsFile g(header(1, 0, 1, "60"), "0\n1 0\n60\n1 0.0\n");
  bc_ts_in(*g.s, *g.bc, 1, 3);
  bc_ts_in(*g.s, *g.bc, 2, 3);
  // Both sets hold zero, written "0" and "0.0", so at 30 s node 1's inflow is exactly zero.
  bc_ts_q(30.0f, *g.bc);
  EXPECT_EQ(g.bc->BC_INFLOW[1], 0.0f);
}
