// Entry of gridconv, the raster converter.
#include "rastertools/gridconv/gridconv.hpp"

int main(int argc, char** argv) { return kvl::gridconv::gridconv_main(argc, argv); }
