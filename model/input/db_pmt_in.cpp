// Project-file parser. Each setting line is TAG$value; tags are matched
// after upper-casing, values are taken as written. Messages go to standard
// error (by then the standard-error file), warnings to standard output.
#include "model/input/db_pmt_in.hpp"

#include <cstdio>
#include <set>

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

// The keys, by the kind of value they take, each with the setting it fills.
struct TextKey {
  const char* tag;
  std::string RunSettings::*dest;
};
struct IntKey {
  const char* tag;
  int RunSettings::*dest;
};
struct RealKey {
  const char* tag;
  float RunSettings::*dest;
};
struct EnumWord {
  const char* word;
  int code;
};
// The words are searched in their order as substrings of the value: the
// first one found decides.
struct EnumKey {
  const char* tag;
  int RunSettings::*dest;
  EnumWord words[3];  // a shorter list ends at a null word
  const char* message;  // when the value holds none of the words
};

using R = RunSettings;

constexpr TextKey kTextKeys[] = {
    {"PROJECT_BASENAME", &R::PROJECT_BASENAME},
    {"KVL_ND_FILE_NAME", &R::KVL_ND_FILE_NAME},
    {"KVL_RC_FILE_NAME", &R::KVL_RC_FILE_NAME},
    {"KVL_LK_FILE_NAME", &R::KVL_LK_FILE_NAME},
    {"KVL_CH_FILE_NAME", &R::KVL_CH_FILE_NAME},
    {"KVL_CS_FILE_NAME", &R::KVL_CS_FILE_NAME},
    {"KVL_CP_FILE_NAME", &R::KVL_CP_FILE_NAME},
    {"KVL_SW_FILE_NAME", &R::KVL_SW_FILE_NAME},
    {"KVL_IA_FILE_NAME", &R::KVL_IA_FILE_NAME},
    {"KVL_TW_FILE_NAME", &R::KVL_TW_FILE_NAME},
    {"KVL_ST_FILE_NAME", &R::KVL_ST_FILE_NAME},
    {"KVL_BR_FILE_NAME", &R::KVL_BR_FILE_NAME},
    {"KVL_CL_FILE_NAME", &R::KVL_CL_FILE_NAME},
    {"KVL_DR_FILE_NAME", &R::KVL_DR_FILE_NAME},
    {"KVL_MF_FILE_NAME", &R::KVL_MF_FILE_NAME},
    {"KVL_SB_FILE_NAME", &R::KVL_SB_FILE_NAME},
    {"KVL_SK_FILE_NAME", &R::KVL_SK_FILE_NAME},
    {"KVL_SD_FILE_NAME", &R::KVL_SD_FILE_NAME},
    {"KVL_SG_FILE_NAME", &R::KVL_SG_FILE_NAME},
    {"KVL_BC_FILE_NAME", &R::KVL_BC_FILE_NAME},
    {"KVL_IC_FILE_NAME", &R::KVL_IC_FILE_NAME},
    {"KVL_BSF_FILE_NAME", &R::KVL_BSF_FILE_NAME},
    {"KVL_BCY_FILE_NAME", &R::KVL_BCY_FILE_NAME},
    {"KVL_MD_FILE_NAME", &R::KVL_MD_FILE_NAME},
    {"KVL_MP_TS_FILE_NAME", &R::KVL_MP_TS_FILE_NAME},
    {"KVL_MP_CS_FILE_NAME", &R::KVL_MP_CS_FILE_NAME},
    {"KVL_MP_SZ_FILE_NAME", &R::KVL_MP_SZ_FILE_NAME},
    {"KVL_MP_DY_FILE_NAME", &R::KVL_MP_DY_FILE_NAME},
    {"KVL_DG_FILE_NAME", &R::KVL_DG_FILE_NAME},
};

constexpr IntKey kIntKeys[] = {
    {"KVL_RUN_SMALLDEPTH", &R::KVL_RUN_SMALLDEPTH},
    {"KVL_BC_FILE_TYPE", &R::KVL_BC_FILE_TYPE},
    {"KVL_IC_FILE_TYPE", &R::KVL_IC_FILE_TYPE},
    {"KVL_MP_FILE_TYPE", &R::KVL_MP_FILE_TYPE},
    {"KVL_SED_EQUATION", &R::KVL_SED_EQUATION},
    {"KVL_SED_METH_POROSITY", &R::KVL_SED_METH_POROSITY},
    {"KVL_SED_METH_BED_ADAPTLTH", &R::KVL_SED_METH_BED_ADAPTLTH},
    {"KVL_SED_METH_SUS_ADAPTLTH", &R::KVL_SED_METH_SUS_ADAPTLTH},
    {"KVL_SED_METH_WASHLOAD", &R::KVL_SED_METH_WASHLOAD},
    {"KVL_SED_METH_MIXLAYER", &R::KVL_SED_METH_MIXLAYER},
    {"KVL_SED_METH_ROUGHNESS", &R::KVL_SED_METH_ROUGHNESS},
    {"KVL_SED_WASHLOAD_CLASSES", &R::KVL_SED_WASHLOAD_CLASSES},
    {"KVL_BSF_METHOD", &R::KVL_BSF_METHOD},
    {"KVL_BCY_METHOD", &R::KVL_BCY_METHOD},
};

