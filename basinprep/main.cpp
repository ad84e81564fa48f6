// Entry of basinprep: builds korvel's network database from TOPAZ's files.
#include "basinprep/tpzkvl.hpp"
#include "support/output_guard.hpp"

int main(int argc, char** argv) {
  kvl::let_writes_fail_at_size_limit();
  kvl::bp::basinprep_main(argc, argv);
}
