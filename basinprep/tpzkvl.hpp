// basinprep's frame: the command line (basinprep_main, basinprep_usage) and
// the main routine TPZKVL, which runs the phases in a fixed order and
// reports each on standard output.
#pragma once
#include <cstdint>

namespace kvl::bp {

// Parses the options -name, -minord, -dbvers and -inheader, runs TPZKVL and
// ends the process (exit status 0 after a run or the usage asked for with
// -h, 1 for a wrong command line or an invalid -minord or -dbvers value).
[[noreturn]] void basinprep_main(int argc, char** argv);

// The usage text on standard error, then exit with `status`.
[[noreturn]] void basinprep_usage(int status);

// The whole conversion. The project name and the header file name arrive as
// character codes, one per byte with the byte read as a signed value.
void TPZKVL(std::int32_t& minord, std::int32_t& dbvers, const std::int32_t* name_codes,
            std::int32_t& name_count, const std::int32_t* header_codes,
            std::int32_t& header_count);

}  // namespace kvl::bp
