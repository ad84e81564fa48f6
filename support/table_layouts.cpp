// The network database table layouts.
#include "support/table_layouts.hpp"


namespace kvl {

namespace {

// Integer field: a dBASE number 8 characters wide with no decimals, so it holds up to eight
// digits, or seven after a minus sign.
DbfField I(const char* name) { return {name, 'N', 8, 0}; }
// Real field 15 characters wide; with the default 3 decimals the point and decimals take 4 of
// them, leaving 11 for the sign and the integer digits.
DbfField R(const char* name, int decimals = 3) { return {name, 'N', 15, decimals}; }
// Text field (dBASE type C) of the given width; st_name is the only one used.
DbfField T(const char* name, int width) { return {name, 'C', width, 0}; }

// The tables must be pushed in the order of the TableCode enumerators, because table_layout
// indexes this vector by the enumerator's value; inserting a table elsewhere would hand every
// later code the wrong layout.
std::vector<TableLayout> make_layouts() {
  std::vector<TableLayout> v;
  // The node table lists positions 0 to 10 only; its sediment positions come from
  // nd_sediment_fields and are not counted in its 11 read fields.
  v.push_back({"ND",
               {I("nd_id"), I("nd_frmno"), I("nd_type"), R("nd_xc"), R("nd_yc"), I("nd_dsid"),
                I("nd_usid"), I("nd_us2id"), I("nd_csid"), I("nd_rsid"), I("nd_stid")},
               11});
  // Read count 0: the builder writes the raster cell table, but the model never opens it, so no
  // reader checks it.
  v.push_back({"RS",
               {I("rs_id"), I("rs_row"), I("rs_col"), R("rs_xc"), R("rs_yc"), R("rs_z"),
                I("rs_flv"), R("rs_acca", 2), I("rs_dsid")},
               0});
  v.push_back({"RC", {I("rc_id"), I("rc_ndusid"), I("rc_nddsid"), I("rc_order"), R("rc_length")}, 5});
  v.push_back({"LK",
               {I("lk_id"), I("lk_cmpseq"), I("lk_ndusid"), I("lk_nddsid"), I("lk_rcusid"),
                I("lk_rcdsid"), I("lk_type")},
               7});
  v.push_back({"CH", {I("ch_id"), I("ch_ndusid"), I("ch_nddsid")}, 3});
  // sw_haschn holds -1 where the builder found no channel: two columns.
  v.push_back({"SW",
               {I("sw_id"), I("sw_swatno"), I("sw_ndusid"), I("sw_nddsid"), {"sw_haschn", 'N', 2, 0},
                I("sw_numias"), R("sw_chlgth"), R("sw_drarea")},
               8});
  v.push_back({"TW", {I("tw_id"), I("tw_numb"), I("tw_swid")}, 3});
  v.push_back({"IA",
               {I("ia_id"), I("ia_swid"), I("ia_posidx"), I("ia_nddsid"), R("ia_chlgth"),
                R("ia_drarea")},
               6});
  v.push_back({"CS",
               {I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"), I("cs_rtoe"), I("cs_rbank")},
               6});
  // Point roughness cp_n is kept to 5 decimals, finer than the 3 of the other reals.
  v.push_back({"CP",
               {I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"), R("cp_z"), R("cp_n", 5),
                I("cp_flag")},
               7});
  v.push_back({"ST", {I("st_id"), T("st_name", 40), I("st_type"), R("st_xc"), R("st_yc")}, 5});
  v.push_back({"BR",
               {I("br_id"), I("br_stid"), R("br_elev"), R("br_lossc"), R("br_kpier"),
                R("br_sslope"), R("br_width"), R("br_wpier")},
               8});
  v.push_back({"CL",
               {I("cl_id"), I("cl_stid"), I("cl_type"), I("cl_inlet"), R("cl_ke"), R("cl_mann", 5),
                I("cl_nbarrel"), R("cl_length"), R("cl_rise"), R("cl_span"), R("cl_zoutlet"),
                R("cl_zinlet"), R("cl_extra1"), R("cl_extra2")},
               14});
  v.push_back({"DR",
               {I("dr_id"), I("dr_stid"), R("dr_bwidth"), R("dr_lossc"), R("dr_length"),
                R("dr_sslope"), R("dr_elev")},
               7});
  // Twelve law coefficients in four groups of A, B, C, all with 5 decimals, followed by the
  // culvert-like remaining fields; all 22 positions are read.
  v.push_back({"MF",
               {I("mf_id"), I("mf_stid"), I("mf_type"), R("mf_a1", 5), R("mf_b1", 5), R("mf_c1", 5),
                R("mf_a2", 5), R("mf_b2", 5), R("mf_c2", 5), R("mf_a3", 5), R("mf_b3", 5),
                R("mf_c3", 5), R("mf_a4", 5), R("mf_b4", 5), R("mf_c4", 5), R("mf_mann", 5),
                R("mf_length"), I("mf_shape"), R("mf_zinlet"), R("mf_zrating"), R("mf_extra1"),
                R("mf_extra2")},
               22});
  v.push_back({"SB",
               {I("sb_id"), R("sb_poros"), R("sb_x2"), R("sb_x3"), I("sb_bedexch"), I("sb_x5"),
                I("sb_x6"), R("sb_x7"), R("sb_x8"), R("sb_x9"), I("sb_sgmc"), I("sb_sglob"),
                I("sb_sgrob")},
               13});
  v.push_back({"SK",
               {I("sk_id"), R("sk_ldens"), R("sk_ltauc"), R("sk_lporos"), R("sk_ltaur"),
                R("sk_lcohes"), R("sk_lfrict"), R("sk_rdens"), R("sk_rtauc"), R("sk_rporos"),
                R("sk_rtaur"), R("sk_rcohes"), R("sk_rfrict"), I("sk_sgid"), I("sk_x14")},
               15});
  v.push_back({"SD",
               {I("sd_id"), R("sd_diam", 5), R("sd_dlow", 5), R("sd_dupp", 5), R("sd_spgr")},
               5});
  v.push_back({"SG", {I("sg_id"), I("sg_grid"), I("sg_class"), R("sg_frct", 5)}, 4});
  v.push_back({"IC", {I("ic_id"), I("ic_frmndn"), R("ic_q", 4), R("ic_h", 4)}, 4});
  return v;
}

}  // namespace

// The vector is built on the first call only (a function-local static, initialised once even under
// threads); at() throws std::out_of_range for a value outside the twenty tables.
const TableLayout& table_layout(TableCode code) {
  static const std::vector<TableLayout> layouts = make_layouts();
  return layouts.at(static_cast<std::size_t>(code));
}

// Built once and returned by reference, so callers append it to the ND layout without copying a
// new list each time.
const std::vector<DbfField>& nd_sediment_fields() {
  static const std::vector<DbfField> f = {I("nd_sbid"), I("nd_sbx"), I("nd_skid"), I("nd_skx")};
  return f;
}

// Example: TS with dates off and codes {3, 7} gives the five common fields and then MP_VAR_3 and
// MP_VAR_7 as N 16.6, seven fields in all; SZ with dates on gives 5 + 2 + MP_SZCID and then its
// variables as N 16.7.
std::vector<DbfField> mp_table_fields(MpTable table, bool date_on, const std::vector<int>& codes) {
  std::vector<DbfField> f = {I("MP_ID"), I("MP_FRMNO"), I("MP_DAY"), I("MP_TSTEP"),
                             R("MP_SIMTM", 2)};
  if (date_on) {
    f.push_back(I("MP_YMD"));
    f.push_back(R("MP_DHR", 8));
  }
  int var_decimals = 6;
  if (table == MpTable::SZ) {
    f.push_back(I("MP_SZCID"));
    var_decimals = 7;
  } else if (table == MpTable::CS) {
    f.push_back(I("MP_POSIDX"));
    f.push_back(R("MP_CS_W", 4));
    f.push_back(R("MP_CS_Z", 4));
  }
  // One field per entry of `codes`, in the given order; a code listed twice gives two fields with
  // the same name.
  for (int code : codes) f.push_back({"MP_VAR_" + std::to_string(code), 'N', 16, var_decimals});
  return f;
}

}  // namespace kvl
