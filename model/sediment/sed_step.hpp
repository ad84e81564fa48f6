// Network sediment step: non-equilibrium transport by size class through
// the whole channel network for one time step, with the bed change, the
// sorting of the bed layers and the section change at every node.
#pragma once

#include "model/sediment/sed_state.hpp"

namespace kvl {

// Advances sediment transport and bed change by one time step. Walks the
// links in order and each link's nodes from upstream to downstream; at each
// node it splits the classes into washload, suspended load and bed load,
// computes their capacities with formula run.KVL_SED_EQUATION, sets the
// adaptation coefficients, the mixing-layer area and the deposition limit,
// and calls sed_bedchg and xs_bedchg. A link ending at a culvert, drop or
// other structure gets no bed-load capacity just above a raised inlet and
// no deposition above the inlet level; the link below such a structure no
// deposition above its outlet level. `t` is the time since the start of the
// event or adjustment period, s. Writes the sediment state, ND_THALWEG and
// the section points.
void sed_step(RunSettings& run, Network& net, Sections& sec, NodeHydraulics& hyd,
              const StructureRecords& st, SedimentState& sed, float t);

// Transport at the first node of link L: the lateral inflow at a source
// link (connection code 0), the transport of the node above a one-node link
// at a link below a structure (code 1, passed through the structure node);
// nothing at a junction (code 2), where the bed change adds both inflows.
void sed_lkstart(int L, const Network& net, const NodeHydraulics& hyd, SedimentState& sed);

// Classes in suspension and as washload at one node.
struct SuspClasses {
  float diam_susp = 0.0f;  // diameter of class_susp, m (0 when none)
  int class_susp = 0;      // last class with w / u* <= 2
  float diam_wash = 0.0f;  // diameter of class_wash, m (0 when none)
  int class_wash = 0;      // washload classes: 1..class_wash
};

// Classes 1..nclass of diameters `diam` (m) and specific gravities `spgr`
// in water at `temp` (degrees C) of viscosity `visc` (m2/s), under the
// shear velocity sqrt(g R S): the last class that the flow holds in
// suspension (fall velocity at most twice u*) and the washload classes, by
// `wash_method` 1 the given count `wash_classes`, by 2 the last class with
// a fall velocity at most 0.024 u*, else none. Everything 0 where R S <= 0.
SuspClasses D50CRT(int nclass, const SedClassArray& spgr, float temp, float visc,
                   const SedClassArray& diam, float grav, float R, float S,
                   int wash_classes, int wash_method);

// The same from the classes' fall velocities `fall_vel` (m/s) in that water,
// as setvel gives them, for a caller that holds them already.
SuspClasses D50CRT(int nclass, const SedClassArray& fall_vel, const SedClassArray& diam,
                   float grav, float R, float S, int wash_classes, int wash_method);

// Critical Shields parameter of the bed-load adaptation length (method 2)
// as a piecewise power law of the dimensionless grain size D*.
float sed_shields_crit(float dstar);

// Factor a of the suspended-load adaptation (method 2) by Armanini and Di
// Silvio: the relative thickness c of the near-bed layer from R (m) and the
// Manning n, and a from c and the ratio of fall velocity w (m/s) to shear
// velocity sqrt(R g S).
struct SusFactor {
  float c = 0.0f;
  float a = 0.0f;
};
SusFactor sed_sus_factor(float R, float n, float S, float w, float grav);

}  // namespace kvl
