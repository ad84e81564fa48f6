// DEM header file: writer and gridconv's reader.
#include "rastertools/gridconv/raster_header.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "support/fixed_text.hpp"
#include "support/tagged_line.hpp"

namespace kvl::gridconv {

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
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) gc_fatal(1, "gridconv [write_rsthdr]: Error writing output header file %s\n", name.c_str());
}

void read_rsthdr(const std::string& name, RasterHeader& h) {
  std::FILE* fp = std::fopen(name.c_str(), "r");
  if (!fp) gc_fatal(-1, "Error when opening header file %s\n", name.c_str());
  // A directory opens but reads as nothing; it would be reported as an
  // incomplete header.
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    gc_fatal(-1, "Error when opening header file %s: it is a directory\n", name.c_str());
  }

  int line_no = 0;
  int ngeom = 0;
  std::map<std::string, int> given;  // the line of each setting read
  char buf[256];  // lines longer than 255 characters come in pieces
  while (std::fgets(buf, sizeof buf, fp)) {
    ++line_no;
    // A byte-order mark that an editor put before the first tag is no part
    // of it.
    std::string_view line = buf;
    if (line_no == 1) line = without_byte_order_mark(line);
    if (line.empty() || line[0] == '\n' || line[0] == '!' || line[0] == '#') continue;
    TaggedLine parts;
    if (!split_tagged(line, parts, 3)) {
      std::fprintf(stderr, "Error: Unrecognized tag or instruction at line %d. Ignored.\n", line_no);
      continue;
    }
    std::string tag(parts.tag);
    ascii_upper(tag);
    std::string_view value = parts.value;
    // A tag with nothing after its "$" is passed over rather than read as 0.
    if (value.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) continue;

    std::int32_t* ival = nullptr;
    float* rval = nullptr;
    bool geometry = true;
    if (tag == "DEM_NUM_COLS") ival = &h.ncols;
    else if (tag == "DEM_NUM_ROWS") ival = &h.nrows;
    else if (tag == "DEM_NORTH") rval = &h.north;
    else if (tag == "DEM_SOUTH") rval = &h.south;
    else if (tag == "DEM_EAST") rval = &h.east;
    else if (tag == "DEM_WEST") rval = &h.west;
    else if (tag == "DEM_CELL_SIZE") rval = &h.cell_size;
    else if (tag == "DEM_INDET_ELEV" || tag == "DEM_NODATA_VAL") ival = &h.nodata, geometry = false;
    else continue;  // DEM_MIN_ELEV, DEM_MAX_ELEV and other tags are not needed here

    // A setting given twice (often an edit appended below the line it
    // meant to change) is refused rather than the later line taken; the
    // no-data value's two names are one setting.
    const std::string key = geometry ? tag : "DEM_INDET_ELEV";
    if (const auto before = given.find(key); before != given.end())
      gc_fatal(1,
               "gridconv [read_rsthdr]: Error: Tag %s at line %d of header file %s was given before "
               "at line %d: a tag is given once. Aborting.\n",
               tag.c_str(), line_no, name.c_str(), before->second);
    given[key] = line_no;
    // The value is one number; a comment after it (as the other programs'
    // reader of this file allows) is no part of it.
    const std::string_view number = value.substr(0, value.find_first_of("#!"));
    const NumberValue st = ival ? value_int(number, *ival) : value_real(number, *rval);
    if (st != NumberValue::ok)
      gc_fatal(1, "gridconv [read_rsthdr]: Error: Invalid %s in header file %s at line %d: %s. Aborting.\n",
               tag.c_str(), name.c_str(), line_no, number_fault(number, st, ival != nullptr).c_str());
    if (geometry) ++ngeom;
  }
  std::fclose(fp);
  // Counts of zero or less would size an empty or negative raster.
  if (ngeom < 7 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rsthdr]: Error: DEM header seems to be incomplete or incorrect. Aborting\n");
  check_cell_size(h.cell_size, "read_rsthdr");
}

}  // namespace kvl::gridconv
