// Transport capacity by size class with the VIREZA module (formula code 1):
// Laursen-Madden for fine grains, Yang's sand formula for medium grains,
// Meyer-Peter-Mueller for coarse grains, each with a critical-stress
// diameter that hides fine grains among coarse ones. SI units throughout;
// concentrations are parts per million by weight, capacities kg/s.
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// Capacity of every class at one node. `water_dens` (kg/m3) and `water_visc`
// (m2/s) are replaced by their values at `water_temp` (degrees C) once the
// slope is positive, so that everything computed after the call uses them.
// Inputs: class count, specific gravities, fractions, D90 (m), diameters (m),
// g, the main-channel hydraulic depth (m), area (m2), top width (m) and
// discharge (m3/s), the slope, the critical-stress diameter exponent and
// the hydraulic radius (m). Outputs: `cap`, the potential capacity of each
// class (the whole bed of that class), kg/s; `transport`, the capacity
// times the class fraction, and its total.
void VIREZA(int nclass, const SedClassArray& spgr, float& water_dens, const SedClassArray& frac,
            float water_temp, float d90, SedClassArray& transport, float& transport_total,
            float& water_visc, const SedClassArray& diam, float grav, float hdepth, float area,
            float width, float q, float slope, float crit_fact, SedClassArray& cap,
            float hradius);

// Density (kg/m3), kinematic viscosity (m2/s) and specific gravity of
// water at temperature `temp` (degrees C).
void DENVIS(float temp, float& dens, float& visc, float& spgr_water);

// Concentration (ppm) of every class by the formula its diameter falls in.
// `dcrit`, `wfall` and `wfall_crit` are the critical-stress diameters and
// the fall velocities of the class and critical diameters (m, m/s).
void SEDPRT(int nclass, const SedClassArray& diam, const SedClassArray& dcrit,
            const SedClassArray& wfall, const SedClassArray& wfall_crit,
            const SedClassArray& spgr, float spgr_water, float dens, float ustar, float vel,
            float hdepth, float hradius, float slope, float unit_q, float d90, float visc,
            float grav, SedClassArray& conc);

// Laursen-Madden concentration (ppm) of one class of diameter `d` with
// critical-stress diameter `dc` and fall velocity `w`, at shear velocity
// `ustar`, mean velocity `vel` and depth `h`.
void LAURSN(float d, float dc, float w, float spgr, float spgr_water, float ustar, float vel,
            float h, float visc, float grav, float& conc);

// Yang's sand-formula concentration (ppm) of one class: `w` the fall
// velocity of the class diameter `d`, `wc` that of the critical-stress
// diameter `dc`.
void YANGS(float d, float dc, float w, float wc, float ustar, float vel, float slope,
           float visc, float& conc);

// Meyer-Peter-Mueller bed load of one class as a concentration (ppm) of the
// unit discharge `unit_q` (m2/s).
void MPMFRM(float spgr, float spgr_water, float dens, float dc, float ustar, float vel,
            float hradius, float slope, float d90, float unit_q, float grav, float& conc);

// Critical Shields parameter for the grain Reynolds number `re_star`.
void CRSHLD(float re_star, float& theta_c);

// Laursen-Madden function f of the ratio u*/w.
void INTERP(float ratio, float& f);

// Capacities from the concentrations: `cap` (kg/s), `transport` = cap times
// the fraction, and the total transport.
void SEDEVL(int nclass, float dens, float q, const SedClassArray& conc,
            const SedClassArray& frac, SedClassArray& cap, SedClassArray& transport,
            float& transport_total);

// Every output zero.
void NOSED(SedClassArray& transport, float& transport_total, SedClassArray& cap);

}  // namespace kvl
