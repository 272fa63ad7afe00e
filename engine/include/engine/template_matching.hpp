#pragma once
// Template matching over one time course: fills MatchCounts for templates of length m and m + 1.

#include <cstdint>

#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"

namespace nq {

// Counts, for every template of one course x[0..t-1], the other templates within `tol`
// (Chebyshev distance, inclusive) at lengths m and m + 1, with the workspace's kernel; every
// kernel gives the same counts. A template's components are `delay` samples apart: template i is
// x[i], x[i + delay], ..., x[i + (m - 1) delay] at length m, and x[i + m delay] is its last
// component at length m + 1. There are n = t - m delay templates of length m + 1 and n + delay
// of length m; countM[0..n+delay-1] and countM1[0..n-1] are filled. Resets `counts` first.
// Returns sumM: the single-precision sum of countM[0..n-1] as the pair phase left them, before
// the length-m templates without an (m+1)-th component (starts n..n+delay-1) are matched. Needs
// m >= 2, delay >= 1, t >= m delay, counts.length >= t and a workspace obtained for at least t
// samples at dimension m.
float countTemplateMatches(const float* x, std::int32_t t, std::int32_t m, float tol, MatchCounts& counts,
                           MatchWorkspace& workspace, std::int32_t delay = 1);

// Whether matching a course at tolerance tol needs the kernel's work memory: a NaN or negative
// tolerance matches nothing and +infinity everything, so countTemplateMatches counts such
// courses without the kernel's pair phase (the one place this rule is taken), and a workspace
// obtained for 0 samples serves them at any length.
bool toleranceNeedsWork(float tol);

}  // namespace nq
