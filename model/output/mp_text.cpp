// Result text files: headers at set-up, lines appended after each step.
#include "model/output/mp_text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/output/result_files.hpp"
#include "support/fixed_point.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

// A node column: its array and, for a level code, the node each node's
// value comes from (ResultArrays::LEVEL_NODE); null for the node itself.
struct Column {
  const NodeArray<float>* a;
  const NodeArray<int>* at;
};
using Columns = std::vector<Column>;
using ClassColumns = std::vector<const NodeClassArray<float>*>;

// Appends v as "%#G": six significant digits with trailing zeros and the
// decimal point kept, exponent form below 1e-4 and from 1e6 on.
void put_g(std::string& s, float v) {
  char b[16];
  s.append(b, print_sharp_g(b, b + sizeof b, static_cast<double>(v)));
}

// Appends v as "%f": fixed point, 6 decimals (the text of a float has at
// most 47 characters).
void put_f(std::string& s, float v) {
  char b[64];
  s.append(b, print_fixed(b, b + sizeof b, static_cast<double>(v), 6));
}

void put_d(std::string& s, int v) { s += std::to_string(v); }

// Event, step, simulated time, accumulated time and, in dated mode, date and
// hour: the leading fields of every step's line or block.
std::string step_fields(const MpStep& t, bool date_on) {
  std::string s;
  put_d(s, t.event);
  s += '\t';
  put_d(s, t.step);
  s += '\t';
  put_f(s, t.sim_time);
  s += '\t';
  put_f(s, t.acc_time);
  if (date_on) {
    s += '\t';
    put_d(s, t.date);
    s += '\t';
    put_f(s, t.hour);
  }
  return s;
}

std::string hydrograph_head(bool date_on) {
  return date_on ? "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc\tDate\tHour"
                 : "# Hydrograph\tTime_Step\tSim_Time\tSim_Time_Acc";
}

// A tab and the column name of every listed code that is 0 or more.
std::string column_names(int nvar, const MpCodes& vars) {
  std::string s;
  for (int j = 1; j <= nvar; ++j)
    if (vars[j] >= 0) s += '\t' + mp_var_name(vars[j]);
  return s;
}

Columns node_columns(int nvar, const MpCodes& vars, const ResultArrays& r) {
  Columns c;
  for (int j = 1; j <= nvar; ++j)
    if (vars[j] >= 0)
      c.push_back({mp_node_array(vars[j], r), mp_level_code(vars[j]) ? &r.LEVEL_NODE : nullptr});
  return c;
}

ClassColumns class_columns(int nvar, const MpCodes& vars, const ResultArrays& r) {
  ClassColumns c;
  for (int j = 1; j <= nvar; ++j)
    if (vars[j] >= 0) c.push_back(mp_class_array(vars[j], r));
  return c;
}

// The values of node n's columns into v. A column whose code names no
// array for the writer holds 0, and so does every column of node 0 (the
// entries of a profile chart cut short by the end of the chart data file).
void gather(float* v, const Columns& cols, int n) {
  for (const Column& c : cols)
    *v++ = c.a && n >= 1 && n <= IPND ? (*c.a)[c.at ? (*c.at)[n] : n] : 0.0f;
}

void put_values(std::string& s, const Columns& cols, int n) {
  float v[MP_MAXVAR];
  gather(v, cols, n);
  const std::size_t at = s.size();
  s.resize(at + cols.size() * kValueRoom);
  s.resize(static_cast<std::size_t>(put_value_texts(s.data() + at, v, cols.size()) - s.data()));
}

// A chart at every step (interval 1, a network charted at every node) is
// due without the division.
bool due(int intv, const MpStep& t) {
  return t.last || intv == 1 || (intv > 0 && t.step % intv == 0);
}

int node_limit(int nd_count) { return std::clamp(nd_count, 0, IPND); }

std::string node_file(const std::string& prefix, const char* kind, int n) {
  return prefix + kind + std::to_string(n) + ".txt";
}

// A result file open for one call. Writes are buffered, so a failed write
// may first show when the buffer is flushed, at a later line or at the close.
struct OutFile {
  std::FILE* f = nullptr;
  bool failed = false;
  bool open(const std::string& path, const char* mode) {
    f = std::fopen(path.c_str(), mode);
    return f != nullptr;
  }
  // False when the line could not be written.
  bool put(const std::string& line) {
    if (std::fputs(line.c_str(), f) != EOF) return true;
    failed = true;
    return false;
  }
  // False when the close found a write that had not been reported yet.
  bool close() {
    bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok || failed;
  }
};

