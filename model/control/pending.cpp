// The refusal of what is not built yet, and the stand-ins that mark where
// the run control calls it.
#include "model/control/pending.hpp"

#include <string>

#include "model/error/err_handler.hpp"

namespace kvl {

namespace {

[[noreturn]] void not_built(const char* what) {
  err_handler("kvlmain", std::string(what) + " is not available in this version of korvel");
}

}  // namespace

void refuse_pending_features(const RunSettings& run) {
  if (run.KVL_RUN_BANK == 1) not_built("Bank analysis (KVL_RUN_BANK)");
  if (run.KVL_RUN_DREDGING == 1) not_built("Dredging (KVL_RUN_DREDGING)");
}

void drg_initialize_pending(ModelState&) { not_built("Dredging"); }
void drg_update_pending(ModelState&, float) { not_built("Dredging"); }
void drg_deallocate_pending() { not_built("Dredging"); }

}  // namespace kvl
