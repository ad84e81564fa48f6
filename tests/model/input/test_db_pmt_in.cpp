// The project-file parser: values, enumeration words, required keys, line
// counting and every message of its failure table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/input/db_pmt_in.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::project_with;
using kvltest::TempDir;

namespace {

// The keys every project file needs: the base name, the five network tables
// and the four sediment values whose methods are preset to 1.
const std::string kRequired =
    "PROJECT_BASENAME$demo\n"
    "KVL_ND_FILE_NAME$nd.dbf\n"
    "KVL_RC_FILE_NAME$rc.dbf\n"
    "KVL_LK_FILE_NAME$lk.dbf\n"
    "KVL_CH_FILE_NAME$ch.dbf\n"
    "KVL_CS_FILE_NAME$cs.dbf\n"
    "KVL_SED_ADAPTLTH_BEDLOAD$0.02\n"
    "KVL_SED_BED_POROSITY$0.35\n"
    "KVL_SED_ADAPTLTH_SUSPLOAD$0.6\n"
    "KVL_SED_WASHLOAD_CLASSES$2\n";

struct Parsed {
  kvltest::RunResult result;
};

// Parses `text` in a child process; the child prints the settings the test
// looks at, so a fatal stop and a normal return are seen the same way.
kvltest::RunResult parse(const std::string& text) {
  // The file is written under d, and the child is given d.path; the lambda names the file only as
  // p.prj, relative to that directory.
  TempDir d;
  kvltest::write_file(d.file("p.prj"), text);
  return kvltest::run_function(
      [] {
        RunSettings run;
        db_pmt_in("p.prj", run);
        // These settings lines follow any warnings on stdout, so tests cut the output at "type="
        // to get the warnings alone.
        std::printf("type=%d wave=%d sed=%d bank=%d noneq=%d dredge=%d events=%d dt=%g\n",
                    run.KVL_RUN_TYPE, run.KVL_RUN_WAVE, run.KVL_RUN_SEDIMENT, run.KVL_RUN_BANK,
                    run.SED_NONEQ, run.KVL_RUN_DREDGING, run.KVL_RUN_NUM_STORMEVENTS,
                    static_cast<double>(run.KVL_RUN_TIMESTEP_SECONDS));
        // Text values are printed in brackets so that leading blanks and single-blank values can
        // be seen.
        std::printf("base=[%s] nd=[%s] st=[%s] bc=[%s] por=%g classes=%d bctype=%d\n",
                    run.PROJECT_BASENAME.c_str(), run.KVL_ND_FILE_NAME.c_str(),
                    run.KVL_ST_FILE_NAME.c_str(), run.KVL_BC_FILE_NAME.c_str(),
                    static_cast<double>(run.KVL_SED_BED_POROSITY), run.KVL_SED_WASHLOAD_CLASSES,
                    run.KVL_BC_FILE_TYPE);
      },
      d.path);
}

// The exact stderr text of a stop for an absent required key; FailureTable compares the whole
// stream, so both lines and the newlines must match.
std::string missing(const char* key) {
  return std::string("db_pmt_in: Required field ") + key +
         " is missing.\nPlease verify input file.\n";
}

}  // namespace

