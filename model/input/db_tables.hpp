// Readers of the network database tables. Each reader copies one dBASE
// table, field by field and in record order, into the staging arrays of the
// network assembly (db_w_kvl_in), which maps identifiers to node numbers
// afterwards. A table that carries the field names of its layout
// (support/table_layouts.hpp) is read by those names; any other table by
// field position.
//
// Staging arrays are indexed from 1 by record number and hold at most the
// table's capacity; `count` is the table's full record count, so that the
// assembly can report a table that holds more than the model does.
//
// A value the model uses must be a number (a whole number in an integer
// field); values read and not used are taken as they come.
//
// A reader that cannot go on prints "<reader>: <message>" on standard error
// and ends the process: exit status 1 when the table cannot be opened,
// holds fewer records than its header counts or holds a value the model
// cannot use (naming record, field and value), 2 when it has no fields,
// fewer fields than the positions it reads, or, read by name, no field of
// a name the model needs.
#pragma once
#include <string>
#include <vector>

#include "model/state.hpp"

namespace kvl {

// Staging capacities are the model's capacities of state.hpp: IPND nodes,
// MAX_RC reaches, IPNL links, ..., NSIZE_MAX size classes.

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
  Col<int> id{IPND}, frmno{IPND}, type{IPND}, dsid{IPND}, usid{IPND}, us2id{IPND},
      csid{IPND}, rsid{IPND}, stid{IPND};
  Col<float> xc{IPND}, yc{IPND};
  // Identifiers of the node's SB and SK records; -1 when the table does not
  // carry those positions.
  Col<int> sbid{IPND, -1}, skid{IPND, -1};
};
struct RcTable {
  int count = 0;
  Col<int> id{MAX_RC}, ndusid{MAX_RC}, nddsid{MAX_RC}, order{MAX_RC};
  Col<float> length{MAX_RC};
};
struct LkTable {
  int count = 0;
  Col<int> id{IPNL}, cmpseq{IPNL}, ndusid{IPNL}, nddsid{IPNL}, rcusid{IPNL},
      rcdsid{IPNL}, type{IPNL};
};
struct ChTable {
  int count = 0;
  Col<int> id{MAX_CH}, ndusid{MAX_CH}, nddsid{MAX_CH};
};
struct SwTable {
  int count = 0;
  Col<int> id{IPSW}, swatno{IPSW}, ndusid{IPSW}, nddsid{IPSW}, haschn{IPSW},
      numias{IPSW};
  Col<float> chlgth{IPSW}, drarea{IPSW};
};
struct IaTable {
  int count = 0;
  Col<int> id{IPIA}, swid{IPIA}, posidx{IPIA}, nddsid{IPIA};
  Col<float> chlgth{IPIA}, drarea{IPIA};
};
struct TwTable {
  int count = 0;
  Col<int> id{IPTW}, numb{IPTW}, swid{IPTW};
};
struct CsTable {
  int count = 0;
  Col<int> id{MAX_CS}, npts{MAX_CS}, lbank{MAX_CS}, ltoe{MAX_CS}, rtoe{MAX_CS}, rbank{MAX_CS};
};
struct CpTable {
  int count = 0;
  Col<int> id{MAX_CP}, csid{MAX_CP}, ptno{MAX_CP}, flag{MAX_CP};
  Col<float> w{MAX_CP}, z{MAX_CP}, n{MAX_CP};
};
struct StTable {
  int count = 0;
  Col<int> id{MAX_ST}, type{MAX_ST};
  std::vector<std::string> name = std::vector<std::string>(MAX_ST + 1);
  Col<float> xc{MAX_ST}, yc{MAX_ST};
};
// The structure tables keep the identifier columns here; their data
// columns go straight into the structure arrays.
struct BrTable {
  int count = 0;
  Col<int> id{MAX_BR}, stid{MAX_BR};
};
struct ClTable {
  int count = 0;
  Col<int> id{MAX_CL}, stid{MAX_CL};
};
struct DrTable {
  int count = 0;
  Col<int> id{MAX_DR}, stid{MAX_DR};
};
struct MfTable {
  int count = 0;
  Col<int> id{MAX_MF}, stid{MAX_MF}, type{MAX_MF};
  // Law coefficients, positions 3..14: law[k][p - 3].
  std::vector<std::array<float, 12>> law = std::vector<std::array<float, 12>>(MAX_MF + 1);
};
struct SbTable {
  int count = 0;
  Col<int> id{MAX_SB}, bed_exch{MAX_SB}, i5{MAX_SB}, i6{MAX_SB}, sg_mc{MAX_SB}, sg_lob{MAX_SB},
      sg_rob{MAX_SB};
  Col<float> porosity{MAX_SB}, r2{MAX_SB}, r3{MAX_SB}, r7{MAX_SB}, r8{MAX_SB}, r9{MAX_SB};
};
struct SkTable {
  int count = 0;
  Col<int> id{MAX_SK}, sgid{MAX_SK}, i14{MAX_SK};
  // Positions 1..12: bank[k][p - 1] (left bank 0..5, right bank 6..11).
  std::vector<std::array<float, 12>> bank = std::vector<std::array<float, 12>>(MAX_SK + 1);
};
struct SgTable {
  int count = 0;
  Col<int> id{IPSG}, grid{IPSG}, cls{IPSG};
  Col<float> frct{IPSG};
};
struct SdTable {
  int count = 0;
  Col<int> id{NSIZE_MAX};
  Col<float> diam{NSIZE_MAX}, dlow{NSIZE_MAX}, dupp{NSIZE_MAX};  // mm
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

// The network assembly (db_w_kvl_in.hpp) with its tables staged in
// `staging`, which must come in as a NetworkTables fresh from its
// constructor (or set back to one): the fuzzing harness keeps one between
// inputs instead of allocating its full-size columns for every input.
void db_w_kvl_in(const std::string& path, RunSettings& run, Network& net, Sections& sec,
                 StructureRecords& st, SedimentState& sed, NetworkTables& staging);

}  // namespace kvl
