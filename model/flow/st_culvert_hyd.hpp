// Culvert barrel hydraulics: circular and box barrel geometry, critical and
// normal depth in a barrel, the inlet-control headwater of FHWA HDS-5 with
// its coefficient table, the discharge limit of unsubmerged inlet flow and
// the barrel depth of each culvert flow type.
//
// D is the rise (diameter) CL_RISE and B the span CL_SPAN, in m; q is the
// discharge of one barrel, m3/s. Headwaters are m above the inlet invert.
// Barrel codes 1 to 3 are circular, 8 to 13 box.
#pragma once

#include "model/state.hpp"

namespace kvl {

// Inlet-control coefficients of a barrel code and inlet code.
struct CulvertCoef {
  float K = 0.0f, M = 0.0f, c = 0.0f, Y = 0.0f, Ks = 0.0f;
};
// All five are 0 for a code pair outside the table (and for a box code in
// st_pipe_coef or a circular code in st_box_coef).
CulvertCoef st_pipe_coef(int t, int inlet);
CulvertCoef st_box_coef(int t, int inlet);

// Unit constant of the inlet-control discharge term: 1.8113089 for metric
// units (UNITS_US 0), 1 otherwise.
float st_cl_ku(int units_us);

// Critical flow in a barrel: depth yc, velocity head hc, area and top width
// at yc, and the critical slope (q n / (k A R^(2/3)))^2.
struct BarrelCritical {
  float yc = 0.0f, hc = 0.0f, A = 0.0f, T = 0.0f, slope = 0.0f;
};

// Circular barrel at depth y (full at y >= D).
float st_pipe_area(float y, float D);
float st_pipe_width(float y, float D);
float st_pipe_perim(float y, float D);
float st_pipe_rh(float y, float D);
BarrelCritical st_pipe_yc(float q, float n, float D, float grav, float manning_k);
float st_pipe_yn(float q, float n, float S, float D, float manning_k);
// Headwater of the steady relation (unsubmerged, blended, submerged by Q').
float st_pipe_inlet(int t, int inlet, float q, float S0, float D, float yc, float hc, int units_us);
// Unsubmerged headwater without the critical-energy term.
float st_pipe_hwu(int t, int inlet, float q, float S0, float D, int units_us);

// Box barrel at depth y (full at y >= D).
float st_box_area(float y, float B, float D);
float st_box_perim(float y, float B, float D);
float st_box_rh(float y, float B, float D);
BarrelCritical st_box_yc(float q, float n, float B, float D, float grav, float manning_k);
float st_box_yn(float q, float n, float S, float B, float D, float manning_k);
float st_box_inlet(int t, int inlet, float q, float S0, float B, float D, float yc, float hc,
                   int units_us);
float st_box_hwu(int t, int inlet, float q, float S0, float B, float D, int units_us);

// One barrel of culvert record k: the circular or box routines by its code.
struct Barrel {
  int t = 0;       // CL_TYPE
  int inlet = 0;   // CL_INLET
  float D = 0.0f;  // rise
  float B = 0.0f;  // span
  bool circular() const { return t >= 1 && t <= 3; }
  // Box codes 9 to 13 take the second unsubmerged inlet form, K D Q'^M.
  bool form2() const { return t >= 9 && t <= 13; }
  float area(float y) const;
  float rh(float y) const;
  float width(float y) const;  // the span for a box
  BarrelCritical critical(float q, float n, float grav, float manning_k) const;
  float normal(float q, float n, float S, float manning_k) const;
  float inlet_head(float q, float S0, float yc, float hc, int units_us) const;
  float hwu(float q, float S0, int units_us) const;
  CulvertCoef coef() const;
};
Barrel st_barrel(const StructureRecords& st, int k);

// CL_QLIM of every culvert link: the barrel discharge at which Q' = 3.5.
void st_cl_init(StructureRecords& st, const Network& net, int units_us);

// Barrel depth from the inlet energy E (m above the invert) for flow type 4:
// the depth whose energy (1 + ke) V^2 / (2 g) + y equals E, or y0 when y0 is
// below 0.1 or no such depth lies between E/2 and E.
float st_cl_ebal(const Barrel& b, float y0, float E, float q, float ke, float grav);

// Barrel depth of culvert k at node S for its current CL_FLOWTYPE, from the
// iterates of U = S - 1.
float st_cl_depth(ModelState& s, int k, int S, float q);

}  // namespace kvl
