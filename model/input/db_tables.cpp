// dBASE table readers of the network database and the group readers that
// call them in their fixed order.
#include "model/input/db_tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/table_layouts.hpp"

namespace kvl {

namespace {

int need_of(TableCode c) { return table_layout(c).read_fields; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One table being read. Its fields are read by position, as the tables are
// defined, unless the table carries every field the reader uses under the
// layout's names: then by name, in any order. Tables made by other means
// name their fields their own way ("sb_bedex", "cl_nbarrl"); they read as
// long as their fields stand at the layout's positions. A table whose
// known names stand at other positions than the layout's, and that lacks a
// name the reader uses, is refused naming that field: read by position,
// its columns would land in the wrong places.
//
// A value the model needs must be a number: a blank, a text, a number
// beyond single precision, one that is not finite (nan, inf) or, in an
// integer field, a fraction stops the reader naming the table, record,
// field and value. The sediment tables' values that are not finite are
// left to the sediment check at set-up, which refuses them with the rest
// of its checks of those tables. A value read and not used is taken as the
// dBASE library reads it. Records marked deleted are passed over. A reader
// that cannot go on ends with exit status 1 (table cannot be opened or
// read, a value refused) or 2 (fields missing).
class TableReader {
 public:
  // Opens the table and checks its field count: at least the positions
  // the model reads, or exactly as many when `exact`. `unused` are the
  // positions read and not used; `extra` adds optional positions beyond
  // the layout's (the node table's material identifiers).
  TableReader(const char* reader, const std::string& name, TableCode code, int cap, int& count,
              std::initializer_list<int> unused, bool create_word = false, bool exact = false,
              const std::vector<DbfField>& extra = {})
      : reader_(reader), name_(name),
        finite_later_(code == TableCode::SB || code == TableCode::SK || code == TableCode::SG ||
                      code == TableCode::SD) {
    DbfOpenFault fault;
    std::string why;
    if (!dbf_open_read(t_, name, &fault, &why)) {
      if (fault == DbfOpenFault::bad_header)
        fatal_exitf(stderr, 1, "%s: Table %s: %s.\n", reader, name.c_str(), why.c_str());
      if (fault == DbfOpenFault::short_file)
        fatal_exitf(stderr, 1, "%s: Table %s holds fewer records than its header counts.\n", reader,
                    name.c_str());
      fatal_exitf(stderr, 1, "%s: Unable to %s dbf file: %s\n", reader,
                  create_word ? "create" : "open", name.c_str());
    }
    const int nf = t_.fields();
    if (nf <= 0) fatal_exitf(stderr, 2, "%s: Table %s has no fields.\n", reader, name.c_str());
    const int need = need_of(code);
    if (exact ? nf != need : nf < need)
      fatal_exitf(stderr, 2, "%s: Table %s has incorrect number of fields.\n", reader, name.c_str());
    count = t_.records();
    rows_ = std::min(count, cap);

    layout_ = table_layout(code).fields;
    layout_.resize(static_cast<std::size_t>(need));
    layout_.insert(layout_.end(), extra.begin(), extra.end());
    bool all_named = true;  // every field used found under its name
    bool moved = false;     // a known name at another position than the layout's
    const char* missing = nullptr;  // the first name used that the table lacks
    for (std::size_t p = 0; p < layout_.size(); ++p) {
      const int pos = static_cast<int>(p);
      const int at = t_.field_index(layout_[p].name);
      field_.push_back(at);
      const bool used = pos < need && std::find(unused.begin(), unused.end(), pos) == unused.end();
      if (used && at < 0) {
        all_named = false;
        if (!missing) missing = layout_[p].name.c_str();
      }
      moved = moved || (at >= 0 && at != pos);
    }
    if (!all_named && moved)
      fatal_exitf(stderr, 2, "%s: Table %s has no field %s.\n", reader, name.c_str(), missing);
    for (std::size_t p = 0; p < layout_.size(); ++p) {
      const int pos = static_cast<int>(p);
      const bool optional = pos >= need;
      // By position: the optional positions only where the table has them.
      if (!all_named || (optional && field_[p] < 0)) field_[p] = pos < nf ? pos : -1;
    }
  }

  int rows() const { return rows_; }
  // Whether the table carries position `pos`.
  bool has(int pos) const { return field_[static_cast<std::size_t>(pos)] >= 0; }

  // Values the model needs, of record k (from 1).
  int i(int k, int pos) const { return static_cast<int>(number(k, pos, true, false)); }
  float r(int k, int pos) const { return static_cast<float>(number(k, pos, false, false)); }
  // Values that may be left blank (read as 0) but are numbers when given.
  int i_opt(int k, int pos) const { return static_cast<int>(number(k, pos, true, true)); }
  float r_opt(int k, int pos) const { return static_cast<float>(number(k, pos, false, true)); }
  // Values read and not used.
  int i_unused(int k, int pos) const {
    const int f = field_[static_cast<std::size_t>(pos)];
    return f < 0 ? 0 : t_.read_int(k - 1, f);
  }
  float r_unused(int k, int pos) const {
    const int f = field_[static_cast<std::size_t>(pos)];
    return f < 0 ? 0.0f : static_cast<float>(t_.read_double(k - 1, f));
  }
  std::string s_unused(int k, int pos) const {
    const int f = field_[static_cast<std::size_t>(pos)];
    return f < 0 ? std::string() : t_.read_string(k - 1, f);
  }

 private:
  double number(int k, int pos, bool whole, bool blank_ok) const {
    const int f = field_[static_cast<std::size_t>(pos)];
    const std::string_view text = t_.read_raw(k - 1, f);
    double v = 0.0;
    DbfNumber st = dbf_number(text, whole, v);
    if (st == DbfNumber::ok && !std::isfinite(v) && !finite_later_) st = DbfNumber::too_large;
    if (st == DbfNumber::ok || (st == DbfNumber::blank && blank_ok)) return v;
    std::string value = st == DbfNumber::blank ? std::string() : std::string(text);
    value.erase(0, value.find_first_not_of(" "));
    value.erase(value.find_last_not_of(" ") + 1);
    const char* why = st == DbfNumber::blank        ? "has no value"
                      : st == DbfNumber::not_number ? "is not a number"
                      : st == DbfNumber::not_whole  ? "is not a whole number"
                      : whole                       ? "is beyond the integers"
                      : std::isfinite(v)            ? "is beyond single precision"
                                                    : "is not a finite number";
    fatal_exitf(stderr, 1, "%s: Table %s, record %d: %s%s%s %s.\n", reader_, name_.c_str(),
                t_.record_number(k - 1),
                field_label(pos, f).c_str(), value.empty() ? "" : " ", value.c_str(), why);
  }

  // The field as the table names it, with the layout's name when the table
  // gives it another.
  std::string field_label(int pos, int f) const {
    const std::string& layout = layout_[static_cast<std::size_t>(pos)].name;
    const std::string own = t_.field_name(f);
    return same_name(own, layout) ? own : own + " (" + layout + ")";
  }

  DbfTable t_;
  const char* reader_;
  std::string name_;
  std::vector<DbfField> layout_;
  std::vector<int> field_;  // table field of each layout position, -1 none
  bool finite_later_;  // values that are not finite are refused at set-up
  int rows_ = 0;
};

}  // namespace

bool db_table_named(const std::string& name) {
  return std::strlen(name.c_str()) >= 3;
}

void db_nd_in(const std::string& name, NdTable& d) {
  TableReader t("db_nd_in", name, TableCode::ND, IPND, d.count,
                {nd::XC, nd::YC, nd::USID, nd::RSID}, false, false, nd_sediment_fields());
  const int n = t.rows();
  for (int k = 1; k <= n; ++k) {
    d.id[k] = t.i(k, nd::ID);
    d.frmno[k] = t.i(k, nd::FRMNO);
    d.type[k] = t.i(k, nd::TYPE);
    d.xc[k] = t.r_unused(k, nd::XC);
    d.yc[k] = t.r_unused(k, nd::YC);
    d.dsid[k] = t.i(k, nd::DSID);
    d.usid[k] = t.i_unused(k, nd::USID);
    d.us2id[k] = t.i(k, nd::US2ID);
    d.csid[k] = t.i(k, nd::CSID);
    d.rsid[k] = t.i_unused(k, nd::RSID);
    d.stid[k] = t.i(k, nd::STID);
    // Positions 12 and 14 are read with 11 and 13 and not kept.
    if (t.has(nd::SBID)) d.sbid[k] = t.i_opt(k, nd::SBID);
    if (t.has(nd::SKID)) d.skid[k] = t.i_opt(k, nd::SKID);
  }
}

void db_rc_in(const std::string& name, RcTable& d) {
  TableReader t("db_rc_in", name, TableCode::RC, MAX_RC, d.count, {rc::ID, rc::NDDSID, rc::ORDER});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, rc::ID);
    d.ndusid[k] = t.i(k, rc::NDUSID);
    d.nddsid[k] = t.i_unused(k, rc::NDDSID);
    d.order[k] = t.i_unused(k, rc::ORDER);
    d.length[k] = t.r(k, rc::LENGTH);
  }
}

