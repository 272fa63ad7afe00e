#pragma once
// Small helpers shared by the unit tests.

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/match_counts.hpp"

namespace nq::testing {

inline std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The NaN a single-precision 0 / 0 gives on x86: sign bit set.
inline constexpr std::uint32_t kDefaultNaN = 0xFFC00000u;

inline MatchCounts countsFor(std::int32_t t) {
    MatchCounts counts;
    if (!obtainMatchCounts(t, counts)) throw "cannot obtain counts";
    return counts;
}

inline std::vector<std::int32_t> firstCounts(const std::int32_t* counts, std::int32_t size) {
    return {counts, counts + size};
}

}  // namespace nq::testing
