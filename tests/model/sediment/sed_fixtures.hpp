// Small builders for the sediment tests: class arrays from a list (class 1
// first) and a NaN/infinity check over the classes in use.
#pragma once

#include <cmath>
#include <initializer_list>

#include "model/sediment/sed_state.hpp"

namespace sedtest {

inline kvl::SedClassArray classes(std::initializer_list<float> v) {
  kvl::SedClassArray a{};
  int k = 1;
  for (float x : v) a[k++] = x;
  return a;
}

inline kvl::SedClassLimits limits(std::initializer_list<float> v) {
  kvl::SedClassLimits a{};
  int k = 1;
  for (float x : v) a[k++] = x;
  return a;
}

inline bool all_finite(const kvl::SedClassArray& a) {
  for (float x : a)
    if (!std::isfinite(x)) return false;
  return true;
}

inline bool all_zero(const kvl::SedClassArray& a) {
  for (float x : a)
    if (x != 0.0f) return false;
  return true;
}

}  // namespace sedtest
