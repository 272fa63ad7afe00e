#pragma once
// Results are compared as bit patterns, so that a NaN's sign and -0 count.

#include <bit>
#include <cstdint>

namespace nq::test {

inline std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The NaN a single-precision 0 / 0 gives on x86: sign bit set.
inline constexpr std::uint32_t kDefaultNaN = 0xFFC00000u;

}  // namespace nq::test
