// The chart data file: every request it can make, the count warnings and
// every refusal, as one table of files. Each case runs the output set-up in
// a child process (fatal faults end the process) with an output type that
// creates no files, and compares what the child prints: the warnings, then
// a listing of the requests read, or the fatal report.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "model/output/mp_setup.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// Builds the exact text the child prints when mp_md_in stops the run, trailing newline included;
// outputs are compared whole, so the prefix must match byte for byte.
std::string fatal(const std::string& message) { return "korvel: [mp_md_in]: " + message + "\n"; }

std::string bad_line(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%5d", n);
  return fatal(std::string("Error in chart data file. Incorrect entry at line number") + b);
}

// The report for a word that is no chart identifier, such as lower-case "ts" or "Snap".
const std::string kInvalid = fatal("Invalid entry. Expected a valid chart identifier");

// Prints nothing when nvar is 0; otherwise the kind, the count and codes 1..nvar of the 1-based
// list, e.g. "TS 2: 1 4". The loop also stops at MP_MAXVAR so it never reads past the list.
void list_codes(std::ostream& o, const char* kind, int nvar, const OutputRequests::CodeList& v) {
  if (nvar == 0) return;
  o << kind << ' ' << nvar << ':';
  for (int j = 1; j <= nvar && j <= MP_MAXVAR; ++j) o << ' ' << v[j];
  o << '\n';
}

// Collects every node from 1 to IPND whose interval is nonzero, as node=interval in node order,
// e.g. "5=10 7=1"; zero means not requested, and the line is written only if some node holds an
// interval.
void list_intervals(std::ostream& o, const char* kind, const NodeArray<int>& intv) {
  std::ostringstream s;
  for (int n = 1; n <= IPND; ++n)
    if (intv[n] != 0) s << ' ' << n << '=' << intv[n];
  if (!s.str().empty()) o << kind << " intervals:" << s.str() << '\n';
}

// The requests read, one line per kind that holds any.
std::string listing(const OutputRequests& mp) {
  // The first line is always written, so an empty file lists as "on 0 cs 0 sz 0"; the kinds then
  // follow in a fixed order that the expected strings repeat.
  std::ostringstream o;
  o << "on " << mp.MP_ON << " cs " << mp.MP_CS_ON << " sz " << mp.MP_SZ_ON << '\n';
  list_codes(o, "TS", mp.MP_TS_NVAR, mp.MP_TS_VARS);
  list_intervals(o, "TS", mp.MP_TS_INTV);
  list_intervals(o, "CS", mp.MP_CS_INTV);
  list_codes(o, "SZ", mp.MP_SZ_NVAR, mp.MP_SZ_VARS);
  list_intervals(o, "SZ", mp.MP_SZ_INTV);
  list_codes(o, "PR", mp.MP_PR_NVAR, mp.MP_PR_VARS);
  // Each profile chart prints its interval, then nodes 1..MP_PR_NNODE[i]; a chart that kept no
  // node prints "chart 2 every 0:" with nothing after the colon.
  for (int i = 1; i <= mp.MP_PR_NCHART; ++i) {
    o << "chart " << i << " every " << mp.MP_PR_INTV[i] << ':';
    for (int k = 1; k <= mp.MP_PR_NNODE[i]; ++k) o << ' ' << mp.MP_PR_NODES(i, k);
    o << '\n';
  }
  // A snapshot interval of 0 means none, so no SNP line is printed.
  if (mp.MP_SNP_INTV != 0) o << "SNP " << mp.MP_SNP_INTV << '\n';
  return o.str();
}

// Runs the set-up in `d` on `file` (written as chart.dat unless null) and
// returns what the child printed.
kvltest::RunResult read_chart(const TempDir& d, const char* file,
                              const std::string& name = "chart.dat") {
  // The file is always written under the name chart.dat, while `name` is what the set-up is told
  // to open; this lets a case name a file that is absent, blank or a directory. With a null file
  // nothing is written.
  if (file) kvltest::write_file(d.file("chart.dat"), file);
  return kvltest::run_function(
      [&] {
        auto run = std::make_unique<RunSettings>();
        auto net = std::make_unique<Network>();
        auto mp = std::make_unique<OutputRequests>();
        run->KVL_MD_FILE_NAME = name;
        run->KVL_MP_FILE_TYPE = 2;  // creates no result files
        // The network size that the node warnings compare against: nodes 31 and up are left out
        // with a warning, while node 0 or 1501 is refused outright.
        net->ND_COUNT = 30;
        mp_setup(*run, *net, *mp);
        // Printed only after mp_setup returns, so the listing follows any warnings; a fatal fault
        // ends the child first, leaving only the report in its output.
        std::printf("%s", listing(*mp).c_str());
      },
      d.path);
}

