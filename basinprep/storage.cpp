// The set-up routines of basinprep's user input, output names, DEM header
// and TOPAZ storage.
#include "basinprep/storage.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "common/error_handler.hpp"
#include "common/rsttpz.hpp"
#include "support/fixed_text.hpp"
#include "support/large_array.hpp"

namespace kvl::bp {

void ERROR_HANDLER_F(std::string_view routine, std::string_view message) {
  kvl::ERROR_HANDLER_F(PROGRAM, routine, message);
}

void SET_USERINP(const std::string& name, const std::string& header, std::int32_t minord,
                 UserInput& usr) {
  if (minord > 1) usr.MINORD = minord;
  // The output files are named after the project name up to its first
  // blank; where that part is longer than PRJNAME keeps, the cut is said.
  const std::string_view word = std::string_view(name).substr(0, name.find(' '));
  if (word.size() > PRJNAME_LEN) {
    std::printf("%s: (Warning) Project name longer than %zu characters; the output files are "
                "named after its first %zu: %.*s\n",
                std::string(PROGRAM).c_str(), PRJNAME_LEN, PRJNAME_LEN,
                static_cast<int>(PRJNAME_LEN), name.c_str());
  }
  usr.PRJNAME = name.substr(0, PRJNAME_LEN);
  usr.HDRNAME = trim_trailing(header);
}

void SET_FNMOUT(const UserInput& usr, OutputFiles& fnm) {
  const std::string part = usr.PRJNAME.substr(0, usr.PRJNAME.find(' '));
  fnm.FNM_NODES = part + "_nodes";
  fnm.FNM_RASTER = part + "_raster";
  fnm.FNM_REACH = part + "_reach";
  fnm.FNM_LINK = part + "_link";
  fnm.FNM_CHANN = part + "_chann";
  fnm.FNM_SUBWT = part + "_subwt";
  fnm.FNM_INCAR = part + "_incar";
  fnm.FNM_TPZSUB = part + "_tpzsub";
}

void READ_RSTHDR(const UserInput& usr, DemHeader& dem) {
  kvl::READ_RSTHDR(usr.HDRNAME, ElevStorage::real, PROGRAM, dem);
  // Checked here, at its keys, rather than at a raster file or in a table
  // of cells 0 wide.
  check_dem_size(dem, usr.HDRNAME, PROGRAM);
}

namespace {

// v = n copies of `preset`; false when the memory cannot be had.
template <class T>
bool alloc_filled(std::vector<T>& v, std::int64_t n, const T& preset) {
  if (n < 0) n = 0;
  try {
    assign_large(v, static_cast<std::size_t>(n), preset);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

void ALLO_TOPAZ(const DemHeader& dem, TopazStorage& tpz) {
  auto failed = [](std::string_view message) { ERROR_HANDLER_F("ALLO_TOPAZ", message); };
  // Records are numbered from 1; slot 0 of NETW and SBCT is unused.
  const std::int64_t nnetw = tpz.NNETW + 1 > 0 ? std::int64_t{tpz.NNETW} + 1 : 0;
  const std::int64_t nsbmax = tpz.NSBMAX > 0 ? tpz.NSBMAX : 0;
  const std::int64_t cells = raster_cells(dem.NROWS, dem.NCOLS);
  if (!alloc_filled(tpz.NETW, nnetw + 1, NetwRecord{}))
    failed("Error allocating channel network arrays");
  if (!alloc_filled(tpz.SBCT, nsbmax + 1, SbctRecord{}))
    failed("Error allocating TOPAZ subcatchment array");
  if (!alloc_filled(tpz.RELIEF, cells, std::int32_t{-1}))
    failed("Error allocating Relief raster array");
  if (!alloc_filled(tpz.UPAREA, cells, std::int32_t{-1}))
    failed("Error allocating Upstream Area raster array");
  if (!alloc_filled(tpz.FLOVEC, cells, std::int8_t{-1}))
    failed("Error allocating Flow Vectors raster array");
  if (!alloc_filled(tpz.SUBWTA, cells, std::int32_t{-1}))
    failed("Error allocating Subwatersheds raster array");
}

}  // namespace kvl::bp
