// Movable-bed roughness: the height of the dunes on a sand bed by van
// Rijn's method (critical Shields parameter from the dimensionless grain
// size, transport stage from the grain shear velocity, dune height from
// both). Pure computation, no state, no messages.
#pragma once

namespace kvl {

// Bed-form height (m) for specific gravity s, bed D50 and D90 (m), kinematic
// viscosity nu (m2/s), gravity g (m/s2), main-channel area A (m2) and
// discharge Q (m3/s), and flow depth h (m). 0 below the threshold of motion
// (transport stage <= 0), in the upper regime (>= 25), where the main channel
// is dry and where the grain Chezy coefficient is 0.
float bed_rough(float s, float D50, float D90, float nu, float g, float A, float Q, float h);

}  // namespace kvl
