#pragma once
// Whether rounding to single precision, as the files hold samples, leaves a course with far
// fewer distinct values than it was given (a large offset such as 1e8 plus unit noise, or
// timestamps), so that the estimates see a coarser course than the one given: the one rule of the
// library front ends' warning, each of which words the warning its own way.

#include <cstdint>

namespace nq {

// A course is looked at only when rounding may move one of its samples by more than this share
// of its range: half single precision's spacing at its largest magnitude.
inline constexpr double kRoundingCheck = 1e-6;

// The courses reported: the first of them (-1 for none), its distinct values as given and as
// rounded, and how many courses are reported.
struct RoundingLoss {
    std::int64_t course = -1;
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t courses = 0;
};

// Whether x[0..t-1], rounded, is looked at: NaN (missing) samples are left out; a course with an
// infinite sample or none but NaN is not.
bool roundingMayMerge(const float* rounded, std::int32_t t);

// The distinct values of x[0..n-1], NaN left out (0.0 and -0.0 are one value).
std::int64_t distinctValues(const double* x, std::int64_t n);
std::int64_t distinctValues(const float* x, std::int64_t n);

// Over s courses, course k the t samples from k * t or, with `lengths`, the lengths[k] from
// starts[k]: `given` before rounding, `rounded` after. A course is reported when it is looked at
// and rounding leaves it fewer than half its distinct values.
RoundingLoss roundingLoss(const double* given, const float* rounded, std::int64_t s, std::int32_t t,
                          const std::int64_t* starts = nullptr, const std::int32_t* lengths = nullptr);

}  // namespace nq