void db_lk_in(const std::string& name, LkTable& d) {
  TableReader t("db_lk_in", name, TableCode::LK, IPNL, d.count, {lk::ID, lk::RCUSID, lk::RCDSID});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, lk::ID);
    d.cmpseq[k] = t.i(k, lk::CMPSEQ);
    d.ndusid[k] = t.i(k, lk::NDUSID);
    d.nddsid[k] = t.i(k, lk::NDDSID);
    d.rcusid[k] = t.i_unused(k, lk::RCUSID);
    d.rcdsid[k] = t.i_unused(k, lk::RCDSID);
    d.type[k] = t.i(k, lk::TYPE);
  }
}

void db_ch_in(const std::string& name, ChTable& d) {
  TableReader t("db_ch_in", name, TableCode::CH, MAX_CH, d.count, {ch::ID});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, ch::ID);
    d.ndusid[k] = t.i(k, ch::NDUSID);
    d.nddsid[k] = t.i(k, ch::NDDSID);
  }
}

void db_sw_in(const std::string& name, SwTable& d) {
  TableReader t("db_sw_in", name, TableCode::SW, IPSW, d.count, {sw::NDUSID}, true);
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i(k, sw::ID);
    d.swatno[k] = t.i(k, sw::SWATNO);
    d.ndusid[k] = t.i_unused(k, sw::NDUSID);
    d.nddsid[k] = t.i(k, sw::NDDSID);
    d.haschn[k] = t.i(k, sw::HASCHN);
    d.numias[k] = t.i(k, sw::NUMIAS);
    d.chlgth[k] = t.r(k, sw::CHLGTH);
    d.drarea[k] = t.r(k, sw::DRAREA);
  }
}

