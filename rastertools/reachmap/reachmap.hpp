// reachmap's command line and work routine: reads TOPAZ's full channel
// network raster NETFUL.OUT with the DEM header file and writes one square
// polygon per channel cell to the shapefile <project>_netful.
#pragma once
#include <cstdint>
#include <string>

namespace kvl::rm {

// Parses -name, -dbvers and -inheader, runs convert_network and ends the
// process (exit status 0 after a run or the usage asked for with -h, 1 for
// a wrong command line or a -dbvers value other than 0).
[[noreturn]] void reachmap_main(int argc, char** argv);

// The usage text on standard error, then exit with `status`.
[[noreturn]] void reachmap_usage(int status);

// The conversion of NETFUL.OUT under the DEM header file `header` into
// <project>_netful.
void convert_network(std::int32_t dbvers, const std::string& project, const std::string& header);

}  // namespace kvl::rm
