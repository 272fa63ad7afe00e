#pragma once
// Sample entropy and approximate entropy of one time course, with every rounding fixed so that
// the same samples give the same bits on every build, kernel and machine.

#include <cstdint>

#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"

namespace nq {

struct CourseEntropy {
    float sampleEntropy;
    float approximateEntropy;
};

// Measures one course x[0..t-1] with tolerance scale * r, matching with the workspace's kernel,
// the templates' components `delay` samples apart (countTemplateMatches). Needs m >= 2,
// delay >= 1, t >= m delay, counts.length >= t and a workspace obtained for t and m. Degenerate
// courses give IEEE special values, never an error.
CourseEntropy measureTimeCourse(const float* x, std::int32_t t, std::int32_t m, float r, float scale,
                                MatchCounts& counts, MatchWorkspace& workspace, std::int32_t delay = 1);

// From finished counts: the mean log match fraction at length m (over the n + delay templates of
// that length, n = t - m delay) minus that at length m + 1 (over the n templates of that length).
// `logOnePlus`, when given, holds ln(k + 1) for every count k that can occur, computed with
// std::log: the result is then the same bits, without a logarithm per term.
float approximateEntropy(const MatchCounts& counts, std::int32_t t, std::int32_t m,
                         const double* logOnePlus = nullptr, std::int32_t delay = 1);

// The approximate entropies of `courses` courses' finished counts (counts[c] of a course of t[c]
// samples, all at dimension m and delay), each the same bits as approximateEntropy gives it; with
// a table, the sums of several courses advance together, which hides their latency.
void approximateEntropies(const MatchCounts* counts, const std::int32_t* t, std::int32_t courses, std::int32_t m,
                          const double* logOnePlus, float* entropies, std::int32_t delay = 1);

// How many courses a run counts before it forms their estimates together.
inline constexpr std::int32_t kCoursesTogether = 4;

// Both estimates of courses counted one by one (countTemplateMatches with this workspace gave
// sumM[c] and counts[c] for a course of t[c] samples): entropies[c] is what measureTimeCourse
// would have given.
void finishTimeCourses(const float* sumM, const MatchCounts* counts, const std::int32_t* t, std::int32_t courses,
                       std::int32_t m, MatchWorkspace& workspace, CourseEntropy* entropies, std::int32_t delay = 1);

// ln(sumM / sumM1), where sumM1 is summed here from the finished length-(m+1) counts.
float sampleEntropy(float sumM, const MatchCounts& counts, std::int32_t t, std::int32_t m, std::int32_t delay = 1);

}  // namespace nq
