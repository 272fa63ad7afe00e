#pragma once
// Per-template match counters shared by every measurement of a run.

#include <cstdint>
#include <memory>

namespace nq {

// Two arrays of `length` counters: countM[i] is how many other templates of length m match
// template i, countM1[i] the same for length m + 1. The run owns them; a measurement resets
// and refills them, so they are obtained once per run, not once per course.
struct MatchCounts {
    std::int32_t length = 0;
    std::unique_ptr<std::int32_t[]> countM;
    std::unique_ptr<std::int32_t[]> countM1;
};

// Obtains both arrays for series of t samples. Returns false, leaving `counts` empty, when the
// memory cannot be had.
bool obtainMatchCounts(std::int32_t t, MatchCounts& counts);

}  // namespace nq
