// Inflow of the parametric hydrographs (file type 4) and the cell-based
// event summaries (type 5) in a run: an event's hydrographs are read at its
// start, with the inflow at time 0, and evaluated at every step.
#include <algorithm>
#include <string>

#include "model/control/run_control.hpp"
#include "model/error/err_handler.hpp"
#include "model/input/bc_cells.hpp"
#include "model/input/bc_param.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

[[noreturn]] void unknown_subtype(int subtype) {
  err_handler("kvlmain", std::string("Unknown Boundary Conditions file ") + "sub-type =" +
                             fmt_i(subtype, 3));
}

// Hydrograph inflow at time t, added to BC_INFLOW (and with sediment on to
// BC_SED_INFLOW) as each file type and sub-type delivers it.
void param_inflow(ModelState& s, float t, bool sediment) {
  BoundaryValues& bc = s.bc;
  if (s.run.KVL_BC_FILE_TYPE == 5) {
    bc_cpt_q(t, s.net, bc);
    if (sediment) bc_cpt_qs(t, s.net, s.sed, bc);
    return;
  }
  switch (bc.BC_SUBTYPE) {
    case 1:
      bc_trd_q(t, s.net, bc);
      if (sediment) bc_trd_qs(t, s.net, s.sed, bc);
      break;
    case 2:
      bc_tr_q(t, bc);
      if (sediment) bc_tr_qs(t, s.sed, bc);
      break;
    case 3:
      bc_gm_q(t, bc);
      break;
    default:
      unknown_subtype(bc.BC_SUBTYPE);
  }
}

}  // namespace

void bc_param_event_start(ModelState& s, RunControl& rc) {
  BoundaryValues& bc = s.bc;
  TextReader& in = rc.BC_UNIT.text;
  const float dt = s.run.KVL_RUN_TIMESTEP_SECONDS;
  if (s.run.KVL_BC_FILE_TYPE == 5) {
    bc.BC_NHYD = std::max(s.net.SW_COUNT, s.net.TW_COUNT);
    bc_cpt_in(in, bc, dt, s.net);
  } else if (bc.BC_SUBTYPE == 1 || bc.BC_SUBTYPE == 2) {
    bc_tr_in(in, bc.BC_SUBTYPE, bc, dt, s.net);
  } else if (bc.BC_SUBTYPE == 3) {
    bc_gm_in(in, bc, s.net);
  } else {
    unknown_subtype(bc.BC_SUBTYPE);
  }
  // The hydrographs add to the inflow: what the event before left there
  // (or the adjustment period's baseflow) must not count twice.
  for (int k = 1; k <= s.net.ND_COUNT; ++k) bc.BC_INFLOW[static_cast<std::size_t>(k)] = 0.0f;
  param_inflow(s, 0.0f, false);
  for (int k = 1; k <= s.net.ND_COUNT; ++k)
    for (int j = 1; j <= s.sed.SD_NCLASS; ++j) bc.BC_SED_INFLOW(j, k) = 0.0f;
}

void bc_param_step(ModelState& s, float t) { param_inflow(s, t, s.run.SED_ON); }

}  // namespace kvl