void db_ia_in(const std::string& name, IaTable& d) {
  TableReader t("db_ia_in", name, TableCode::IA, IPIA, d.count, {ia::ID});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, ia::ID);
    d.swid[k] = t.i(k, ia::SWID);
    d.posidx[k] = t.i(k, ia::POSIDX);
    d.nddsid[k] = t.i(k, ia::NDDSID);
    d.chlgth[k] = t.r(k, ia::CHLGTH);
    d.drarea[k] = t.r(k, ia::DRAREA);
  }
}

void db_tw_in(const std::string& name, TwTable& d, Network& net) {
  TableReader t("db_tw_in", name, TableCode::TW, IPTW, d.count, {tw::ID}, true);
  net.TW_COUNT = d.count;
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, tw::ID);
    d.numb[k] = net.TW_NUMB[k] = t.i(k, tw::NUMB);
    d.swid[k] = net.TW_SWID[k] = t.i(k, tw::SWID);
  }
}

void db_cs_in(const std::string& name, CsTable& d) {
  TableReader t("db_cs_in", name, TableCode::CS, MAX_CS, d.count, {});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i(k, cs::ID);
    d.npts[k] = t.i(k, cs::NPTS);
    d.lbank[k] = t.i(k, cs::LBANK);
    d.ltoe[k] = t.i(k, cs::LTOE);
    d.rtoe[k] = t.i(k, cs::RTOE);
    d.rbank[k] = t.i(k, cs::RBANK);
  }
}

