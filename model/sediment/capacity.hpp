// Transport capacity of the network sediment step: the potential capacity
// of every size class at one node (the class's capacity were the whole bed
// of that class) as a volume rate, m3/s, by one of five formulas chosen by
// the formula code KVL_SED_EQUATION:
//   1 VIREZA (Laursen-Madden, Yang, Meyer-Peter-Mueller; vireza.hpp)
//   2 HX, bed load plus suspended load
//   3 Ackers-White with the 1990 coefficients
//   4 an Engelund-Hansen type total-load formula
//   5 the bed load of HX plus a tabulated suspended concentration
//
// Formulas 2 to 5 share their guards: a non-positive slope, a discharge
// below 0.001 m3/s or a section without area or width gives every class a
// capacity of 0, and so does a bed without material in the formulas that
// weigh the mixture (2, 4 and 5). The caller hands them water of specific
// gravity 1.0.
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// Potential capacity of every class by formula `code` (1 to 5) into `cap`,
// m3/s. Formula 1 replaces run.WATER_DENS and run.WATER_VISC by their
// values at run.WATER_TEMP and its mass rates are turned into volumes with
// the replaced density: cap(k) / (SD_SPGR(k) x WATER_DENS). Formula 2 takes
// run.KVL_SED_HX_VEGET_CORR, formula 1 run.KVL_SED_CRIT_STRESS_DIAM_FACT.
// Any other code computes nothing: `cap` keeps what it held (the previous
// node's capacities) and the result is false.
bool sed_capacity(int code, const SedFlow& flow, const SedBed& bed, RunSettings& run,
                  SedClassArray& cap);

// Code 2, the HX formula: the grain shear from the bed Manning n with the
// vegetation correction `veget_corr`; the suspended part uses R.
SedClassArray sed_hx(const SedFlow& flow, const SedBed& bed, const SedWater& water,
                     float veget_corr);

// Code 3, Ackers-White, with a hiding factor relative to a reference size
// of the mixture from D50 (the fractions and R are not used).
SedClassArray sed_ackwhite(const SedFlow& flow, const SedBed& bed, const SedWater& water);

// Code 4, Engelund-Hansen type with exposure (D50, nu and n_b not used).
SedClassArray sed_enghan(const SedFlow& flow, const SedBed& bed, const SedWater& water);

// Code 5: the bed load of HX without the vegetation factor plus a suspended
// concentration read from form5_log_conc (R not used).
SedClassArray sed_form5(const SedFlow& flow, const SedBed& bed, const SedWater& water);

// The table of code 5: log10 of the suspended concentration (ppm by weight
// of quartz) for x = log10(U^3 / (g h w)), linear between the points and
// extended along the end segments.
float form5_log_conc(float x);

}  // namespace kvl
