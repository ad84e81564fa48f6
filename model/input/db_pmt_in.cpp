// Project-file parser. Each setting line is TAG$value; tags are matched
// after upper-casing, values are taken as written. Messages go to standard
// error (by then the standard-error file), warnings to standard output.
#include "model/input/db_pmt_in.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "model/error/err_handler.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/number_value.hpp"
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

// The line a key was given on, and its value.
struct Given {
  int line = 0;
  std::string value;
};
using GivenKeys = std::map<std::string, Given>;

// A numeric value: the number and nothing more ("1O", "10.0abc", "0,4" are
// refused, and "3.7" for an integer key), named with its key and line. The
// exponent of a real may be written with d as well as e.
int int_value(const std::string& tag, const std::string& value, int line_no) {
  std::int32_t x = 0;
  const NumberValue st = value_int(value, x, Exponent::e_or_d);
  if (st != NumberValue::ok)
    err_exit("db_pmt_in", "Value of %s at line %d: %s.\n", tag.c_str(), line_no,
             number_fault(value, st, true).c_str());
  return x;
}

float real_value(const std::string& tag, const std::string& value, int line_no) {
  float x = 0.0f;
  const NumberValue st = value_real(value, x, Exponent::e_or_d);
  if (st != NumberValue::ok)
    err_exit("db_pmt_in", "Value of %s at line %d: %s.\n", tag.c_str(), line_no,
             number_fault(value, st, false).c_str());
  return x;
}

