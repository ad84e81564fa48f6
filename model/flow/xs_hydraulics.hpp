// Cross-section hydraulics: a node's section evaluated at a water level.
//
// A section is the polyline of its points (station CP_W, elevation CP_Z,
// both m) split by the bank points into left overbank, main channel and
// right overbank. Each zone gets its area, top width, wetted perimeter and
// Manning conveyance K = A^1.66667 / (n P^0.66667) (no unit constant), with
// the composite n of its wetted segments. These routines run for every node
// several times in every sweep: single passes over the points, no
// allocation, no messages.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Zone index of the per-zone results.
enum XsZone { XS_LOB = 0, XS_MC = 1, XS_ROB = 2 };

// Whole-section values at one level.
struct XsProps {
  float A = 0.0f;      // flow area, m2
  float T = 0.0f;      // top width, m
  float P = 0.0f;      // wetted perimeter, m
  float K = 0.0f;      // conveyance, m3/s
  float alpha = 1.0f;  // energy (velocity-head) coefficient
  float beta = 1.0f;   // momentum coefficient
};

// Per-zone values at one level (index XsZone).
struct XsZoneValues {
  float A[3] = {0, 0, 0};
  float T[3] = {0, 0, 0};
  float P[3] = {0, 0, 0};
  float K[3] = {0, 0, 0};
};

// Section of node k at level y. The n of each existing zone is stored
// through n_lob, n_mc, n_rob (the node's ND_MANNING_* entries or scratch);
// the n of an overbank the section does not have is left as it was.
XsProps xs_props(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob);

// Conveyance alone of node k at level y; no zone n is stored anywhere.
float xs_convey(const Sections& sec, int k, float y);
// Conveyance alone of node k at depth d above `bed`.
float xs_convey_depth(const Sections& sec, int k, float d, float bed);

// The same at depth d above the level `bed`: the point elevations are taken
// above `bed` before the water is put on them. The sweeps carry depths: a
// depth is held to far finer steps than a level of the same water (at a
// level of 128 to 256 m one step is 1.5e-5 m), so that the sections answer
// a small correction of the depth instead of moving in whole steps of the
// level.
XsProps xs_props_depth(const Sections& sec, int k, float d, float bed, float& n_lob, float& n_mc,
                       float& n_rob);

// xs_props_depth through node k's kept values in `memo`: a depth met again
// on unchanged points and the same bed gives the values kept for it, bit
// for bit those of a new evaluation.
XsProps xs_props_depth(const Sections& sec, XsMemo& memo, int k, float d, float bed,
                       float& n_lob, float& n_mc, float& n_rob);
// Conveyance of node k at the depths d1 and d2 above `bed`, through its
// kept values.
void xs_convey_pair(const Sections& sec, XsMemo& memo, int k, float bed, float d1, float d2,
                    float& K1, float& K2);

// xs_props plus the area, top width, perimeter and conveyance of each zone.
XsProps xs_zones(const Sections& sec, int k, float y, float& n_lob, float& n_mc, float& n_rob,
                 XsZoneValues& zones);

// ND_THALWEG(k) = the lowest point of node k's section, k = 1..nd_count.
void xs_bedbank(const Sections& sec, int nd_count, NodeArray<float>& ND_THALWEG);

// Area under the points j0..j1 of the arrays W, Z (stations and elevations,
// m) above elevation 0, m2, trapezoid by trapezoid in double: exact for
// single-precision points, so that its change is the material a section
// gained (+) or lost.
double xs_area_under(const float* W, const float* Z, int j0, int j1);

// The material under node k's section between the stations x0 and x1
// (x0 <= x1): the integral of its elevation (above 0) over them, m2, in
// double. Each segment counts with its part between x0 and x1, signed by
// its direction (an overhang counts back); beyond the section's first and
// last points the ground is taken level with them. Exact for the same
// points, so that its change between two states of the section is the
// material gained (+) or lost within the stations, wherever the points
// moved.
double xs_material(const Sections& sec, int k, double x0, double x1);
// The same for the points f..last of the arrays W, Z.
double xs_material(const float* W, const float* Z, int f, int last, double x0, double x1);
// The stations between which node k's material is measured:
// Sections::CS_XMAT, or, where they are not set, its end points' stations
// as they stand.
struct XsStations {
  double x0, x1;
};
XsStations xs_material_stations(const Sections& sec, int k);
// xs_material between those stations.
double xs_material(const Sections& sec, int k);

// The ten node arrays of one time level: the accepted ones (ND_AREA, ...)
// or the sweep iterates (ND_AREA_NEW, ...).
struct HydLevel {
  NodeArray<float>& AREA;
  NodeArray<float>& WIDTH;
  NodeArray<float>& WPERIM;
  NodeArray<float>& HRADIUS;
  NodeArray<float>& HDEPTH;
  NodeArray<float>& CONVEY;
  NodeArray<float>& VEL;
  NodeArray<float>& FROUDE;
  NodeArray<float>& FSLOPE;
  NodeArray<float>& EHEAD;
};
HydLevel hyd_accepted(NodeHydraulics& hyd);
HydLevel hyd_new(NodeHydraulics& hyd);

// Hydraulics of node k at discharge Q (m3/s) and level y (m) into the level
// `lv`: area, top width, perimeter, conveyance, hydraulic radius, velocity,
// hydraulic depth, Froude number, friction slope Q|Q|/K^2 and energy head;
// ND_BETA and the node's zone n's into hyd. A dry section gives zeros (and
// the energy head y) instead of dividing by zero.
void xs_nodehyd(const Sections& sec, NodeHydraulics& hyd, const HydLevel& lv, int k, float Q,
                float y, float grav);
// The same at depth d above `bed` (xs_props_depth), the energy head from
// the level d + bed; directly or through node k's kept section values.
void xs_nodehyd_depth(const Sections& sec, NodeHydraulics& hyd, const HydLevel& lv, int k,
                      float Q, float d, float bed, float grav);
void xs_nodehyd_depth(const Sections& sec, XsMemo& memo, NodeHydraulics& hyd, const HydLevel& lv,
                      int k, float Q, float d, float bed, float grav);

// The velocity head alpha V^2 / (2 g) that xs_nodehyd_depth adds to the
// level of node k at discharge Q and depth d above `bed`, through its kept
// section values.
float xs_vhead_depth(const Sections& sec, XsMemo& memo, int k, float Q, float d, float bed,
                     float grav);

// Zone values (ND_AREA_LOB .. ND_Q_ROB and the zone n's) of every node of
// every link of more than one node, at the accepted level.
void xs_subsec(const Network& net, const Sections& sec, NodeHydraulics& hyd, int lk_count);

// ND_BED_MANNING(k): the composite n of the bed between the bank toes at the
// level ND_STAGE(k), k = 1..nd_count.
void xs_manning(const Sections& sec, NodeHydraulics& hyd, int nd_count);

}  // namespace kvl
