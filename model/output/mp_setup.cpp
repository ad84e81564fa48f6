// Output set-up: reads the chart data file into the chart requests and
// creates the result files or tables of the chosen output type.
#include "model/output/mp_setup.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/output/mp_tables.hpp"
#include "model/output/mp_text.hpp"
#include "model/output/result_files.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/text_lines.hpp"

namespace kvl {

namespace {

constexpr const char* kRoutine = "mp_md_in";
constexpr std::size_t kLineLen = 512;

[[noreturn]] void bad_entry(int line_no) {
  err_handler(kRoutine,
              "Error in chart data file. Incorrect entry at line number" + fmt_i(line_no, 5));
}

// The first item of an identifier line as 5 characters: items end at a
// blank, tab, comma or slash; a longer item is cut, a shorter one filled out
// with blanks. False when the line holds no item before a separator.
bool read_identifier(std::string_view line, std::string& id) {
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::size_t e = line.find_first_of(" \t,/", b);
  std::string_view item = line.substr(b, e == std::string_view::npos ? line.size() - b : e - b);
  if (item.empty()) return false;
  id = fixed_text(item, 5);
  return true;
}

// Fills `items` from the line's integers. A line with fewer values leaves
// the remaining items as they were; a value that is not an integer is fatal.
void read_ints(std::string_view line, int line_no, std::vector<FreeItem> items) {
  auto toks = ff_tokens(line);
  std::size_t next = 0, filled = 0;
  if (ff_fill(toks, &next, items.data(), items.size(), &filled) == FreeStatus::bad_value)
    bad_entry(line_no);
}

void read_codes(std::string_view line, int line_no, int nvar, OutputRequests::CodeList& vars) {
  std::vector<FreeItem> items;
  for (int j = 1; j <= nvar; ++j) items.push_back(item(vars[j]));
  read_ints(line, line_no, items);
}

// A variable count above the capacity warns and is cut to it.
void cap_count(int& count, const char* warning) {
  if (count > MP_MAXVAR) {
    std::printf("%s\n", warning);
    count = MP_MAXVAR;
  }
}

bool valid_node(int n) { return n >= 1 && n <= IPND; }

enum class Expect {
  ident, pr_nvar, pr_vars, pr_ncharts, pr_chart, pr_node, ts_nvar, ts_vars, ts_count, ts_node,
  cs_count, cs_node, sz_nvar, sz_vars, sz_count, sz_node, snp_intv
};

}  // namespace

MpSectionCounts mp_md_in(const std::string& name, OutputRequests& mp, int nd_count) {
  MpSectionCounts counts;
  mp.MP_SNP_INTV = 0;
  const std::string path(trim_trailing(fixed_text(name, name.size())));
  TextReader r;
  if (!tr_open(r, path, kLineLen)) {
    // A chart data file that does not exist yet is made, empty: no charts.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) err_handler(kRoutine, "Error opening chart data file" + path);
    std::fclose(f);
    return counts;
  }

  Expect expect = Expect::ident;
  int chart = 0;     // profile charts read so far in the file
  int k = 0;         // node lines read in the current chart or section
  int m = 0;         // node count of the current TS, CS or SZ section
  int n = 0, v = 0;  // node and interval of a node line; kept when a line omits them
  int declared = 0;  // node lines of the current profile chart
  int kept = 0;      // its nodes that the network has
  // A node the network does not have would be charted with values that are
  // none of its own (or not at all): the line is left out, with a warning.
  auto in_network = [&](int node, int ln) {
    if (node <= nd_count) return true;
    std::printf("Warning: Node %d at line %d of chart data file %s is not a node of the network "
                "(%d nodes): left out\n",
                node, ln, path.c_str(), nd_count);
    return false;
  };
  std::string line;
  while (tr_next_data(r, line)) {
    const int ln = r.line_no;
    switch (expect) {
      case Expect::ident: {
        std::string id;
        if (!read_identifier(line, id)) bad_entry(ln);
        if (id == "PR   ") {
          expect = Expect::pr_nvar;
        } else if (id == "TS   ") {
          counts.ts = 0;
          expect = Expect::ts_nvar;
        } else if (id == "CS   ") {
          counts.cs = 0;
          expect = Expect::cs_count;
        } else if (id == "SZ   ") {
          counts.sz = 0;
          expect = Expect::sz_nvar;
        } else if (id == "SNP  ") {
          expect = Expect::snp_intv;
        } else {
          err_handler(kRoutine, "Invalid entry. Expected a valid chart identifier");
        }
        break;
      }

      case Expect::pr_nvar:
        read_ints(line, ln, {item(mp.MP_PR_NVAR)});
        cap_count(mp.MP_PR_NVAR,
                  "Warning: Number of variables for Profile chart output is too large");
        expect = Expect::pr_vars;
        break;
      case Expect::pr_vars:
        read_codes(line, ln, mp.MP_PR_NVAR, mp.MP_PR_VARS);
        expect = Expect::pr_ncharts;
        break;
      case Expect::pr_ncharts:
        // A count of 0 or less is taken as it is: the chart lines that
        // follow never reach it, and no profile is written.
        read_ints(line, ln, {item(mp.MP_PR_NCHART)});
        if (mp.MP_PR_NCHART > MP_MAXCHART) {
          std::printf("Warning: Number of Profile charts is too large\n");
          mp.MP_PR_NCHART = MP_MAXCHART;
        }
        expect = Expect::pr_chart;
        break;
      case Expect::pr_chart:
        // The chart counter runs on over a second PR section; a section
        // whose count it has already passed reads chart lines until the
        // file ends. A chart beyond the last slot is refused.
        if (chart + 1 > MP_MAXCHART) bad_entry(ln);
        ++chart;
        read_ints(line, ln, {item(mp.MP_PR_NNODE[chart]), item(mp.MP_PR_INTV[chart])});
        if (mp.MP_PR_NNODE[chart] <= 0 || mp.MP_PR_NNODE[chart] > IPND) bad_entry(ln);
        declared = mp.MP_PR_NNODE[chart];
        k = kept = 0;
        expect = Expect::pr_node;
        break;
      case Expect::pr_node: {
        ++k;
        int node = mp.MP_PR_NODES(chart, kept + 1);
        read_ints(line, ln, {item(node)});
        if (!valid_node(node)) bad_entry(ln);
        if (in_network(node, ln)) mp.MP_PR_NODES(chart, ++kept) = node;
        if (k == declared) {
          // The chart holds the nodes kept; one left without any writes no
          // profile.
          mp.MP_PR_NNODE[chart] = kept;
          if (kept == 0)
            std::printf("Warning: Profile chart %d of chart data file %s has no node of the "
                        "network: no profile is written for it\n",
                        chart, path.c_str());
          expect = chart == mp.MP_PR_NCHART ? Expect::ident : Expect::pr_chart;
        }
        break;
      }

      case Expect::ts_nvar:
        read_ints(line, ln, {item(mp.MP_TS_NVAR)});
        cap_count(mp.MP_TS_NVAR,
                  "Warning: Number of variables forTime Series chart output is too large");
        expect = Expect::ts_vars;
        break;
      case Expect::ts_vars:
        read_codes(line, ln, mp.MP_TS_NVAR, mp.MP_TS_VARS);
        expect = Expect::ts_count;
        break;
      case Expect::ts_count:
        read_ints(line, ln, {item(counts.ts)});
        if (counts.ts <= 0) bad_entry(ln);
        m = counts.ts;
        k = 0;
        expect = Expect::ts_node;
        break;
      case Expect::ts_node: {
        ++k;
        read_ints(line, ln, {item(n), item(v)});
        if (!valid_node(n)) bad_entry(ln);
        if (in_network(n, ln)) {
          // A node named again keeps the shortest positive interval; 0 turns
          // it off.
          int& cur = mp.MP_TS_INTV[n];
          if (cur == 0 || (cur > 0 && cur > v)) cur = v;
        }
        if (k == m) expect = Expect::ident;
        break;
      }

      case Expect::cs_count:
        read_ints(line, ln, {item(counts.cs)});
        if (counts.cs <= 0) bad_entry(ln);
        m = counts.cs;
        k = 0;
        expect = Expect::cs_node;
        break;
      case Expect::cs_node:
        ++k;
        read_ints(line, ln, {item(n), item(v)});
        if (!valid_node(n)) bad_entry(ln);
        if (in_network(n, ln)) mp.MP_CS_INTV[n] = v;
        if (k == m) expect = Expect::ident;
        break;

      case Expect::sz_nvar:
        read_ints(line, ln, {item(mp.MP_SZ_NVAR)});
        cap_count(mp.MP_SZ_NVAR,
                  "Warning: Number of variables for Size Class chart output is too large");
        expect = Expect::sz_vars;
        break;
      case Expect::sz_vars:
        read_codes(line, ln, mp.MP_SZ_NVAR, mp.MP_SZ_VARS);
        expect = Expect::sz_count;
        break;
      case Expect::sz_count:
        read_ints(line, ln, {item(counts.sz)});
        if (counts.sz <= 0) bad_entry(ln);
        m = counts.sz;
        k = 0;
        expect = Expect::sz_node;
        break;
      case Expect::sz_node:
        ++k;
        read_ints(line, ln, {item(n), item(v)});
        if (!valid_node(n)) bad_entry(ln);
        if (in_network(n, ln)) mp.MP_SZ_INTV[n] = v;
        if (k == m) expect = Expect::ident;
        break;

      case Expect::snp_intv:
        read_ints(line, ln, {item(mp.MP_SNP_INTV)});
        expect = Expect::ident;
        break;
    }
  }
  if (std::ferror(r.fp)) {
    const int ln = r.line_no;
    tr_close(r);
    err_handler(kRoutine,
                "Error reading chart data file" + path + "at line number" + fmt_i(ln, 5));
  }
  tr_close(r);
  return counts;
}

void mp_pr_dist(OutputRequests& mp, const NodeArray<float>& RC_LENGTH) {
  for (int i = 1; i <= mp.MP_PR_NCHART; ++i) {
    mp.MP_PR_DIST(i, 1) = 0.0f;
    for (int j = 2; j <= mp.MP_PR_NNODE[i]; ++j) {
      // Node entries of a chart cut short by the end of the file are 0.
      const int node = mp.MP_PR_NODES(i, j - 1);
      const float len = node >= 1 ? RC_LENGTH[node] : 0.0f;
      mp.MP_PR_DIST(i, j) = mp.MP_PR_DIST(i, j - 1) + (len > 0.0f ? len : 0.0f);
    }
  }
}

bool mp_setup(const RunSettings& run, const Network& net, OutputRequests& mp) {
  // 1. Clear the requests; result files still held from an earlier run in
  // the process are closed before their headers are written anew.
  close_result_files(nullptr, 0);
  mp.MP_ON = false;
  mp.MP_CS_ON = false;
  mp.MP_SZ_ON = false;
  mp.MP_TS_NVAR = mp.MP_SZ_NVAR = mp.MP_PR_NVAR = mp.MP_PR_NCHART = 0;
  std::fill(mp.MP_PR_NODES_v.begin(), mp.MP_PR_NODES_v.end(), 0);
  for (int j = 1; j <= 10; ++j) mp.MP_TS_VARS[j] = mp.MP_SZ_VARS[j] = mp.MP_PR_VARS[j] = -1;
  const bool date_on = run.DATE_ON;
  const int type = run.KVL_MP_FILE_TYPE;

  bool written = true;  // every header file created and written

  // 2. The chart data file; a blank name asks for no charts.
  MpSectionCounts counts;
  if (!trim_blanks(fixed_text(run.KVL_MD_FILE_NAME, run.KVL_MD_FILE_NAME.size())).empty())
    counts = mp_md_in(run.KVL_MD_FILE_NAME, mp, net.ND_COUNT);

  // 3. Time series.
  if (counts.ts > 0 && mp.MP_TS_NVAR > 0) {
    mp.MP_ON = true;
    if (type == 0) mp_ts_ini(run.KVL_MP_TS_FILE_NAME, mp.MP_TS_NVAR, mp.MP_TS_VARS, date_on);
    if (type == 1)
      written &= mp_ts_hdr(run.KVL_MP_TS_FILE_NAME, mp.MP_TS_NVAR, mp.MP_TS_VARS, date_on,
                           mp.MP_TS_INTV, net.ND_COUNT);
  }
  // 4. Profiles: text files only.
  if (mp.MP_PR_NVAR > 0 && mp.MP_PR_NCHART > 0) {
    mp.MP_ON = true;
    if (type == 1) {
      for (int i = 1; i <= mp.MP_PR_NCHART; ++i)
        if (mp.MP_PR_NNODE[i] > 0)
          written &= mp_pr_hdr(run.KVL_MP_TS_FILE_NAME, mp.MP_PR_NVAR, mp.MP_PR_VARS, date_on,
                             mp.MP_PR_NODES(i, 1),
                             mp.MP_PR_NODES(i, std::max(mp.MP_PR_NNODE[i], 1)));
    }
    mp_pr_dist(mp, net.RC_LENGTH);
  }
  // 5. Size classes.
  if (mp.MP_SZ_NVAR > 0 && counts.sz > 0) {
    mp.MP_ON = true;
    mp.MP_SZ_ON = true;
    if (type == 0) mp_sz_ini(run.KVL_MP_SZ_FILE_NAME, mp.MP_SZ_NVAR, mp.MP_SZ_VARS, date_on);
    if (type == 1)
      written &= mp_sz_hdr(run.KVL_MP_SZ_FILE_NAME, mp.MP_SZ_NVAR, mp.MP_SZ_VARS, date_on,
                           mp.MP_SZ_INTV, net.ND_COUNT);
  }
  // 6. Cross sections.
  if (counts.cs > 0) {
    mp.MP_CS_ON = true;
    mp.MP_ON = true;
    if (type == 0) mp_cs_ini(run.KVL_MP_CS_FILE_NAME, date_on);
    if (type == 1)
      written &= mp_cs_hdr(run.KVL_MP_CS_FILE_NAME, date_on, mp.MP_CS_INTV, net.ND_COUNT);
  }
  // 7. Any other output type creates nothing; the first result write stops
  // the run.
  return written;
}

}  // namespace kvl