void db_cp_in(const std::string& name, CpTable& d) {
  TableReader t("db_cp_in", name, TableCode::CP, MAX_CP, d.count, {cp::ID, cp::PTNO});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, cp::ID);
    d.csid[k] = t.i(k, cp::CSID);
    d.ptno[k] = t.i_unused(k, cp::PTNO);
    d.w[k] = t.r(k, cp::W);
    d.z[k] = t.r(k, cp::Z);
    d.n[k] = t.r(k, cp::N);
    d.flag[k] = t.i(k, cp::FLAG);
  }
}

void db_st_in(const std::string& name, StTable& d) {
  // Only the record count is used.
  TableReader t("db_st_in", name, TableCode::ST, MAX_ST, d.count,
                {st::ID, st::NAME, st::TYPE, st::XC, st::YC});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, st::ID);
    d.name[static_cast<std::size_t>(k)] = t.s_unused(k, st::NAME);
    d.type[k] = t.i_unused(k, st::TYPE);
    d.xc[k] = t.r_unused(k, st::XC);
    d.yc[k] = t.r_unused(k, st::YC);
  }
}

void db_br_in(const std::string& name, BrTable& d, StructureRecords& s) {
  TableReader t("db_br_in", name, TableCode::BR, MAX_BR, d.count, {br::ID});
  s.BR_COUNT = d.count;
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, br::ID);
    d.stid[k] = t.i(k, br::STID);
    s.BR_ELEV[k] = t.r(k, br::ELEV);
    s.BR_LOSSC[k] = t.r(k, br::LOSSC);
    s.BR_KPIER[k] = t.r(k, br::KPIER);
    s.BR_SSLOPE[k] = t.r(k, br::SSLOPE);
    s.BR_WIDTH[k] = t.r(k, br::WIDTH);
    s.BR_WPIER[k] = t.r(k, br::WPIER);
  }
}

void db_cl_in(const std::string& name, ClTable& d, StructureRecords& s) {
  TableReader t("db_cl_in", name, TableCode::CL, MAX_CL, d.count, {cl::ID, cl::EXTRA1, cl::EXTRA2});
  s.CL_COUNT = d.count;
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, cl::ID);
    d.stid[k] = t.i(k, cl::STID);
    s.CL_TYPE[k] = t.i(k, cl::TYPE);
    s.CL_INLET[k] = t.i(k, cl::INLET);
    s.CL_KE[k] = t.r(k, cl::KE);
    s.CL_MANN[k] = t.r(k, cl::MANN);
    s.CL_NBARREL[k] = t.i(k, cl::NBARREL);
    s.CL_LENGTH[k] = t.r(k, cl::LENGTH);
    s.CL_RISE[k] = t.r(k, cl::RISE);
    s.CL_SPAN[k] = t.r(k, cl::SPAN);
    s.CL_ZOUTLET[k] = t.r(k, cl::ZOUTLET);
    s.CL_ZINLET[k] = t.r(k, cl::ZINLET);
    s.CL_EXTRA1[k] = t.r_unused(k, cl::EXTRA1);
    s.CL_EXTRA2[k] = t.r_unused(k, cl::EXTRA2);
  }
}

