// Shapefiles through shapelib: create a shapefile of one shape type and
// write its shapes one after the other, each a single part (a point, or a
// line through its vertices). A shapefile is named by its base name less
// anything from the base name's last period on, with the extensions .shp
// and .shx.
#pragma once
#include <shapefil.h>

#include <span>
#include <string>

namespace kvl {

// An open shapefile; closed by its destructor.
struct ShpFile {
  SHPHandle h = nullptr;
  int type = SHPT_NULL;
  // Raised by a failed write, flush, seek or close (a full disk, a file
  // size limit); shapelib's handle points at it, so the file cannot move.
  bool write_failed = false;
  ShpFile() = default;
  ShpFile(const ShpFile&) = delete;
  ShpFile& operator=(const ShpFile&) = delete;
  ~ShpFile();
  // Appends one shape of the file's type with the vertices (x[i], y[i]);
  // false when shapelib refuses it, which counts as a failed write.
  bool write(std::span<const double> x, std::span<const double> y);
  // Closes the file; false when a write to it failed, the header and the
  // index written at the close included. A writer checks it.
  bool close();

 private:
  SHPObject* shape_ = nullptr;  // the last shape written, kept for the next
  int shape_vertices_ = -1;
};

// Creates (or replaces) a shapefile of the shape type `type` (SHPT_POINT,
// SHPT_ARC, SHPT_POLYGON, ...); false when it cannot be created.
bool shp_create(ShpFile& f, const std::string& path, int type);

}  // namespace kvl
