// Sediment yields of one time step: passed volumes, bed-area changes, and
// the upland and bank volumes routed down the network.
#include "model/sediment/yields.hpp"

#include <algorithm>

namespace kvl {

namespace {

// The upland and bank volumes of the step reaching node i, added to its
// event and pass yields.
void add_routed(SedimentState& sed, int i, int nc) {
  for (int k = 1; k <= nc; ++k) {
    const float U = sed.SZ_UPL_ROUTED(i, k);
    const float B = sed.SZ_BANK_ROUTED(i, k);
    sed.SZ_UPLAND_SED_YLD_HYDR(i, k) += U;
    sed.SZ_UPLAND_SED_YLD_ACC(i, k) += U;
    sed.ND_UPLAND_SED_YLD_HYDR[i] += U;
    sed.ND_UPLAND_SED_YLD_ACC[i] += U;
    sed.SZ_BANK_SED_YLD_HYDR(i, k) += B;
    sed.SZ_BANK_SED_YLD_ACC(i, k) += B;
    sed.ND_BANK_SED_YLD_HYDR[i] += B;
    sed.ND_BANK_SED_YLD_ACC[i] += B;
  }
}

}  // namespace

void sed_yield(float dt, int nnode, int nlink, const Network& net, const BoundaryValues& bc,
               SedimentState& sed) {
  const int nn = std::clamp(nnode, 0, IPND);
  const int nc = std::clamp(sed.SD_NCLASS, 0, NSIZE_MAX);

  for (int i = 1; i <= nn; ++i) {
    sed.ND_BED_AREA_CHANGE[i] = 0.0f;
    for (int k = 1; k <= nc; ++k) {
      const float passed = dt * sed.SZ_SED_DISCH(i, k);
      sed.SZ_SED_YLD_HYDR(i, k) += passed;
      sed.SZ_SED_YLD_ACC(i, k) += passed;
      sed.ND_SED_YLD_HYDR[i] += passed;
      sed.ND_SED_YLD_ACC[i] += passed;
      sed.SZ_BED_ACC_AREA_CHANGE(i, k) += sed.SZ_BED_AREA_CHANGE(i, k);
      sed.ND_BED_AREA_CHANGE[i] += sed.SZ_BED_AREA_CHANGE(i, k);
    }
    sed.ND_BED_ACC_AREA_CHANGE[i] += sed.ND_BED_AREA_CHANGE[i];
  }

  // Routed volumes of a node upstream; a node that is not in the network
  // (no second upstream node) adds nothing.
  auto U = [&](int j, int k) { return j >= 1 && j <= nn ? sed.SZ_UPL_ROUTED(j, k) : 0.0f; };
  auto B = [&](int j, int k) { return j >= 1 && j <= nn ? sed.SZ_BANK_ROUTED(j, k) : 0.0f; };

  const int nl = std::clamp(nlink, 0, IPNL);
  for (int L = 1; L <= nl; ++L) {
    const int f = net.ILNCHR(L, 5);
    const int code = net.ILNCHR(L, 3);
    const int u2 = net.ILNCHR(L, 4);
    const int n = net.ILNCHR(L, 1);
    if (f < 1 || f > nn) continue;

    if (code == 0 || code == 1 || code == 2) {
      for (int k = 1; k <= nc; ++k) {
        const float own_u = dt * bc.BC_SED_INFLOW(k, f);
        const float own_b = sed.SZ_BANK_SUPPLY(f, k);
        if (code == 0) {
          sed.SZ_UPL_ROUTED(f, k) = own_u;
          sed.SZ_BANK_ROUTED(f, k) = own_b;
        } else if (code == 1) {
          sed.SZ_UPL_ROUTED(f, k) = own_u + U(f - 1, k);
          sed.SZ_BANK_ROUTED(f, k) = B(f - 1, k) + own_b;
        } else {
          sed.SZ_UPL_ROUTED(f, k) = U(u2, k) + U(f - 1, k) + own_u;
          sed.SZ_BANK_ROUTED(f, k) = B(u2, k) + B(f - 1, k) + own_b;
        }
      }
      add_routed(sed, f, nc);
    }

    const int last = std::min(f + n - 1, nn);
    for (int j = f + 1; j <= last; ++j) {
      for (int k = 1; k <= nc; ++k) {
        sed.SZ_UPL_ROUTED(j, k) = dt * bc.BC_SED_INFLOW(k, j) + sed.SZ_UPL_ROUTED(j - 1, k);
        sed.SZ_BANK_ROUTED(j, k) = sed.SZ_BANK_ROUTED(j - 1, k) + sed.SZ_BANK_SUPPLY(j, k);
      }
      add_routed(sed, j, nc);
    }
  }
}

}  // namespace kvl
