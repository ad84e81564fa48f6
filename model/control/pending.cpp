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
  if (run.KVL_BC_FILE_TYPE == 4 || run.KVL_BC_FILE_TYPE == 5)
    not_built(run.KVL_BC_FILE_TYPE == 4 ? "Boundary Conditions file type 4 (KVL_BC_FILE_TYPE)"
                                        : "Boundary Conditions file type 5 (KVL_BC_FILE_TYPE)");
}

void drg_initialize_pending(ModelState&) { not_built("Dredging"); }
void drg_update_pending(ModelState&, float) { not_built("Dredging"); }
void drg_deallocate_pending() { not_built("Dredging"); }

// Type 4, at the event start: sub-type 1 or 2 bc_tr_in, 3 bc_gm_in, any
// other "Unknown Boundary Conditions file sub-type =" with the sub-type in
// 3 columns (routine kvlmain); the inflow at time 0 by bc_trd_q (1), bc_tr_q
// (2) or bc_gm_q (3); BC_SED_INFLOW 0. Type 5: BC_NHYD = max(SW_COUNT,
// TW_COUNT) (TW_COUNT set to SW_COUNT when 0), bc_cpt_in, bc_cpt_q at time
// 0, BC_SED_INFLOW 0. Both read from the text stream of RunControl::BC_UNIT.
void bc_param_event_start(ModelState&) { not_built("Boundary Conditions file types 4 and 5"); }
// Type 4 at time t: bc_trd_q, bc_tr_q or bc_gm_q by sub-type, and with
// sediment on bc_trd_qs or bc_tr_qs (nothing for sub-type 3); type 5:
// bc_cpt_q, and bc_cpt_qs with sediment on.
void bc_param_step(ModelState&, float) { not_built("Boundary Conditions file types 4 and 5"); }

}  // namespace kvl