constexpr RealKey kRealKeys[] = {
    {"KVL_RUN_TIMESTEP_SECONDS", &R::KVL_RUN_TIMESTEP_SECONDS},
    {"KVL_SED_BED_POROSITY", &R::KVL_SED_BED_POROSITY},
    {"KVL_SED_ADAPTLTH_WASHLOAD", &R::KVL_SED_ADAPTLTH_WASHLOAD},
    {"KVL_SED_ADAPTLTH_BEDLOAD", &R::KVL_SED_ADAPTLTH_BEDLOAD},
    {"KVL_SED_ADAPTLTH_SUSPLOAD", &R::KVL_SED_ADAPTLTH_SUSPLOAD},
    {"KVL_SED_MIXLAYER_THICKNESS", &R::KVL_SED_MIXLAYER_THICKNESS},
    {"KVL_SED_CRIT_STRESS_DIAM_FACT", &R::KVL_SED_CRIT_STRESS_DIAM_FACT},
    {"KVL_BSF_DRAIN_AREA_COEFF", &R::KVL_BSF_DRAIN_AREA_COEFF},
    {"KVL_BSF_DRAIN_AREA_POWER", &R::KVL_BSF_DRAIN_AREA_POWER},
    {"KVL_BCY_CONST_ELEVATION", &R::KVL_BCY_CONST_ELEVATION},
};

constexpr EnumKey kEnumKeys[] = {
    {"KVL_RUN_TYPE",
     &R::KVL_RUN_TYPE,
     {{"KVL_RUN_INIT_COND", 0}, {"KVL_RUN_IC_AND_SIMUL", 1}, {"KVL_RUN_SIMULATION", 2}},
     "An incorrect value was entered for the Run Type option.\n"},
    {"KVL_RUN_WAVE",
     &R::KVL_RUN_WAVE,
     {{"KVL_RUN_WAVE_DIFFUSION", 1}, {"KVL_RUN_WAVE_DYNAMIC", 2}},
     "An incorrect value was entered for the Wave Type modeling option.\n"},
    {"KVL_RUN_SEDIMENT",
     &R::KVL_RUN_SEDIMENT,
     {{"KVL_RUN_SEDIM_ENABLED", 1}, {"KVL_RUN_SEDIM_DISABLED", 0}},
     "An incorrect value was entered for the Sediment Transport option.\n"},
    {"KVL_RUN_BANK",
     &R::KVL_RUN_BANK,
     {{"KVL_RUN_BANK_ENABLED", 1}, {"KVL_RUN_BANK_DISABLED", 0}},
     "An incorrect value was entered for the Bank Analysis option.\n"},
    // The non-equilibrium word holds the equilibrium word: it is searched first.
    {"KVL_RUN_SEDIM_TYPE",
     &R::SED_NONEQ,
     {{"KVL_RUN_SEDIM_NONEQUILIBRIUM", 1}, {"KVL_RUN_SEDIM_EQUILIBRIUM", 0}},
     "An incorrect value was entered for the Equilibrium Sediment Transport option.\n"},
    {"KVL_RUN_DREDGING",
     &R::KVL_RUN_DREDGING,
     {{"KVL_RUN_DREDGING_ENABLED", 1}, {"KVL_RUN_DREDGING_DISABLED", 0}},
     "An incorrect value was entered for the Dredging Analysis option.\n"},
};

// Accepted and ignored: neither an error nor a warning, and nothing changes.
constexpr const char* kIgnoredKeys[] = {"KVL_MD_TABLE_NAME",    "KVL_MD_CHART_VARS_DAY",
                                        "KVL_MD_CHART_VARS_TS", "KVL_MD_CHART_VARS_PR",
                                        "KVL_MD_CHART_VARS_SZ", "KVL_RUN_COUNT"};

// The names whose default is a single blank, "not named".
constexpr std::string RunSettings::*kBlankNames[] = {
    &R::KVL_ST_FILE_NAME,    &R::KVL_BR_FILE_NAME,    &R::KVL_CL_FILE_NAME,
    &R::KVL_DR_FILE_NAME,    &R::KVL_MF_FILE_NAME,    &R::KVL_MD_FILE_NAME,
    &R::KVL_MP_DY_FILE_NAME, &R::KVL_MP_TS_FILE_NAME, &R::KVL_MP_CS_FILE_NAME,
    &R::KVL_MP_SZ_FILE_NAME, &R::KVL_BSF_FILE_NAME,   &R::KVL_BCY_FILE_NAME,
    &R::KVL_DG_FILE_NAME};

