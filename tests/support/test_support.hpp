#pragma once
// Small helpers shared by the engine's unit tests.

#include <cstdint>
#include <vector>

#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "tests/support/float_bits.hpp"

namespace nq::test {

inline MatchCounts countsFor(std::int32_t t) {
    MatchCounts counts;
    if (!obtainMatchCounts(t, counts)) throw "cannot obtain counts";
    return counts;
}

// The counts and workspace of one run, for series of t samples at dimension m.
struct Engine {
    MatchCounts counts;
    MatchWorkspace workspace;
};

inline Engine engineFor(std::int32_t t, std::int32_t m, const MatchKernel& kernel) {
    Engine engine{countsFor(t), {}};
    if (!obtainMatchWorkspace(t, m, kernel, engine.workspace)) throw "cannot obtain a workspace";
    return engine;
}

inline std::vector<std::int32_t> firstCounts(const std::int32_t* counts, std::int32_t size) {
    return {counts, counts + size};
}

}  // namespace nq::test
