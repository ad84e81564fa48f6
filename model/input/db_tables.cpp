// dBASE table readers of the network database and the group readers that
// call them in their fixed order.
#include "model/input/db_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/table_layouts.hpp"

namespace kvl {

namespace {

// Opens a table and checks its field count: at least `need` fields, or
// exactly `need` when `exact`. Returns the number of records to read (the
// record count, held to the staging capacity) and stores the full count.
int open_table(DbfTable& t, const char* reader, const std::string& name, int need, int cap,
               int& count, bool create_word = false, bool exact = false) {
  DbfOpenFault fault;
  if (!dbf_open_read(t, name, &fault)) {
    if (fault == DbfOpenFault::short_file)
      fatal_exitf(stderr, 1, "%s: Table %s holds fewer records than its header counts.\n", reader,
                  name.c_str());
    fatal_exitf(stderr, 1, "%s: Unable to %s dbf file: %s\n", reader,
                create_word ? "create" : "open", name.c_str());
  }
  if (t.fields() <= 0) fatal_exitf(stderr, 2, "%s: Table %s has no fields.\n", reader, name.c_str());
  if (exact ? t.fields() != need : t.fields() < need)
    fatal_exitf(stderr, 2, "%s: Table %s has incorrect number of fields.\n", reader, name.c_str());
  count = t.records();
  return std::min(count, cap);
}

int need_of(TableCode c) { return table_layout(c).read_fields; }

int ri(const DbfTable& t, int k, int pos) { return t.read_int(k - 1, pos); }
float rr(const DbfTable& t, int k, int pos) { return static_cast<float>(t.read_double(k - 1, pos)); }

}  // namespace

bool db_table_named(const std::string& name) {
  return std::strlen(name.c_str()) >= 3;
}

void db_nd_in(const std::string& name, NdTable& d) {
  DbfTable t;
  int n = open_table(t, "db_nd_in", name, need_of(TableCode::ND), IPND, d.count);
  const int nf = t.fields();
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, nd::ID);
    d.frmno[k] = ri(t, k, nd::FRMNO);
    d.type[k] = ri(t, k, nd::TYPE);
    d.xc[k] = rr(t, k, nd::XC);
    d.yc[k] = rr(t, k, nd::YC);
    d.dsid[k] = ri(t, k, nd::DSID);
    d.usid[k] = ri(t, k, nd::USID);
    d.us2id[k] = ri(t, k, nd::US2ID);
    d.csid[k] = ri(t, k, nd::CSID);
    d.rsid[k] = ri(t, k, nd::RSID);
    d.stid[k] = ri(t, k, nd::STID);
    // Positions 12 and 14 are read with 11 and 13 and not kept.
    if (nf > 11) d.sbid[k] = ri(t, k, nd::SBID);
    if (nf > 13) d.skid[k] = ri(t, k, nd::SKID);
  }
}

void db_rc_in(const std::string& name, RcTable& d) {
  DbfTable t;
  int n = open_table(t, "db_rc_in", name, need_of(TableCode::RC), MAX_RC, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, rc::ID);
    d.ndusid[k] = ri(t, k, rc::NDUSID);
    d.nddsid[k] = ri(t, k, rc::NDDSID);
    d.order[k] = ri(t, k, rc::ORDER);
    d.length[k] = rr(t, k, rc::LENGTH);
  }
}

void db_lk_in(const std::string& name, LkTable& d) {
  DbfTable t;
  int n = open_table(t, "db_lk_in", name, need_of(TableCode::LK), IPNL, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, lk::ID);
    d.cmpseq[k] = ri(t, k, lk::CMPSEQ);
    d.ndusid[k] = ri(t, k, lk::NDUSID);
    d.nddsid[k] = ri(t, k, lk::NDDSID);
    d.rcusid[k] = ri(t, k, lk::RCUSID);
    d.rcdsid[k] = ri(t, k, lk::RCDSID);
    d.type[k] = ri(t, k, lk::TYPE);
  }
}

void db_ch_in(const std::string& name, ChTable& d) {
  DbfTable t;
  int n = open_table(t, "db_ch_in", name, need_of(TableCode::CH), MAX_CH, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, ch::ID);
    d.ndusid[k] = ri(t, k, ch::NDUSID);
    d.nddsid[k] = ri(t, k, ch::NDDSID);
  }
}