// Space-separated integers from..to with no trailing space: codes(1, 3) gives "1 2 3", and from
// greater than to gives "".
std::string codes(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += std::to_string(c) + (c < to ? " " : "");
  return s;
}

}  // namespace

TEST(ChartFile, RequestsWarningsAndRefusals) {
  const std::string none = "on 0 cs 0 sz 0\n";
  // One PR section with one code and one chart at interval 0 naming nodes 1 to 30, one per line;
  // cases append a second PR section after it. The expected listings then show "PR 1: 1", the code
  // of that later section.
  const std::string nodes30 = "PR\n1\n2\n1\n30 0\n" + [] {
    std::string s;
    for (int n = 1; n <= 30; ++n) s += std::to_string(n) + "\n";
    return s;
  }();
  // `what` labels the failure trace, `out` is the child's whole expected output, and status is 1
  // for every refusal and 0 otherwise.
  struct Case {
    const char* what;
    std::string file;
    std::string out;
    int status = 0;
  };
  const Case cases[] = {
      {"an empty file requests nothing", "", none},
      {"comments and blank lines only", "# charts\n\n   \n  # indented comment\n", none},
      {"every kind of chart, with comments and commas",
       "# results of the test basin\n"
       "TS   # time series\n2\n1, 4\n2\n5 10\n7 1\n"
       "CS\n1\n3 2   # section at node 3\n"
       "SZ\n1\n41\n1\n9 5\n"
       "PR\n2\n2 3\n2\n3 10\n1\n2\n4\n2 0\n6\n8\n"
       "SNP\n50\n",
       "on 1 cs 1 sz 1\nTS 2: 1 4\nTS intervals: 5=10 7=1\nCS intervals: 3=2\nSZ 1: 41\n"
       "SZ intervals: 9=5\nPR 2: 2 3\nchart 1 every 10: 1 2 4\nchart 2 every 0: 6 8\nSNP 50\n"},
      {"an identifier line holding PR and a number starts PR; the number is ignored",
       "PR 3\n1\n7\n1\n1 5\n4\n", "on 1 cs 0 sz 0\nPR 1: 7\nchart 1 every 5: 4\n"},
      {"identifier items end at a comma or a slash", "TS,x\n1\n1\n1\n2 3\nSNP/9\n4\n",
       "on 1 cs 0 sz 0\nTS 1: 1\nTS intervals: 2=3\nSNP 4\n"},
      {"a short codes line keeps the presets, -1 to entry 10 and 0 beyond",
       "TS\n12\n1 2\n1\n3 1\n",
       "on 1 cs 0 sz 0\nTS 12: 1 2 -1 -1 -1 -1 -1 -1 -1 -1 0 0\nTS intervals: 3=1\n"},
      {"a TS node keeps its shortest interval: 10 then 4", "TS\n1\n1\n2\n5 10\n5 4\n",
       "on 1 cs 0 sz 0\nTS 1: 1\nTS intervals: 5=4\n"},
      {"4 then 10 keeps 4; a later 0 turns the node off",
       "TS\n1\n1\n2\n5 4\n5 10\nTS\n1\n1\n1\n5 0\n", "on 1 cs 0 sz 0\nTS 1: 1\n"},
      {"a CS or SZ node named twice keeps its last interval",
       "CS\n2\n3 2\n3 7\nSZ\n1\n42\n2\n4 1\n4 9\n",
       "on 1 cs 1 sz 1\nCS intervals: 3=7\nSZ 1: 42\nSZ intervals: 4=9\n"},
      {"a node line without an interval takes the previous line's", "CS\n3\n1 6\n2\n3\n",
       "on 1 cs 1 sz 0\nCS intervals: 1=6 2=6 3=6\n"},
      {"31 time-series variables warn and keep the first 30 codes",
       "TS\n31\n" + codes(1, 31) + "\n1\n1 1\n",
       "Warning: Number of variables forTime Series chart output is too large\non 1 cs 0 sz 0\n"
       "TS 30: " + codes(1, 30) + "\nTS intervals: 1=1\n"},
      {"31 size-class and profile variables warn likewise",
       "SZ\n31\n41\n1\n1 1\nPR\n40\n1\n1\n1 1\n2\n",
       "Warning: Number of variables for Size Class chart output is too large\n"
       "Warning: Number of variables for Profile chart output is too large\n"
       "on 1 cs 0 sz 1\nSZ 30: 41 -1 -1 -1 -1 -1 -1 -1 -1 -1"
           " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nSZ intervals: 1=1\n"
           "PR 30: 1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
           "chart 1 every 1: 2\n"},
      {"31 profile charts warn and keep 30; the line of chart 31 is no identifier",
       [&] {
         // The header asks for 31 charts, one over the 30 kept; after 30 charts the "1 0" line of
         // chart 31 is read where an identifier is expected, hence the warning followed by
         // kInvalid.
         std::string s = "PR\n1\n1\n31\n";
         for (int i = 1; i <= 31; ++i) s += "1 0\n" + std::to_string(i) + "\n";
         return s;
       }(),
       "Warning: Number of Profile charts is too large\n" + kInvalid, 1},
      {"a file that ends inside a chart keeps what was read", "PR\n1\n2\n2\n3 1\n5\n",
       "on 1 cs 0 sz 0\nPR 1: 2\nchart 1 every 1: 5 0 0\nchart 2 every 0:\n"},
      {"only a snapshot interval: snapshots stay off", "SNP\n10\n", "on 0 cs 0 sz 0\nSNP 10\n"},
      {"a second PR section adds charts after the first", nodes30 + "PR\n1\n1\n2\n1 0\n7\n",
       "on 1 cs 0 sz 0\nPR 1: 1\nchart 1 every 0: " + codes(1, 30) + "\nchart 2 every 0: 7\n"},
      // The chart counter is not reset: chart 2 is read, and as it never
      // equals the section's count of 1 the lines after it are chart lines
      // to the end of the file. Profiles are written for 1 chart.
      {"a second PR section whose count the charts have passed reads on",
       nodes30 + "PR\n1\n1\n1\n1 0\n7\n2 5\n8\n9\n",
       "on 1 cs 0 sz 0\nPR 1: 1\nchart 1 every 0: " + codes(1, 30) + "\n"},
      {"a profile chart count of 0 requests no profile", "PR\n1\n1\n0\n1 5\n4\n",
       "on 0 cs 0 sz 0\nPR 1: 1\n"},
      // A node the 30-node network does not have is left out of its chart
      // with a warning naming its line; a profile chart left without a node
      // writes no profile.
      {"nodes beyond the network are left out",
       "TS\n1\n1\n2\n31 1\n5 2\nCS\n1\n40 1\nSZ\n1\n41\n1\n31 1\n"
       "PR\n1\n1\n2\n3 0\n4\n31\n6\n1 0\n32\n",
       "Warning: Node 31 at line 5 of chart data file chart.dat is not a node of the network (30 "
       "nodes): left out\n"
       "Warning: Node 40 at line 9 of chart data file chart.dat is not a node of the network (30 "
       "nodes): left out\n"
       "Warning: Node 31 at line 14 of chart data file chart.dat is not a node of the network (30 "
       "nodes): left out\n"
       "Warning: Node 31 at line 21 of chart data file chart.dat is not a node of the network (30 "
       "nodes): left out\n"
       "Warning: Node 32 at line 24 of chart data file chart.dat is not a node of the network (30 "
       "nodes): left out\n"
       "Warning: Profile chart 2 of chart data file chart.dat has no node of the network: no "
       "profile is written for it\n"
       "on 1 cs 1 sz 1\nTS 1: 1\nTS intervals: 5=2\nSZ 1: 41\nPR 1: 1\nchart 1 every 0: 4 6\n"
       "chart 2 every 0:\n"},
      {"values past 512 characters are cut off",
       "TS\n2\n" + std::string(510, ' ') + "1234 5\n1\n1 1\n",
       "on 1 cs 0 sz 0\nTS 2: 12 -1\nTS intervals: 1=1\n"},

      {"an identifier in lower case", "ts\n", kInvalid, 1},
      {"a word that is no identifier", "# c\nSnap\n", kInvalid, 1},
      {"an identifier line with no item", " ,TS\n", bad_line(1), 1},
      {"a value that is no integer, lines counted with comments and blanks",
       "# c\n\nTS\n# c\n1.5\n", bad_line(5), 1},
      {"a code that is no integer", "TS\n2\n1 x\n", bad_line(3), 1},
      {"node 0", "TS\n1\n1\n1\n0 1\n", bad_line(5), 1},
      {"node above the capacity", "CS\n1\n1501 1\n", bad_line(3), 1},
      {"a time-series node count of 0", "TS\n1\n1\n0\nSNP\n1\n", bad_line(4), 1},
      {"a negative cross-section node count", "CS\n-1\n", bad_line(2), 1},
      {"a size-class node count of 0", "SZ\n1\n41\n0\n", bad_line(4), 1},
      {"after a profile chart count of 0 an identifier is read as a chart line",
       "PR\n1\n1\n0\n1 5\n4\nSNP\n3\n", bad_line(7), 1},
      {"a profile chart of 0 nodes", "PR\n1\n1\n1\n0 5\n", bad_line(5), 1},
      {"a profile chart of more nodes than the capacity", "PR\n1\n1\n1\n1501 5\n", bad_line(5), 1},
      {"a profile node above the capacity", "PR\n1\n1\n1\n2 5\n3\n1501\n", bad_line(7), 1},
      {"a chart line past the 30 charts the file can hold",
       [] {
         std::string s = "PR\n1\n1\n30\n";
         for (int i = 1; i <= 30; ++i) s += "1 0\n" + std::to_string(i) + "\n";
         return s + "PR\n1\n1\n1\n1 0\n7\n";
       }(),
       bad_line(69), 1},
  };
  // A fresh TempDir per case leaves no chart.dat or other file from an earlier case, and
  // SCOPED_TRACE names the failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // The default name is chart.dat, so the set-up reads exactly the file just written.
    auto r = read_chart(d, c.file.c_str());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(ChartFile, NamesThatCannotBeRead) {
  {
    SCOPED_TRACE("a file that does not exist is made empty and requests nothing");
    TempDir d;
    auto r = kvltest::run_function(
        [&] {
          auto mp = std::make_unique<OutputRequests>();
          // Calls mp_md_in directly on a name that does not exist. The expected output shows zero
          // counts for TS, CS and SZ and no snapshot interval, and the checks after it show the
          // file was created empty.
          MpSectionCounts c = mp_md_in("new.dat", *mp);
          std::printf("%d %d %d %d\n", c.ts, c.cs, c.sz, mp->MP_SNP_INTV);
        },
        d.path);
    EXPECT_EQ(r.out, "0 0 0 0\n");
    EXPECT_TRUE(kvltest::file_exists(d.file("new.dat")));
    EXPECT_EQ(kvltest::read_file(d.file("new.dat")), "");
  }
  {
    // A name of one space asks for no charts; the check below shows nothing is created under that
    // name either.
    SCOPED_TRACE("a blank name asks for no charts and makes no file");
    TempDir d;
    // A null file writes no chart.dat, so only the name decides what the set-up opens.
    auto r = read_chart(d, nullptr, " ");
    EXPECT_EQ(r.out, "on 0 cs 0 sz 0\n");
    EXPECT_FALSE(kvltest::file_exists(d.file(" ")));
  }
  // One directory serves both checks below, since neither run writes a file into it.
  TempDir d;
  EXPECT_EQ(read_chart(d, nullptr, "no/such/dir.dat").out,
            fatal("Error opening chart data fileno/such/dir.dat"));
  // A directory opens but cannot be read.
  EXPECT_EQ(read_chart(d, nullptr, ".").out,
            fatal("Error reading chart data file.at line number    0"));
}
