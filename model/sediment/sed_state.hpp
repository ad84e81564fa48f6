// Sediment state set-up and the per-class helpers that the transport step
// uses at every node: settling velocity, D50/D90 of a mixture and bed
// porosity. Class arrays passed here hold classes in slots 1..20 (slot 0
// unused) and the class limits in slots 1..21.
#pragma once

#include "model/state.hpp"

namespace kvl {

using SedClassArray = SedimentState::ClassValues;
using SedClassLimits = SedimentState::ClassLimits;

// The main-channel flow of one node as the transport-capacity formulas
// take it.
struct SedFlow {
  float area = 0.0f;         // A, m2 (ND_AREA_MC)
  float width = 0.0f;        // top width W, m (ND_WIDTH_MC)
  float q = 0.0f;            // discharge Q, m3/s (ND_Q_MC)
  float slope = 0.0f;        // energy slope S of the sediment step
  float hradius = 0.0f;      // hydraulic radius R, m (ND_HRADIUS)
  float hdepth = 0.0f;       // hydraulic depth of the main channel, m (ND_HDEPTH_MC)
  float bed_manning = 0.0f;  // Manning n of the bed between the toes (ND_BED_MANNING)
};

// The bed of one node: its size classes (slots 1..nclass) with their
// diameters (m) and specific gravities, the top-layer fractions, and the
// mixture's D50 and D90 (m).
struct SedBed {
  int nclass = 0;
  SedClassArray diam{};
  SedClassArray spgr{};
  SedClassArray frac{};
  float d50 = 0.0f;
  float d90 = 0.0f;
};

// The water the grains settle in.
struct SedWater {
  float spgr = 1.0f;   // specific gravity s_w
  float visc = 1e-6f;  // kinematic viscosity nu, m2/s
  float grav = 9.81f;  // g, m/s2
};

// Sediment initial state of nodes 1..nnode at the start of a pass: zone
// values of every node (xs_subsec over links 1..nlink), no transport, bed
// porosity 0.4, empty bank toes, a hard bottom 20.25 m below the bed, the
// mixing and middle layers of `mixlayer_thickness` (m) across the bed
// between the bank toes, and the middle and base fractions equal to the
// top-layer fractions. ND_BED_D50 and ND_BED_D90 are set beforehand by the
// run control.
void sed_init(const Network& net, const Sections& sec, NodeHydraulics& hyd, SedimentState& sed,
              int nnode, int nlink, float mixlayer_thickness);

// Copies the current time level into the previous one: the zone areas,
// discharges and top widths, the node and class sediment discharges and
// concentrations of the three zones, the layer areas and the lateral
// inflow, for nodes 1..nnode and classes 1..nclass.
void sed_shift(int nnode, int nclass, NodeHydraulics& hyd, SedimentState& sed);

// Lateral sediment inflow (m3/s) of every node from the boundary inflow:
// cleared for classes 1..nclass, then the first `bc_nsize` classes of every
// node of links 1..nlink taken from `bc_sed_inflow`.
void sed_inflow(int nnode, int nclass, NodeClassArray<float>& lat_inflow,
                const BoundaryValues::ClassNodeArray& bc_sed_inflow, const Network& net,
                int nlink, int bc_nsize);

// Settling velocity (m/s) of a grain of diameter d (m) in water at
// temperature `temp` (degrees C) with kinematic viscosity `visc` (m2/s):
// the tabulated velocities of quartz in water, scaled to the grain's
// excess specific gravity `spgr - spgr_water`. A grain not heavier than the
// water stops the run through err_handler.
float setvel(float d, float temp, float spgr, float visc, float spgr_water);

// D50 and D90 (m) of a mixture of `nclass` classes with fractions `frac`,
// interpolated in log10 of the class limits `dlim` (linearly in diameter
// inside a class whose lower limit is 0).
void sed_d50d90(int nclass, const SedClassLimits& dlim, const SedClassArray& frac, float& d50,
                float& d90);

// log10 of the positive class limits 1..nclass + 1 (0 for the others), for
// the interpolation of sed_d50d90 at many nodes.
SedClassLimits sed_log_limits(int nclass, const SedClassLimits& dlim);

// sed_d50d90 with the logarithms `log_dlim` of the limits from
// sed_log_limits: the same values.
void sed_d50d90(int nclass, const SedClassLimits& dlim, const SedClassLimits& log_dlim,
                const SedClassArray& frac, float& d50, float& d90);

// Bed porosity of one node by `method`: 1 the given `bed_porosity`; 2 from
// D50 (m); 3 from the top-layer fractions `frac` and the class diameters
// `diam` (m). Any other method, and method 3 on a bed without material,
// return `porosity`, the node's porosity as it stands.
float sed_porosity(int nclass, const SedClassArray& frac, float bed_porosity, float d50,
                   const SedClassArray& diam, int method, float porosity);

}  // namespace kvl
