// Transport capacity by size class with the VIREZA module (formula code 1):
// Laursen-Madden for fine grains, Yang's sand formula for medium grains,
// Meyer-Peter-Mueller for coarse grains, each with a critical-stress
// diameter that hides fine grains among coarse ones. SI units throughout;
// concentrations are parts per million by weight, capacities kg/s.
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// What VIREZA gives for one node: the potential capacity of each class (the
// whole bed of that class), kg/s; the transport, that capacity times the
// class fraction; and its total.
struct VirezaResult {
  SedClassArray cap{};
  SedClassArray transport{};
  float transport_total = 0.0f;
};

// Capacity of every class at one node: the flow's main-channel A, W, Q,
// hydraulic depth, R and slope; the bed's classes, fractions and D90.
// `water_dens` (kg/m3) and `water_visc` (m2/s) are read and, once the slope
// is positive, replaced by their values at `water_temp` (degrees C), so
// that everything computed after the call uses them. `crit_fact` is the
// exponent of the critical-stress diameters.
VirezaResult VIREZA(const SedFlow& flow, const SedBed& bed, float& water_dens, float& water_visc,
                    float water_temp, float crit_fact, float grav);

// Density (kg/m3), kinematic viscosity (m2/s) and specific gravity of
// water at one temperature.
struct WaterProps {
  float dens = 0.0f;
  float visc = 0.0f;
  float spgr = 0.0f;
};
WaterProps DENVIS(float temp);

// Concentration (ppm) of every class by the formula its diameter falls in.
// `dcrit`, `wfall` and `wfall_crit` are the critical-stress diameters and
// the fall velocities of the class and critical diameters (m, m/s); `ustar`,
// `vel` and `unit_q` the shear velocity, mean velocity and discharge per
// width of the flow.
SedClassArray SEDPRT(const SedBed& bed, const SedFlow& flow, const SedClassArray& dcrit,
                     const SedClassArray& wfall, const SedClassArray& wfall_crit,
                     const SedWater& water, float dens, float ustar, float vel, float unit_q);

// Laursen-Madden concentration (ppm) of one class of diameter `d` with
// critical-stress diameter `dc` and fall velocity `w`, at shear velocity
// `ustar`, mean velocity `vel` and depth `h`.
float LAURSN(float d, float dc, float w, float spgr, float spgr_water, float ustar, float vel,
             float h, float visc, float grav);

// Yang's sand-formula concentration (ppm) of one class: `w` the fall
// velocity of the class diameter `d`, `wc` that of the critical-stress
// diameter `dc`.
float YANGS(float d, float dc, float w, float wc, float ustar, float vel, float slope,
            float visc);

// Meyer-Peter-Mueller bed load of one class as a concentration (ppm) of the
// unit discharge `unit_q` (m2/s).
float MPMFRM(float spgr, float spgr_water, float dens, float dc, float ustar, float vel,
             float hradius, float slope, float d90, float unit_q, float grav);

// Critical Shields parameter for the grain Reynolds number `re_star`.
float CRSHLD(float re_star);

// Laursen-Madden function f of the ratio u*/w.
float INTERP(float ratio);

// Capacities from the concentrations: `cap` (kg/s), `transport` = cap times
// the fraction, and the total transport.
VirezaResult SEDEVL(int nclass, float dens, float q, const SedClassArray& conc,
                    const SedClassArray& frac);

// Every output zero.
VirezaResult NOSED();

}  // namespace kvl
