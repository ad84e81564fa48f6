// Readers of the network database tables. Each reader copies one dBASE
// table, field by field and in record order, into the staging arrays of the
// network assembly (db_w_kvl_in), which maps identifiers to node numbers
// afterwards. Tables are read by field position, never by field name.
//
// Staging arrays are indexed from 1 by record number and hold at most the
// table's capacity; `count` is the table's full record count, so that the
// assembly can report a table that holds more than the model does.
//
// A reader that cannot go on prints "<reader>: <message>" on standard error
// and ends the process: exit status 1 when the table cannot be opened, 2
// when it has no fields or fewer fields than the positions it reads.
#pragma once
#include <string>
#include <vector>

#include "model/state.hpp"

namespace kvl {

// Staging capacities (records).
inline constexpr int CAP_ND = 1500, CAP_RC = 1500, CAP_LK = 800, CAP_CH = 800, CAP_SW = 2500,
                     CAP_IA = 1500, CAP_TW = 2500, CAP_CS = 1500, CAP_CP = 40000, CAP_ST = 45,
                     CAP_BR = 10, CAP_CL = 10, CAP_DR = 10, CAP_MF = 15, CAP_SB = 1500,
                     CAP_SK = 1500, CAP_SG = 5000, CAP_SD = 20;

// A staging column: slots 1..capacity.
template <class T>
struct Col {
  std::vector<T> v;
  explicit Col(int cap, T fill = T{}) : v(static_cast<std::size_t>(cap) + 1, fill) {}
  T& operator[](int k) { return v[static_cast<std::size_t>(k)]; }
  T operator[](int k) const { return v[static_cast<std::size_t>(k)]; }
};

struct NdTable {
  int count = 0;
  Col<int> id{CAP_ND}, frmno{CAP_ND}, type{CAP_ND}, dsid{CAP_ND}, usid{CAP_ND}, us2id{CAP_ND},
      csid{CAP_ND}, rsid{CAP_ND}, stid{CAP_ND};
  Col<float> xc{CAP_ND}, yc{CAP_ND};
  // Identifiers of the node's SB and SK records; -1 when the table does not
  // carry those positions.
  Col<int> sbid{CAP_ND, -1}, skid{CAP_ND, -1};
};
struct RcTable {
  int count = 0;
  Col<int> id{CAP_RC}, ndusid{CAP_RC}, nddsid{CAP_RC}, order{CAP_RC};
  Col<float> length{CAP_RC};
};
struct LkTable {
  int count = 0;
  Col<int> id{CAP_LK}, cmpseq{CAP_LK}, ndusid{CAP_LK}, nddsid{CAP_LK}, rcusid{CAP_LK},
      rcdsid{CAP_LK}, type{CAP_LK};
};
struct ChTable {
  int count = 0;
  Col<int> id{CAP_CH}, ndusid{CAP_CH}, nddsid{CAP_CH};
};
struct SwTable {
  int count = 0;
  Col<int> id{CAP_SW}, swatno{CAP_SW}, ndusid{CAP_SW}, nddsid{CAP_SW}, haschn{CAP_SW},
      numias{CAP_SW};
  Col<float> chlgth{CAP_SW}, drarea{CAP_SW};
};
struct IaTable {
  int count = 0;
  Col<int> id{CAP_IA}, swid{CAP_IA}, posidx{CAP_IA}, nddsid{CAP_IA};
  Col<float> chlgth{CAP_IA}, drarea{CAP_IA};
};
struct TwTable {
  int count = 0;
  Col<int> id{CAP_TW}, numb{CAP_TW}, swid{CAP_TW};
};
struct CsTable {
  int count = 0;
  Col<int> id{CAP_CS}, npts{CAP_CS}, lbank{CAP_CS}, ltoe{CAP_CS}, rtoe{CAP_CS}, rbank{CAP_CS};
};
struct CpTable {
  int count = 0;
  Col<int> id{CAP_CP}, csid{CAP_CP}, ptno{CAP_CP}, flag{CAP_CP};
  Col<float> w{CAP_CP}, z{CAP_CP}, n{CAP_CP};
};
struct StTable {
  int count = 0;
  Col<int> id{CAP_ST}, type{CAP_ST};
  std::vector<std::string> name = std::vector<std::string>(CAP_ST + 1);
  Col<float> xc{CAP_ST}, yc{CAP_ST};
};
// The structure tables keep the identifier columns here; their data
// columns go straight into the structure arrays.
struct BrTable {
  int count = 0;
  Col<int> id{CAP_BR}, stid{CAP_BR};
};
struct ClTable {
  int count = 0;
  Col<int> id{CAP_CL}, stid{CAP_CL};
};
struct DrTable {
  int count = 0;
  Col<int> id{CAP_DR}, stid{CAP_DR};
};
struct MfTable {
  int count = 0;
  Col<int> id{CAP_MF}, stid{CAP_MF}, type{CAP_MF};
  // Law coefficients, positions 3..14: law[k][p - 3].
  std::vector<std::array<float, 12>> law = std::vector<std::array<float, 12>>(CAP_MF + 1);
};
struct SbTable {
  int count = 0;
  Col<int> id{CAP_SB}, bed_exch{CAP_SB}, i5{CAP_SB}, i6{CAP_SB}, sg_mc{CAP_SB}, sg_lob{CAP_SB},
      sg_rob{CAP_SB};
  Col<float> porosity{CAP_SB}, r2{CAP_SB}, r3{CAP_SB}, r7{CAP_SB}, r8{CAP_SB}, r9{CAP_SB};
};
struct SkTable {
  int count = 0;
  Col<int> id{CAP_SK}, sgid{CAP_SK}, i14{CAP_SK};
  // Positions 1..12: bank[k][p - 1] (left bank 0..5, right bank 6..11).
  std::vector<std::array<float, 12>> bank = std::vector<std::array<float, 12>>(CAP_SK + 1);
};
struct SgTable {
  int count = 0;
  Col<int> id{CAP_SG}, grid{CAP_SG}, cls{CAP_SG};
  Col<float> frct{CAP_SG};
};
struct SdTable {
  int count = 0;
  Col<int> id{CAP_SD};
  Col<float> diam{CAP_SD}, dlow{CAP_SD}, dupp{CAP_SD};  // mm
};

// Everything the readers stage for the assembly.
struct NetworkTables {
  NdTable nd;
  RcTable rc;
  LkTable lk;
  ChTable ch;
  SwTable sw;
  IaTable ia;
  TwTable tw;
  CsTable cs;
  CpTable cp;
  StTable st;
  BrTable br;
  ClTable cl;
  DrTable dr;
  MfTable mf;
  SbTable sb;
  SkTable sk;
  SgTable sg;
  SdTable sd;
};

// Table readers. `name` is the table name as the project file gave it.
void db_nd_in(const std::string& name, NdTable& t);
void db_rc_in(const std::string& name, RcTable& t);
void db_lk_in(const std::string& name, LkTable& t);
void db_ch_in(const std::string& name, ChTable& t);
void db_sw_in(const std::string& name, SwTable& t);
void db_ia_in(const std::string& name, IaTable& t);
// Positions 1 and 2 go straight to TW_NUMB and TW_SWID.
void db_tw_in(const std::string& name, TwTable& t, Network& net);
void db_cs_in(const std::string& name, CsTable& t);
void db_cp_in(const std::string& name, CpTable& t);
void db_st_in(const std::string& name, StTable& t);
// Data positions go straight to the structure arrays, in record order.
void db_br_in(const std::string& name, BrTable& t, StructureRecords& st);
void db_cl_in(const std::string& name, ClTable& t, StructureRecords& st);
void db_dr_in(const std::string& name, DrTable& t, StructureRecords& st);
void db_mf_in(const std::string& name, MfTable& t, StructureRecords& st);
void db_sb_in(const std::string& name, SbTable& t);
void db_sk_in(const std::string& name, SkTable& t);
void db_sg_in(const std::string& name, SgTable& t);
// Position 4 goes straight to SD_SPGR. The table must have exactly 5 fields.
void db_sd_in(const std::string& name, SdTable& t, SedimentState& sed);

// True when a table of this name is to be read: at least 3 characters
// before the first NUL.
bool db_table_named(const std::string& name);

// Group readers, called in this order; each reads a table only when it is
// named (db_xs_in reads CS and then CP whenever CS is named).
void db_net_in(const RunSettings& run, NetworkTables& t, Network& net);
void db_xs_in(const RunSettings& run, NetworkTables& t);
void db_struct_in(const RunSettings& run, NetworkTables& t, StructureRecords& st);
void db_sed_in(const RunSettings& run, NetworkTables& t, SedimentState& sed);

}  // namespace kvl