void db_dr_in(const std::string& name, DrTable& d, StructureRecords& s) {
  TableReader t("db_dr_in", name, TableCode::DR, MAX_DR, d.count, {dr::ID});
  s.DR_COUNT = d.count;
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, dr::ID);
    d.stid[k] = t.i(k, dr::STID);
    s.DR_BWIDTH[k] = t.r(k, dr::BWIDTH);
    s.DR_LOSSC[k] = t.r(k, dr::LOSSC);
    s.DR_LENGTH[k] = t.r(k, dr::LENGTH);
    s.DR_SSLOPE[k] = t.r(k, dr::SSLOPE);
    s.DR_ELEV[k] = t.r(k, dr::ELEV);
  }
}

void db_mf_in(const std::string& name, MfTable& d, StructureRecords& s) {
  TableReader t("db_mf_in", name, TableCode::MF, MAX_MF, d.count, {mf::ID, mf::TYPE, mf::EXTRA1, mf::EXTRA2});
  s.MF_COUNT = d.count;
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, mf::ID);
    d.stid[k] = t.i(k, mf::STID);
    d.type[k] = t.i_unused(k, mf::TYPE);
    // The segments after the first may be left blank where the law ends
    // before them (an A of -1).
    for (int p = mf::A1; p <= mf::C4; ++p)
      d.law[static_cast<std::size_t>(k)][p - mf::A1] = p <= mf::C1 ? t.r(k, p) : t.r_opt(k, p);
    s.MF_MANN[k] = t.r(k, mf::MANN);
    s.MF_LENGTH[k] = t.r(k, mf::LENGTH);
    s.MF_SHAPE[k] = t.i(k, mf::SHAPE);
    s.MF_ZINLET[k] = t.r(k, mf::ZINLET);
    s.MF_ZRATING[k] = t.r(k, mf::ZRATING);
    s.MF_EXTRA1[k] = t.r_unused(k, mf::EXTRA1);
    s.MF_EXTRA2[k] = t.r_unused(k, mf::EXTRA2);
  }
}

void db_sb_in(const std::string& name, SbTable& d) {
  TableReader t("db_sb_in", name, TableCode::SB, MAX_SB, d.count,
                {sb::X2, sb::X3, sb::X5, sb::X6, sb::X7, sb::X8, sb::X9});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i(k, sb::ID);
    d.porosity[k] = t.r(k, sb::POROS);
    d.r2[k] = t.r_unused(k, sb::X2);
    d.r3[k] = t.r_unused(k, sb::X3);
    d.bed_exch[k] = t.i(k, sb::BEDEXCH);
    d.i5[k] = t.i_unused(k, sb::X5);
    d.i6[k] = t.i_unused(k, sb::X6);
    d.r7[k] = t.r_unused(k, sb::X7);
    d.r8[k] = t.r_unused(k, sb::X8);
    d.r9[k] = t.r_unused(k, sb::X9);
    d.sg_mc[k] = t.i(k, sb::SGMC);
    d.sg_lob[k] = t.i(k, sb::SGLOB);
    d.sg_rob[k] = t.i(k, sb::SGROB);
  }
}

void db_sk_in(const std::string& name, SkTable& d) {
  TableReader t("db_sk_in", name, TableCode::SK, MAX_SK, d.count, {sk::X14});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i(k, sk::ID);
    for (int p = sk::LDENS; p <= sk::RFRICT; ++p)
      d.bank[static_cast<std::size_t>(k)][p - sk::LDENS] = t.r(k, p);
    d.sgid[k] = t.i(k, sk::SGID);
    d.i14[k] = t.i_unused(k, sk::X14);
  }
}

void db_sg_in(const std::string& name, SgTable& d) {
  TableReader t("db_sg_in", name, TableCode::SG, IPSG, d.count, {sg::ID});
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, sg::ID);
    d.grid[k] = t.i(k, sg::GRID);
    d.cls[k] = t.i(k, sg::CLASS);
    d.frct[k] = t.r(k, sg::FRCT);
  }
}

