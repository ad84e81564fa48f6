// Harnesses of korvel's readers: the project file, the network database
// (each table reader alone, and the whole assembly with the link table),
// the initial-conditions files, the inflow files of types 3, 4 and 5, the
// baseflow file, the downstream stage series and rating curve, the chart
// data file and the dredging file.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "fuzz/fuzz_entry.hpp"
#include "model/control/run_control.hpp"
#include "model/flow/xs_hydraulics.hpp"
#include "model/input/baseflow.hpp"
#include "model/input/bc_files.hpp"
#include "model/input/db_pmt_in.hpp"
#include "model/input/db_tables.hpp"
#include "model/input/db_w_kvl_in.hpp"
#include "model/input/ic_files.hpp"
#include "model/input/kvllnk.hpp"
#include "model/input/stage_files.hpp"
#include "model/output/mp_setup.hpp"
#include "model/sediment/dredging.hpp"
#include "model/state.hpp"

namespace kvl::fuzz {

namespace {

std::string_view as_text(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Nodes of the small network the baseflow and inflow harnesses read
// against: source channels 1-2 and 3-4 meet at the junction 5, whose
// channel ends at the outlet 6. Subwatersheds 1 to 3 drain to nodes 1, 3
// and 5; TOPAZ codes 20, 37 and 102 belong to them.
constexpr int kNodes = 6;

const Network& small_network() {
  static const std::unique_ptr<Network> net = [] {
    auto n = std::make_unique<Network>();
    n->ND_COUNT = kNodes;
    n->CH_COUNT = 3;
    n->LK_COUNT = 3;
    n->SW_COUNT = 3;
    const int type[kNodes + 1] = {0, 0, 1, 0, 1, 2, 9};
    const int ds[kNodes + 1] = {0, 2, 5, 4, 5, 6, -1};
    for (int k = 1; k <= kNodes; ++k) {
      n->ND_TYPE[k] = type[k];
      n->ND_DSID[k] = ds[k];
      n->ND_US2ID[k] = -1;
      n->ND_DRAREA[k] = 1.0e6f * static_cast<float>(k);
      n->RC_LENGTH[k] = k == kNodes ? -1.0f : 100.0f;
    }
    n->ND_US2ID[5] = 2;
    for (int sw = 1; sw <= 3; ++sw) {
      n->SW_NINFL[static_cast<std::size_t>(sw)] = 1;
      n->SW_INFL_ND(sw, 1) = 2 * sw - 1;
      n->SW_INFL_FR(sw, 1) = 1.0f;
    }
    n->TW_COUNT = 3;
    const int code[4] = {0, 20, 37, 102};
    for (int i = 1; i <= 3; ++i) {
      n->TW_NUMB[static_cast<std::size_t>(i)] = code[i];
      n->TW_SWID[static_cast<std::size_t>(i)] = i;
    }
    const int us[4] = {0, 1, 3, 5}, dn[4] = {0, 2, 4, 6};
    for (int m = 1; m <= 3; ++m) {
      n->CH_NDUSID[m] = n->LK_NDUSID[m] = us[m];
      n->CH_NDDSID[m] = n->LK_NDDSID[m] = dn[m];
    }
    return n;
  }();
  return *net;
}

// What the network harness's routines write, kept from input to input:
// made anew for every input (6 MB of model state and the full-size
// columns of the staging tables, of which a small network touches little)
// they took nearly all of the harness's time, most of it in fresh pages.
// Each input starts from the staging tables and the groups that the
// network's routines write set back to their values as made: the run
// settings, the network, the sections and the structure records, and the
// sediment state when the input before asked for sediment (only then are
// its tables read). Vectors keep their storage, so no input pays for fresh
// pages.
struct NetworkScratch {
  ModelState s;
  NetworkTables t;
};

// Sets a model group back to the group as made, in place. Its arrays are
// written where they stand; its zero-filled ones (the network's 4.8 MB of
// subwatershed inflow positions, the sediment's node-class arrays) take
// fresh pages that cost only where the next input touches them. Copied
// from a pristine group, every page of them was written for every input.
template <class T>
void remake(T& group) {
  std::destroy_at(&group);
  std::construct_at(&group);
}

NetworkScratch& network_scratch() {
  static const NetworkScratch* const pristine = new NetworkScratch();
  static NetworkScratch* const w = new NetworkScratch();
  if (w->s.run.KVL_RUN_SEDIMENT == 1) remake(w->s.sed);
  remake(w->s.run);
  remake(w->s.net);
  remake(w->s.sec);
  remake(w->s.st);
  // A staging table holds records only when its reader stored a count
  // other than 0; the others are as made.
  auto back = [](auto& table, const auto& made) {
    if (table.count != 0) table = made;
  };
  NetworkTables& t = w->t;
  const NetworkTables& t0 = pristine->t;
  back(t.nd, t0.nd), back(t.rc, t0.rc), back(t.lk, t0.lk), back(t.ch, t0.ch);
  back(t.sw, t0.sw), back(t.ia, t0.ia), back(t.tw, t0.tw), back(t.cs, t0.cs);
  back(t.cp, t0.cp), back(t.st, t0.st), back(t.br, t0.br), back(t.cl, t0.cl);
  back(t.dr, t0.dr), back(t.mf, t0.mf), back(t.sb, t0.sb), back(t.sk, t0.sk);
  back(t.sd, t0.sd), back(t.sg, t0.sg);
  return *w;
}

// One T for every input of a harness, set back to a T as made before each:
// made anew, an object larger than the sanitizer's 128 KB size classes is
// fresh pages for every input.
template <class T>
T& kept() {
  static const T* const made = new T();
  static T* const w = new T();
  *w = *made;
  return *w;
}

void project_file(Bytes in) {
  put_file("p.prj", as_text(in));
  RunSettings run;
  db_pmt_in("p.prj", run);
}

// What the table readers fill: the staging tables, and the network,
// structure and sediment arrays that some of them fill directly.
struct TableScratch {
  NetworkTables t;
  std::unique_ptr<Network> net = std::make_unique<Network>();
  StructureRecords st;
  std::unique_ptr<SedimentState> sed = std::make_unique<SedimentState>();
};

// Runs a reader on staging table `w` after setting it back to `pristine`
// when an input before left records in it (a reader writes records only
// after storing a count other than 0).
template <class Table, class Read>
void read_fresh(Table& w, const Table& pristine, Read read) {
  if (w.count != 0) w = pristine;
  read(w);
}

// One table reader on one table: the first byte picks the reader. The
// scratch is kept from input to input (made anew, its full-size columns
// cost far more than reading a table); each input starts from the pristine
// values of the table its reader fills and of what it fills beside it.
void dbase_table(Bytes in) {
  put_file("t.dbf", as_text(after_pick(in)));
  const std::string name = "t.dbf";
  static const TableScratch* const p = new TableScratch();
  static TableScratch* const w = new TableScratch();
  NetworkTables& t = w->t;
  const NetworkTables& t0 = p->t;
  auto plain = [&](auto& table, const auto& made, auto reader) {
    read_fresh(table, made, [&](auto& d) { reader(name, d); });
  };
  // The structure readers write their data columns to the structure records.
  auto structure = [&](auto& table, const auto& made, auto reader) {
    w->st = p->st;
    read_fresh(table, made, [&](auto& d) { reader(name, d, w->st); });
  };
  switch (pick(in, 19)) {
    case 0: plain(t.nd, t0.nd, db_nd_in); break;
    case 1: plain(t.rc, t0.rc, db_rc_in); break;
    case 2: plain(t.lk, t0.lk, db_lk_in); break;
    case 3: plain(t.ch, t0.ch, db_ch_in); break;
    case 4: plain(t.sw, t0.sw, db_sw_in); break;
    case 5: plain(t.ia, t0.ia, db_ia_in); break;
    case 6:
      w->net->TW_COUNT = p->net->TW_COUNT;
      w->net->TW_NUMB = p->net->TW_NUMB;
      w->net->TW_SWID = p->net->TW_SWID;
      read_fresh(t.tw, t0.tw, [&](TwTable& d) { db_tw_in(name, d, *w->net); });
      break;
    case 7: plain(t.cs, t0.cs, db_cs_in); break;
    case 8: plain(t.cp, t0.cp, db_cp_in); break;
    case 9: plain(t.st, t0.st, db_st_in); break;
    case 10: structure(t.br, t0.br, db_br_in); break;
    case 11: structure(t.cl, t0.cl, db_cl_in); break;
    case 12: structure(t.dr, t0.dr, db_dr_in); break;
    case 13: structure(t.mf, t0.mf, db_mf_in); break;
    case 14: plain(t.sb, t0.sb, db_sb_in); break;
    case 15: plain(t.sk, t0.sk, db_sk_in); break;
    case 16: plain(t.sg, t0.sg, db_sg_in); break;
    case 17:
      w->sed->SD_SPGR = p->sed->SD_SPGR;
      read_fresh(t.sd, t0.sd, [&](SdTable& d) { db_sd_in(name, d, *w->sed); });
      break;
    default: {
      IcRecords r;
      db_ic_in(name, r, kNodes);
    }
  }
}

// The whole network database: the input's first part is added to the
// project file, the others are the tables in the order of kTables (an empty
// part leaves an optional table out). The assembly is followed by the
// steps of the run set-up that index by the values the tables gave.
void network(Bytes in) {
  static const char* const kTables[] = {"ND", "RC", "LK", "CH", "SW", "IA", "TW", "CS", "CP",
                                        "ST", "BR", "CL", "DR", "MF", "SB", "SK", "SD", "SG"};
  constexpr std::size_t kCount = sizeof kTables / sizeof kTables[0];
  const std::vector<std::string> parts = split_parts(in, kCount + 1);
  std::string project = "PROJECT_BASENAME$fz\nKVL_RUN_TIMESTEP_SECONDS$60\n"
                        "KVL_SED_ADAPTLTH_BEDLOAD$0.01\nKVL_SED_BED_POROSITY$0.4\n"
                        "KVL_SED_ADAPTLTH_SUSPLOAD$0.5\nKVL_SED_WASHLOAD_CLASSES$3\n";
  for (std::size_t k = 0; k < kCount; ++k) {
    const std::string file = std::string(kTables[k]) + ".dbf";
    put_file(file, parts[k + 1]);
    if (!parts[k + 1].empty() || k < 4 || k == 7 || k == 8)
      project += "KVL_" + std::string(kTables[k]) + "_FILE_NAME$" + file + "\n";
  }
  project += parts[0];
  put_file("p.prj", project);

  NetworkScratch& w = network_scratch();
  ModelState& s = w.s;
  db_w_kvl_in("p.prj", s.run, s.net, s.sec, s.st, s.sed, w.t);
  xs_bedbank(s.sec, s.net.ND_COUNT, s.net.ND_THALWEG);
  kvllnk(s.net, s.st);
  db_st_order(s.st);
}

// The first byte picks the kind: 0 dBASE table, 1 unformatted, 2 text.
void initial_conditions(Bytes in) {
  const int type = static_cast<int>(pick(in, 3));
  const std::string file = type == 0 ? "ic.dbf" : "ic.dat";
  put_file(file, as_text(after_pick(in)));
  auto depth = std::make_unique<NodeArray<float>>();
  auto q = std::make_unique<NodeArray<float>>();
  db_w_ic_in(file, type, kNodes, *depth, *q);
}

// A type-3 inflow file read as a run reads it: the leading header, then
// for each of two storm events its header, the first two time sets and the
// sets that follow as the steps pass them (at most 64 steps), through the
// step's own routine.
void inflow_type3(Bytes in) {
  put_file("bc.txt", as_text(in));
  if (in.empty()) return;
  // Only the boundary values are written: one state holds the network for
  // every input, and the boundary values are made anew.
  static ModelState* const s0 = [] {
    auto* m = new ModelState();
    m->net = small_network();
    return m;
  }();
  ModelState& s = *s0;
  std::destroy_at(&s.bc);
  std::construct_at(&s.bc);
  s.run.SED_ON = true;
  BoundaryValues& bc = s.bc;
  auto rc = std::make_unique<RunControl>();
  bc_open("bc.txt", rc->BC_UNIT, 3, bc.BC_SUBTYPE, bc.BC_NSIZE, 2, s.net.SW_COUNT);
  for (int event = 1; event <= 2; ++event) {
    bc_hyd_hdr(rc->BC_UNIT, 3, bc);
    bc_ts_clear(bc);
    bc_ts_in(rc->BC_UNIT, bc, 1, kNodes);
    bc_ts_in(rc->BC_UNIT, bc, 2, kNodes);
    bc_ts_q(0.0f, bc);
    bc_ts_qs(0.0f, bc);
    const float dt = 60.0f;
    rc->T = event_length(bc.BC_DURATION, 3);
    const int steps = std::min(event_steps(rc->T, dt), 64);
    for (int step = 1; step <= steps; ++step) step_inflow_ts(s, *rc, dt * static_cast<float>(step));
  }
}

// An inflow file of type 4 or 5 read as a run reads it (the first byte:
// bit 0 the type, bit 1 sediment on): the leading header, then for each of
// two storm events its header, its hydrographs, and their inflow at 64 steps.
void inflow_param(Bytes in) {
  const unsigned choice = pick(in, 4);
  const int type = (choice & 1) ? 5 : 4;
  put_file("bc.txt", as_text(after_pick(in)));
  // The network and the sediment classes are read, never written, by the
  // inflow routines: one state holds them for every input, and only the
  // boundary values and run settings are made anew.
  static ModelState* const s0 = [] {
    auto* m = new ModelState();
    m->net = small_network();
    m->sed.SD_NCLASS = 3;
    for (int j = 1; j <= 3; ++j) m->sed.SD_SPGR[static_cast<std::size_t>(j)] = 2.65f;
    return m;
  }();
  ModelState& s = *s0;
  std::destroy_at(&s.bc);
  std::construct_at(&s.bc);
  s.run = RunSettings{};
  s.run.KVL_BC_FILE_TYPE = type;
  s.run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
  s.run.SED_ON = (choice & 2) != 0;
  auto rc = std::make_unique<RunControl>();
  bc_open("bc.txt", rc->BC_UNIT, type, s.bc.BC_SUBTYPE, s.bc.BC_NSIZE, 2, s.net.SW_COUNT);
  for (int event = 1; event <= 2; ++event) {
    bc_hyd_hdr(rc->BC_UNIT, type, s.bc);
    bc_param_event_start(s, *rc);
    for (int step = 1; step <= 64; ++step) bc_param_step(s, 60.0f * static_cast<float>(step));
  }
}

void baseflow(Bytes in) {
  put_file("bsf.txt", as_text(in));
  auto q = std::make_unique<NodeArray<float>>();
  bf_stm_in("bsf.txt", small_network(), *q);
}

// A stage series read and interpolated over 64 steps of one minute.
void stage_series(Bytes in) {
  put_file("stage.txt", as_text(in));
  BoundaryValues& bc = kept<BoundaryValues>();
  StageStream s;
  by_open("stage.txt", s, bc.BY_TEND);
  by_ts_in(s, bc.BY_TPREV, bc.BY_ZPREV);
  by_ts_in(s, bc.BY_TNEXT, bc.BY_ZNEXT);
  for (int step = 1; step <= 64; ++step) by_ts_stage(s, bc, 60.0f * static_cast<float>(step));
  tr_close(s.in);
}

// A rating curve read and evaluated at a few discharges.
void rating_curve(Bytes in) {
  put_file("rating.txt", as_text(in));
  BoundaryValues& bc = kept<BoundaryValues>();
  by_rc_in("rating.txt", bc, -1.0e30f);
  for (float q : {-1.0f, 0.0f, 0.5f, 10.0f, 1.0e6f}) (void)by_rc_stage(bc, q);
}

// The chart data file through the output set-up; the first byte picks the
// result files it creates (0 tables, 1 text files).
void chart_data(Bytes in) {
  put_file("chart.dat", as_text(after_pick(in)));
  auto run = std::make_unique<RunSettings>();
  run->KVL_MD_FILE_NAME = "chart.dat";
  run->KVL_MP_FILE_TYPE = static_cast<int>(pick(in, 2));
  run->KVL_MP_TS_FILE_NAME = "r";
  run->KVL_MP_CS_FILE_NAME = "r";
  run->KVL_MP_SZ_FILE_NAME = "r";
  mp_setup(*run, small_network(), kept<OutputRequests>());
}

// The dredging file: set up for the small network's nodes, then the blocks
// taken up as 64 steps of ten minutes pass them.
void dredging(Bytes in) {
  put_file("drg.txt", as_text(in));
  // The file stays open between the calls: closed however the reading
  // ends.
  struct Dredged {
    TextReader file;
    Dredging values;
    ~Dredged() { DRG_Deallocate(file, values); }
  } d;
  DRG_Initialize(d.file, "drg.txt", kNodes, d.values);
  for (int step = 1; step <= 64; ++step)
    if (drg_update_due(d.values, 600.0f * static_cast<float>(step))) DRG_UpdateRates(d.file, d.values);
}

}  // namespace

void add_korvel_entries(std::vector<Entry>& list) {
  list.push_back({"project", project_file});
  list.push_back({"dbase_table", dbase_table});
  list.push_back({"network", network});
  list.push_back({"initial_conditions", initial_conditions});
  list.push_back({"inflow_type3", inflow_type3});
  list.push_back({"inflow_param", inflow_param});
  list.push_back({"baseflow", baseflow});
  list.push_back({"stage_series", stage_series});
  list.push_back({"rating_curve", rating_curve});
  list.push_back({"chart_data", chart_data});
  list.push_back({"dredging", dredging});
}

}  // namespace kvl::fuzz
