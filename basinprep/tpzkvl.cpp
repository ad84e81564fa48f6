// Command line and program flow of basinprep.
#include "basinprep/tpzkvl.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basinprep/make_nd.hpp"
#include "basinprep/run_state.hpp"
#include "basinprep/topaz_input.hpp"
#include "basinprep/write_dbase.hpp"
#include "support/fatal_exit.hpp"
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

  TPZKVL(minord, dbvers, name, header);
  std::fflush(stdout);
  std::exit(0);
}

void TPZKVL(std::int32_t minord, std::int32_t dbvers, const std::string& name,
            const std::string& header) {
  (void)dbvers;  // -dbvers is read and checked; every table is written the same either way
  say("+++ basinprep  -  TOPAZ to KORVEL conversion utility");
  say("");
  say("");
  RunState s;
  SET_USERINP(name, header, minord, s.USR);
  // Every output is named now: none may be one of the inputs.
  SET_FNMOUT(s.USR, s.FNM);
  std::vector<RunFile> inputs = topaz_input_files();
  inputs.insert(inputs.begin(), {"header file", s.USR.HDRNAME});
  refuse_output_over_input("basinprep", database_files(s.FNM), inputs);

  say("--- Reading TOPAZ output files");
  READ_RSTHDR(s.USR, s.DEM);
  // A header larger than the raster files stops here, before its size
  // bounds the link numbers of SCAN_NETW or sizes ALLO_TOPAZ's rasters.
  SCAN_RASTERS(s.DEM);
  SCAN_NETW(s.DEM, s.TPZ);
  ALLO_TOPAZ(s.DEM, s.TPZ);
  READ_TOPAZ(s.DEM, s.TPZ);

  say("--- Creating KORVEL database");
  MAKE_DBASE(s.USR, s.DEM, s.TPZ, s.DB);

  say("--- Writing KORVEL database files");
  WRITE_DBASE(s.FNM, s.DEM.DEM_CELL_SIZE, s.DB);

  say("");
  say("");
  say("+++ Channel Network and Watershed data successfully converted");
}

}  // namespace kvl::bp
