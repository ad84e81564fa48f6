// basinprep's frame: the command line (basinprep_main, basinprep_usage) and
// the main routine TPZKVL, which runs the phases in a fixed order on one
// RunState and reports each on standard output.
#pragma once
#include <cstdint>
#include <string>

namespace kvl::bp {

// Parses the options -name, -minord, -dbvers and -inheader, runs TPZKVL and
// ends the process (exit status 0 after a run or the usage asked for with
// -h, 1 for a wrong command line or an invalid -minord or -dbvers value).
[[noreturn]] void basinprep_main(int argc, char** argv);

// The usage text on standard error, then exit with `status`.
[[noreturn]] void basinprep_usage(int status);

// The whole conversion, in one RunState: the command line's values, then
// the DEM header and the TOPAZ files read, the tables built and written.
void TPZKVL(std::int32_t minord, std::int32_t dbvers, const std::string& name,
            const std::string& header);

}  // namespace kvl::bp
