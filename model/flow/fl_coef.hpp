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

// ND_DKDH of every node of every link of two or more nodes, and the ten
// row arrays of every reach at the iterate (ND_*_NEW, ND_BETA).
void fl_coef(ModelState& s, int wave_code);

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

// At a step's start: a reach marked SEG_CTRL is released where its
// accepted water surface no longer falls in the flow's direction (the
// water below has drowned the control). Released only so, a control is not
// dropped and taken again step after step, which at short steps rocked the
// reach's storage between its two nodes.
void fl_ctrl_start(ModelState& s);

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
