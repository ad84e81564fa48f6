// DEM header file: the writer, and gridconv's wording of the shared reader.
#include "rastertools/gridconv/raster_header.hpp"

#include <cstdio>

#include "common/rsthdr.hpp"

namespace kvl::gridconv {

// Opening with "w" replaces any earlier header file. The field lines use '$' between tag and
// value. Min and max elevation are written as they stand, so they are -12345 when no caller set
// them.
void write_rsthdr(const std::string& name, const RasterHeader& h) {
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (!fp) gc_fatal(1, "gridconv [write_rsthdr]: Error opening output header file %s\n", name.c_str());
  std::fputs(
      "! Tavrolab - TAVRO\n"
      "!\n"
      "!\n"
      "! KORVEL\n"
      "!\n"
      "! Header file for raster map\n"
      "!\n"
      "! Written by program gridconv\n"
      "!\n"
      "!\n"
      "!\n",
      fp);
  std::fprintf(fp, "DEM_NUM_ROWS$%d\n", h.nrows);
  std::fprintf(fp, "DEM_NUM_COLS$%d\n", h.ncols);
  // Floats are widened to double and printed with six decimals; for example 4299000.5 becomes
  // "DEM_NORTH$4299000.500000".
  std::fprintf(fp, "DEM_NORTH$%f\n", static_cast<double>(h.north));
  std::fprintf(fp, "DEM_SOUTH$%f\n", static_cast<double>(h.south));
  std::fprintf(fp, "DEM_EAST$%f\n", static_cast<double>(h.east));
  std::fprintf(fp, "DEM_WEST$%f\n", static_cast<double>(h.west));
  std::fprintf(fp, "DEM_CELL_SIZE$%f\n", static_cast<double>(h.cell_size));
  std::fprintf(fp, "DEM_MIN_ELEV$%i\n", h.min_elev);
  std::fprintf(fp, "DEM_MAX_ELEV$%i\n", h.max_elev);
  std::fprintf(fp, "DEM_INDET_ELEV$%i\n", h.nodata);
  std::fputs("!\n! End of file\n", fp);
  // A full disk must not leave a truncated header behind a successful run.
  bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
  // The result of fclose counts even when the flush already failed, and the file is closed on
  // either path.
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) gc_fatal(1, "gridconv [write_rsthdr]: Error writing output header file %s\n", name.c_str());
}

// Parsing is left to read_dem_header. Lines with an unknown tag are reported and skipped. Open
// problems exit with -1, and errors in the content exit with 1.
void read_rsthdr(const std::string& name, RasterHeader& h) {
  DemHeader hdr;
  const DemHeaderRead r = read_dem_header(name, gridconv_rules(), hdr);
  for (const DemHeaderNote& note : r.notes)
    if (note.no_tag)
      std::fprintf(stderr, "Error: Unrecognized tag or instruction at line %lld. Ignored.\n", note.line);
  // Each fault case ends in gc_fatal, which does not return, so no case falls through into the
  // next.
  switch (r.fault) {
    case DemHeaderFault::missing:
    case DemHeaderFault::not_opened:
      gc_fatal(-1, "Error when opening header file %s\n", name.c_str());
    case DemHeaderFault::directory:
      gc_fatal(-1, "Error when opening header file %s: it is a directory\n", name.c_str());
    case DemHeaderFault::given_twice:
      gc_fatal(1,
               "gridconv [read_rsthdr]: Error: Tag %s at line %lld of header file %s was given before "
               "at line %lld: a tag is given once. Aborting.\n",
               r.tag.c_str(), r.line, name.c_str(), r.first_line);
    case DemHeaderFault::bad_value:
      gc_fatal(1, "gridconv [read_rsthdr]: Error: Invalid %s in header file %s at line %lld: %s. Aborting.\n",
               r.tag.c_str(), name.c_str(), r.line, number_fault(r.value, r.status, r.whole).c_str());
    case DemHeaderFault::none:
    // Values read before an unreadable line stay in hdr and are picked up by the has() checks
    // below; the completeness test then decides whether they are enough.
    case DemHeaderFault::unreadable:  // what was read before it is all there is
      break;
  }
  // Only tags that were present overwrite h. Other fields keep the caller's values, such as a
  // no-data value from -ndvalue when DEM_INDET_ELEV is absent.
  if (r.has(DemTag::rows)) h.nrows = hdr.NROWS;
  if (r.has(DemTag::cols)) h.ncols = hdr.NCOLS;
  if (r.has(DemTag::north)) h.north = hdr.DEM_NORTH;
  if (r.has(DemTag::south)) h.south = hdr.DEM_SOUTH;
  if (r.has(DemTag::east)) h.east = hdr.DEM_EAST;
  if (r.has(DemTag::west)) h.west = hdr.DEM_WEST;
  if (r.has(DemTag::cell)) h.cell_size = hdr.DEM_CELL_SIZE;
  if (r.has(DemTag::indet)) h.nodata = hdr.DEM_INDET_ELEV_I;
  // Seven geometry tags are required and the no-data tag is not. A header lacking only
  // DEM_CELL_SIZE counts 6 and stops.
  int ngeom = 0;
  for (DemTag t : {DemTag::rows, DemTag::cols, DemTag::north, DemTag::south, DemTag::east,
                   DemTag::west, DemTag::cell})
    ngeom += r.has(t) ? 1 : 0;
  // Counts of zero or less would size an empty or negative raster.
  if (ngeom < 7 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rsthdr]: Error: DEM header seems to be incomplete or incorrect. Aborting\n");
  // This runs after the completeness test, so a cell size that is present but zero or negative
  // gets its own message.
  check_cell_size(h.cell_size, "read_rsthdr");
}

}  // namespace kvl::gridconv
