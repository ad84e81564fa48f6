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
  if (!dbf_open_read(t, name))
    fatal_exitf(stderr, 1, "%s: Unable to %s dbf file: %s\n", reader,
                create_word ? "create" : "open", name.c_str());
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
  int n = open_table(t, "db_nd_in", name, need_of(TableCode::ND), CAP_ND, d.count);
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
  int n = open_table(t, "db_rc_in", name, need_of(TableCode::RC), CAP_RC, d.count);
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
  int n = open_table(t, "db_lk_in", name, need_of(TableCode::LK), CAP_LK, d.count);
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
  int n = open_table(t, "db_ch_in", name, need_of(TableCode::CH), CAP_CH, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, ch::ID);
    d.ndusid[k] = ri(t, k, ch::NDUSID);
    d.nddsid[k] = ri(t, k, ch::NDDSID);
  }
}

void db_sw_in(const std::string& name, SwTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sw_in", name, need_of(TableCode::SW), CAP_SW, d.count, true);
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
  int n = open_table(t, "db_ia_in", name, need_of(TableCode::IA), CAP_IA, d.count);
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
  int n = open_table(t, "db_tw_in", name, need_of(TableCode::TW), CAP_TW, d.count, true);
  net.TW_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, tw::ID);
    d.numb[k] = net.TW_NUMB[k] = ri(t, k, tw::NUMB);
    d.swid[k] = net.TW_SWID[k] = ri(t, k, tw::SWID);
  }
}

void db_cs_in(const std::string& name, CsTable& d) {
  DbfTable t;
  int n = open_table(t, "db_cs_in", name, need_of(TableCode::CS), CAP_CS, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.npts[k] = ri(t, k, 1);
    d.lbank[k] = ri(t, k, 2);
    d.ltoe[k] = ri(t, k, 3);
    d.rtoe[k] = ri(t, k, 4);
    d.rbank[k] = ri(t, k, 5);
  }
}

void db_cp_in(const std::string& name, CpTable& d) {
  DbfTable t;
  int n = open_table(t, "db_cp_in", name, need_of(TableCode::CP), CAP_CP, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.csid[k] = ri(t, k, 1);
    d.ptno[k] = ri(t, k, 2);
    d.w[k] = rr(t, k, 3);
    d.z[k] = rr(t, k, 4);
    d.n[k] = rr(t, k, 5);
    d.flag[k] = ri(t, k, 6);
  }
}

void db_st_in(const std::string& name, StTable& d) {
  DbfTable t;
  int n = open_table(t, "db_st_in", name, need_of(TableCode::ST), CAP_ST, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.name[static_cast<std::size_t>(k)] = t.read_string(k - 1, 1);
    d.type[k] = ri(t, k, 2);
    d.xc[k] = rr(t, k, 3);
    d.yc[k] = rr(t, k, 4);
  }
}

void db_br_in(const std::string& name, BrTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_br_in", name, need_of(TableCode::BR), CAP_BR, d.count);
  s.BR_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.stid[k] = ri(t, k, 1);
    s.BR_ELEV[k] = rr(t, k, 2);
    s.BR_LOSSC[k] = rr(t, k, 3);
    s.BR_KPIER[k] = rr(t, k, 4);
    s.BR_SSLOPE[k] = rr(t, k, 5);
    s.BR_WIDTH[k] = rr(t, k, 6);
    s.BR_WPIER[k] = rr(t, k, 7);
  }
}

void db_cl_in(const std::string& name, ClTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_cl_in", name, need_of(TableCode::CL), CAP_CL, d.count);
  s.CL_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.stid[k] = ri(t, k, 1);
    s.CL_TYPE[k] = ri(t, k, 2);
    s.CL_INLET[k] = ri(t, k, 3);
    s.CL_KE[k] = rr(t, k, 4);
    s.CL_MANN[k] = rr(t, k, 5);
    s.CL_NBARREL[k] = ri(t, k, 6);
    s.CL_LENGTH[k] = rr(t, k, 7);
    s.CL_RISE[k] = rr(t, k, 8);
    s.CL_SPAN[k] = rr(t, k, 9);
    s.CL_ZOUTLET[k] = rr(t, k, 10);
    s.CL_ZINLET[k] = rr(t, k, 11);
    s.CL_EXTRA1[k] = rr(t, k, 12);
    s.CL_EXTRA2[k] = rr(t, k, 13);
  }
}