bool is_ignored(const std::string& tag) {
  for (const char* ig : kIgnoredKeys)
    if (tag == ig) return true;
  return false;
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
// matches no key (ignored keys match). `again` tells that the tag was
// given before.
bool set_key(const std::string& tag, const std::string& value, int line_no, bool again,
             RunSettings& run) {
  if (const TextKey* k = find_key(kTextKeys, tag)) {
    if (value.size() > kMaxText)
      err_exit("db_pmt_in", "Value of %s at line %d is longer than 127 characters.", tag.c_str(),
               line_no);
    run.*k->dest = value;
  } else if (const IntKey* k = find_key(kIntKeys, tag)) {
    run.*k->dest = int_value(tag, value, line_no);
    // The initial-conditions file is written at the end of the initial-
    // condition pass or read at the start of the simulation: a type that
    // is none of the three is refused here, not after the pass.
    if (tag == "KVL_IC_FILE_TYPE" && (run.KVL_IC_FILE_TYPE < 0 || run.KVL_IC_FILE_TYPE > 2))
      err_exit("db_pmt_in",
               "Value of %s at line %d: %d is not an initial-conditions file type (0 dBASE table, "
               "1 unformatted, 2 text).\n",
               tag.c_str(), line_no, run.KVL_IC_FILE_TYPE);
  } else if (const RealKey* k = find_key(kRealKeys, tag)) {
    run.*k->dest = real_value(tag, value, line_no);
  } else if (const EnumKey* k = find_key(kEnumKeys, tag)) {
    if (tag == "KVL_RUN_TYPE" && again)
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
    run.KVL_RUN_NUM_STORMEVENTS = int_value(tag, value, line_no);
    if (run.KVL_RUN_NUM_STORMEVENTS < 1)
      err_exit("db_pmt_in", "%s", "The number of storm events must be at least 1 (one).\n");
  } else if (tag == "KVL_SED_HX_VEGET_CORR") {
    run.KVL_SED_HX_VEGET_CORR = 1.0f;
  } else {
    return is_ignored(tag);
  }
  return true;
}

// Sediment settings outside their meaning would run to a normal end with
// results that mean nothing; they are refused when sediment transport is
// asked for, and only where the methods in force use them. (The number
// of washload classes is checked against the size classes when the
// tables are read.)
void check_sediment_keys(const RunSettings& run, const GivenKeys& given) {
  // A value given on a line that fails `ok`.
  auto check = [&](const char* key, bool ok, const char* meaning) {
    const auto it = given.find(key);
    if (it == given.end()) return;
    const Given& g = it->second;
    if (!ok)
      err_exit("db_pmt_in", "Value of %s at line %d: %s is not %s.\n", key, g.line,
               g.value.c_str(), meaning);
  };
  const int eq = run.KVL_SED_EQUATION;
  check("KVL_SED_EQUATION", eq >= 1 && eq <= 5, "a transport formula (1 to 5)");
  if (run.KVL_SED_METH_POROSITY == 1) {
    const float p = run.KVL_SED_BED_POROSITY;
    check("KVL_SED_BED_POROSITY", p >= 0.0f && p < 1.0f, "a porosity (0 to below 1)");
  }
  check("KVL_SED_MIXLAYER_THICKNESS", run.KVL_SED_MIXLAYER_THICKNESS > 0.0f,
        "a mixing-layer thickness (above 0 m)");
  if (run.KVL_SED_METH_WASHLOAD == 1)
    check("KVL_SED_WASHLOAD_CLASSES", run.KVL_SED_WASHLOAD_CLASSES >= 0,
          "a number of classes (0 or more)");
  if (run.KVL_SED_METH_WASHLOAD == 1 || run.KVL_SED_METH_WASHLOAD == 2)
    check("KVL_SED_ADAPTLTH_WASHLOAD", run.KVL_SED_ADAPTLTH_WASHLOAD >= 0.0f,
          "an adaptation coefficient (0 or more)");
  if (run.KVL_SED_METH_BED_ADAPTLTH == 1)
    check("KVL_SED_ADAPTLTH_BEDLOAD", run.KVL_SED_ADAPTLTH_BEDLOAD >= 0.0f,
          "an adaptation coefficient (0 or more)");
  if (run.KVL_SED_METH_SUS_ADAPTLTH == 1 || run.KVL_SED_METH_SUS_ADAPTLTH == 3)
    check("KVL_SED_ADAPTLTH_SUSPLOAD", run.KVL_SED_ADAPTLTH_SUSPLOAD >= 0.0f,
          "an adaptation coefficient (0 or more)");
  // The hiding exponent moves a class's critical diameter from its own
  // diameter (0) to the mixture's mean (1); beyond these it turns the
  // hiding round.
  if (eq == 1) {
    const float e = run.KVL_SED_CRIT_STRESS_DIAM_FACT;
    check("KVL_SED_CRIT_STRESS_DIAM_FACT", e >= 0.0f && e <= 1.0f, "a hiding exponent (0 to 1)");
  }
}

// The required keys, checked in this order once the whole file is read;
// the first one missing stops the run.
void require_keys(const RunSettings& run, const GivenKeys& present) {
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

namespace {

// Calls `setting(tag, value, line_no)` for each setting line of the open
// project file, the tag upper-cased and the value without its line end.
// A line without a tag of 3 or more characters is reported (unless
// `quiet`) and skipped. Returns the number of lines read.
template <class Setting>
int for_each_setting(std::FILE* fp, bool quiet, Setting&& setting) {
  std::string piece;
  int line_no = 0;
  while (read_piece(fp, piece)) {
    ++line_no;
    // A byte-order mark that an editor put before the first tag is no part
    // of it.
    if (line_no == 1) {
      piece.erase(0, piece.size() - without_byte_order_mark(piece).size());
      if (piece.empty()) continue;
    }
    if (piece[0] == '\n' || piece[0] == '!' || piece[0] == '#') continue;
    // A carriage return before the newline belongs to the line end.
    if (piece == "\r\n" || piece == "\r") continue;
    TaggedLine parts;
    if (!split_tagged(piece, parts, kMinTag)) {
      if (!quiet)
        std::fprintf(stderr, "Error: Unrecognized tag or instruction at line %d. Ignored.\n",
                     line_no);
      continue;
    }
    std::string tag(parts.tag);
    std::string value(parts.value);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    db_str_upper(tag);
    setting(tag, value, line_no);
  }
  return line_no;
}

void preset(RunSettings& run) {
  run.KVL_BC_FILE_TYPE = 1;
  run.KVL_IC_FILE_TYPE = 0;
  run.KVL_MP_FILE_TYPE = 0;
  for (std::string RunSettings::*name : kBlankNames) (run.*name).assign(1, ' ');
}

}  // namespace

bool db_pmt_files(const std::string& path, RunSettings& run) {
  preset(run);
  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) return false;
  for_each_setting(fp, true, [&](const std::string& tag, const std::string& value, int) {
    if (const TextKey* k = find_key(kTextKeys, tag)) {
      run.*k->dest = value;
    } else if (tag == "KVL_RUN_TYPE") {
      for (const EnumWord& w : kEnumKeys[0].words)
        if (w.word && db_str_index(value, w.word) >= 0) {
          run.KVL_RUN_TYPE = w.code;
          break;
        }
    } else if (tag == "KVL_IC_FILE_TYPE" || tag == "KVL_MP_FILE_TYPE") {
      std::int32_t x = 0;
      if (value_int(value, x, Exponent::e_or_d) == NumberValue::ok)
        (tag == "KVL_IC_FILE_TYPE" ? run.KVL_IC_FILE_TYPE : run.KVL_MP_FILE_TYPE) = x;
    }
  });
  std::fclose(fp);
  return true;
}

void db_pmt_in(const std::string& path, RunSettings& run) {
  // Presets owned by the parser.
  preset(run);

  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) fatal_exitf(stderr, -1, "Error when opening file %s\n", path.c_str());
  // A directory opens, and then reads as an empty file.
  struct stat st {};
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    fatal_exitf(stderr, -1, "Error when opening file %s: %s\n", path.c_str(), std::strerror(EISDIR));
  }

  GivenKeys given;
  const int line_no = for_each_setting(fp, false, [&](const std::string& tag, const std::string& value,
                                                      int line) {
    const auto before = given.find(tag);
    // A key is given once: of two lines (often an edit appended below the
    // line it meant to change) neither is taken over the other, and the
    // run stops naming both, before the second value is looked at. (A
    // second run type has its own message below; only known keys are in
    // `given`.)
    if (before != given.end() && !is_ignored(tag) && tag != "KVL_RUN_TYPE")
      err_exit("db_pmt_in", "Tag %s at line %d was given before at line %d: a key is given once.\n",
               tag.c_str(), line, before->second.line);
    if (!set_key(tag, value, line, before != given.end(), run)) {
      std::printf("Warning: Unknown tag %s at line %d. Ignored.\n", tag.c_str(), line);
      return;
    }
    given[tag] = Given{line, value};
  });
  // A file that cannot be read to its end is not taken as a shorter one.
  if (std::ferror(fp)) {
    const int err = errno;
    std::fclose(fp);
    fatal_exitf(stderr, -1, "Error when reading file %s after line %d: %s\n", path.c_str(),
                line_no, std::strerror(err));
  }
  std::fclose(fp);
  require_keys(run, given);
  if (run.KVL_RUN_SEDIMENT == 1) check_sediment_keys(run, given);
}

}  // namespace kvl