void db_sw_in(const std::string& name, SwTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sw_in", name, need_of(TableCode::SW), IPSW, d.count, true);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, sw::ID);
    d.swatno[k] = ri(t, k, sw::SWATNO);
    d.ndusid[k] = ri(t, k, sw::NDUSID);
    d.nddsid[k] = ri(t, k, sw::NDDSID);
    d.haschn[k] = ri(t, k, sw::HASCHN);
    d.numias[k] = ri(t, k, sw::NUMIAS);
    d.chlgth[k] = rr(t, k, sw::CHLGTH);
    d.drarea[k] = rr(t, k, sw::DRAREA);
  }
}

void db_ia_in(const std::string& name, IaTable& d) {
  DbfTable t;
  int n = open_table(t, "db_ia_in", name, need_of(TableCode::IA), IPIA, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, ia::ID);
    d.swid[k] = ri(t, k, ia::SWID);
    d.posidx[k] = ri(t, k, ia::POSIDX);
    d.nddsid[k] = ri(t, k, ia::NDDSID);
    d.chlgth[k] = rr(t, k, ia::CHLGTH);
    d.drarea[k] = rr(t, k, ia::DRAREA);
  }
}

void db_tw_in(const std::string& name, TwTable& d, Network& net) {
  DbfTable t;
  int n = open_table(t, "db_tw_in", name, need_of(TableCode::TW), IPTW, d.count, true);
  net.TW_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, tw::ID);
    d.numb[k] = net.TW_NUMB[k] = ri(t, k, tw::NUMB);
    d.swid[k] = net.TW_SWID[k] = ri(t, k, tw::SWID);
  }
}

void db_cs_in(const std::string& name, CsTable& d) {
  DbfTable t;
  int n = open_table(t, "db_cs_in", name, need_of(TableCode::CS), MAX_CS, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, cs::ID);
    d.npts[k] = ri(t, k, cs::NPTS);
    d.lbank[k] = ri(t, k, cs::LBANK);
    d.ltoe[k] = ri(t, k, cs::LTOE);
    d.rtoe[k] = ri(t, k, cs::RTOE);
    d.rbank[k] = ri(t, k, cs::RBANK);
  }
}

void db_cp_in(const std::string& name, CpTable& d) {
  DbfTable t;
  int n = open_table(t, "db_cp_in", name, need_of(TableCode::CP), MAX_CP, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, cp::ID);
    d.csid[k] = ri(t, k, cp::CSID);
    d.ptno[k] = ri(t, k, cp::PTNO);
    d.w[k] = rr(t, k, cp::W);
    d.z[k] = rr(t, k, cp::Z);
    d.n[k] = rr(t, k, cp::N);
    d.flag[k] = ri(t, k, cp::FLAG);
  }
}

void db_st_in(const std::string& name, StTable& d) {
  DbfTable t;
  int n = open_table(t, "db_st_in", name, need_of(TableCode::ST), MAX_ST, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, st::ID);
    d.name[static_cast<std::size_t>(k)] = t.read_string(k - 1, st::NAME);
    d.type[k] = ri(t, k, st::TYPE);
    d.xc[k] = rr(t, k, st::XC);
    d.yc[k] = rr(t, k, st::YC);
  }
}

void db_br_in(const std::string& name, BrTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_br_in", name, need_of(TableCode::BR), MAX_BR, d.count);
  s.BR_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, br::ID);
    d.stid[k] = ri(t, k, br::STID);
    s.BR_ELEV[k] = rr(t, k, br::ELEV);
    s.BR_LOSSC[k] = rr(t, k, br::LOSSC);
    s.BR_KPIER[k] = rr(t, k, br::KPIER);
    s.BR_SSLOPE[k] = rr(t, k, br::SSLOPE);
    s.BR_WIDTH[k] = rr(t, k, br::WIDTH);
    s.BR_WPIER[k] = rr(t, k, br::WPIER);
  }
}

void db_cl_in(const std::string& name, ClTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_cl_in", name, need_of(TableCode::CL), MAX_CL, d.count);
  s.CL_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, cl::ID);
    d.stid[k] = ri(t, k, cl::STID);
    s.CL_TYPE[k] = ri(t, k, cl::TYPE);
    s.CL_INLET[k] = ri(t, k, cl::INLET);
    s.CL_KE[k] = rr(t, k, cl::KE);
    s.CL_MANN[k] = rr(t, k, cl::MANN);
    s.CL_NBARREL[k] = ri(t, k, cl::NBARREL);
    s.CL_LENGTH[k] = rr(t, k, cl::LENGTH);
    s.CL_RISE[k] = rr(t, k, cl::RISE);
    s.CL_SPAN[k] = rr(t, k, cl::SPAN);
    s.CL_ZOUTLET[k] = rr(t, k, cl::ZOUTLET);
    s.CL_ZINLET[k] = rr(t, k, cl::ZINLET);
    s.CL_EXTRA1[k] = rr(t, k, cl::EXTRA1);
    s.CL_EXTRA2[k] = rr(t, k, cl::EXTRA2);
  }
}

