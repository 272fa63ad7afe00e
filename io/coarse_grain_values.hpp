#pragma once
// Coarse-graining for multiscale entropy, the one rule the data tool and the Python module share:
// a course at scale tau is the means of its consecutive, non-overlapping windows of tau samples.

#include <cstdint>

namespace nq {

// The number of windows of `scale` samples from x[offset] on in a course of t samples: a
// trailing partial window is dropped. 0 when offset >= t.
std::int32_t coarseGrainedLength(std::int32_t t, std::int32_t scale, std::int32_t offset);

// Fills y[0..coarseGrainedLength(t, scale, offset) - 1]: each the sum of its window in double
// precision in sample order divided by `scale`, rounded once to single precision. A NaN sample
// makes its window's mean NaN; infinities add as IEEE arithmetic does. scale >= 1, offset >= 0.
void coarseGrainCourse(const float* x, std::int32_t t, std::int32_t scale, std::int32_t offset, float* y);

// The scale value a coarse-grained course takes when it is rescaled: the population standard
// deviation of its samples (every sample, so that a NaN among them gives NaN).
float rescaledScale(const float* y, std::int32_t length);

}  // namespace nq
