// Command line and program flow of basinprep.
#include "basinprep/tpzkvl.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/option_values.hpp"
#include "basinprep/make_nd.hpp"
#include "basinprep/storage.hpp"
#include "basinprep/topaz_input.hpp"
#include "basinprep/write_dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/number_value.hpp"
#include "support/output_guard.hpp"

namespace kvl::bp {

namespace {

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
}

}  // namespace

void basinprep_usage(int status) {
  fatal_exit(stderr,
      "\n\n"
      "usage:  basinprep  [-minord <ch_order>]  [-name <prj_name>]  [-dbvers <version>]\n"
      "\n        where optional arguments are:\n"
      "           -minord <ch_order>\t\tMinimum Strahler Order\n"
      "           -name <prj_name>\t\tKORVEL project name\n"
      "           -inheader <hdr_name>\t\tKORVEL raster header file\n"
      "\n        Notes:\n"
      "           Minimum channel Strahler order must be a value between '1' and '3'\n"
      "TAVRO - Tavrolab\n"
      "KORVEL - One-Dimensional Flow and Channel Morphology Model\n\n",
      status);
}

void basinprep_main(int argc, char** argv) {
  std::string name = "korvel";
  std::string header = "HEADER.TXT";
  std::int32_t minord = 1;
  std::int32_t dbvers = 0;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') break;  // the first plain argument ends the options
    const bool known = std::strcmp(arg, "-name") == 0 || std::strcmp(arg, "-minord") == 0 ||
                       std::strcmp(arg, "-dbvers") == 0 || std::strcmp(arg, "-inheader") == 0;
    // Usage asked for ends the run as a success; an unknown option or one
    // without its value ends it as a failure, so that a script can tell.
    if (!known) basinprep_usage(std::strcmp(arg, "-h") == 0 ? 0 : 1);
    if (i + 1 >= argc) basinprep_usage(1);
    const char* value = argv[++i];
    if (std::strcmp(arg, "-name") == 0) {
      name = value;
    } else if (std::strcmp(arg, "-inheader") == 0) {
      header = value;
    } else if (std::strcmp(arg, "-minord") == 0) {
      // The value and nothing more: "1.9" or "2x" is no order.
      if (value_int(value, minord) != NumberValue::ok || minord < 1 || minord > 3) {
        fatal_exitf(stderr, 1,
                    "basinprep: Error: Invalid minimum channel order value (%s). Valid values "
                    "are '1', '2', or '3'\n",
                    value);
      }
    } else {
      if (value_int(value, dbvers) != NumberValue::ok || (dbvers != 0 && dbvers != 1)) {
        fatal_exitf(stderr, 1,
                    "basinprep: Error: Invalid database version value (%s). Current supported "
                    "values are '0' or '1'\n",
                    value);
      }
    }
  }

  std::vector<std::int32_t> name_codes = to_char_codes(name);
  std::vector<std::int32_t> header_codes = to_char_codes(header);
  std::int32_t name_count = static_cast<std::int32_t>(name_codes.size());
  std::int32_t header_count = static_cast<std::int32_t>(header_codes.size());
  TPZKVL(minord, dbvers, name_codes.data(), name_count, header_codes.data(), header_count);
  std::fflush(stdout);
  std::exit(0);
}

void TPZKVL(std::int32_t& minord, std::int32_t& dbvers, const std::int32_t* name_codes,
            std::int32_t& name_count, const std::int32_t* header_codes,
            std::int32_t& header_count) {
  (void)dbvers;  // -dbvers is read and checked; every table is written the same either way
  say("+++ basinprep  -  TOPAZ to KORVEL conversion utility");
  say("");
  say("");
  std::string name = from_char_codes(name_codes, name_count);
  std::string header = from_char_codes(header_codes, header_count);
  SET_USERINP(name, name_count, header, header_count, minord);
  // Every output is named now: none may be one of the inputs.
  SET_FNMOUT();
  std::vector<RunFile> inputs = topaz_input_files();
  inputs.insert(inputs.begin(), {"header file", std::string(trim_trailing(USR.HDRNAME))});
  refuse_output_over_input("basinprep", database_files(), inputs);

  say("--- Reading TOPAZ output files");
  READ_RSTHDR();
  // A header larger than the raster files stops here, before its size
  // bounds the link numbers of SCAN_NETW or sizes ALLO_TOPAZ's rasters.
  SCAN_RASTERS();
  SCAN_NETW();
  ALLO_TOPAZ();
  READ_TOPAZ();

  say("--- Creating KORVEL database");
  MAKE_DBASE();

  say("--- Writing KORVEL database files");
  WRITE_DBASE();

  say("");
  say("");
  say("+++ Channel Network and Watershed data successfully converted");
}

}  // namespace kvl::bp