template <class Key, std::size_t N>
const Key* find_key(const Key (&keys)[N], const std::string& tag) {
  for (const Key& k : keys)
    if (tag == k.tag) return &k;
  return nullptr;
}

// The leading whole number of a value; 0 when there is none.
int leading_int(const std::string& v) {
  std::int32_t x = 0;
  lead_int(v, x);
  return x;
}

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

// Stores the value of one setting line with a known tag; false when the tag
// matches no key (ignored keys match).
bool set_key(const std::string& tag, const std::string& value, int line_no,
             const std::set<std::string>& present, RunSettings& run) {
  if (const TextKey* k = find_key(kTextKeys, tag)) {
    if (value.size() > kMaxText)
      err_exit("db_pmt_in", "Value of %s at line %d is longer than 127 characters.", tag.c_str(),
               line_no);
    run.*k->dest = value;
  } else if (const IntKey* k = find_key(kIntKeys, tag)) {
    run.*k->dest = leading_int(value);
  } else if (const RealKey* k = find_key(kRealKeys, tag)) {
    // Free format: the exponent may be written with d as well as e.
    // A number beyond single precision would leave the default in place
    // without a word.
    if (!lead_real(value, run.*k->dest, LeadExponent::e_or_d)) {
      const std::string_view big = lead_real_overflow(value, LeadExponent::e_or_d);
      if (!big.empty())
        err_exit("db_pmt_in", "Value of %s at line %d: %.*s beyond single precision.\n",
                 tag.c_str(), line_no, static_cast<int>(big.size()), big.data());
    }
  } else if (const EnumKey* k = find_key(kEnumKeys, tag)) {
    if (tag == "KVL_RUN_TYPE" && present.count(tag))
      err_exit("db_pmt_in", "%s",
               "More than one entry for KVL_RUN_TYPE was found. You must specify only one "
               "run type.\n");
    const EnumWord* found = nullptr;
    for (const EnumWord& w : k->words) {
      if (w.word && db_str_index(value, w.word) >= 0) {
        found = &w;
        break;
      }
    }
    if (!found) err_exit("db_pmt_in", "%s", k->message);
    run.*k->dest = found->code;
  } else if (tag == "KVL_RUN_NUM_STORMEVENTS") {
    run.KVL_RUN_NUM_STORMEVENTS = leading_int(value);
    if (run.KVL_RUN_NUM_STORMEVENTS < 1)
      err_exit("db_pmt_in", "%s", "The number of storm events must be at least 1 (one).\n");
  } else if (tag == "KVL_SED_HX_VEGET_CORR") {
    run.KVL_SED_HX_VEGET_CORR = 1.0f;
  } else {
    bool ignored = false;
    for (const char* ig : kIgnoredKeys) ignored = ignored || tag == ig;
    return ignored;
  }
  return true;
}

// The required keys, checked in this order once the whole file is read;
// the first one missing stops the run.
void require_keys(const RunSettings& run, const std::set<std::string>& present) {
  auto given = [&](const char* key) { return present.count(key) > 0; };
  auto require = [&](const char* key) {
    if (!given(key)) db_pmt_missing(key);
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
  if (given("KVL_SW_FILE_NAME")) require("KVL_IA_FILE_NAME");
  if (given("KVL_BR_FILE_NAME") || given("KVL_CL_FILE_NAME") || given("KVL_DR_FILE_NAME") ||
      given("KVL_MF_FILE_NAME"))
    require("KVL_ST_FILE_NAME");
  if (given("KVL_SB_FILE_NAME") || given("KVL_SK_FILE_NAME")) {
    require("KVL_SD_FILE_NAME");
    require("KVL_SG_FILE_NAME");
  }
  if (given("KVL_BC_FILE_NAME")) require("KVL_BC_FILE_TYPE");
  if (given("KVL_IC_FILE_NAME")) require("KVL_IC_FILE_TYPE");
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
  for (std::string RunSettings::*name : kBlankNames) (run.*name).assign(1, ' ');

  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) fatal_exitf(stderr, -1, "Error when opening file %s\n", path.c_str());

  std::set<std::string> present;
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
    if (!set_key(tag, value, line_no, present, run)) {
      std::printf("Warning: Unknown tag %s at line %d. Ignored.\n", tag.c_str(), line_no);
      continue;
    }
    present.insert(tag);
  }
  std::fclose(fp);
  require_keys(run, present);
}

}  // namespace kvl
