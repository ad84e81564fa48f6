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
  USR.PRJNAME = fixed_text(first(name, name_len), PRJNAME_LEN);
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

namespace {

// The raster's size and cell size place every cell and size every raster;
// a header without them (a tag left out counts as 0) stops here, at its key,
// rather than at a raster file or in a table of cells 0 wide.
[[noreturn]] void bad_header_value(const char* key, const std::string& value, const char* rule) {
  set_errrtn("read_rsthdr");
  set_errmsg("Invalid " + std::string(key) + " in header file " +
             std::string(trim_trailing(USR.HDRNAME)) + ": " + value + " (" + rule +
             "; a missing tag counts as 0)");
  ERROR_HANDLER_F();
}

}  // namespace

void READ_RSTHDR() {
  kvl::READ_RSTHDR(USR.HDRNAME, ElevStorage::real, PROGRAM, DEM);
  const char* count_rule = "the count must be 1 or more";
  if (DEM.NROWS <= 0) bad_header_value("DEM_NUM_ROWS", std::to_string(DEM.NROWS), count_rule);
  if (DEM.NCOLS <= 0) bad_header_value("DEM_NUM_COLS", std::to_string(DEM.NCOLS), count_rule);
  if (!(DEM.DEM_CELL_SIZE > 0.0f)) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(DEM.DEM_CELL_SIZE));
    bad_header_value("DEM_CELL_SIZE", value, "the cell size must be greater than 0");
  }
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
