// The groups of basinprep's run that the readers fill: the user input
// (MDLUSERINPUT), the output base names (MDLOUTPUTFILES) and the TOPAZ
// storage (MDLTOPAZSTORAGE), with the routines that set them up, and the
// stop of a fatal condition (ERROR_HANDLER_F). The DEM header values are
// common/rsthdr's DemHeader. The whole run is basinprep/run_state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/rsthdr.hpp"

namespace kvl::bp {

inline constexpr std::string_view PROGRAM = "basinprep";

// ERROR_HANDLER_F with basinprep's prefix: prints the console line
// "basinprep: [<routine>]: <message>" and ends the process with exit
// status 1.
[[noreturn]] void ERROR_HANDLER_F(std::string_view routine, std::string_view message);

// --- MDLUSERINPUT ----------------------------------------------------------
inline constexpr std::size_t PRJNAME_LEN = 40;

struct UserInput {
  std::string PRJNAME;  // project name: at most its first 40 characters
  std::string HDRNAME;  // DEM header file name, without trailing blanks
  std::int32_t MINORD = 1;  // smallest Strahler order of the links that become nodes
};

// PRJNAME takes the first 40 characters of `name`, HDRNAME `header`
// without its trailing blanks; MINORD takes `minord` when it is above 1. A
// project name whose part before its first blank is longer than 40
// characters draws a warning on standard output naming the 40 that name
// the files.
void SET_USERINP(const std::string& name, const std::string& header, std::int32_t minord,
                 UserInput& usr);

// --- MDLOUTPUTFILES --------------------------------------------------------

// Base names of the output files: the project-name part and the table
// suffix.
struct OutputFiles {
  std::string FNM_NODES, FNM_RASTER, FNM_REACH, FNM_LINK, FNM_CHANN, FNM_SUBWT, FNM_INCAR,
      FNM_TPZSUB;
};

// The base names, from PRJNAME cut at its first blank.
void SET_FNMOUT(const UserInput& usr, OutputFiles& fnm);

// --- DEM header values -----------------------------------------------------

// Reads the header file named by HDRNAME into `dem` (cell-value settings
// kept as reals). A row or column count below 1, or a cell size that is
// not greater than 0 (also when its tag is missing), stops through the
// error handler ("read_rsthdr") naming the key, the file and the value.
void READ_RSTHDR(const UserInput& usr, DemHeader& dem);

// --- MDLTOPAZSTORAGE -------------------------------------------------------

// One line of NETW.TAB. The U fields are held in U[1] to U[7] (U[0] unused)
// so that they can be walked in a loop; 0 marks an empty slot.
struct NetwRecord {
  std::int32_t F1 = -1;  // Strahler order
  std::int32_t F2 = -1, F3 = -1;  // row, column of the record's cell
  std::int32_t F4 = -1, F5 = -1;  // row, column of a neighbour of the downstream cell
  std::int32_t F6 = -1, F7 = -1;  // row, column of the downstream cell
  std::int32_t U[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // TOPAZ link numbers U1..U7
  std::int32_t G1 = -1, G2 = -1, G3 = -1, G4 = -1;
  float R1 = -1.0f;
  float R2 = -99999.9f, R3 = -99999.9f;
};

// One line of SBCT.TAB, indexed by TOPAZ link number. S4 is the cell count
// of the link's subcatchment, S3 that of its source part.
struct SbctRecord {
  std::int32_t S0 = -1, S1 = -1, S2 = -1, S3 = -1, S4 = -1;
  std::int32_t line = 0;  // the line of SBCT.TAB it was read from; 0 when none
};

struct TopazStorage {
  std::int32_t NNETW = 0;   // largest record number of NETW.TAB, less one
  std::int32_t NSBMAX = 0;  // largest TOPAZ link number of NETW.TAB
  std::vector<NetwRecord> NETW;  // records 1..NNETW+1 (slot 0 unused)
  std::vector<SbctRecord> SBCT;  // records 1..NSBMAX (slot 0 unused)
  // NROWS x NCOLS rasters, row index running fastest: see rst_index.
  std::vector<std::int32_t> RELIEF;  // elevation x 100000
  std::vector<std::int32_t> UPAREA;  // upstream area in cells
  std::vector<std::int8_t> FLOVEC;   // flow vector code 1..9
  std::vector<std::int32_t> SUBWTA;  // 10 x link + position 1..4
};

// Position of cell (row, col), both from 1, in a raster of dem.NROWS rows.
inline std::size_t rst_index(const DemHeader& dem, std::int32_t row, std::int32_t col) {
  return static_cast<std::size_t>(col - 1) * static_cast<std::size_t>(dem.NROWS) +
         static_cast<std::size_t>(row - 1);
}

// Allocates NETW, SBCT, RELIEF, UPAREA, FLOVEC and SUBWTA, in this order, at
// the sizes given by NNETW, NSBMAX and the header's NROWS and NCOLS (a
// negative count is 0), each preset as NetwRecord and SbctRecord show and
// the rasters to -1. A failed allocation stops with the message of its
// array.
void ALLO_TOPAZ(const DemHeader& dem, TopazStorage& tpz);

}  // namespace kvl::bp
