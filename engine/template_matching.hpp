#pragma once
// Template matching over one time course: fills MatchCounts for templates of length m and m + 1.

#include <cstdint>

#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"

namespace nq {

// Counts, for every template of one course x[0..t-1], the other templates within `tol`
// (Chebyshev distance, inclusive) at lengths m and m + 1, with the workspace's kernel; every
// kernel gives the same counts. Resets `counts` first. Returns sumM: the single-precision sum of
// countM[0..n-1] as the pair scan left them, before the last length-m template (start n = t - m)
// is matched. Needs m >= 2, t >= m, counts.length >= t and, for a windowed kernel, a workspace
// obtained for at least t samples at this m.
float countTemplateMatches(const float* x, std::int32_t t, std::int32_t m, float tol, MatchCounts& counts,
                           MatchWorkspace& workspace);

// The literal pair scan over the first n = t - m templates: every pair i < j once, raising
// countM and countM1 of both. Kept as the oracle for the faster kernels.
void referencePairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1);

// The same counts, visiting only the pairs that can match. Writes countM[0..n-1] and
// countM1[0..n-1] whole.
void windowedPairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                      std::int32_t* countM1, MatchWorkspace& workspace);

// The single-precision sum of counts[0..n-1] (each count >= 0), added in ascending order.
float sumCounts(const std::int32_t* counts, std::int32_t n);

// After any pair scan: matches the last length-m template (start n), which has no (m+1)-th
// sample, against templates 0..n-1, raising countM of both.
void matchLastTemplate(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM);

}  // namespace nq
