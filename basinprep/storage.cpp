// Module data of basinprep and its set-up routines.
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

UserInput USR;
OutputFiles FNM;
DemHeader DEM;
TopazStorage TPZ;

void ERROR_HANDLER_F() { kvl::ERROR_HANDLER_F(PROGRAM); }

void SET_USERINP(const std::string& name, std::int32_t& name_len, const std::string& header,
                 std::int32_t& header_len, std::int32_t& minord) {
  if (minord > 1) USR.MINORD = minord;
  auto first = [](const std::string& s, std::int32_t len) {
    std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
    return std::string_view(s).substr(0, n);
  };
  // The output files are named after the project name up to its first
  // blank; where that part is longer than PRJNAME keeps, the cut is said.
  const std::string_view given = first(name, name_len);
  const std::string_view word = given.substr(0, given.find(' '));
  if (word.size() > PRJNAME_LEN) {
    std::printf("%s: (Warning) Project name longer than %zu characters; the output files are "
                "named after its first %zu: %.*s\n",
                std::string(PROGRAM).c_str(), PRJNAME_LEN, PRJNAME_LEN,
                static_cast<int>(PRJNAME_LEN), given.data());
  }
  USR.PRJNAME = fixed_text(given, PRJNAME_LEN);
  USR.HDRNAME = fixed_text(first(header, header_len), HDRNAME_LEN);
}

void SET_FNMOUT() {
  std::size_t blank = USR.PRJNAME.find(' ');
  std::string part = USR.PRJNAME.substr(0, blank == std::string::npos ? PRJNAME_LEN : blank);
  auto make = [&](std::string_view suffix) {
    std::string s = part + std::string(suffix) + '\0';
    s.resize(FNM_LEN, ' ');
    return s;
  };
  FNM.FNM_NODES = make("_nodes");
  FNM.FNM_RASTER = make("_raster");
  FNM.FNM_REACH = make("_reach");
  FNM.FNM_LINK = make("_link");
  FNM.FNM_CHANN = make("_chann");
  FNM.FNM_SUBWT = make("_subwt");
  FNM.FNM_INCAR = make("_incar");
  FNM.FNM_TPZSUB = make("_tpzsub");
}

std::string fnm_c_name(const std::string& fnm) { return fnm.substr(0, fnm.find('\0')); }

void READ_RSTHDR() {
  kvl::READ_RSTHDR(USR.HDRNAME, ElevStorage::real, PROGRAM, DEM);
  // Checked here, at its keys, rather than at a raster file or in a table
  // of cells 0 wide.
  check_dem_size(DEM, USR.HDRNAME, PROGRAM);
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

void allocation_failed(std::string_view message) {
  set_errrtn("ALLO_TOPAZ");
  set_errmsg(message);
  ERROR_HANDLER_F();
}

}  // namespace

void ALLO_TOPAZ() {
  // Records are numbered from 1; slot 0 of NETW and SBCT is unused.
  const std::int64_t nnetw = TPZ.NNETW + 1 > 0 ? std::int64_t{TPZ.NNETW} + 1 : 0;
  const std::int64_t nsbmax = TPZ.NSBMAX > 0 ? TPZ.NSBMAX : 0;
  const std::int64_t cells = raster_cells(DEM.NROWS, DEM.NCOLS);
  if (!alloc_filled(TPZ.NETW, nnetw + 1, NetwRecord{}))
    allocation_failed("Error allocating channel network arrays");
  if (!alloc_filled(TPZ.SBCT, nsbmax + 1, SbctRecord{}))
    allocation_failed("Error allocating TOPAZ subcatchment array");
  if (!alloc_filled(TPZ.RELIEF, cells, std::int32_t{-1}))
    allocation_failed("Error allocating Relief raster array");
  if (!alloc_filled(TPZ.UPAREA, cells, std::int32_t{-1}))
    allocation_failed("Error allocating Upstream Area raster array");
  if (!alloc_filled(TPZ.FLOVEC, cells, std::int8_t{-1}))
    allocation_failed("Error allocating Flow Vectors raster array");
  if (!alloc_filled(TPZ.SUBWTA, cells, std::int32_t{-1}))
    allocation_failed("Error allocating Subwatersheds raster array");
}

}  // namespace kvl::bp
