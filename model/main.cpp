// Entry of korvel.
#include "model/control/korvel_main.hpp"
#include "support/output_guard.hpp"

int main(int argc, char** argv) {
  // Called before korvel_main so the setting holds for every write of the run.
  kvl::let_writes_fail_at_size_limit();
  return kvl::korvel_main(argc, argv);
}
