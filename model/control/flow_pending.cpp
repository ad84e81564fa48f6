// Stand-ins for the flow solution until it is built: they leave the state
// as it is, so that the run control links and runs.
#include "model/control/flow_seam.hpp"
#include "model/flow/bw_profile.hpp"
#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/fl_update.hpp"

namespace kvl {

void run_init(ModelState&) {}
void seg_values_init(ModelState&) {}
float step_flow(ModelState&, int, int) { return 0.0f; }
void bw_profile(ModelState&) {}
void fl_psidx(ModelState&) {}
void fl_dkdh(ModelState&) {}
void fl_netcheck(const ModelState&) {}

}  // namespace kvl
