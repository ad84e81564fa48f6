// Entry of basinprep: builds korvel's network database from TOPAZ's files.
#include "basinprep/tpzkvl.hpp"

int main(int argc, char** argv) { kvl::bp::basinprep_main(argc, argv); }
