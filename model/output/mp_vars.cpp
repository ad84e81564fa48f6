// The table of output codes: name and source array of every code.
#include "model/output/mp_vars.hpp"

#include <algorithm>

namespace kvl {

namespace {

using R = const ResultArrays&;
using N = const NodeArray<float>&;
using C = const NodeClassArray<float>&;

struct NodeVar {
  int code;
  const char* name;
  N (*array)(R);
  bool level = false;  // a level or a value of the section at the level
};

struct ClassVar {
  int code;
  const char* name;
  C (*array)(R);
};

// Code 26 is the mixing-layer thickness that the run control derives just
// before each write; code 27 is the middle layer's section area (m2), not a
// thickness, whatever its column name says. Code 29 is the change of the
// material under the section's points, accumulated over the pass: the
// bed's change as the section took it (the sum of code 28 less what the
// section has still to show: a level of some hundred metres moves only in
// steps of about 6e-5 m), the banks' erosion and failure and the
// junction-bed rule's lowering. The sediment step's own account, which
// also loses the banks' eroded and failed material, would not close a
// budget of what the flow carried; code 30, which chart files may still
// name, gives the same as 29. Code 37 is the sediment the flow holds per
// metre of channel and code 38 the bank material lying at the toes, the
// terms a budget needs beside the sections' change.
const NodeVar kNodeVars[] = {
    {1, "Discharge", [](R r) -> N { return r.hyd.ND_Q; }},
    {2, "Stage", [](R r) -> N { return r.hyd.ND_STAGE; }, true},
    {3, "Flow_Area", [](R r) -> N { return r.hyd.ND_AREA; }, true},
    {4, "Aver_Water_Depth", [](R r) -> N { return r.hyd.ND_HDEPTH; }, true},
    {5, "Froude_Number", [](R r) -> N { return r.hyd.ND_FROUDE; }, true},
    {6, "Friction_Slope", [](R r) -> N { return r.hyd.ND_FSLOPE; }, true},
    {7, "Top_Width", [](R r) -> N { return r.hyd.ND_WIDTH; }, true},
    {8, "Roughness", [](R r) -> N { return r.hyd.ND_MANNING_MC; }},
    {9, "Max_Disch_Hydr", [](R r) -> N { return r.hyd.ND_QMAX; }},
    {10, "Max_Stage_Hydr", [](R r) -> N { return r.hyd.ND_STAGEMAX; }, true},
    {21, "Thalweg", [](R r) -> N { return r.net.ND_THALWEG; }},
    {22, "Sed_Disch", [](R r) -> N { return r.sed.ND_SED_DISCH; }},
    {23, "Sed_Conc", [](R r) -> N { return r.sed.ND_SED_CONC; }},
    {24, "Bed_D50", [](R r) -> N { return r.sed.ND_BED_D50; }},
    {25, "Bed_D90", [](R r) -> N { return r.sed.ND_BED_D90; }},
    {26, "Bed_MixLyr_Thick", [](R r) -> N { return r.hyd.ND_MIXLYR_THICK; }},
    {27, "Bed_SbsLyr_Thick", [](R r) -> N { return r.sed.ND_SBSLYR_AREA; }},
    {28, "Bed_Area_Change", [](R r) -> N { return r.sed.ND_BED_AREA_CHANGE; }},
    {29, "Bed_Acc_Area_Change", [](R r) -> N { return r.sed.ND_SECT_ACC_AREA_CHANGE; }},
    {30, "Sect_Acc_Area_Change", [](R r) -> N { return r.sed.ND_SECT_ACC_AREA_CHANGE; }},
    {31, "Sed_Yld_Hydr", [](R r) -> N { return r.sed.ND_SED_YLD_HYDR; }},
    {32, "Sed_Yld_Acc", [](R r) -> N { return r.sed.ND_SED_YLD_ACC; }},
    {33, "Bank_Sed_Yld_Hydr", [](R r) -> N { return r.sed.ND_BANK_SED_YLD_HYDR; }},
    {34, "Bank_Sed_Yld_Acc", [](R r) -> N { return r.sed.ND_BANK_SED_YLD_ACC; }},
    {35, "Upland_Sed_Yld_Hydr", [](R r) -> N { return r.sed.ND_UPLAND_SED_YLD_HYDR; }},
    {36, "Upland_Sed_Yld_Acc", [](R r) -> N { return r.sed.ND_UPLAND_SED_YLD_ACC; }},
    {37, "Sed_Held", [](R r) -> N { return r.sed.ND_SED_HELD; }},
    {38, "Toe_Store", [](R r) -> N { return r.ND_TOE_STORE; }},
};

// Code 53's name is "Bank_Sed_Yld_Hyd", one letter short of code 33's: the
// result files users already hold carry it so.
const ClassVar kClassVars[] = {
    {41, "Sed_Disch", [](R r) -> C { return r.sed.SZ_SED_DISCH; }},
    {42, "Sed_Conc", [](R r) -> C { return r.sed.SZ_SED_CONC; }},
    {43, "Bed_Frct_TopLyr", [](R r) -> C { return r.sed.SZ_BED_FRCT_TOP; }},
    {44, "Bed_Frct_MidLyr", [](R r) -> C { return r.sed.SZ_BED_FRCT_MID; }},
    {45, "Bed_Area_Change", [](R r) -> C { return r.sed.SZ_BED_AREA_CHANGE; }},
    {46, "Bed_Acc_Area_Change", [](R r) -> C { return r.sed.SZ_BED_ACC_AREA_CHANGE; }},
    {51, "Sed_Yld_Hydr", [](R r) -> C { return r.sed.SZ_SED_YLD_HYDR; }},
    {52, "Sed_Yld_Acc", [](R r) -> C { return r.sed.SZ_SED_YLD_ACC; }},
    {53, "Bank_Sed_Yld_Hyd", [](R r) -> C { return r.sed.SZ_BANK_SED_YLD_HYDR; }},
    {54, "Bank_Sed_Yld_Acc", [](R r) -> C { return r.sed.SZ_BANK_SED_YLD_ACC; }},
    {55, "Upland_Sed_Yld_Hydr", [](R r) -> C { return r.sed.SZ_UPLAND_SED_YLD_HYDR; }},
    {56, "Upland_Sed_Yld_Acc", [](R r) -> C { return r.sed.SZ_UPLAND_SED_YLD_ACC; }},
};

const NodeVar* find_node(int code) {
  for (const NodeVar& v : kNodeVars)
    if (v.code == code) return &v;
  return nullptr;
}

const ClassVar* find_class(int code) {
  for (const ClassVar& v : kClassVars)
    if (v.code == code) return &v;
  return nullptr;
}

}  // namespace

ResultArrays::ResultArrays(const Network& n, const NodeHydraulics& h, const SedimentState& s)
    : net(n), hyd(h), sed(s) {
  const int nn = std::clamp(n.ND_COUNT, 0, IPND), nc = std::clamp(s.SD_NCLASS, 0, NSIZE_MAX);
  for (int i = 1; i <= nn; ++i) {
    float toes = 0.0f;
    for (int k = 1; k <= nc; ++k) toes += s.SZ_TOE_STORE(i, k, 1) + s.SZ_TOE_STORE(i, k, 2);
    ND_TOE_STORE[i] = toes;
  }
  for (int i = 1; i <= IPND; ++i) LEVEL_NODE[i] = i;
  for (int l = 1; l <= std::min(n.LK_COUNT, IPNL); ++l) {
    const int S = n.ILNCHR(l, 2);
    if (n.ILNCHR(l, 1) == 1 && S >= 2 && S <= IPND) LEVEL_NODE[S] = S - 1;
  }
}

bool mp_level_code(int code) {
  const NodeVar* v = find_node(code);
  return v && v->level;
}

std::string mp_var_name(int code) {
  if (const NodeVar* v = find_node(code)) return v->name;
  if (const ClassVar* v = find_class(code)) return v->name;
  return "???";
}

const NodeArray<float>* mp_node_array(int code, const ResultArrays& r) {
  const NodeVar* v = find_node(code);
  return v ? &v->array(r) : nullptr;
}

const NodeClassArray<float>* mp_class_array(int code, const ResultArrays& r) {
  const ClassVar* v = find_class(code);
  return v ? &v->array(r) : nullptr;
}

}  // namespace kvl
