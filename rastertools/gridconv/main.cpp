// Entry of gridconv, the raster converter.
#include "rastertools/gridconv/gridconv.hpp"
#include "support/output_guard.hpp"

int main(int argc, char** argv) {
  kvl::let_writes_fail_at_size_limit();
  return kvl::gridconv::gridconv_main(argc, argv);
}
