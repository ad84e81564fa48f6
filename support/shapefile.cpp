// Shapefile helper over shapelib.
#include "support/shapefile.hpp"

#include <algorithm>

#include "support/shapelib_io.hpp"

namespace kvl {

ShpFile::~ShpFile() { close(); }

// Shapes of the same vertex count, such as every point or every cell
// outline, reuse one object: its vertices are replaced and its extents
// computed again, which is what creating it anew would give.
bool ShpFile::write(std::span<const double> x, std::span<const double> y) {
  const int n = static_cast<int>(x.size());
  if (shape_ && shape_vertices_ == n) {
    std::copy(x.begin(), x.end(), shape_->padfX);
    std::copy(y.begin(), y.end(), shape_->padfY);
    SHPComputeExtents(shape_);
  } else {
    if (shape_) SHPDestroyObject(shape_);
    shape_ = SHPCreateSimpleObject(type, n, x.data(), y.data(), nullptr);
    shape_vertices_ = shape_ ? n : -1;
  }
  const int id = shape_ ? SHPWriteObject(h, -1, shape_) : -1;
  if (id < 0) write_failed = true;
  return id >= 0;
}

bool ShpFile::close() {
  if (shape_) SHPDestroyObject(shape_);
  shape_ = nullptr;
  shape_vertices_ = -1;
  if (h) SHPClose(h);
  h = nullptr;
  return !write_failed;
}

bool shp_create(ShpFile& f, const std::string& path, int type) {
  f.close();
  f.write_failed = false;
  f.type = type;
  f.h = create_watched(&f.write_failed,
                       [&](SAHooks* hooks) { return SHPCreateLL(path.c_str(), type, hooks); });
  return f.h != nullptr;
}

}  // namespace kvl