// The warning of a line that could not be written to the file of node n
// (a profile chart: its last node), also when the failure shows only at the
// close of a file held through the event.
void warn_write(ResultKind kind, int n, int event) {
  switch (kind) {
    case ResultKind::ts:
      std::printf("mp_ts_txt: Warning: Error when writing to text file, day %d, node %d\n", event,
                  n);
      break;
    case ResultKind::pr:
      std::printf("mp_pr_txt: Warning: Error when writing to text file, day %d, node %d\n", event,
                  n);
      break;
    case ResultKind::cs:
      std::printf("mp_cs_txt: Warning: Error when writing to text file, day %d, node %d\n", event,
                  n);
      break;
    case ResultKind::sz:
      std::printf(
          "mp_sz_txt: Warning: Error when writing to text file,                          day %d, "
          "node %d\n",
          event, n);
      break;
  }
}

// Creates or empties a header file and writes its header. False when the
// file cannot be created, which ends the creation of that kind's files;
// `*written` is cleared when the file was not created or its header could
// not be written.
bool write_header(const char* routine, const std::string& path, const std::string& text,
                  bool* written) {
  OutFile out;
  if (!out.open(path, "w")) {
    std::fprintf(stderr, "Error when opening output file %s\n", path.c_str());
    *written = false;
    return false;
  }
  bool ok = out.put(text);
  if (!out.close()) ok = false;
  if (!ok) {
    std::printf("%s: Warning: Error when writing to text file\n", routine);
    *written = false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers.

bool mp_ts_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on,
               const NodeArray<int>& intv, int nd_count) {
  const std::string head = hydrograph_head(date_on) + column_names(nvar, vars) + "\n";
  bool written = true;
  for (int n = 1; n <= node_limit(nd_count); ++n)
    if (intv[n] > 0 && !write_header("mp_ts_hdr", node_file(prefix, "_ts-", n), head, &written))
      break;
  return written;
}

bool mp_sz_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on,
               const NodeArray<int>& intv, int nd_count) {
  const std::string head =
      hydrograph_head(date_on) + "\tSed_Class" + column_names(nvar, vars) + "\n";
  bool written = true;
  for (int n = 1; n <= node_limit(nd_count); ++n)
    if (intv[n] > 0 && !write_header("mp_sz_hdr", node_file(prefix, "_sz-", n), head, &written))
      break;
  return written;
}

bool mp_cs_hdr(const std::string& prefix, bool date_on, const NodeArray<int>& intv, int nd_count) {
  const std::string head = hydrograph_head(date_on) + "\n# W_Coord\tZ_Coord\n";
  bool written = true;
  for (int n = 1; n <= node_limit(nd_count); ++n)
    if (intv[n] > 0 && !write_header("mp_cs_hdr", node_file(prefix, "_cs-", n), head, &written))
      break;
  return written;
}

bool mp_pr_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on, int first,
               int last) {
  const std::string path =
      prefix + "_prf-" + std::to_string(first) + "-" + std::to_string(last) + ".txt";
  bool written = true;
  write_header("mp_pr_hdr", path,
               hydrograph_head(date_on) + "\n# Node\tDistance" + column_names(nvar, vars) + "\n",
               &written);
  return written;
}

// ---------------------------------------------------------------------------
// Lines of one step.

bool mp_ts_txt(const std::string& prefix, const MpStep& t, bool date_on, int nvar,
               const MpCodes& vars, const NodeArray<int>& intv, int nd_count,
               const ResultArrays& r) {
  const Columns cols = node_columns(nvar, vars, r);
  // The leading fields hold at most three integers and three "%f" texts of
  // a float (each at most 11 and 47 characters) and their tabs; a line
  // with its values fits the room of a result file's line.
  const std::string lead = step_fields(t, date_on);
  static_assert(3 * 11 + 3 * 47 + 5 <= kLeadRoom);
  static_assert(kLeadRoom + MP_MAXVAR * kValueRoom + 1 <= ResultFile::kLineRoom);
  NodeResultFiles files = node_result_files(ResultKind::ts, prefix);
  series_step(lead, cols.size(), t.event, warn_write);
  bool written = true;
  float v[MP_MAXVAR];
  for (int n = 1; n <= node_limit(nd_count); ++n) {
    if (intv[n] <= 0 || !due(intv[n], t)) continue;
    ResultFile& out = files.at(n);
    if (!out.is_open()) {
      const std::string path = node_file(prefix, "_ts-", n);
      if (!out.open(path)) {
        std::printf("Warning: Error when opening output file %s\n", path.c_str());
        return false;
      }
    }
    // A held file's line waits with the others (see result_files.hpp); a
    // file that is not held takes it now.
    gather(v, cols, n);
    if (out.held()) {
      series_line(n, v);
      continue;
    }
    char* p = out.room(lead.size() + cols.size() * kValueRoom + 1);
    p = std::copy(lead.begin(), lead.end(), p);
    p = put_value_texts(p, v, cols.size(), out.kept_texts(cols.size()));
    *p++ = '\n';
    bool ok = out.commit(p);
    if (!out.end_call()) ok = false;
    if (!ok) {
      warn_write(ResultKind::ts, n, t.event);
      written = false;
    }
  }
  if ((t.last || series_due()) && !write_series(warn_write)) written = false;
  return written;
}

