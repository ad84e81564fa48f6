// Piecewise-linear table lookup.
#include "support/piecewise_linear.hpp"

namespace kvl {

std::size_t pl_segment(std::span<const float> xs, float x, PlKnot knot) {
  const std::size_t n = xs.size();
  // The search covers xs[1]..xs[n-2] and falls back to n - 1. With xs {0,1,2} and x = 1,
  // starts_segment gives 2 and ends_segment gives 1.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const bool right_end = knot == PlKnot::starts_segment ? xs[i] > x : xs[i] >= x;
    if (right_end) return i;
  }
  return n - 1;
}

float pl_lerp(float x0, float y0, float x1, float y1, float x) {
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

float pl_lookup(std::span<const float> xs, std::span<const float> ys, float x, PlKnot knot) {
  const std::size_t i = pl_segment(xs, x, knot);
  // Outside the table the end segment's line is extended.
  return pl_lerp(xs[i - 1], ys[i - 1], xs[i], ys[i], x);
}

}  // namespace kvl
