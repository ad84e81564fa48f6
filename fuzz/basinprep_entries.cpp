// Harnesses of the DEM header reader by its two sets of rules (basinprep's
// and reachmap's, gridconv's) and a TOPAZ application (NETW.TAB, SBCT.TAB and the
// four rasters) read and turned into the network tables in memory.
#include <string>

#include "basinprep/make_nd.hpp"
#include "basinprep/run_state.hpp"
#include "basinprep/topaz_input.hpp"
#include "common/rsthdr.hpp"
#include "fuzz/fuzz_entry.hpp"
#include "rastertools/gridconv/raster_header.hpp"

namespace kvl::fuzz {

namespace {

// basinprep's and reachmap's reader; the first byte picks how the cell
// values are kept (reals or truncated).
void dem_header(Bytes in) {
  const Bytes rest = after_pick(in);
  put_file("HEADER.TXT", {reinterpret_cast<const char*>(rest.data()), rest.size()});
  DemHeader hdr;
  READ_RSTHDR("HEADER.TXT", pick(in, 2) == 0 ? ElevStorage::real : ElevStorage::truncated,
              "basinprep", hdr);
}

// gridconv's reader of the same file.
void dem_header_gridconv(Bytes in) {
  put_file("HEADER.TXT", {reinterpret_cast<const char*>(in.data()), in.size()});
  gridconv::RasterHeader h;
  gridconv::read_rsthdr("HEADER.TXT", h);
}

// The first byte picks the smallest channel order (1 to 3); the rest holds
// HEADER.TXT, NETW.TAB, SBCT.TAB, RELIEF.OUT, UPAREA.OUT, FLOVEC.OUT and
// SUBWTA.OUT, in that order.
void topaz(Bytes in) {
  static const char* const kFiles[] = {"HEADER.TXT", "NETW.TAB",   "SBCT.TAB",  "RELIEF.OUT",
                                       "UPAREA.OUT", "FLOVEC.OUT", "SUBWTA.OUT"};
  constexpr std::size_t kCount = sizeof kFiles / sizeof kFiles[0];
  std::int32_t minord = static_cast<std::int32_t>(pick(in, 3)) + 1;
  const std::vector<std::string> parts = split_parts(after_pick(in), kCount);
  for (std::size_t k = 0; k < kCount; ++k) put_file(kFiles[k], parts[k]);

  // A fresh run, through its reading and building phases.
  bp::RunState s;
  bp::SET_USERINP("fz", "HEADER.TXT", minord, s.USR);
  bp::READ_RSTHDR(s.USR, s.DEM);
  bp::SCAN_RASTERS(s.DEM);
  bp::SCAN_NETW(s.DEM, s.TPZ);
  bp::ALLO_TOPAZ(s.DEM, s.TPZ);
  bp::READ_TOPAZ(s.DEM, s.TPZ);
  bp::MAKE_DBASE(s.USR, s.DEM, s.TPZ, s.DB);
}

}  // namespace

void add_basinprep_entries(std::vector<Entry>& list) {
  list.push_back({"dem_header", dem_header});
  list.push_back({"dem_header_gridconv", dem_header_gridconv});
  list.push_back({"topaz", topaz});
}

}  // namespace kvl::fuzz