void db_dr_in(const std::string& name, DrTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_dr_in", name, need_of(TableCode::DR), MAX_DR, d.count);
  s.DR_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, dr::ID);
    d.stid[k] = ri(t, k, dr::STID);
    s.DR_BWIDTH[k] = rr(t, k, dr::BWIDTH);
    s.DR_LOSSC[k] = rr(t, k, dr::LOSSC);
    s.DR_LENGTH[k] = rr(t, k, dr::LENGTH);
    s.DR_SSLOPE[k] = rr(t, k, dr::SSLOPE);
    s.DR_ELEV[k] = rr(t, k, dr::ELEV);
  }
}

void db_mf_in(const std::string& name, MfTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_mf_in", name, need_of(TableCode::MF), MAX_MF, d.count);
  s.MF_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, mf::ID);
    d.stid[k] = ri(t, k, mf::STID);
    d.type[k] = ri(t, k, mf::TYPE);
    for (int p = mf::A1; p <= mf::C4; ++p)
      d.law[static_cast<std::size_t>(k)][p - mf::A1] = rr(t, k, p);
    s.MF_MANN[k] = rr(t, k, mf::MANN);
    s.MF_LENGTH[k] = rr(t, k, mf::LENGTH);
    s.MF_SHAPE[k] = ri(t, k, mf::SHAPE);
    s.MF_ZINLET[k] = rr(t, k, mf::ZINLET);
    s.MF_ZRATING[k] = rr(t, k, mf::ZRATING);
    s.MF_EXTRA1[k] = rr(t, k, mf::EXTRA1);
    s.MF_EXTRA2[k] = rr(t, k, mf::EXTRA2);
  }
}

void db_sb_in(const std::string& name, SbTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sb_in", name, need_of(TableCode::SB), MAX_SB, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, sb::ID);
    d.porosity[k] = rr(t, k, sb::POROS);
    d.r2[k] = rr(t, k, sb::X2);
    d.r3[k] = rr(t, k, sb::X3);
    d.bed_exch[k] = ri(t, k, sb::BEDEXCH);
    d.i5[k] = ri(t, k, sb::X5);
    d.i6[k] = ri(t, k, sb::X6);
    d.r7[k] = rr(t, k, sb::X7);
    d.r8[k] = rr(t, k, sb::X8);
    d.r9[k] = rr(t, k, sb::X9);
    d.sg_mc[k] = ri(t, k, sb::SGMC);
    d.sg_lob[k] = ri(t, k, sb::SGLOB);
    d.sg_rob[k] = ri(t, k, sb::SGROB);
  }
}

void db_sk_in(const std::string& name, SkTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sk_in", name, need_of(TableCode::SK), MAX_SK, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, sk::ID);
    for (int p = sk::LDENS; p <= sk::RFRICT; ++p)
      d.bank[static_cast<std::size_t>(k)][p - sk::LDENS] = rr(t, k, p);
    d.sgid[k] = ri(t, k, sk::SGID);
    d.i14[k] = ri(t, k, sk::X14);
  }
}

void db_sg_in(const std::string& name, SgTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sg_in", name, need_of(TableCode::SG), IPSG, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, sg::ID);
    d.grid[k] = ri(t, k, sg::GRID);
    d.cls[k] = ri(t, k, sg::CLASS);
    d.frct[k] = rr(t, k, sg::FRCT);
  }
}

void db_sd_in(const std::string& name, SdTable& d, SedimentState& sed) {
  DbfTable t;
  int n = open_table(t, "db_sd_in", name, need_of(TableCode::SD), NSIZE_MAX, d.count, false, true);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, sd::ID);
    d.diam[k] = rr(t, k, sd::DIAM);
    d.dlow[k] = rr(t, k, sd::DLOW);
    d.dupp[k] = rr(t, k, sd::DUPP);
    sed.SD_SPGR[static_cast<std::size_t>(k)] = rr(t, k, sd::SPGR);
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
