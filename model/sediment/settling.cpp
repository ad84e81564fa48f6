// Settling velocity of a sediment grain: Stokes' law for silt up to
// 0.04 mm, above it a table of quartz settling velocities by diameter and
// water temperature, interpolated in log10 of diameter and velocity and
// linearly in temperature, then scaled to the grain's excess density.
#include <cmath>

#include "model/error/err_handler.hpp"
#include "model/sediment/sed_state.hpp"
#include "support/piecewise_linear.hpp"

namespace kvl {

namespace {

constexpr int kRows = 11;
constexpr int kCols = 5;

// Diameters in mm.
constexpr float kDiam[kRows] = {0.04f, 0.06f, 0.1f, 0.2f, 0.4f, 0.8f,
                                1.5f,  2.0f,  3.0f, 7.0f, 10.0f};

// Velocities in cm/s at 0, 10, 20, 30 and 40 degrees C.
constexpr float kVel[kRows][kCols] = {
    {0.1f, 0.14f, 0.18f, 0.23f, 0.29f},      {0.24f, 0.32f, 0.4f, 0.49f, 0.57f},
    {0.6f, 0.76f, 0.92f, 1.1f, 1.26f},       {1.8f, 2.2f, 2.5f, 2.85f, 3.2f},
    {4.6f, 5.3f, 5.8f, 6.3f, 6.7f},          {9.5f, 10.5f, 11.0f, 11.6f, 12.0f},
    {16.1f, 16.9f, 17.5f, 17.9f, 18.1f},     {19.9f, 20.3f, 20.7f, 21.1f, 21.5f},
    {25.3f, 25.6f, 25.9f, 26.2f, 26.5f},     {39.5f, 39.5f, 39.5f, 39.5f, 39.5f},
    {44.0f, 44.0f, 44.0f, 44.0f, 44.0f}};

// log10 of the table, taken once. The values are those of the running libm,
// as a call-by-call log10 gives them: the volatile read keeps the compiler
// from folding them into correctly rounded constants, which can differ in
// the last bit.
struct LogTable {
  float diam[kRows];
  float vel[kRows][kCols];
};

float runtime_log10(float x) {
  volatile float v = x;
  return std::log10(static_cast<float>(v));
}

const LogTable& log_table() {
  static const LogTable t = [] {
    LogTable l{};
    for (int r = 0; r < kRows; ++r) {
      l.diam[r] = runtime_log10(kDiam[r]);
      for (int c = 0; c < kCols; ++c) l.vel[r][c] = runtime_log10(kVel[r][c]);
    }
    return l;
  }();
  return t;
}

}  // namespace

float setvel(float d, float temp, float spgr, float visc, float spgr_water) {
  const float c = d * 1000.0f;  // mm
  float a;                      // velocity at the table's density, cm/s
  if (c <= kDiam[0] + 1e-6f) {
    a = 8.9828e-5f * (c * c) / visc;
  } else {
    // Rows r - 1 and r (numbered from 1 as in the table) around the
    // diameter: the first row at or above it, the last pair beyond 10 mm.
    const int r = static_cast<int>(pl_segment(kDiam, c, PlKnot::ends_segment)) + 1;
    const LogTable& lg = log_table();
    const float d0 = lg.diam[r - 2];
    const float d1 = lg.diam[r - 1];
    const float x = (std::log10(c) - d0) / (d1 - d0);

    // Column j and fraction t towards column j + 1. The table spans 0 to
    // 40 degrees C; colder or warmer water takes the nearest column.
    const float tt = temp / 10.0f + 1.0f;
    int j;
    float t;
    if (!(tt > 1.0f)) {
      j = 1;
      t = 0.0f;
    } else if (tt >= static_cast<float>(kCols)) {
      j = kCols - 1;
      t = 1.0f;
    } else {
      j = static_cast<int>(tt);
      t = tt - static_cast<float>(j);
    }
    float v[2];
    for (int m = 0; m < 2; ++m) {
      const int col = j - 1 + m;
      const float v0 = lg.vel[r - 2][col];
      const float v1 = lg.vel[r - 1][col];
      v[m] = v0 + x * (v1 - v0);
    }
    a = std::pow(10.0f, (1.0f - t) * v[0] + t * v[1]);
  }

  if (spgr - spgr_water <= 0.0f) {
    err_handler("setvel", "Specific gravity of sediment is equal or less than one");
  }
  return std::sqrt((spgr - spgr_water) / 1.65f) * a / 100.0f;
}

}  // namespace kvl