bool mp_snp_txt(const std::string& prefix, const MpStep& t, int nvar, const MpCodes& vars,
                int snp_intv, int nd_count, const ResultArrays& r) {
  if (snp_intv <= 0 || !due(snp_intv, t)) return true;
  const std::string path = prefix + "_snp-s" + std::to_string(t.event) + "-t" +
                           std::to_string(t.step) + ".txt";
  OutFile out;
  // An existing snapshot of the same event and step is appended to.
  if (!out.open(path, "a")) {
    std::printf("Warning: Error when opening output file %s\n", path.c_str());
    return false;
  }
  if (!out.put("# Node" + column_names(nvar, vars) + "\n")) {
    out.close();
    std::printf("mp_snp_txt: Warning: Error when writing to text file\n");
    return false;
  }
  bool written = true;
  auto warn = [&](int n) {
    written = false;
    std::printf("mp_snp_txt: Warning: Error when writing to text file %s, node %d\n",
                path.c_str(), n);
  };
  const Columns cols = node_columns(nvar, vars, r);
  const int nodes = node_limit(nd_count);
  for (int n = 1; n <= nodes; ++n) {
    std::string line = std::to_string(n);
    put_values(line, cols, n);
    line += '\n';
    if (!out.put(line)) warn(n);
  }
  if (!out.close()) {
    if (nodes > 0) warn(nodes);
    else std::printf("mp_snp_txt: Warning: Error when writing to text file\n");
    written = false;
  }
  return written;
}

bool mp_pr_txt(const std::string& prefix, const MpStep& t, bool date_on, const OutputRequests& mp,
               int chart, const ResultArrays& r) {
  const int nnode = std::clamp(mp.MP_PR_NNODE[chart], 0, IPND);
  // A chart whose every node was left out (none is in the network).
  if (!due(mp.MP_PR_INTV[chart], t) || nnode == 0) return true;
  const int first = mp.MP_PR_NODES(chart, 1);
  const int last = mp.MP_PR_NODES(chart, std::max(nnode, 1));
  const std::string path =
      prefix + "_prf-" + std::to_string(first) + "-" + std::to_string(last) + ".txt";
  ResultFile& out = profile_result_file(path);
  if (!out.is_open() && !out.open(path)) {
    std::fprintf(stderr, "Error when opening output file %s\n", path.c_str());
    return false;
  }
  out.set_node(last);
  bool written = true;
  auto warn_head = [&] {
    written = false;
    std::printf("mp_pr_txt: Warning: Error when writing to text file, day %d\n", t.event);
  };
  auto warn_node = [&](int node) {
    written = false;
    std::printf("mp_pr_txt: Warning: Error when writing to text file, day %d, node %d\n",
                t.event, node);
  };
  if (!out.put(step_fields(t, date_on) + "\n")) warn_head();
  const Columns cols = node_columns(mp.MP_PR_NVAR, mp.MP_PR_VARS, r);
  for (int k = 1; k <= nnode; ++k) {
    const int node = mp.MP_PR_NODES(chart, k);
    std::string line = std::to_string(node) + '\t';
    put_f(line, mp.MP_PR_DIST(chart, k));
    put_values(line, cols, node);
    line += '\n';
    if (!out.put(line)) warn_node(node);
  }
  if (!out.end_call()) {
    if (nnode > 0) warn_node(last);
    else warn_head();
  }
  return written;
}

