// Piecewise-linear tables: a list of increasing abscissas with their
// ordinates, read between neighbouring points and extended along the end
// segments beyond the first and the last point. Formula tables, settling
// velocities, rating curves and structure laws are all read through these.
#pragma once
#include <cstddef>
#include <span>

namespace kvl {

// Where a value that is itself a table abscissa is read: in the segment it
// starts (the first point strictly above it is the segment's right end) or
// in the segment it ends (the first point at or above it). The two give the
// same value in exact arithmetic; each table keeps the rule of its formula
// so that its results stay the same to the last bit.
enum class PlKnot { starts_segment, ends_segment };

// Index i, 1 <= i <= n - 1, of the right end of the segment of xs (n >= 2
// increasing values) that x falls in under `knot`: x below xs[1] gives 1,
// x beyond the last point gives n - 1.
std::size_t pl_segment(std::span<const float> xs, float x, PlKnot knot);

// The line through (x0, y0) and (x1, y1) at x, in the order
// y0 + (x - x0) (y1 - y0) / (x1 - x0).
float pl_lerp(float x0, float y0, float x1, float y1, float x);

// ys at x: pl_lerp on the segment pl_segment finds. xs and ys have the
// same length n >= 2.
float pl_lookup(std::span<const float> xs, std::span<const float> ys, float x, PlKnot knot);

}  // namespace kvl