void db_dr_in(const std::string& name, DrTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_dr_in", name, need_of(TableCode::DR), CAP_DR, d.count);
  s.DR_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.stid[k] = ri(t, k, 1);
    s.DR_BWIDTH[k] = rr(t, k, 2);
    s.DR_LOSSC[k] = rr(t, k, 3);
    s.DR_LENGTH[k] = rr(t, k, 4);
    s.DR_SSLOPE[k] = rr(t, k, 5);
    s.DR_ELEV[k] = rr(t, k, 6);
  }
}

void db_mf_in(const std::string& name, MfTable& d, StructureRecords& s) {
  DbfTable t;
  int n = open_table(t, "db_mf_in", name, need_of(TableCode::MF), CAP_MF, d.count);
  s.MF_COUNT = d.count;
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.stid[k] = ri(t, k, 1);
    d.type[k] = ri(t, k, 2);
    for (int p = 3; p <= 14; ++p) d.law[static_cast<std::size_t>(k)][p - 3] = rr(t, k, p);
    s.MF_MANN[k] = rr(t, k, 15);
    s.MF_LENGTH[k] = rr(t, k, 16);
    s.MF_SHAPE[k] = ri(t, k, 17);
    s.MF_ZINLET[k] = rr(t, k, 18);
    s.MF_ZRATING[k] = rr(t, k, 19);
    s.MF_EXTRA1[k] = rr(t, k, 20);
    s.MF_EXTRA2[k] = rr(t, k, 21);
  }
}

void db_sb_in(const std::string& name, SbTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sb_in", name, need_of(TableCode::SB), CAP_SB, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.porosity[k] = rr(t, k, 1);
    d.r2[k] = rr(t, k, 2);
    d.r3[k] = rr(t, k, 3);
    d.bed_exch[k] = ri(t, k, 4);
    d.i5[k] = ri(t, k, 5);
    d.i6[k] = ri(t, k, 6);
    d.r7[k] = rr(t, k, 7);
    d.r8[k] = rr(t, k, 8);
    d.r9[k] = rr(t, k, 9);
    d.sg_mc[k] = ri(t, k, 10);
    d.sg_lob[k] = ri(t, k, 11);
    d.sg_rob[k] = ri(t, k, 12);
  }
}

void db_sk_in(const std::string& name, SkTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sk_in", name, need_of(TableCode::SK), CAP_SK, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    for (int p = 1; p <= 12; ++p) d.bank[static_cast<std::size_t>(k)][p - 1] = rr(t, k, p);
    d.sgid[k] = ri(t, k, 13);
    d.i14[k] = ri(t, k, 14);
  }
}

void db_sg_in(const std::string& name, SgTable& d) {
  DbfTable t;
  int n = open_table(t, "db_sg_in", name, need_of(TableCode::SG), CAP_SG, d.count);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.grid[k] = ri(t, k, 1);
    d.cls[k] = ri(t, k, 2);
    d.frct[k] = rr(t, k, 3);
  }
}

void db_sd_in(const std::string& name, SdTable& d, SedimentState& sed) {
  DbfTable t;
  int n = open_table(t, "db_sd_in", name, need_of(TableCode::SD), CAP_SD, d.count, false, true);
  for (int k = 1; k <= n; ++k) {
    d.id[k] = ri(t, k, 0);
    d.diam[k] = rr(t, k, 1);
    d.dlow[k] = rr(t, k, 2);
    d.dupp[k] = rr(t, k, 3);
    sed.SD_SPGR[static_cast<std::size_t>(k)] = rr(t, k, 4);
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
