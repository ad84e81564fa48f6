// Outlet condition of the double sweep. Methods 1 and 2 put the corrected
// level on the prescribed stage; method 3 moves it half way to the rating
// curve's stage for the current discharge; method 4 linearises the
// normal-flow condition Q = sqrt(S) K(h) around the iterate, its residual
// weighted by 0.05, and solves it with the relation dQ = E dh + F.
#include "model/flow/fl_dsbc.hpp"

#include <cmath>

#include "model/input/stage_files.hpp"

namespace kvl {

float fl_lsslope(const ModelState& s, int N, int /*N1*/) {
  const int m = N >= 6 ? 5 : N - 1;
  if (m < 2) return 0.0f;
  // Distances along the flow, 0 at the outlet, negative upstream.
  float x = 0.0f;
  float sx = 0.0f, sz = 0.0f, sxz = 0.0f, sxx = 0.0f;
  for (int k = N; k > N - m; --k) {
    if (k < N) x = x - s.net.RC_LENGTH[k];
    const float zk = s.net.ND_THALWEG[k];
    sx = sx + x;
    sz = sz + zk;
    sxz = sxz + x * zk;
    sxx = sxx + x * x;
  }
  const float fm = static_cast<float>(m);
  return -(sxz - sx * sz / fm) / (sxx - sx * sx / fm);
}

void fl_dsbc(ModelState& s, int N, int N1) {
  NodeHydraulics& h = s.hyd;
  const float bed = s.net.ND_THALWEG[N];
  switch (s.run.KVL_BCY_METHOD) {
    case 1:
    case 2:
      h.ND_DH[N] = s.bc.BY_STAGE - bed - h.ND_DEPTH_NEW[N];
      break;
    case 3: {
      const float zr = by_rc_stage(s.bc, h.ND_Q_NEW[N]);
      h.ND_DH[N] = 0.5f * (zr - (bed + h.ND_DEPTH_NEW[N]));
      break;
    }
    case 4: {
      float S = fl_lsslope(s, N, N1);
      // A flat or adverse fitted bed: the friction slope instead.
      if (!(S > 1e-5f)) {
        const float KN = h.ND_CONVEY_NEW[N], KN1 = h.ND_CONVEY_NEW[N1];
        if (KN <= KN1) {
          const float k = s.seg.SEG_CONVEY[N1];
          S = s.seg.SEG_Q2[N1] / (k * k);
        } else {
          S = 0.5f * (h.ND_FSLOPE_NEW[N1] + h.ND_FSLOPE_NEW[N]);
        }
      }
      const float r = std::sqrt(S);
      h.ND_DH[N] = (0.05f * (h.ND_Q_NEW[N] - r * h.ND_CONVEY_NEW[N]) + h.ND_SWPF[N]) /
                   (r * h.ND_DKDH[N] - h.ND_SWPE[N]);
      break;
    }
    default:
      break;
  }
}

}  // namespace kvl
