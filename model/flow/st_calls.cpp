// Dispatch of the structure relations by link kind.
#include "model/flow/st_calls.hpp"

#include "model/flow/st_bridge.hpp"
#include "model/flow/st_culvert.hpp"
#include "model/flow/st_drop.hpp"
#include "model/flow/st_frame.hpp"
#include "model/flow/st_mf.hpp"

namespace kvl {

// Each kind's rows are built only when its table has records, in a fixed kind order, with `sweep`
// passed through unchanged.
void st_eq(ModelState& s, int sweep) {
  if (s.st.CL_COUNT > 0) st_cl_eq(s, sweep);
  if (s.st.BR_COUNT > 0) st_br_eq(s, sweep);
  if (s.st.DR_COUNT > 0) st_dr_eq(s, sweep);
  if (s.st.MF_COUNT > 0) st_mf_eq(s, sweep);
}

// A link with no structure record (st_record gives 0) gets nothing, and k is checked against its
// kind's count before any call.
void st_steady(ModelState& s, int link) {
  const int k = st_record(s.net, link);
  if (k == 0) return;
  const int S = s.net.ILNCHR(link, 5);
  switch (s.net.ILNCHR(link, 7)) {
    case LK_KIND_CULVERT:
      if (k <= s.st.CL_COUNT) st_cl_steady(s, k, S);
      break;
    case LK_KIND_BRIDGE:
      if (k <= s.st.BR_COUNT) st_br_yarnell(s, k, S);
      break;
    case LK_KIND_DROP:
      if (k <= s.st.DR_COUNT) st_dr_steady(s, k, S);
      break;
    // Every kind not matched above goes to the other-structure relation, bounded by MF_COUNT.
    default:
      if (k <= s.st.MF_COUNT) st_mf_steady(s, k, S);
      break;
  }
}

}  // namespace kvl