// Each value line below tests one parsing rule, noted at its end; the three comment and blank
// lines come first so they sit before every key.
TEST(ProjectFile, ValuesTagsAndDefaults) {
  auto r = parse("! comment\n# comment\n\n" + project_with(kRequired,
                 "kvl_run_type$  xx KVL_RUN_IC_AND_SIMUL yy\r\n"  // lower-case tag, CRLF
                 "KVL_RUN_TIMESTEP_SECONDS$ 2.5 \n"  // blanks around a number
                 "KVL_RUN_NUM_STORMEVENTS$3\t\n"
                 "KVL_BC_FILE_NAME$ storm.bc\n"     // a leading blank is part of the name
                 "KVL_BC_FILE_TYPE$4\n"
                 "KVL_RUN_SEDIM_TYPE$KVL_RUN_SEDIM_NONEQUILIBRIUM\n"
                 "KVL_RUN_WAVE$KVL_RUN_WAVE_DYNAMIC\n"
                 "KVL_SED_BED_POROSITY$.25\n"
                 "KVL_MD_TABLE_NAME$ignored\n"
                 "KVL_ND_FILE_NAME$" + std::string(127, 'n') + "\n"  // the longest text kept
                 "PROJECT_BASENAME$two$parts\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // type=1 comes from the run-type word found among other words of the value. sed stays 0 while
  // noneq is 1, so the sediment-type key sets SED_NONEQ without switching sediment on. dt=2.5
  // shows that blanks around a number are dropped.
  EXPECT_NE(r.out.find("type=1 wave=2 sed=0 bank=0 noneq=1 dredge=0 events=3 dt=2.5\n"),
            std::string::npos)
      << r.out;
  // The base name keeps everything after the first $, so "two$parts" survives whole. The
  // 127-character name is kept in full. st was never given and prints as one blank, and bc keeps
  // its leading blank. ".25" reads as 0.25, and classes=2 comes from kRequired.
  EXPECT_NE(r.out.find("base=[two$parts] nd=[" + std::string(127, 'n') +
                       "] st=[ ] bc=[ storm.bc] por=0.25 classes=2 bctype=4\n"),
            std::string::npos)
      << r.out;
}

TEST(ProjectFile, ByteOrderMarkBeforeTheFirstTagIsNoPartOfIt) {
  // An editor's UTF-8 mark would make the first tag unknown, and the run
  // stop at a base name it cannot see missing.
  auto r = parse("\xEF\xBB\xBF" + kRequired);
  // Any warning here would mean the mark was read as part of the first tag. base=[demo] shows
  // PROJECT_BASENAME, on the first line, was found.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("base=[demo]"), std::string::npos) << r.out;
}

TEST(ProjectFile, WarningsAndUnrecognizedLinesCountEveryLine) {
  std::string long_line = std::string(255, 'x') + "KVL$y\n";  // two pieces: 255 + "KVL$y"
  auto r = parse("# c\n\nAB$1\n" + long_line + "KVL_NOT_A_KEY$1\nKVL_RUN_TYPE $x\n" + kRequired);
  EXPECT_EQ(r.status, 0);
  // AB$1 and the dollarless piece go to stderr as unrecognized, while KVL-prefixed tags the parser
  // does not know are warnings on stdout.
  EXPECT_EQ(r.err,
            "Error: Unrecognized tag or instruction at line 3. Ignored.\n"
            "Error: Unrecognized tag or instruction at line 4. Ignored.\n");
  // The blank before $ stays in the tag, so "KVL_RUN_TYPE " is an unknown tag rather than the run
  // type.
  EXPECT_EQ(r.out.substr(0, r.out.find("type=")),
            "Warning: Unknown tag KVL at line 5. Ignored.\n"
            "Warning: Unknown tag KVL_NOT_A_KEY at line 6. Ignored.\n"
            "Warning: Unknown tag KVL_RUN_TYPE  at line 7. Ignored.\n");
}

TEST(ProjectFile, FailureTable) {
  struct Case {
    const char* what;
    std::string text;
    std::string err;
  };
  // The run-type message ends in a blank line; several fatal messages below end the same way, and
  // the length message does not.
  const std::string run_msg = "db_pmt_in: An incorrect value was entered for the Run Type option.\n\n";
  const Case cases[] = {
      {"only comments", "# a\n! b\n", missing("PROJECT_BASENAME")},
      {"second run type, even with the same value",
       kRequired + "KVL_RUN_TYPE$KVL_RUN_INIT_COND\nKVL_RUN_TYPE$KVL_RUN_INIT_COND\n",
       "db_pmt_in: More than one entry for KVL_RUN_TYPE was found. You must specify only one "
       "run type.\n\n"},
      {"second run type is refused before its value is looked at",
       kRequired + "KVL_RUN_TYPE$KVL_RUN_INIT_COND\nKVL_RUN_TYPE$no known word\n",
       "db_pmt_in: More than one entry for KVL_RUN_TYPE was found. You must specify only one "
       "run type.\n\n"},
      {"enumeration words are matched as written", kRequired + "KVL_RUN_TYPE$kvl_run_simulation\n",
       run_msg},
      {"empty enumeration value", kRequired + "KVL_RUN_BANK$\n",
       "db_pmt_in: An incorrect value was entered for the Bank Analysis option.\n\n"},
      {"real beyond single precision", kRequired + "KVL_RUN_TIMESTEP_SECONDS$1d39\n",
       "db_pmt_in: Value of KVL_RUN_TIMESTEP_SECONDS at line 11: 1d39 is beyond single "
       "precision.\n\n"},
      {"storm events 0", kRequired + "KVL_RUN_NUM_STORMEVENTS$0\n",
       "db_pmt_in: The number of storm events must be at least 1 (one).\n\n"},
      // A number is the whole value: not the digits before a slip.
      {"storm events without a number", kRequired + "KVL_RUN_NUM_STORMEVENTS$many\n",
       "db_pmt_in: Value of KVL_RUN_NUM_STORMEVENTS at line 11: many is not a number.\n\n"},
      {"storm events with a letter after", kRequired + "KVL_RUN_NUM_STORMEVENTS$1x\n",
       "db_pmt_in: Value of KVL_RUN_NUM_STORMEVENTS at line 11: 1x is not a number.\n\n"},
      {"time step with the letter O", kRequired + "KVL_RUN_TIMESTEP_SECONDS$1O\n",
       "db_pmt_in: Value of KVL_RUN_TIMESTEP_SECONDS at line 11: 1O is not a number.\n\n"},
      {"time step with text after", kRequired + "KVL_RUN_TIMESTEP_SECONDS$10.0abc\n",
       "db_pmt_in: Value of KVL_RUN_TIMESTEP_SECONDS at line 11: 10.0abc is not a number.\n\n"},
      {"a decimal comma", project_with(kRequired, "KVL_SED_BED_POROSITY$0,4\n"),
       "db_pmt_in: Value of KVL_SED_BED_POROSITY at line 11: 0,4 is not a number.\n\n"},
      {"an integer key takes no fraction", kRequired + "KVL_BC_FILE_TYPE$3.7\n",
       "db_pmt_in: Value of KVL_BC_FILE_TYPE at line 11: 3.7 is not a whole number.\n\n"},
      {"an empty number", project_with(kRequired, "KVL_SED_WASHLOAD_CLASSES$\n"),
       "db_pmt_in: Value of KVL_SED_WASHLOAD_CLASSES at line 11: (empty) is not a number.\n\n"},
      {"initial-conditions type checked with the file", kRequired + "KVL_IC_FILE_TYPE$7\n",
       "db_pmt_in: Value of KVL_IC_FILE_TYPE at line 11: 7 is not an initial-conditions file type "
       "(0 dBASE table, 1 unformatted, 2 text).\n\n"},
      {"text value over 127 characters", kRequired + "KVL_CP_FILE_NAME$" + std::string(128, 'c') + "\n",
       "db_pmt_in: Value of KVL_CP_FILE_NAME at line 11 is longer than 127 characters.\n"},
      {"run type 1 needs a time step",
       kRequired + "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL\n", missing("KVL_RUN_TIMESTEP_SECONDS")},
      {"run type 2 needs the boundary file",
       kRequired + "KVL_RUN_TYPE$KVL_RUN_SIMULATION\nKVL_RUN_TIMESTEP_SECONDS$5\n"
                   "KVL_RUN_NUM_STORMEVENTS$1\n",
       missing("KVL_BC_FILE_NAME")},
      {"no sediment lines at all",
       "PROJECT_BASENAME$p\nKVL_ND_FILE_NAME$a\nKVL_RC_FILE_NAME$a\nKVL_LK_FILE_NAME$a\n"
       "KVL_CH_FILE_NAME$a\nKVL_CS_FILE_NAME$a\nKVL_RUN_SEDIMENT$KVL_RUN_SEDIM_DISABLED\n",
       missing("KVL_SED_ADAPTLTH_BEDLOAD")},
      {"every required key but the bed porosity",
       [] {
         // Removes the porosity line and its newline, so the other nine required keys stay and
         // only the porosity is reported missing.
         std::string t = kRequired;
         t.erase(t.find("KVL_SED_BED_POROSITY"), std::string("KVL_SED_BED_POROSITY$0.35\n").size());
         return t;
       }(),
       missing("KVL_SED_BED_POROSITY")},
      {"SW without IA", kRequired + "KVL_SW_FILE_NAME$sw\n", missing("KVL_IA_FILE_NAME")},
      {"bridge table without ST", kRequired + "KVL_BR_FILE_NAME$br\n", missing("KVL_ST_FILE_NAME")},
      {"SK without SD", kRequired + "KVL_SK_FILE_NAME$sk\n", missing("KVL_SD_FILE_NAME")},
      {"SB with SD but without SG", kRequired + "KVL_SB_FILE_NAME$sb\nKVL_SD_FILE_NAME$sd\n",
       missing("KVL_SG_FILE_NAME")},
      {"boundary file named without its type", kRequired + "KVL_BC_FILE_NAME$bc\n",
       missing("KVL_BC_FILE_TYPE")},
      {"initial-conditions file named without its type", kRequired + "KVL_IC_FILE_NAME$ic\n",
       missing("KVL_IC_FILE_TYPE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse(c.text);
    // Each fatal stop exits with 255 before parse's printf runs, which is why stdout must stay
    // empty.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ProjectFile, MethodKeysOtherThanOneLiftTheirRequirement) {
  // No sediment values are given; methods 2, 3, 2 and 0 for the four values mean none of them is
  // required, and the run ends normally.
  auto r = parse(
      "PROJECT_BASENAME$p\nKVL_ND_FILE_NAME$a\nKVL_RC_FILE_NAME$a\nKVL_LK_FILE_NAME$a\n"
      "KVL_CH_FILE_NAME$a\nKVL_CS_FILE_NAME$a\nKVL_SED_METH_BED_ADAPTLTH$2\n"
      "KVL_SED_METH_POROSITY$3\nKVL_SED_METH_SUS_ADAPTLTH$2\nKVL_SED_METH_WASHLOAD$0\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ProjectFile, MissingFile) {
  TempDir d;
  auto r = kvltest::run_function(
      [] {
        RunSettings run;
        db_pmt_in("absent.prj", run);
      },
      d.path);
  EXPECT_EQ(r.status, 255);
  // Unlike a directory, a missing file gives no system reason after the name.
  EXPECT_EQ(r.err, "Error when opening file absent.prj\n");
}

TEST(ProjectFile, StringHelpers) {
  // The result is the 0-based position of the first match, here the $ after seven characters. Both
  // a missing pattern and an empty one give -1.
  EXPECT_EQ(db_str_index("KVL_RUN$x", "$"), 7);
  EXPECT_EQ(db_str_index("abc", ""), -1);
  EXPECT_EQ(db_str_index("abc", "d"), -1);
  std::string t = "kvl_run_type";
  // Upper-cases the string in place.
  db_str_upper(t);
  EXPECT_EQ(t, "KVL_RUN_TYPE");
}

TEST(ProjectFile, SedimentSettingsOutsideTheirMeaningAreRefusedWithTheirLine) {
  // kRequired is 10 lines; the sediment switch is line 11, the case's line 12.
  const std::string on = kRequired + "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\n";
  auto refused = [](const char* key, const char* value, const char* meaning) {
    return std::string("db_pmt_in: Value of ") + key + " at line 12: " + value + " is not " +
           meaning + ".\n\n";
  };
  struct Case {
    std::string line;
    std::string err;  // "" accepted
  };
  // The edges checked are: equation 1 to 5, porosity from 0 up to but not including 1,
  // mixing-layer thickness above 0, washload classes and adaptation coefficients 0 or more, and
  // hiding exponent 0 to 1 inclusive. A word where a number belongs gets the not-a-number message
  // instead.
  const Case cases[] = {
      {"KVL_SED_EQUATION$9", refused("KVL_SED_EQUATION", "9", "a transport formula (1 to 5)")},
      {"KVL_SED_EQUATION$6", refused("KVL_SED_EQUATION", "6", "a transport formula (1 to 5)")},
      {"KVL_SED_EQUATION$0", refused("KVL_SED_EQUATION", "0", "a transport formula (1 to 5)")},
      {"KVL_SED_EQUATION$5", ""},
      {"KVL_SED_EQUATION$formula", "db_pmt_in: Value of KVL_SED_EQUATION at line 12: formula is not a number.\n\n"},
      {"KVL_SED_BED_POROSITY$2.0", refused("KVL_SED_BED_POROSITY", "2.0", "a porosity (0 to below 1)")},
      {"KVL_SED_BED_POROSITY$1", refused("KVL_SED_BED_POROSITY", "1", "a porosity (0 to below 1)")},
      {"KVL_SED_BED_POROSITY$-0.5", refused("KVL_SED_BED_POROSITY", "-0.5", "a porosity (0 to below 1)")},
      {"KVL_SED_BED_POROSITY$0", ""},
      {"KVL_SED_MIXLAYER_THICKNESS$0",
       refused("KVL_SED_MIXLAYER_THICKNESS", "0", "a mixing-layer thickness (above 0 m)")},
      {"KVL_SED_MIXLAYER_THICKNESS$0.001", ""},
      {"KVL_SED_WASHLOAD_CLASSES$-1",
       refused("KVL_SED_WASHLOAD_CLASSES", "-1", "a number of classes (0 or more)")},
      {"KVL_SED_WASHLOAD_CLASSES$0", ""},
      {"KVL_SED_ADAPTLTH_BEDLOAD$-0.01",
       refused("KVL_SED_ADAPTLTH_BEDLOAD", "-0.01", "an adaptation coefficient (0 or more)")},
      {"KVL_SED_ADAPTLTH_SUSPLOAD$-1",
       refused("KVL_SED_ADAPTLTH_SUSPLOAD", "-1", "an adaptation coefficient (0 or more)")},
      {"KVL_SED_ADAPTLTH_WASHLOAD$-1",
       refused("KVL_SED_ADAPTLTH_WASHLOAD", "-1", "an adaptation coefficient (0 or more)")},
      {"KVL_SED_ADAPTLTH_WASHLOAD$0", ""},
      {"KVL_SED_CRIT_STRESS_DIAM_FACT$1.5",
       refused("KVL_SED_CRIT_STRESS_DIAM_FACT", "1.5", "a hiding exponent (0 to 1)")},
      {"KVL_SED_CRIT_STRESS_DIAM_FACT$1", ""},
      {"KVL_SED_CRIT_STRESS_DIAM_FACT$0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = parse(project_with(on, c.line + "\n"));
    // An accepted line must leave stderr empty, not merely exit with 0.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 255);
    EXPECT_EQ(r.err, c.err);
  }

  // Where the method in force does not use a value, or sediment is off,
  // it is not looked at.
  for (const std::string& text :
       {project_with(on, "KVL_SED_METH_POROSITY$2\nKVL_SED_BED_POROSITY$2.0\n"),
        on + "KVL_SED_EQUATION$2\nKVL_SED_CRIT_STRESS_DIAM_FACT$1.5\n",
        project_with(on, "KVL_SED_METH_SUS_ADAPTLTH$2\nKVL_SED_ADAPTLTH_SUSPLOAD$-1\n"),
        project_with(kRequired, "KVL_SED_EQUATION$9\nKVL_SED_BED_POROSITY$2.0\n")}) {
    // The four texts each pass because of one rule. Porosity method 2 skips the porosity range,
    // and equation 2 skips the hiding exponent. Suspended-load method 2 skips its coefficient.
    // With sediment off, nothing is range-checked.
    SCOPED_TRACE(text);
    auto r = parse(text);
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST(ProjectFile, KeyGivenTwiceIsRefusedNamingBothLines) {
  // kRequired is 10 lines: PROJECT_BASENAME at line 1, the bed porosity at
  // line 8.
  auto twice = [](const char* key, int first, int second) {
    // The message names the later line first and the earlier one after it.
    return std::string("db_pmt_in: Tag ") + key + " at line " + std::to_string(second) +
           " was given before at line " + std::to_string(first) + ": a key is given once.\n\n";
  };
  struct Case {
    const char* what;
    std::string text;
    std::string err;
  };
  // A second occurrence is refused whatever its value, its letter case or a comment between. It is
  // refused before the value is parsed, so "nan" is never reported as not a number. A comment line
  // counts, which is why the second time step is at 13.
  const Case cases[] = {
      {"a real appended below with a comment between",
       kRequired + "KVL_RUN_TIMESTEP_SECONDS$5\n# again\nKVL_RUN_TIMESTEP_SECONDS$99999\n",
       twice("KVL_RUN_TIMESTEP_SECONDS", 11, 13)},
      {"a text with the same value", kRequired + "PROJECT_BASENAME$demo\n",
       twice("PROJECT_BASENAME", 1, 11)},
      {"a tag in lower case", kRequired + "kvl_sed_bed_porosity$0.35\n",
       twice("KVL_SED_BED_POROSITY", 8, 11)},
      {"an enumeration", kRequired + "KVL_RUN_WAVE$KVL_RUN_WAVE_DYNAMIC\nKVL_RUN_WAVE$x\n",
       twice("KVL_RUN_WAVE", 11, 12)},
      {"refused before the second value is looked at",
       kRequired + "KVL_RUN_TIMESTEP_SECONDS$5\nKVL_RUN_TIMESTEP_SECONDS$nan\n",
       twice("KVL_RUN_TIMESTEP_SECONDS", 11, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse(c.text);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }

  // A key accepted and ignored may repeat, and an unknown tag is told as
  // unknown on each of its lines.
  auto r = parse(kRequired + "KVL_MD_CHART_VARS_TS$1\nKVL_MD_CHART_VARS_TS$2\n"
                             "KVL_NOT_A_KEY$1\nKVL_NOT_A_KEY$2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, r.out.find("type=")),
            "Warning: Unknown tag KVL_NOT_A_KEY at line 13. Ignored.\n"
            "Warning: Unknown tag KVL_NOT_A_KEY at line 14. Ignored.\n");
}

TEST(ProjectFile, TimeStepThatIsNoNumberIsRefusedWithItsLine) {
  // (A number of 0 or less is the set-up's to refuse.)
  for (const char* value : {"nan", "sixty", ""}) {
    SCOPED_TRACE(value);
    // An empty value is shown as "(empty)" in the message. "nan" is refused like any word, not
    // read as a floating-point value.
    auto r = parse(kRequired + "KVL_RUN_TIMESTEP_SECONDS$" + value + "\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, std::string("db_pmt_in: Value of KVL_RUN_TIMESTEP_SECONDS at line 11: ") +
                         (*value ? value : "(empty)") + " is not a number.\n\n");
  }
}

TEST(ProjectFile, DirectoryIsNamedAsOne) {
  TempDir d;
  std::filesystem::create_directory(d.file("p.prj"));
  auto r = kvltest::run_function(
      [] {
        RunSettings run;
        db_pmt_in("p.prj", run);
      },
      d.path);
  EXPECT_EQ(r.status, 255);
  // Opening a directory stops with the system's reason appended after a colon.
  EXPECT_EQ(r.err, "Error when opening file p.prj: Is a directory\n");
}
