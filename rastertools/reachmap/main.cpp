// Entry of reachmap: TOPAZ's channel-network raster as a polygon shapefile.
#include "rastertools/reachmap/reachmap.hpp"

int main(int argc, char** argv) { kvl::rm::reachmap_main(argc, argv); }
