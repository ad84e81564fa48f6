// Baseflow discharges (m3/s) of the channel network and their report.
//
// Channels run from node CH_NDUSID(m) to node CH_NDDSID(m), node numbers
// consecutive along a channel, and are taken in table order: a junction
// channel listed before one of its inflowing channels sees 0 for that inflow.
#include "model/input/baseflow.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "model/error/err_handler.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/text_lines.hpp"

namespace kvl {

namespace {

constexpr int kMaxPasses = 10000;  // method 2: a fixed point is reached long before

bool valid_node(const Network& net, int n) { return n >= 1 && n <= net.ND_COUNT && n <= IPND; }

// Refuses a channel table that the methods cannot walk: channel ends that
// did not map to nodes, or a junction without a node before it or a second
// inflow. With `need_below`, the node below each source channel's end must
// exist too (method 2 reads its discharge).
void check_channels(const char* routine, const Network& net, bool need_below) {
  bool ok = net.CH_COUNT >= 0 && net.CH_COUNT <= IPNL && net.ND_COUNT >= 0 && net.ND_COUNT <= IPND;
  for (int m = 1; ok && m <= net.CH_COUNT; ++m) {
    const int us = net.CH_NDUSID[m];
    const int ds = net.CH_NDDSID[m];
    if (!valid_node(net, us) || !valid_node(net, ds) || ds < us) {
      ok = false;
    } else if (net.ND_TYPE[us] == 2) {
      ok = us >= 2 && valid_node(net, net.ND_US2ID[us]);
    } else if (net.ND_TYPE[us] == 0 && need_below) {
      ok = valid_node(net, net.ND_DSID[ds]);
    }
  }
  if (!ok) err_handler(routine, "Logical error defining streams for baseflow");
}

void set_channel(const Network& net, int m, float q, NodeArray<float>& ND_Q) {
  for (int j = net.CH_NDUSID[m]; j <= net.CH_NDDSID[m]; ++j) ND_Q[j] = q;
}

// Junction rule: the channel starting at junction J carries the discharges
// at the ends of its two inflowing channels, J - 1 and ND_US2ID(J).
void junction_channel(const Network& net, int m, NodeArray<float>& ND_Q) {
  const int J = net.CH_NDUSID[m];
  set_channel(net, m, ND_Q[J - 1] + ND_Q[net.ND_US2ID[J]], ND_Q);
}

// Method 2: q = 0.01 sqrt(a c x) with a the drainage area at the channel's
// end over 900, c = BSF_COEF2 and x the discharge just below the end, until
// no source discharge changes; then everything times BSF_SCALE2.
void bf_area_rule(const RunSettings& run, const Network& net, NodeArray<float>& ND_Q) {
  check_channels("bf_main", net, true);
  LinkArray<float> a{};
  for (int m = 1; m <= net.CH_COUNT; ++m)
    if (net.ND_TYPE[net.CH_NDUSID[m]] == 0) a[m] = net.ND_DRAREA[net.CH_NDDSID[m]] / 900.0f;

  bool changed = true;
  for (int pass = 1; changed; ++pass) {
    if (pass > kMaxPasses) err_handler("bf_main", "Baseflow iteration did not converge");
    changed = false;
    for (int m = 1; m <= net.CH_COUNT; ++m) {
      const int us = net.CH_NDUSID[m];
      const int ds = net.CH_NDDSID[m];
      if (net.ND_TYPE[us] == 0) {
        const float x = pass == 1 ? 0.01f * std::sqrt(run.BSF_COEF2 * 0.3f * a[m])
                                  : ND_Q[net.ND_DSID[ds]];
        float q = 0.01f * std::sqrt(a[m] * run.BSF_COEF2 * x);
        // Nearest multiple of 1e-6, kept in floating point so that no
        // discharge overflows an integer.
        q = std::round(q * 1.0e6f) / 1.0e6f;
        if (std::fabs(q - ND_Q[us]) >= 1.0000001e-6f) changed = true;
        set_channel(net, m, q, ND_Q);
      } else if (net.ND_TYPE[us] == 2) {
        junction_channel(net, m, ND_Q);
      } else {
        err_handler("bf_main", "Logical error defining streams for baseflow");
      }
    }
  }
  for (int j = 1; j <= net.ND_COUNT; ++j) ND_Q[j] = ND_Q[j] * run.BSF_SCALE2;
}

void write_report(int method, const Network& net, const NodeArray<float>& ND_Q) {
  std::FILE* f = std::fopen("BASEFLOW.TXT", "w");
  if (!f) err_handler("bf_main", "Error opening file BASEFLOW.TXT");
  std::string text = "Baseflow discharges computed by method" + fmt_i(method, 3) + "\n";
  for (int m = 1; m <= net.CH_COUNT; ++m) {
    text += "CHANNEL:" + fmt_i(m, 5) + "\n";
    for (int j = net.CH_NDUSID[m]; j <= net.CH_NDDSID[m]; ++j)
      text += fmt_i(j, 5) + fmt_i(net.ND_TYPE[j], 5) + fmt_i(net.ND_DSID[j], 5) +
              fmt_f(ND_Q[j], 12, 5) + "\n";
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) err_handler("bf_main", "Error writing file BASEFLOW.TXT");
}

// A number too large for a 4-byte real is named after the line and entry.
[[noreturn]] void bf_read_error(const TextReader& r, int entry) {
  err_handler("bf_stm_in",
              "Error reading Baseflow file, at line" + fmt_i(r.line_no, 5) + ", input entry" +
                  fmt_i(entry, 5) + ff_overflow_note(r.refused));
}

[[noreturn]] void bf_eof() {
  err_handler("bf_stm_in", "Error reading Baseflow file. End of file encountered.");
}

}  // namespace

void bf_stm_in(const std::string& file, const Network& net, NodeArray<float>& ND_Q) {
  check_channels("bf_stm_in", net, false);
  const std::string name(trim_trailing(file));
  TextReader r;
  if (!tr_open(r, name) || tr_is_directory(r))
    err_handler("bf_stm_in", "Error opening Baseflow file," + name + tr_open_note(r));

  // Header: two integers the model does not use, then the record count.
  int unused1 = 0, unused2 = 0, nrec = 0;
  for (int* v : {&unused1, &unused2, &nrec}) {
    ReadStatus st = tr_read_line(r, {item(*v)});
    if (st == ReadStatus::eof) bf_eof();
    if (st == ReadStatus::bad) bf_read_error(r, 0);
  }

  LinkArray<bool> done{};
  for (int rec = 1; rec <= nrec; ++rec) {
    int ch = 0;
    float q = 0.0f;
    ReadStatus st = tr_read_line(r, {item(ch), item(q)});
    if (st == ReadStatus::eof) bf_eof();
    if (st == ReadStatus::bad) bf_read_error(r, rec);
    if (ch < 1 || ch > net.CH_COUNT)
      err_handler("bf_stm_in", "Error in baseflow file. Invalid stream (channel) number:" +
                                   fmt_i(ch, 5) + ". Maximum valid value:" +
                                   fmt_i(net.CH_COUNT, 5));
    // A negative baseflow would drain the channel it feeds.
    if (q < 0.0f)
      err_handler("bf_stm_in", "Negative baseflow discharge " + fmt_g(q) + " for stream" +
                                   fmt_i(ch, 5) + ", at line" + fmt_i(r.line_no, 5) +
                                   " of Baseflow file " + name);
    if (net.ND_TYPE[net.CH_NDUSID[ch]] == 0) {
      set_channel(net, ch, q, ND_Q);  // a later record for the channel overrides
      done[ch] = true;
    } else {
      std::printf("Baseflow discharge value for Stream number%s was ignored because the stream "
                  "is not a source stream\n",
                  fmt_i(ch, 4).c_str());
      std::fflush(stdout);
    }
  }
  tr_close(r);

  for (int m = 1; m <= net.CH_COUNT; ++m) {
    if (done[m]) continue;
    if (net.ND_TYPE[net.CH_NDUSID[m]] == 2) {
      junction_channel(net, m, ND_Q);
      done[m] = true;
    } else {
      err_handler("bf_stm_in",
                  "Error in baseflow file. Missing baseflow discharge for stream number" +
                      fmt_i(m, 5));
    }
  }
}

void bf_wshpwr(const RunSettings& run, const Network& net, NodeArray<float>& ND_Q) {
  check_channels("bf_wshpwr", net, false);
  for (int m = 1; m <= net.CH_COUNT; ++m) {
    const int us = net.CH_NDUSID[m];
    if (net.ND_TYPE[us] == 0) {
      const float q = run.KVL_BSF_DRAIN_AREA_COEFF *
                      std::pow(net.ND_DRAREA[net.CH_NDDSID[m]], run.KVL_BSF_DRAIN_AREA_POWER);
      set_channel(net, m, q, ND_Q);
    } else if (net.ND_TYPE[us] == 2) {
      junction_channel(net, m, ND_Q);
    } else {
      err_handler("bf_wshpwr", "Logical error defining streams for baseflow");
    }
  }
}

void bf_main(const RunSettings& run, const Network& net, NodeArray<float>& ND_Q) {
  const int method = run.KVL_BSF_METHOD;
  if (method < 1 || method > 3)
    err_handler("bf_main", "Invalid option for determination of baseflow");
  for (int j = 1; j <= net.ND_COUNT && j <= IPND; ++j) ND_Q[j] = 0.0f;
  if (method == 1)
    bf_stm_in(run.KVL_BSF_FILE_NAME, net, ND_Q);
  else if (method == 2)
    bf_area_rule(run, net, ND_Q);
  else
    bf_wshpwr(run, net, ND_Q);
  write_report(method, net, ND_Q);
}

}  // namespace kvl
