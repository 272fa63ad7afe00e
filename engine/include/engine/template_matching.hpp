#pragma once
// Template matching over one time course: fills MatchCounts for templates of length m and m + 1.

#include <cstdint>

#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"

namespace nq {

// Counts, for every template of one course x[0..t-1], the other templates within `tol`
// (Chebyshev distance, inclusive) at lengths m and m + 1, with the workspace's kernel; every
// kernel gives the same counts. Resets `counts` first. Returns sumM: the single-precision sum of
// countM[0..n-1] as the pair phase left them, before the last length-m template (start n = t - m)
// is matched. Needs m >= 2, t >= m, counts.length >= t and a workspace obtained for at least t
// samples at dimension m.
float countTemplateMatches(const float* x, std::int32_t t, std::int32_t m, float tol, MatchCounts& counts,
                           MatchWorkspace& workspace);

// Whether matching a course at tolerance tol needs the kernel's work memory: a NaN or negative
// tolerance matches nothing and +infinity everything, so countTemplateMatches counts such
// courses without the kernel's pair phase (the one place this rule is taken), and a workspace
// obtained for 0 samples serves them at any length.
bool toleranceNeedsWork(float tol);

}  // namespace nq
