#pragma once
// Cross-sample entropy's counts: matches between the templates of one course and those of another.

#include <cstdint>

namespace nq {

struct CrossPairs {
    std::int64_t pairsM = 0;   // pairs within the tolerance at length m
    std::int64_t pairsM1 = 0;  // and at length m + 1
};

// Over the templates of x starting at 0..nx - m delay - 1 and those of y starting at
// 0..ny - m delay - 1, their components `delay` samples apart (each template has m + 1
// components, so both counts are over the same templates; delay >= 1, nx, ny >= m delay):
// the pairs (i, j) whose Chebyshev distance at length m, and at m + 1, is at most tol. Each
// difference is a single-precision subtraction, a NaN difference is left out of the maximum, and
// the comparison is inclusive, as the engine matches templates of one course. Every pair of an
// x template with a y template is compared once: O(nx ny m), a plain scan for now.
CrossPairs countCrossMatches(const float* x, std::int32_t nx, const float* y, std::int32_t ny, std::int32_t m,
                             float tol, std::int32_t delay = 1);

}  // namespace nq
