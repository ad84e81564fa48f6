// Coefficients of the unsteady equations: the previous-level terms, the
// lateral inflow and the linearised rows of every reach.
//
// Reach i joins node i to node i + 1 of one link. Each reach has a
// continuity and a momentum equation, discretised by a four-point implicit
// scheme (time weight RUN_PSI, spatial weights SEG_WCONT for storage and
// velocity, SEG_WMOM for friction) and linearised around the iterate into
// two rows DH1 dh_i + DQ1 dQ_i + DH2 dh_i+1 + DQ2 dQ_i+1 = RES.
#pragma once

#include "model/state.hpp"

namespace kvl {

// The front share SEG_WFRONT of every reach, once at set-up, from the
// normal flow on the reach's bed slope in its upper node's section full to
// the banks (velocity V): half of 1 - Cr (Cr between 0 and 1), with Cr the
// Courant number of a kinematic wave (5/3 V times KVL_RUN_TIMESTEP_SECONDS
// over the reach's length), times (K - 5) / 15, between 0 and 1, with K
// the kinematic wave number S0 L g / V^2; 0 on a reach whose bed does not
// fall. See fl_continuity_row.
void fl_wfront(ModelState& s);

// SEG_PSIDX = RUN_PSI / RC_LENGTH of every reach (0 at a reach of length
// 0, which has no 1/dx terms).
void fl_psidx(ModelState& s);

// Previous-level terms SEG_CONT_OLD and SEG_MOM_OLD of every reach, from
// the accepted node values and ND_BETA_OLD. SEG_CONT_OLD is the flux term
// alone (0 with RUN_PSI 1): the previous level's storage enters fl_coef's
// residual through each node's change of area. Wave code 3 takes the dynamic
// form where both accepted Froude numbers are below 0.9; otherwise (and
// with wave code 1) the diffusion form.
void fl_rhs(ModelState& s, int wave_code);

// Lateral inflow of sweep `sweep` (1-based): SEG_CONT_LAT = SEG_CONT_OLD +
// the reach's share of BC_INFLOW, ramped by BC_RAMP over sweeps 1 to 4. At a
// reach of length 0 SEG_CONT_LAT is that share itself, in m3/s.
void fl_latq(ModelState& s, int sweep);

// Continuity row of reach i (length > 0) at the iterate. The water a reach
// holds per metre is (1 - w) A1 + w A2 (w = SEG_WCONT, 0.5) less f times the
// amount by which A1 exceeds A2 (f = SEG_WFRONT, fl_front_excess): a rise on a reach that
// carries its floods fast runs down it as a kinematic wave, and the water at
// its upper node has not yet reached its lower half. With the water held by
// the nodes' areas alone, such a rise fills half the reach at once, and
// where the wave crosses less than half the reach in a step, that water is
// drawn up through the lower node, against the flow. The storage is a
// function of the two nodes' areas, the same at every level, so the reach
// keeps its water exactly.
// The amount by which A1 exceeds A2, taken smoothly through 0 (within
// about a twentieth of their sum), and its derivatives by A1 and A2.
float fl_front_excess(float A1, float A2, float& dA1, float& dA2);
void fl_continuity_row(ModelState& s, int i);

// ND_DKDH of every node of every link of two or more nodes, and the ten
// row arrays of every reach at the iterate (ND_*_NEW, ND_BETA).
void fl_coef(ModelState& s, int wave_code);

// What node i's depth carries at control, on a bed slope S0 in the flow's
// direction: the larger of the critical discharge A sqrt(g A / T) and the
// normal discharge K sqrt(S0) (S0 > 0), at the iterate, and its slope with
// depth (ND_DKDH for the normal discharge).
struct NodeControl {
  float q, dqdh;
};
NodeControl fl_node_control(const NodeHydraulics& h, int i, float bed_slope, float g);

// Control row of reach i (called by fl_coef after the reach's rows): where
// node i, at the head of a reach of length dx > 0, passes more than its
// depth carries at control, Qc = the larger of the critical discharge
// A sqrt(g A / T) and the normal discharge K sqrt(S0) on the bed slope S0,
// SEG_CTRL is set for the rest of the step and the momentum row becomes
// dQ_i - Qc' dh_i = Qc - Q_i. Flow up the reach (Q_i+1 < 0) takes the
// same control at node i+1 on the bed slope the other way (SEG_CTRL 2):
// dQ_i+1 + Qc' dh_i+1 = -Qc - Q_i+1; a reach marked 1 whose lower node draws
// water up beyond that node's control turns to 2. A marked reach keeps its
// control row while Qc' > 0.
void fl_ctrl(ModelState& s, int i);

// Floor row of reach i (called by fl_coef after the control rows): where
// node i stands at its minimum depth above the water of node i + 1 and
// passes no more than that depth carries at control, the node is dry: its
// momentum row becomes dh_i = ND_HMIN - depth, and the reach below drains
// on what reaches the node (the reach's momentum would otherwise ask its
// level to meet the lower node's, water the node does not have, and a
// control row a depth below the minimum).
void fl_floor_row(ModelState& s, int i);

// At a step's start: a reach marked SEG_CTRL is released where its
// accepted water surface no longer falls in the flow's direction (the
// water below has drowned the control). Released only so, a control is not
// dropped and taken again step after step, which at short steps rocked the
// reach's storage between its two nodes.
void fl_ctrl_start(ModelState& s);

// Controls of the inflowing ends of every junction (called by fl_coef):
// an end X (the last node of a link of two or more nodes) whose discharge
// into the junction is more than its depth carries at control (the larger
// of the critical discharge and the normal discharge on the bed slope of
// the reach above it) drops into the junction: ND_END_CTRL(X) is set and
// the network solution takes X's discharge from its control row instead of
// tying X's level to the junction's. Released where the junction's level
// has risen to X's. Where the junction's bed J stands more than 5 cm above
// X's, X's water passes a crest instead (ND_END_CTRL(X) = 2): while the
// heads above the crest on the two sides differ (the lower less than 0.8
// of the upper, X below the crest counting as 0), X's discharge is the
// crest's critical flow at the upper head, drowned by the lower one
// (negative where the junction's water spills back toward X); once the
// heads come within 0.9 of each other, the levels are tied again.
void fl_end_ctrl(ModelState& s);
// The control of end X held by fl_end_ctrl (ND_END_CTRL(X) = 1), at the
// iterate.
NodeControl fl_end_control(const ModelState& s, int X);
// The crest row of end X over junction bed J (ND_END_CTRL(X) = 2) at the
// iterate: the crest's discharge q and its slopes a with X's level and b
// with the junction's.
struct CrestRow {
  float q = 0.0f, a = 0.0f, b = 0.0f;
};
CrestRow fl_crest_row(const ModelState& s, int X, int J);

// Friction weight SEG_WMOM of every reach from KVL_RUN_SMALLDEPTH: 1 the
// chain-depth rule at ND_DEPTH_NEW, 2 zero, any other value 0.5.
void fl_theta(ModelState& s);

// The weight fl_theta gives at the depths `depth`.
float fl_theta_weight(const ModelState& s, const NodeArray<float>& depth);

// The chain-depth rule: min(0.7 h^0.75, 0.5) with h the mean of `depth`
// over the first nodes of the reaches of the links of every LK_CHAIN row;
// 0.5 when the chains hold no reach.
float fl_chain_weight(const Network& net, const NodeArray<float>& depth);

// dK/dh of node k at depth d above `bed`: central difference of the
// conveyance over d - delta .. d + delta, divided by the difference of the
// two depths as held in single precision. Where the two round to one value
// (a zero step) the step is widened until they differ.
float fl_kslope(const Sections& sec, int k, float d, float bed, float delta);
// The same through node k's kept section values.
float fl_kslope(const Sections& sec, XsMemo& memo, int k, float d, float bed, float delta);

}  // namespace kvl
