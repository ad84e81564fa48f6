// Network assembly. Node identifiers of every table pass through one
// identifier map (-1..3000) into node numbers; the arrays are then filled
// in node-number order, which runs down every link from upstream.
//
// Every value from a table that becomes an index or a count is checked
// where it is used here, so the computing routines may rely on the arrays.
#include "model/input/db_w_kvl_in.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/error/err_handler.hpp"
#include "model/input/db_pmt_in.hpp"
#include "model/input/db_sed_check.hpp"
#include "model/input/db_tables.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/table_layouts.hpp"

namespace kvl {

namespace {

constexpr const char* kRoutine = "db_w_kvl_in";

[[noreturn]] void fail(const std::string& message) { err_handler(kRoutine, message); }

std::string I6(long long v) { return fmt_i(v, 6); }

// As I6, widened for a value from a file that does not fit, so the message
// shows it rather than asterisks.
std::string I6w(long long v) {
  const int w = static_cast<int>(std::to_string(v).size()) + 1;
  return fmt_i(v, w > 6 ? w : 6);
}

// "<table> record     k: " as every record message begins.
std::string rec(const char* table, int k) { return std::string(table) + " record" + I6(k) + ": "; }

void check_capacity(const char* param, int count, int cap) {
  if (count > cap)
    fail(std::string("Parameter ") + param + " must be greater than" + I6(count) +
         ". Please modify the file \"korvel.inc\" and recompile the program.");
}

void check_table_limit(const char* table, int count, int cap) {
  if (count > cap)
    fail(std::string("Table ") + table + " holds" + I6(count) +
         " records; the model holds at most" + I6(cap));
}

// Node number of a node identifier met in a reference; -1 for no node.
int map_ref(const Network& net, const char* table, int k, const char* field, int id) {
  if (id < -1 || id > ND_IDMAX)
    fail(rec(table, k) + field + I6(id) + " outside -1 to" + I6(ND_IDMAX));
  return net.ND_IDMAP(id);
}

// As map_ref, for a reference that must name a node.
int map_node(const Network& net, const char* table, int k, const char* field, int id) {
  int n = map_ref(net, table, k, field, id);
  if (n < 1) fail(rec(table, k) + field + I6(id) + " names no node");
  return n;
}

bool is_structure(int type) { return type >= 11 && type <= 18; }

void compare_capacities(const NetworkTables& t) {
  check_capacity("IPND", t.nd.count, IPND);
  check_capacity("IPNL", t.lk.count, IPNL);
  check_capacity("IPSW", t.sw.count, IPSW);
  check_capacity("IPTW", t.tw.count, IPTW);
  check_capacity("IPIA", t.ia.count, IPIA);
  check_capacity("IPSG", t.sg.count, IPSG);
  check_capacity("IPWW", t.sw.count, IPWW);
  // Tables whose counts the capacities above do not cover.
  check_table_limit("RC", t.rc.count, MAX_RC);
  check_table_limit("CH", t.ch.count, MAX_CH);
  check_table_limit("CS", t.cs.count, MAX_CS);
  check_table_limit("CP", t.cp.count, MAX_CP);
  check_table_limit("ST", t.st.count, MAX_ST);
  check_table_limit("BR", t.br.count, MAX_BR);
  check_table_limit("CL", t.cl.count, MAX_CL);
  check_table_limit("DR", t.dr.count, MAX_DR);
  check_table_limit("MF", t.mf.count, MAX_MF);
  check_table_limit("SB", t.sb.count, MAX_SB);
  check_table_limit("SK", t.sk.count, MAX_SK);
  check_table_limit("SD", t.sd.count, NSIZE_MAX);
}

void preset(Network& net) {
  net.ND_IDMAP_slots.fill(-1);
  for (int s = 0; s <= IPWW; ++s) {
    net.SW_NINFL[s] = 0;
    net.SW_CHLGTH[s] = 0.0f;
    net.SW_DRAREA[s] = 0.0f;
    net.SW_HASCHN[s] = -1;
  }
  net.SW_INFL_ND_v.zero();
  net.SW_INFL_FR_v.zero();
  for (auto* a : {&net.ND_TYPE, &net.ND_DSID, &net.ND_US2ID}) a->fill(-1);
  net.ND_NSW.fill(0);
  for (auto* a : {&net.ND_IA_CHLGTH, &net.ND_IA_DRAREA, &net.ND_DRAREA}) a->fill(0.0f);
  net.RC_LENGTH.fill(-1.0f);
  for (auto& row : net.ND_SWLIST_rows) row.clear();
  for (auto* a : {&net.LK_NDUSID, &net.LK_NDDSID, &net.CH_NDUSID, &net.CH_NDDSID}) a->fill(-1);
}

// A link runs down consecutive node numbers from its first node to its
// last, and its last node drains to a node further down (the outlet to
// itself): node numbers grow downstream, which the drainage areas and the
// flow solution rely on. A node that drains to a node numbered before it
// (back up the network, in a cycle) would leave them without an order.
void check_link(const NetworkTables& t, const std::vector<int>& rec_of, const Network& net, int k,
                int l) {
  const int f = net.LK_NDUSID[l], last = net.LK_NDDSID[l];
  if (last < f)
    fail(rec("LK", k) + "lk_nddsid" + I6(t.lk.nddsid[k]) + " (node" + I6(last) +
         ") lies above lk_ndusid" + I6(t.lk.ndusid[k]) + " (node" + I6(f) + ")");
  const int r = rec_of[static_cast<std::size_t>(last)];
  const int below = net.ND_DSID[last];
  if (below < 1)
    fail(rec("ND", r) + "nd_dsid" + I6(t.nd.dsid[r]) + " of node" + I6(last) +
         ", the last node of link" + I6(l) + ", names no node");
  if (below < last)
    fail(rec("ND", r) + "nd_dsid" + I6(t.nd.dsid[r]) + " of node" + I6(last) + " names node" +
         I6(below) + ", numbered before it (numbers grow downstream)");
}

// Identifier map, node connectivity, reaches, links and channels. Returns,
// for every node number, the ND record that carries it.
std::vector<int> assemble_network(const NetworkTables& t, Network& net) {
  const NdTable& nd = t.nd;
  net.ND_COUNT = nd.count;
  std::vector<int> rec_of(static_cast<std::size_t>(nd.count) + 1, 0);
  for (int k = 1; k <= nd.count; ++k) {
    if (nd.id[k] > IPND) fail("Parameter IPND too small. KORVEL must be recompiled");
    if (nd.id[k] < 0) fail(rec("ND", k) + "nd_id" + I6(nd.id[k]) + " is negative");
    // Node numbers run 1..count without gaps: every node array loop relies on it.
    int n = nd.frmno[k];
    if (n < 1 || n > nd.count)
      fail(rec("ND", k) + "nd_frmno" + I6(n) + " outside 1 to" + I6(nd.count));
    if (rec_of[n] != 0)
      fail(rec("ND", k) + "nd_frmno" + I6(n) + " already given by record" + I6(rec_of[n]));
    // Every reference finds its node by identifier: a second node of the
    // same identifier would hide the first from every table.
    if (const int m = net.ND_IDMAP(nd.id[k]); m != -1)
      fail(rec("ND", k) + "nd_id" + I6(nd.id[k]) + " already given by record" + I6(rec_of[m]));
    rec_of[n] = k;
    net.ND_IDMAP(nd.id[k]) = n;
  }
  for (int k = 1; k <= nd.count; ++k) {
    int n = nd.frmno[k];
    net.ND_TYPE[n] = nd.type[k];
    net.ND_DSID[n] = map_ref(net, "ND", k, "nd_dsid", nd.dsid[k]);
    net.ND_US2ID[n] = map_ref(net, "ND", k, "nd_us2id", nd.us2id[k]);
  }
  for (int k = 1; k <= t.rc.count; ++k)
    net.RC_LENGTH[map_node(net, "RC", k, "rc_ndusid", t.rc.ndusid[k])] = t.rc.length[k];

  net.LK_COUNT = t.lk.count;
  std::vector<int> lk_rec(static_cast<std::size_t>(t.lk.count) + 1, 0);
  for (int k = 1; k <= t.lk.count; ++k) {
    int l = t.lk.cmpseq[k];
    if (l < 1 || l > t.lk.count)
      fail(rec("LK", k) + "lk_cmpseq" + I6(l) + " outside 1 to" + I6(t.lk.count));
    if (lk_rec[l] != 0)
      fail(rec("LK", k) + "lk_cmpseq" + I6(l) + " already given by record" + I6(lk_rec[l]));
    lk_rec[l] = k;
    net.LK_NDUSID[l] = map_node(net, "LK", k, "lk_ndusid", t.lk.ndusid[k]);
    net.LK_NDDSID[l] = map_node(net, "LK", k, "lk_nddsid", t.lk.nddsid[k]);
    net.LK_TYPE[l] = t.lk.type[k];
    check_link(t, rec_of, net, k, l);
  }
  net.CH_COUNT = t.ch.count;
  for (int k = 1; k <= t.ch.count; ++k) {
    net.CH_NDUSID[k] = map_ref(net, "CH", k, "ch_ndusid", t.ch.ndusid[k]);
    net.CH_NDDSID[k] = map_ref(net, "CH", k, "ch_nddsid", t.ch.nddsid[k]);
  }
  return rec_of;
}

// The bank and toe points of CS record k index the section's points in
// order; both toes may be the same point (a V section whose lowest point is
// its whole bed).
void check_section(const CsTable& cs, int k) {
  // A section of one point has no width to carry water.
  if (cs.npts[k] < 2)
    fail(rec("CS", k) + "section" + I6(cs.id[k]) + " of" + I6(cs.npts[k]) +
         " points; a section needs at least 2");
  const int lb = cs.lbank[k], lt = cs.ltoe[k], rt = cs.rtoe[k], rb = cs.rbank[k];
  if (!(1 <= lb && lb <= lt && lt <= rt && rt <= rb && rb <= cs.npts[k]))
    fail(rec("CS", k) + "bank and toe points" + I6(lb) + I6(lt) + I6(rt) + I6(rb) +
         " not ordered within" + I6(cs.npts[k]) + " points");
}

// The roughest surfaces water flows over (dense brush in shallow flow)
// have a Manning n near 1. An n above 10 is a slip (35 for 0.035), and
// from about 1e12 on the conveyance squared falls out of single precision
// and the flow solution is no longer finite, at whatever node the sweep
// meets it first.
constexpr float kMaxManningN = 10.0f;

// The points of a section run from left to right: a station below the one
// before it folds the section back over itself (an overhang), which the
// section integrals would count twice or as negative width. The section
// must have a width, and every point a Manning n above 0 (the n of the
// segment to its right, and the fallback n of a dry zone) and not above
// kMaxManningN.
void check_points(const CpTable& cp, const std::vector<int>& points, const CsTable& cs, int j) {
  for (std::size_t p = 0; p < points.size(); ++p) {
    const int k = points[p];
    if (!(cp.n[k] > 0.0f))
      fail(rec("CP", k) + "cp_n " + fmt_g(cp.n[k]) + " of section" + I6(cs.id[j]) +
           " is not above 0");
    if (cp.n[k] > kMaxManningN)
      fail(rec("CP", k) + "cp_n " + fmt_g(cp.n[k]) + " of section" + I6(cs.id[j]) + " is above " +
           fmt_g(kMaxManningN) + ": no surface is that rough");
    if (p > 0 && cp.w[k] < cp.w[points[p - 1]])
      fail(rec("CP", k) + "cp_w " + fmt_g(cp.w[k]) + " below the " + fmt_g(cp.w[points[p - 1]]) +
           " of CP record" + I6(points[p - 1]) + " before it in section" + I6(cs.id[j]) +
           ": an overhang");
  }
  if (points.size() >= 2 && !(cp.w[points.back()] > cp.w[points.front()]))
    fail(rec("CS", j) + "section" + I6(cs.id[j]) + " has no width: every point at cp_w " +
         fmt_g(cp.w[points.front()]));
}

// The section records by identifier, looked up once per node: the first CS
// record of each identifier, and the CP records of each in table order.
// Scanning the tables for every node would take time in the square of the
// network's size.
struct SectionIndex {
  std::unordered_map<int, int> cs;
  std::unordered_map<int, std::vector<int>> cp;
  explicit SectionIndex(const NetworkTables& t) {
    for (int j = 1; j <= t.cs.count; ++j) cs.emplace(t.cs.id[j], j);
    for (int j = 1; j <= t.cp.count; ++j) cp[t.cp.csid[j]].push_back(j);
  }
  int cs_record(int csid) const {
    const auto it = cs.find(csid);
    return it == cs.end() ? 0 : it->second;
  }
  const std::vector<int>& cp_records(int csid) const {
    static const std::vector<int> none;
    const auto it = cp.find(csid);
    return it == cp.end() ? none : it->second;
  }
};

// Section point ranges and points. A structure node takes four points (left
// bank, left toe, right toe, right bank) from the node above it, then the
// points of its own section if it has one.
void assemble_sections(const NetworkTables& t, const std::vector<int>& rec_of, const Network& net,
                       Sections& sec) {
  const NdTable& nd = t.nd;
  sec.CP_NPTS = 4 * t.st.count + t.cp.count;
  db_cp_alloc(sec);
  const SectionIndex index(t);

  int P = 0;
  for (int n = 1; n <= nd.count; ++n) {
    const int k = rec_of[static_cast<std::size_t>(n)];
    const int start = P;
    if (is_structure(net.ND_TYPE[n])) {
      // Its points come from node n - 1, which (checked below) has a section.
      if (n == 1) fail(rec("ND", k) + "structure node" + I6(n) + " has no node above it");
      P += 4;
      sec.CS_LASTPT[n] = P;
      sec.CS_LBANK[n] = 1;
      sec.CS_LTOE[n] = 2;
      sec.CS_RTOE[n] = 3;
      sec.CS_RBANK[n] = 4;
    }
    // Only the sections that nodes use are checked: a table may hold others.
    if (int j = index.cs_record(nd.csid[k]); j > 0) {
      // A section has no more points than the CP table holds; the bound also
      // keeps the running total P within an int.
      if (t.cs.npts[j] > t.cp.count)
        fail(rec("CS", j) + "point count" + I6w(t.cs.npts[j]) + " above the" + I6(t.cp.count) +
             " CP records");
      check_section(t.cs, j);
      P += t.cs.npts[j];
      sec.CS_LASTPT[n] = P;
      sec.CS_LBANK[n] = t.cs.lbank[j];
      sec.CS_LTOE[n] = t.cs.ltoe[j];
      sec.CS_RTOE[n] = t.cs.rtoe[j];
      sec.CS_RBANK[n] = t.cs.rbank[j];
    }
    // The next node's points start after this node's last point.
    if (P == start)
      fail(rec("ND", k) + "node" + I6(n) + " has no cross section (nd_csid" + I6(nd.csid[k]) + ")");
  }

  int W = 1;
  auto put = [&](int n, int k, float w, float z, float mann, int flag) {
    if (W > sec.CP_NPTS)
      fail(rec("ND", k) + "node" + I6(n) + " needs more section points than the" +
           I6(sec.CP_NPTS) + " allotted");
    sec.CP_W[W] = w;
    sec.CP_Z[W] = z;
    sec.CP_N[W] = mann;
    sec.CP_FLAG[W] = flag;
    ++W;
  };
  for (int n = 1; n <= nd.count; ++n) {
    const int k = rec_of[static_cast<std::size_t>(n)];
    if (is_structure(net.ND_TYPE[n])) {
      const int base = n > 2 ? sec.CS_LASTPT[n - 2] : 0;
      for (int local : {sec.CS_LBANK[n - 1], sec.CS_LTOE[n - 1], sec.CS_RTOE[n - 1],
                        sec.CS_RBANK[n - 1]})
        put(n, k, sec.CP_W[base + local], sec.CP_Z[base + local], 0.012f, 1);
    }
    const std::vector<int>& points = index.cp_records(nd.csid[k]);
    for (const int j : points) put(n, k, t.cp.w[j], t.cp.z[j], t.cp.n[j], t.cp.flag[j]);
    // The points written must be the points the section table announced,
    // or every later section would be shifted.
    if (W - 1 != sec.CS_LASTPT[n])
      fail(rec("ND", k) + "node" + I6(n) + " has" + I6(W - sec.first(n)) +
           " section points, its CS record announces" + I6(sec.npts(n)));
    if (const int j = index.cs_record(nd.csid[k]); j > 0) check_points(t.cp, points, t.cs, j);
  }
}

// The subwatersheds draining to each node: their numbers in ND_SWLIST (as
// many as drain there) and their areas and channel lengths by subwatershed
// number.
void assign_subwatersheds(const NetworkTables& t, Network& net) {
  const NdTable& nd = t.nd;
  const SwTable& sw = t.sw;
  net.SW_COUNT = sw.count;
  for (int i = 1; i <= sw.count; ++i)
    if (sw.swatno[i] < 1 || sw.swatno[i] > IPWW)
      fail(rec("SW", i) + "sw_swatno" + I6(sw.swatno[i]) + " outside 1 to" + I6(IPWW));
  if (sw.count <= 0) return;

  for (int i = 1; i <= sw.count; ++i) net.SW_HASCHN[sw.swatno[i]] = sw.haschn[i];
  for (int k = 1; k <= nd.count; ++k) {
    const int n = nd.frmno[k];
    for (int i = 1; i <= sw.count; ++i) {
      if (sw.nddsid[i] != nd.id[k]) continue;
      const int s = sw.swatno[i];
      net.ND_SWLIST_add(n, s);
      net.SW_DRAREA[s] = sw.drarea[i];
      net.SW_CHLGTH[s] = sw.chlgth[i];
    }
  }
}

// Drainage area of every node: it flows down the node numbering, gathers
// the node's own subwatersheds and merges the two inflows at a junction.
void drainage_areas(const NetworkTables& t, const std::vector<int>& rec_of, Network& net) {
  const int count = t.nd.count;
  float A = 0.0f;
  for (int n = 1; n <= count; ++n) {
    const int type = net.ND_TYPE[n];
    if (type == 2) {
      const int us2 = net.ND_US2ID[n];
      if (us2 < 1 || us2 > count)
        fail(rec("ND", rec_of[static_cast<std::size_t>(n)]) + "junction node" + I6(n) +
             " has no second upstream node");
      // A junction numbered 1 has no node above it to bring area.
      A = net.ND_DRAREA[us2] + (n > 1 ? net.ND_DRAREA[n - 1] : 0.0f);
    } else {
      // The node's own subwatersheds are summed first and then joined to the
      // area from upstream: in floats the order changes the last bits.
      float own = 0.0f;
      for (int j = 1; j <= net.ND_NSW[n]; ++j) own = own + net.SW_DRAREA[net.ND_SWLIST(n, j)];
      A = type == 0 ? own : A + own;
    }
    net.ND_DRAREA[n] = A;
  }
}

// The incremental areas of subwatersheds with a channel, summed at the node
// each drains to, and the inflow positions of every subwatershed: the node
// of each of its incremental areas.
void incremental_areas(const NetworkTables& t, Network& net) {
  const NdTable& nd = t.nd;
  const SwTable& sw = t.sw;
  const IaTable& ia = t.ia;
  // Each subwatershed counts its incremental areas (sw_numias): an IA
  // table a record short, or with one too many, would deliver a part of
  // the subwatershed's runoff nowhere or twice.
  for (int i = 1; i <= sw.count; ++i) {
    int found = 0;
    for (int m = 1; m <= ia.count; ++m) found += ia.swid[m] == sw.id[i];
    if (found != sw.numias[i])
      fail(rec("SW", i) + "sw_numias" + I6(sw.numias[i]) + ", but the IA table holds" + I6(found) +
           " areas with ia_swid" + I6(sw.id[i]));
  }
  if (sw.count <= 0 || ia.count <= 0) return;

  std::vector<int> ia_haschn(static_cast<std::size_t>(ia.count) + 1, -1);
  for (int m = 1; m <= ia.count; ++m)
    for (int i = 1; i <= sw.count; ++i)
      if (sw.id[i] == ia.swid[m]) ia_haschn[static_cast<std::size_t>(m)] = sw.haschn[i];
  for (int k = 1; k <= nd.count; ++k) {
    const int n = nd.frmno[k];
    for (int m = 1; m <= ia.count; ++m) {
      if (ia_haschn[static_cast<std::size_t>(m)] != 1 || ia.nddsid[m] != nd.id[k]) continue;
      net.ND_IA_CHLGTH[n] = ia.chlgth[m];
      net.ND_IA_DRAREA[n] = net.ND_IA_DRAREA[n] + ia.drarea[m];
    }
  }
  for (int i = 1; i <= sw.count; ++i) {
    const int s = sw.swatno[i];
    for (int m = 1; m <= ia.count; ++m) {
      if (ia.swid[m] != sw.id[i]) continue;
      net.SW_NINFL[s] += 1;
      check_capacity("IPWI", net.SW_NINFL[s], IPWI);
      const int pos = ia.posidx[m];
      if (pos < 1 || pos > IPWI)
        fail(rec("IA", m) + "ia_posidx" + I6(pos) + " outside 1 to" + I6(IPWI));
      // -1 is an area that reaches no node (the builder leaves such areas
      // when it finds no outflow node); it keeps node -1 and delivers nothing.
      net.SW_INFL_ND(s, pos) =
          ia.nddsid[m] == -1 ? -1 : map_node(net, "IA", m, "ia_nddsid", ia.nddsid[m]);
    }
  }
  // The positions of a subwatershed's areas number them 1, 2, ...: a gap or
  // a position taken twice leaves a position without a node (and an area
  // beyond the count that no share would ever reach).
  for (int i = 1; i <= sw.count; ++i) {
    const int s = sw.swatno[i];
    for (int pos = 1; pos <= net.SW_NINFL[s]; ++pos)
      if (net.SW_INFL_ND(s, pos) == 0)
        fail("Subwatershed" + I6(s) + ": no incremental area at inflow position" + I6(pos) +
             " of" + I6(net.SW_NINFL[s]) + " (ia_posidx must number its areas from 1)");
  }
}

// The share of each subwatershed's hydrograph at each inflow position: all
// of it at position 1, unless the subwatershed has a channel and several
// inflow nodes, which then share it by channel length (SW_QDIST 1) or by
// area (SW_QDIST 0).
//
// By channel length, a position without one (a negative length: the source
// area of a split source subwatershed, whose runoff enters at the source
// node) takes its area's share of the hydrograph, and the positions with a
// channel length share the rest by length. The shares of a subwatershed so
// sum to 1 and none is negative. A position whose area reaches no node
// delivers nothing.
void inflow_shares(const NetworkTables& t, const RunSettings& run, Network& net) {
  const SwTable& sw = t.sw;
  for (int i = 1; i <= sw.count; ++i) {
    const int s = sw.swatno[i];
    net.SW_INFL_FR(s, 1) = 1.0f;
    if (net.SW_HASCHN[s] != 1 || net.SW_NINFL[s] <= 1) continue;
    const int ninfl = net.SW_NINFL[s];
    auto by_area = [&](int node) {
      if (net.SW_DRAREA[s] == 0.0f)
        fail("Subwatershed" + I6(s) + " has a drainage area of 0: its inflow cannot be shared");
      return net.ND_IA_DRAREA[node] / net.SW_DRAREA[s];
    };
    if (run.SW_QDIST == 0) {
      for (int m = 1; m <= ninfl; ++m) {
        const int node = net.SW_INFL_ND(s, m);
        net.SW_INFL_FR(s, m) = node == -1 ? 0.0f : by_area(node);
      }
    } else if (run.SW_QDIST == 1) {
      float area_share = 0.0f;
      for (int m = 1; m <= ninfl; ++m) {
        const int node = net.SW_INFL_ND(s, m);
        if (node == -1 || !(net.ND_IA_CHLGTH[node] < 0.0f)) continue;
        net.SW_INFL_FR(s, m) = by_area(node);
        area_share = area_share + net.SW_INFL_FR(s, m);
      }
      const float rest = std::max(1.0f - area_share, 0.0f);
      for (int m = 1; m <= ninfl; ++m) {
        const int node = net.SW_INFL_ND(s, m);
        if (node == -1) {
          net.SW_INFL_FR(s, m) = 0.0f;
        } else if (!(net.ND_IA_CHLGTH[node] < 0.0f)) {
          if (net.SW_CHLGTH[s] == 0.0f)
            fail("Subwatershed" + I6(s) +
                 " has a channel length of 0: its inflow cannot be shared");
          net.SW_INFL_FR(s, m) = rest * (net.ND_IA_CHLGTH[node] / net.SW_CHLGTH[s]);
        }
      }
    }
  }
}

// The record of every structure node, by kind in node order.
void assemble_structures(const NetworkTables& t, const std::vector<int>& rec_of,
                         const Network& net, Sections& sec, StructureRecords& st) {
  const NdTable& nd = t.nd;
  int nbr = 0, ncl = 0, ndr = 0, nmf = 0;
  // The record (last match) that node record k names; counter is the
  // number of nodes of the kind so far.
  auto take = [&](int k, const char* table, const char* kind, int& counter, int cap,
                  const Col<int>& stid, int count) {
    if (counter >= cap) fail(rec("ND", k) + "more than" + I6(cap) + " " + kind + " nodes");
    int found = 0;
    for (int j = 1; j <= count; ++j)
      if (stid[j] == nd.stid[k]) found = j;
    if (found == 0)
      fail(rec("ND", k) + "nd_stid" + I6(nd.stid[k]) + " names no " + table + " record");
    ++counter;
    return found;
  };
  for (int n = 1; n <= nd.count; ++n) {
    const int k = rec_of[static_cast<std::size_t>(n)];
    if (nd.stid[k] == -1) continue;
    switch (net.ND_TYPE[n]) {
      case 11: {
        int j = take(k, "BR", "bridge", nbr, MAX_BR, t.br.stid, t.br.count);
        st.BR_RECNO[static_cast<std::size_t>(nbr)] = j;
        break;
      }
      case 12: {
        int j = take(k, "CL", "culvert", ncl, MAX_CL, t.cl.stid, t.cl.count);
        st.CL_RECNO[static_cast<std::size_t>(ncl)] = j;
        for (int p = sec.first(n); p <= sec.CS_LASTPT[n]; ++p)
          sec.CP_N[static_cast<std::size_t>(p)] = st.CL_MANN[static_cast<std::size_t>(j)];
        break;
      }
      case 13: {
        int j = take(k, "DR", "drop", ndr, MAX_DR, t.dr.stid, t.dr.count);
        st.DR_RECNO[static_cast<std::size_t>(ndr)] = j;
        break;
      }
      case 14: {
        int j = take(k, "MF", "other-structure", nmf, MAX_MF, t.mf.stid, t.mf.count);
        st.MF_RECNO[static_cast<std::size_t>(nmf)] = j;
        for (int p = sec.first(n); p <= sec.CS_LASTPT[n]; ++p)
          sec.CP_N[static_cast<std::size_t>(p)] = st.MF_MANN[static_cast<std::size_t>(j)];
        break;
      }
      default:
        break;
    }
  }
  // The ordering gives record k to the k-th structure node of a kind: every
  // record must belong to exactly one node.
  auto match = [](const char* table, int records, int nodes, const char* kind) {
    if (records != nodes)
      fail(std::string("Table ") + table + " holds" + I6(records) + " records for" + I6(nodes) +
           " " + kind + " nodes");
  };
  match("BR", st.BR_COUNT, nbr, "bridge");
  match("CL", st.CL_COUNT, ncl, "culvert");
  match("DR", st.DR_COUNT, ndr, "drop");
  match("MF", st.MF_COUNT, nmf, "other-structure");
}

// The segments of every other-structure law: a law ends before the first
// segment whose A coefficient is -1.
void assemble_laws(const MfTable& mf, StructureRecords& st) {
  // Coefficient c (0 A, 1 B, 2 C) of segment j in a record's law columns.
  auto coef = [](const std::array<float, 12>& law, int j, int c) {
    return law[static_cast<std::size_t>(mf::A1 + 3 * (j - 1) + c - mf::A1)];
  };
  for (int i = 1; i <= st.MF_COUNT; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    const auto& law = mf.law[ui];
    int nseg = 4;
    for (int j = 2; j <= 4; ++j) {
      if (coef(law, j, 0) == -1.0f) {
        nseg = j - 1;
        break;
      }
    }
    st.MF_NSEG[ui] = nseg;
    for (int j = 1; j <= nseg; ++j) {
      const auto uj = static_cast<std::size_t>(j);
      st.MF_NLAW_A[ui][uj] = coef(law, j, 0);
      st.MF_NLAW_B[ui][uj] = coef(law, j, 1);
      st.MF_NLAW_C[ui][uj] = coef(law, j, 2);
    }
    st.MF_ZOUTLET[ui] = 2.0f * st.MF_ZRATING[ui] - st.MF_ZINLET[ui];
  }
}

// Size classes and the bed and bank material of every node.
void assemble_sediment(const NetworkTables& t, const RunSettings& run, int sedim_type,
                       SedimentState& sed, RunSettings& out) {
  const NdTable& nd = t.nd;
  const SbTable& sb = t.sb;
  const SkTable& sk = t.sk;
  const SgTable& sg = t.sg;
  out.SED_ON = run.KVL_RUN_SEDIMENT == 1;
  out.SED_NONEQ = sedim_type == 1 ? 1 : 0;
  out.BANK_ON = run.KVL_RUN_BANK == 1;
  sed.SD_NCLASS = t.sd.count;
  for (int k = 1; k <= sed.SD_NCLASS; ++k) {
    sed.SD_DIAM[static_cast<std::size_t>(k)] = t.sd.diam[k] / 1000.0f;
    sed.SD_DLIM[static_cast<std::size_t>(k + 1)] = t.sd.dupp[k] / 1000.0f;
  }
  sed.SD_DLIM[1] = t.sd.dlow[1] / 1000.0f;

  for (int m = 1; m <= sg.count; ++m)
    if (sg.cls[m] < 1 || sg.cls[m] > NSIZE_MAX)
      fail(rec("SG", m) + "class" + I6(sg.cls[m]) + " outside 1 to" + I6(NSIZE_MAX));
  db_sed_check(t, sed, out.BANK_ON);
  // Washload classes are the finest classes of the SD table.
  if (run.KVL_SED_METH_WASHLOAD == 1 && run.KVL_SED_WASHLOAD_CLASSES > sed.SD_NCLASS)
    fail("KVL_SED_WASHLOAD_CLASSES" + I6w(run.KVL_SED_WASHLOAD_CLASSES) + " beyond the" +
         I6(sed.SD_NCLASS) + " size classes of the SD table");

  int b = 0, c = 0;  // matches of the previous node stand when a node has none
  for (int k = 1; k <= nd.count; ++k) {
    const int n = nd.frmno[k];
    for (int j = 1; j <= sb.count; ++j)
      if (sb.id[j] == nd.sbid[k]) { b = j; break; }
    for (int j = 1; j <= sk.count; ++j)
      if (sk.id[j] == nd.skid[k]) { c = j; break; }
    if (b == 0) fail(rec("ND", k) + "SB identifier" + I6(nd.sbid[k]) + " matches no SB record");
    sed.ND_POROSITY[n] = sb.porosity[b];
    sed.ND_BED_EXCH[n] = sb.bed_exch[b];
    for (int m = 1; m <= sg.count; ++m) {
      if (sg.grid[m] == sb.sg_mc[b]) sed.SZ_BED_FRCT_TOP(n, sg.cls[m]) = sg.frct[m];
      if (sg.grid[m] == sb.sg_lob[b]) sed.SZ_BED_FRCT_TOP_LOB(n, sg.cls[m]) = sg.frct[m];
      if (sg.grid[m] == sb.sg_rob[b]) sed.SZ_BED_FRCT_TOP_ROB(n, sg.cls[m]) = sg.frct[m];
    }
    if (sk.count <= 0) continue;
    if (c == 0) fail(rec("ND", k) + "SK identifier" + I6(nd.skid[k]) + " matches no SK record");
    const auto& bank = sk.bank[static_cast<std::size_t>(c)];
    for (int side = 1; side <= 2; ++side) {
      // The value at a left-bank position, or the same property of the right bank.
      auto at = [&](int left_pos) {
        const int pos = side == 1 ? left_pos : left_pos + (sk::RDENS - sk::LDENS);
        return bank[static_cast<std::size_t>(pos - sk::LDENS)];
      };
      sed.SK_DENS(n, side) = at(sk::LDENS);
      sed.SK_TAUC(n, side) = at(sk::LTAUC);
      sed.SK_POROSITY(n, side) = at(sk::LPOROS);
      sed.SK_TAU_RATIO(n, side) = at(sk::LTAUR);
      sed.SK_COHESION(n, side) = at(sk::LCOHES);
      sed.SK_FRICT_ANGLE(n, side) = at(sk::LFRICT) * 0.017453f;  // degrees to radians
    }
    for (int m = 1; m <= sg.count; ++m)
      if (sg.grid[m] == sk.sgid[c]) sed.SZ_BANK_FRCT(n, sg.cls[m]) = sg.frct[m];
  }
}

}  // namespace

void db_cp_alloc(Sections& sec) {
  const std::size_t n = sec.CP_NPTS > 0 ? static_cast<std::size_t>(sec.CP_NPTS) + 1 : 1;
  try {
    sec.CP_FLAG.assign(n, 0);
    sec.CP_W.assign(n, 0.0f);
    sec.CP_Z.assign(n, 0.0f);
    sec.CP_N.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    err_handler("", "Error allocating cross section arrays");
  }
}

void db_w_kvl_in(const std::string& path, RunSettings& run, Network& net, Sections& sec,
                 StructureRecords& st, SedimentState& sed) {
  auto staging = std::make_unique<NetworkTables>();
  db_w_kvl_in(path, run, net, sec, st, sed, *staging);
}

void db_w_kvl_in(const std::string& path, RunSettings& run, Network& net, Sections& sec,
                 StructureRecords& st, SedimentState& sed, NetworkTables& staging) {
  db_pmt_in(path, run);
  run.DRG_ON = run.KVL_RUN_DREDGING == 1;
  run.DRG_FILE = fixed_text(run.KVL_DG_FILE_NAME, 128);

  // The tables, the sediment tables only for a sediment run.
  NetworkTables* const t = &staging;
  db_net_in(run, *t, net);
  db_xs_in(run, *t);
  db_struct_in(run, *t, st);
  if (run.KVL_RUN_SEDIMENT == 1) db_sed_in(run, *t, sed);
  compare_capacities(*t);

  // The parser keeps the equilibrium option where the switch lives; it is
  // set again below only when the bed-material table has records.
  const int sedim_type = run.SED_NONEQ;
  preset(net);
  run.SED_ON = run.BANK_ON = false;
  run.SED_NONEQ = 0;

  std::vector<int> rec_of = assemble_network(*t, net);
  assemble_sections(*t, rec_of, net, sec);
  assign_subwatersheds(*t, net);
  drainage_areas(*t, rec_of, net);
  incremental_areas(*t, net);
  inflow_shares(*t, run, net);
  assemble_structures(*t, rec_of, net, sec, st);
  assemble_laws(t->mf, st);
  for (int n = 1; n <= net.ND_COUNT; ++n) sec.touched(n);  // every section is new
  // Sediment transport runs only where there is bed material.
  if (t->sb.count >= 1) assemble_sediment(*t, run, sedim_type, sed, run);

  // The names as blank-filled text of 128 characters.
  for (std::string* s :
       {&run.KVL_ND_FILE_NAME, &run.KVL_RC_FILE_NAME, &run.KVL_LK_FILE_NAME, &run.KVL_CH_FILE_NAME,
        &run.KVL_CS_FILE_NAME, &run.KVL_CP_FILE_NAME, &run.KVL_SW_FILE_NAME, &run.KVL_IA_FILE_NAME,
        &run.KVL_TW_FILE_NAME, &run.KVL_ST_FILE_NAME, &run.KVL_BR_FILE_NAME, &run.KVL_CL_FILE_NAME,
        &run.KVL_DR_FILE_NAME, &run.KVL_MF_FILE_NAME, &run.KVL_SB_FILE_NAME, &run.KVL_SK_FILE_NAME,
        &run.KVL_SD_FILE_NAME, &run.KVL_SG_FILE_NAME, &run.KVL_BC_FILE_NAME, &run.KVL_IC_FILE_NAME,
        &run.KVL_BSF_FILE_NAME, &run.KVL_BCY_FILE_NAME})
    *s = fixed_text(*s, 128);
}

}  // namespace kvl
