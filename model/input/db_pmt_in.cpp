// Project-file parser. Each setting line is TAG$value; tags are matched
// after upper-casing, values are taken as written. Messages go to standard
// error (by then the standard-error file), warnings to standard output.
#include "model/input/db_pmt_in.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "model/error/err_handler.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/lead_number.hpp"
#include "support/tagged_line.hpp"

namespace kvl {

namespace {

constexpr std::size_t kMaxLine = 255;   // one read takes at most this many characters
constexpr std::size_t kMaxText = 127;   // text buffers hold 127 characters and a NUL
constexpr std::size_t kMinTag = 3;      // a shorter tag is no tag

// The leading whole number of a value; 0 when there is none.
int leading_int(const std::string& v) {
  std::int32_t x = 0;
  lead_int(v, x);
  return x;
}

struct EnumWord {
  const char* word;
  int code;
};

// Reads one physical piece as fgets would with a 256-byte buffer: up to and
// including the newline, or 255 characters. False at the end of the file.
bool read_piece(std::FILE* fp, std::string& piece) {
  piece.clear();
  int c;
  while (piece.size() < kMaxLine && (c = std::fgetc(fp)) != EOF) {
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !piece.empty();
}

}  // namespace

int db_str_index(const std::string& text, const std::string& find) {
  if (find.empty()) return -1;
  std::size_t p = text.find(find);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

void db_str_upper(std::string& text) { ascii_upper(text); }

void db_pmt_missing(const char* key) {
  fatal_exitf(stderr, -1, "db_pmt_in: Required field %s is missing.\nPlease verify input file.\n",
              key);
}

void db_pmt_in(const std::string& path, RunSettings& run) {
  // Presets owned by the parser.
  run.KVL_BC_FILE_TYPE = 1;
  run.KVL_IC_FILE_TYPE = 0;
  run.KVL_MP_FILE_TYPE = 0;
  for (std::string* s :
       {&run.KVL_ST_FILE_NAME, &run.KVL_BR_FILE_NAME, &run.KVL_CL_FILE_NAME,
        &run.KVL_DR_FILE_NAME, &run.KVL_MF_FILE_NAME, &run.KVL_MD_FILE_NAME,
        &run.KVL_MP_DY_FILE_NAME, &run.KVL_MP_TS_FILE_NAME, &run.KVL_MP_CS_FILE_NAME,
        &run.KVL_MP_SZ_FILE_NAME, &run.KVL_BSF_FILE_NAME, &run.KVL_BCY_FILE_NAME,
        &run.KVL_DG_FILE_NAME})
    *s = " ";

  const std::map<std::string, std::string*> text_keys = {
      {"PROJECT_BASENAME", &run.PROJECT_BASENAME},
      {"KVL_ND_FILE_NAME", &run.KVL_ND_FILE_NAME},
      {"KVL_RC_FILE_NAME", &run.KVL_RC_FILE_NAME},
      {"KVL_LK_FILE_NAME", &run.KVL_LK_FILE_NAME},
      {"KVL_CH_FILE_NAME", &run.KVL_CH_FILE_NAME},
      {"KVL_CS_FILE_NAME", &run.KVL_CS_FILE_NAME},
      {"KVL_CP_FILE_NAME", &run.KVL_CP_FILE_NAME},
      {"KVL_SW_FILE_NAME", &run.KVL_SW_FILE_NAME},
      {"KVL_IA_FILE_NAME", &run.KVL_IA_FILE_NAME},
      {"KVL_TW_FILE_NAME", &run.KVL_TW_FILE_NAME},
      {"KVL_ST_FILE_NAME", &run.KVL_ST_FILE_NAME},
      {"KVL_BR_FILE_NAME", &run.KVL_BR_FILE_NAME},
      {"KVL_CL_FILE_NAME", &run.KVL_CL_FILE_NAME},
      {"KVL_DR_FILE_NAME", &run.KVL_DR_FILE_NAME},
      {"KVL_MF_FILE_NAME", &run.KVL_MF_FILE_NAME},
      {"KVL_SB_FILE_NAME", &run.KVL_SB_FILE_NAME},
      {"KVL_SK_FILE_NAME", &run.KVL_SK_FILE_NAME},
      {"KVL_SD_FILE_NAME", &run.KVL_SD_FILE_NAME},
      {"KVL_SG_FILE_NAME", &run.KVL_SG_FILE_NAME},
      {"KVL_BC_FILE_NAME", &run.KVL_BC_FILE_NAME},
      {"KVL_IC_FILE_NAME", &run.KVL_IC_FILE_NAME},
      {"KVL_BSF_FILE_NAME", &run.KVL_BSF_FILE_NAME},
      {"KVL_BCY_FILE_NAME", &run.KVL_BCY_FILE_NAME},
      {"KVL_MD_FILE_NAME", &run.KVL_MD_FILE_NAME},
      {"KVL_MP_TS_FILE_NAME", &run.KVL_MP_TS_FILE_NAME},
      {"KVL_MP_CS_FILE_NAME", &run.KVL_MP_CS_FILE_NAME},
      {"KVL_MP_SZ_FILE_NAME", &run.KVL_MP_SZ_FILE_NAME},
      {"KVL_MP_DY_FILE_NAME", &run.KVL_MP_DY_FILE_NAME},
      {"KVL_DG_FILE_NAME", &run.KVL_DG_FILE_NAME},
  };
  const std::map<std::string, int*> int_keys = {
      {"KVL_RUN_SMALLDEPTH", &run.KVL_RUN_SMALLDEPTH},
      {"KVL_BC_FILE_TYPE", &run.KVL_BC_FILE_TYPE},
      {"KVL_IC_FILE_TYPE", &run.KVL_IC_FILE_TYPE},
      {"KVL_MP_FILE_TYPE", &run.KVL_MP_FILE_TYPE},
      {"KVL_SED_EQUATION", &run.KVL_SED_EQUATION},
      {"KVL_SED_METH_POROSITY", &run.KVL_SED_METH_POROSITY},
      {"KVL_SED_METH_BED_ADAPTLTH", &run.KVL_SED_METH_BED_ADAPTLTH},
      {"KVL_SED_METH_SUS_ADAPTLTH", &run.KVL_SED_METH_SUS_ADAPTLTH},
      {"KVL_SED_METH_WASHLOAD", &run.KVL_SED_METH_WASHLOAD},
      {"KVL_SED_METH_MIXLAYER", &run.KVL_SED_METH_MIXLAYER},
      {"KVL_SED_METH_ROUGHNESS", &run.KVL_SED_METH_ROUGHNESS},
      {"KVL_SED_WASHLOAD_CLASSES", &run.KVL_SED_WASHLOAD_CLASSES},
      {"KVL_BSF_METHOD", &run.KVL_BSF_METHOD},
      {"KVL_BCY_METHOD", &run.KVL_BCY_METHOD},
  };
  const std::map<std::string, float*> real_keys = {
      {"KVL_RUN_TIMESTEP_SECONDS", &run.KVL_RUN_TIMESTEP_SECONDS},
      {"KVL_SED_BED_POROSITY", &run.KVL_SED_BED_POROSITY},
      {"KVL_SED_ADAPTLTH_WASHLOAD", &run.KVL_SED_ADAPTLTH_WASHLOAD},
      {"KVL_SED_ADAPTLTH_BEDLOAD", &run.KVL_SED_ADAPTLTH_BEDLOAD},
      {"KVL_SED_ADAPTLTH_SUSPLOAD", &run.KVL_SED_ADAPTLTH_SUSPLOAD},
      {"KVL_SED_MIXLAYER_THICKNESS", &run.KVL_SED_MIXLAYER_THICKNESS},
      {"KVL_SED_CRIT_STRESS_DIAM_FACT", &run.KVL_SED_CRIT_STRESS_DIAM_FACT},
      {"KVL_BSF_DRAIN_AREA_COEFF", &run.KVL_BSF_DRAIN_AREA_COEFF},
      {"KVL_BSF_DRAIN_AREA_POWER", &run.KVL_BSF_DRAIN_AREA_POWER},
      {"KVL_BCY_CONST_ELEVATION", &run.KVL_BCY_CONST_ELEVATION},
  };
  struct EnumKey {
    int* dest;
    std::vector<EnumWord> words;
    const char* message;
  };
  const std::map<std::string, EnumKey> enum_keys = {
      {"KVL_RUN_TYPE",
       {&run.KVL_RUN_TYPE,
        {{"KVL_RUN_INIT_COND", 0}, {"KVL_RUN_IC_AND_SIMUL", 1}, {"KVL_RUN_SIMULATION", 2}},
        "An incorrect value was entered for the Run Type option.\n"}},
      {"KVL_RUN_WAVE",
       {&run.KVL_RUN_WAVE,
        {{"KVL_RUN_WAVE_DIFFUSION", 1}, {"KVL_RUN_WAVE_DYNAMIC", 2}},
        "An incorrect value was entered for the Wave Type modeling option.\n"}},
      {"KVL_RUN_SEDIMENT",
       {&run.KVL_RUN_SEDIMENT,
        {{"KVL_RUN_SEDIM_ENABLED", 1}, {"KVL_RUN_SEDIM_DISABLED", 0}},
        "An incorrect value was entered for the Sediment Transport option.\n"}},
      {"KVL_RUN_BANK",
       {&run.KVL_RUN_BANK,
        {{"KVL_RUN_BANK_ENABLED", 1}, {"KVL_RUN_BANK_DISABLED", 0}},
        "An incorrect value was entered for the Bank Analysis option.\n"}},
      // The non-equilibrium word holds the equilibrium word: it is searched first.
      {"KVL_RUN_SEDIM_TYPE",
       {&run.SED_NONEQ,
        {{"KVL_RUN_SEDIM_NONEQUILIBRIUM", 1}, {"KVL_RUN_SEDIM_EQUILIBRIUM", 0}},
        "An incorrect value was entered for the Equilibrium Sediment Transport option.\n"}},
      {"KVL_RUN_DREDGING",
       {&run.KVL_RUN_DREDGING,
        {{"KVL_RUN_DREDGING_ENABLED", 1}, {"KVL_RUN_DREDGING_DISABLED", 0}},
        "An incorrect value was entered for the Dredging Analysis option.\n"}},
  };
  const char* const ignored_keys[] = {"KVL_MD_TABLE_NAME",   "KVL_MD_CHART_VARS_DAY",
                                      "KVL_MD_CHART_VARS_TS", "KVL_MD_CHART_VARS_PR",
                                      "KVL_MD_CHART_VARS_SZ", "KVL_RUN_COUNT"};

  std::map<std::string, bool> present;

  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) fatal_exitf(stderr, -1, "Error when opening file %s\n", path.c_str());

  std::string piece;
  int line_no = 0;
  while (read_piece(fp, piece)) {
    ++line_no;
    if (piece[0] == '\n' || piece[0] == '!' || piece[0] == '#') continue;
    // A carriage return before the newline belongs to the line end.
    if (piece == "\r\n" || piece == "\r") continue;
    TaggedLine parts;
    if (!split_tagged(piece, parts, kMinTag)) {
      std::fprintf(stderr, "Error: Unrecognized tag or instruction at line %d. Ignored.\n",
                   line_no);
      continue;
    }
    std::string tag(parts.tag);
    std::string value(parts.value);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    db_str_upper(tag);

    if (auto t = text_keys.find(tag); t != text_keys.end()) {
      if (value.size() > kMaxText)
        err_exit("db_pmt_in", "Value of %s at line %d is longer than 127 characters.",
                 tag.c_str(), line_no);
      *t->second = value;
    } else if (auto k = int_keys.find(tag); k != int_keys.end()) {
      *k->second = leading_int(value);
    } else if (auto r = real_keys.find(tag); r != real_keys.end()) {
      // Free format: the exponent may be written with d as well as e.
      lead_real(value, *r->second, LeadExponent::e_or_d);
    } else if (auto e = enum_keys.find(tag); e != enum_keys.end()) {
      if (tag == "KVL_RUN_TYPE" && present[tag])
        err_exit("db_pmt_in", "%s",
                 "More than one entry for KVL_RUN_TYPE was found. You must specify only one "
                 "run type.\n");
      bool found = false;
      for (const EnumWord& w : e->second.words) {
        if (db_str_index(value, w.word) >= 0) {
          *e->second.dest = w.code;
          found = true;
          break;
        }
      }
      if (!found) err_exit("db_pmt_in", "%s", e->second.message);
    } else if (tag == "KVL_RUN_NUM_STORMEVENTS") {
      run.KVL_RUN_NUM_STORMEVENTS = leading_int(value);
      if (run.KVL_RUN_NUM_STORMEVENTS < 1)
        err_exit("db_pmt_in", "%s", "The number of storm events must be at least 1 (one).\n");
    } else if (tag == "KVL_SED_HX_VEGET_CORR") {
      run.KVL_SED_HX_VEGET_CORR = 1.0f;
    } else {
      bool ignored = false;
      for (const char* ig : ignored_keys) ignored = ignored || tag == ig;
      if (!ignored) {
        std::printf("Warning: Unknown tag %s at line %d. Ignored.\n", tag.c_str(), line_no);
        continue;
      }
    }
    present[tag] = true;
  }
  std::fclose(fp);

  auto require = [&](const char* key) {
    if (!present[key]) db_pmt_missing(key);
  };
  for (const char* key : {"PROJECT_BASENAME", "KVL_ND_FILE_NAME", "KVL_RC_FILE_NAME",
                          "KVL_LK_FILE_NAME", "KVL_CH_FILE_NAME", "KVL_CS_FILE_NAME"})
    require(key);
  if (run.KVL_RUN_TYPE > 0) {
    require("KVL_RUN_TIMESTEP_SECONDS");
    require("KVL_RUN_NUM_STORMEVENTS");
    require("KVL_BC_FILE_NAME");
  }
  if (run.KVL_SED_METH_BED_ADAPTLTH == 1) require("KVL_SED_ADAPTLTH_BEDLOAD");
  if (run.KVL_SED_METH_POROSITY == 1) require("KVL_SED_BED_POROSITY");
  if (run.KVL_SED_METH_SUS_ADAPTLTH == 1) require("KVL_SED_ADAPTLTH_SUSPLOAD");
  if (run.KVL_SED_METH_WASHLOAD == 1) require("KVL_SED_WASHLOAD_CLASSES");
  if (present["KVL_SW_FILE_NAME"]) require("KVL_IA_FILE_NAME");
  if (present["KVL_BR_FILE_NAME"] || present["KVL_CL_FILE_NAME"] ||
      present["KVL_DR_FILE_NAME"] || present["KVL_MF_FILE_NAME"])
    require("KVL_ST_FILE_NAME");
  if (present["KVL_SB_FILE_NAME"] || present["KVL_SK_FILE_NAME"]) {
    require("KVL_SD_FILE_NAME");
    require("KVL_SG_FILE_NAME");
  }
  if (present["KVL_BC_FILE_NAME"]) require("KVL_BC_FILE_TYPE");
  if (present["KVL_IC_FILE_NAME"]) require("KVL_IC_FILE_TYPE");
}

}  // namespace kvl