bool mp_cs_txt(const std::string& prefix, const MpStep& t, bool date_on,
               const NodeArray<int>& intv, int nd_count, const Sections& sec) {
  const std::string lead = step_fields(t, date_on) + "\n";
  bool written = true;
  for (int n = 1; n <= node_limit(nd_count); ++n) {
    if (intv[n] <= 0 || !due(intv[n], t)) continue;
    ResultFile& out = node_result_files(ResultKind::cs, prefix).at(n);
    if (!out.is_open()) {
      const std::string path = node_file(prefix, "_cs-", n);
      if (!out.open(path)) {
        std::fprintf(stderr, "Error when opening output file %s\n", path.c_str());
        return false;
      }
    }
    auto warn_head = [&] {
      written = false;
      std::printf("mp_cs_txt: Warning: Error when writing to cs text file, day %d, node %d\n",
                  t.event, n);
    };
    auto warn_point = [&] {
      written = false;
      std::printf("mp_cs_txt: Warning: Error when writing to text file, day %d, node %d\n",
                  t.event, n);
    };
    if (!out.put(lead)) warn_head();
    const int p0 = n == 1 ? 1 : sec.CS_LASTPT[n - 1] + 1;
    const int p1 = sec.CS_LASTPT[n];
    for (int p = p0; p <= p1; ++p) {
      std::string line;
      put_g(line, sec.CP_W[p]);
      line += '\t';
      put_g(line, sec.CP_Z[p]);
      line += '\n';
      if (!out.put(line)) warn_point();
    }
    if (!out.end_call()) {
      if (p1 >= p0) warn_point();
      else warn_head();
    }
  }
  return written;
}

bool mp_sz_txt(const std::string& prefix, const MpStep& t, bool date_on, int nvar,
               const MpCodes& vars, const NodeArray<int>& intv, int nd_count, int nclass,
               const ResultArrays& r) {
  const ClassColumns cols = class_columns(nvar, vars, r);
  const std::string lead = step_fields(t, date_on);
  nclass = std::clamp(nclass, 0, NSIZE_MAX);
  bool written = true;
  for (int n = 1; n <= node_limit(nd_count); ++n) {
    if (intv[n] <= 0 || !due(intv[n], t)) continue;
    ResultFile& out = node_result_files(ResultKind::sz, prefix).at(n);
    if (!out.is_open()) {
      const std::string path = node_file(prefix, "_sz-", n);
      if (!out.open(path)) {
        std::fprintf(stderr, "Error when opening output file %s\n", path.c_str());
        return false;
      }
    }
    auto warn = [&] {
      written = false;
      warn_write(ResultKind::sz, n, t.event);
    };
    for (int k = 1; k <= nclass; ++k) {
      std::string line = lead + '\t' + std::to_string(k);
      for (const NodeClassArray<float>* a : cols) {
        line += '\t';
        put_g(line, a ? (*a)(n, k) : 0.0f);
      }
      line += '\n';
      if (!out.put(line)) warn();
    }
    if (!out.end_call()) warn();
  }
  return written;
}

// ---------------------------------------------------------------------------

bool mp_write(const MpStep& t, const ModelState& s) {
  const RunSettings& run = s.run;
  const OutputRequests& mp = s.mp;
  if (run.KVL_MP_FILE_TYPE != 1)
    err_handler("", "Invalid type code for output files:" + fmt_i(run.KVL_MP_FILE_TYPE, 3));
  const ResultArrays r{s.net, s.hyd, s.sed};
  const int nd = s.net.ND_COUNT;
  const bool date_on = run.DATE_ON;

  // Every kind is written, whatever failed before it.
  bool written = true;
  if (mp.MP_TS_NVAR > 0)
    written &= mp_ts_txt(run.KVL_MP_TS_FILE_NAME, t, date_on, mp.MP_TS_NVAR, mp.MP_TS_VARS,
                         mp.MP_TS_INTV, nd, r);
  if (mp.MP_TS_NVAR > 0 && mp.MP_SNP_INTV > 0)
    written &= mp_snp_txt(run.KVL_MP_TS_FILE_NAME, t, mp.MP_TS_NVAR, mp.MP_TS_VARS,
                          mp.MP_SNP_INTV, nd, r);
  if (mp.MP_PR_NVAR > 0 && mp.MP_PR_NCHART > 0)
    for (int i = 1; i <= mp.MP_PR_NCHART; ++i)
      written &= mp_pr_txt(run.KVL_MP_TS_FILE_NAME, t, date_on, mp, i, r);
  if (mp.MP_CS_ON)
    written &= mp_cs_txt(run.KVL_MP_CS_FILE_NAME, t, date_on, mp.MP_CS_INTV, nd, s.sec);
  if (mp.MP_SZ_ON)
    written &= mp_sz_txt(run.KVL_MP_SZ_FILE_NAME, t, date_on, mp.MP_SZ_NVAR, mp.MP_SZ_VARS,
                         mp.MP_SZ_INTV, nd, s.sed.SD_NCLASS, r);
  // The files held through the event are closed at its last step.
  if (t.last) written &= close_result_files(warn_write, t.event);
  return written;
}

}  // namespace kvl
