// Transport-capacity formulas 2 to 5 of the network sediment step: the
// potential capacity of every size class at one node (the class's capacity
// were the whole bed of that class) as a volume rate, m3/s.
//
// Common inputs: the class count, the grains' specific gravities, the
// specific gravity of the water, the top-layer fractions, the node's D50
// (m), the kinematic viscosity (m2/s), the class diameters (m) and g; then
// the main-channel area (m2), top width (m) and discharge (m3/s) and the
// energy slope. A non-positive slope, a discharge below 0.001 m3/s or a
// section without area or width gives every class a capacity of 0, and so
// does a bed without material in the formulas that weigh the mixture
// (codes 2, 4 and 5).
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// Code 2, the HX formula: bed load plus suspended load, with the grain
// shear from the bed Manning n `bed_manning` and the vegetation correction
// `veget_corr`; `hradius` is the hydraulic radius (m).
void sed_hx(int nclass, const SedClassArray& spgr, float spgr_water, const SedClassArray& frac,
            float d50, float visc, const SedClassArray& diam, float grav, float bed_manning,
            float area, float width, float q, float slope, float hradius, SedClassArray& cap,
            float veget_corr);

// Code 3, Ackers-White with the 1990 coefficients and a hiding factor
// relative to a reference size of the mixture (from D50; the fractions
// are not used).
void sed_ackwhite(int nclass, const SedClassArray& spgr, float spgr_water,
                  const SedClassArray& frac, float d50, float visc, const SedClassArray& diam,
                  float grav, float area, float width, float q, float slope, SedClassArray& cap);

// Code 4, an Engelund-Hansen type total-load formula with exposure.
void sed_enghan(int nclass, const SedClassArray& spgr, float spgr_water,
                const SedClassArray& frac, const SedClassArray& diam, float grav, float area,
                float width, float q, float slope, SedClassArray& cap);

// Code 5: the bed load of the HX formula plus a suspended concentration
// read from a table of the stream-power measure log10(U^3 / (g h w)).
void sed_form5(int nclass, const SedClassArray& spgr, float spgr_water, const SedClassArray& frac,
               float d50, float visc, const SedClassArray& diam, float grav, float bed_manning,
               float area, float width, float q, float slope, SedClassArray& cap);

// The table of code 5: log10 of the suspended concentration (ppm by weight
// of quartz) for x = log10(U^3 / (g h w)), linear between the points and
// extended along the end segments.
float form5_log_conc(float x);

}  // namespace kvl
