#pragma once
// The scale values that time-course files are written with, computed the same way by every
// writer (the data tool and the Python module), so that the same samples get the same bits.

#include <cstddef>

namespace nq {

// Population (n) or, with `sample`, sample (n - 1) standard deviation of x[0..n-1], summed in
// double from the single-precision samples in ascending order and rounded once. With
// `finiteOnly` NaN and infinite samples are left out and n counts the finite ones.
float standardDeviation(const float* x, std::size_t n, bool sample, bool finiteOnly = false);

}  // namespace nq
