#pragma once
// Coarse-graining for multiscale entropy: a course at scale tau is the means of its consecutive,
// non-overlapping windows of tau samples.

#include <cstdint>

#include "io/time_course_file.hpp"

namespace nq::data {

// Fills `out` with the courses of `set` coarse-grained at `scale` (>= 1): t / scale samples each
// (a trailing partial window is dropped), each the sum of its window in double precision in
// sample order divided by `scale`, rounded once to single precision. A NaN sample makes its
// window's mean NaN; infinities add as IEEE arithmetic does. Each course keeps its scale value,
// or with `rescale` takes the population standard deviation of its coarse-grained samples.
// False when the memory cannot be had.
bool coarseGrain(const TimeCourseSet& set, std::int32_t scale, bool rescale, TimeCourseSet& out);

}  // namespace nq::data