void db_sd_in(const std::string& name, SdTable& d, SedimentState& sed) {
  TableReader t("db_sd_in", name, TableCode::SD, NSIZE_MAX, d.count, {sd::ID}, false, true);
  for (int k = 1; k <= t.rows(); ++k) {
    d.id[k] = t.i_unused(k, sd::ID);
    d.diam[k] = t.r(k, sd::DIAM);
    // The lower limit counts in the first record only: that of class 1.
    d.dlow[k] = k == 1 ? t.r(k, sd::DLOW) : t.r_unused(k, sd::DLOW);
    d.dupp[k] = t.r(k, sd::DUPP);
    sed.SD_SPGR[static_cast<std::size_t>(k)] = t.r(k, sd::SPGR);
  }
}

void db_net_in(const RunSettings& run, NetworkTables& t, Network& net) {
  if (db_table_named(run.KVL_ND_FILE_NAME)) db_nd_in(run.KVL_ND_FILE_NAME, t.nd);
  if (db_table_named(run.KVL_RC_FILE_NAME)) db_rc_in(run.KVL_RC_FILE_NAME, t.rc);
  if (db_table_named(run.KVL_LK_FILE_NAME)) db_lk_in(run.KVL_LK_FILE_NAME, t.lk);
  if (db_table_named(run.KVL_CH_FILE_NAME)) db_ch_in(run.KVL_CH_FILE_NAME, t.ch);
  if (db_table_named(run.KVL_SW_FILE_NAME)) db_sw_in(run.KVL_SW_FILE_NAME, t.sw);
  if (db_table_named(run.KVL_IA_FILE_NAME)) db_ia_in(run.KVL_IA_FILE_NAME, t.ia);
  if (db_table_named(run.KVL_TW_FILE_NAME)) db_tw_in(run.KVL_TW_FILE_NAME, t.tw, net);
}

void db_xs_in(const RunSettings& run, NetworkTables& t) {
  // The point table goes with the section table, whatever its own name holds.
  if (db_table_named(run.KVL_CS_FILE_NAME)) {
    db_cs_in(run.KVL_CS_FILE_NAME, t.cs);
    db_cp_in(run.KVL_CP_FILE_NAME, t.cp);
  }
}

void db_struct_in(const RunSettings& run, NetworkTables& t, StructureRecords& st) {
  if (db_table_named(run.KVL_ST_FILE_NAME)) db_st_in(run.KVL_ST_FILE_NAME, t.st);
  if (db_table_named(run.KVL_BR_FILE_NAME)) db_br_in(run.KVL_BR_FILE_NAME, t.br, st);
  if (db_table_named(run.KVL_CL_FILE_NAME)) db_cl_in(run.KVL_CL_FILE_NAME, t.cl, st);
  if (db_table_named(run.KVL_DR_FILE_NAME)) db_dr_in(run.KVL_DR_FILE_NAME, t.dr, st);
  if (db_table_named(run.KVL_MF_FILE_NAME)) db_mf_in(run.KVL_MF_FILE_NAME, t.mf, st);
}

void db_sed_in(const RunSettings& run, NetworkTables& t, SedimentState& sed) {
  if (db_table_named(run.KVL_SB_FILE_NAME)) db_sb_in(run.KVL_SB_FILE_NAME, t.sb);
  if (db_table_named(run.KVL_SK_FILE_NAME)) db_sk_in(run.KVL_SK_FILE_NAME, t.sk);
  if (db_table_named(run.KVL_SG_FILE_NAME)) db_sg_in(run.KVL_SG_FILE_NAME, t.sg);
  if (db_table_named(run.KVL_SD_FILE_NAME)) db_sd_in(run.KVL_SD_FILE_NAME, t.sd, sed);
}

}  // namespace kvl
