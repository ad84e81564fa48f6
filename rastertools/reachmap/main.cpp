// Entry of reachmap: TOPAZ's channel-network raster as a polygon shapefile.
#include "rastertools/reachmap/reachmap.hpp"
#include "support/output_guard.hpp"

int main(int argc, char** argv) {
  kvl::let_writes_fail_at_size_limit();
  kvl::rm::reachmap_main(argc, argv);
}
