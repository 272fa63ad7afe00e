#pragma once
// The embedding dimension and tolerance factor a measurement starts from, and the least
// dimension the engine measures with; every front end reads them here.

#include <cstdint>

namespace nq {

// Templates of one sample have no shape to match: the engine measures from m = 2 on.
inline constexpr std::int32_t kLeastDimension = 2;
inline constexpr std::int32_t kDefaultDimension = 2;
// Tolerance 0.2 times each course's scale value (commonly its standard deviation), the factor
// most studies use.
inline constexpr float kDefaultToleranceFactor = 0.2f;

}  // namespace nq
