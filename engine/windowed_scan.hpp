#pragma once
// The windowed pair scan, shared by its portable and AVX2 pair phases. Internal to the engine.
//
// Templates whose first two components are finite are bucketed into columns by component 0,
// columns at least tol wide, so a matching pair lies in one column or in two neighbouring ones;
// each column is sorted by component 1, so the partners a template can have there form one
// contiguous window. Each pair is visited once: inside its column from the lower sorted
// position, across columns from the lower column. Templates with a non-finite component 0 or 1
// go after all others and are compared with every template. The final test of each visited
// pair is the reference's exact test, so the counts are the reference's counts.

#include <cmath>
#include <cstdint>

#include "engine/match_kernel.hpp"

namespace nq {

struct WindowedPlan {
    const float* x = nullptr;
    std::int32_t n = 0;         // templates of length m + 1
    std::int32_t m = 0;
    std::int32_t nRegular = 0;  // positions [0, nRegular) are bucketed; the rest are compared with all
    std::int32_t stored = 0;    // components kept side by side
    std::int32_t padded = 0;    // stride of the side-by-side arrays
    float tol = 0.0f;
    const float* components = nullptr;  // component k of position s: components[k * padded + s]
    const std::int32_t* order = nullptr;
    // Position p is compared with positions (p, ownEnd[p]) and [nextLo[p], nextHi[p]).
    const std::int32_t* ownEnd = nullptr;
    const std::int32_t* nextLo = nullptr;
    const std::int32_t* nextHi = nullptr;
    // Matches found for p as the visiting position (row) and as a visited one (column).
    std::int32_t* rowM = nullptr;
    std::int32_t* rowM1 = nullptr;
    std::int32_t* columnM = nullptr;
    std::int32_t* columnM1 = nullptr;
};

// Sorts and windows the first n templates of x; needs n >= 2 and a finite tol >= 0.
WindowedPlan planWindows(const float* x, std::int32_t n, std::int32_t m, float tol, MatchWorkspace& workspace);

void pairPhasePortable(const WindowedPlan& plan);
void pairPhaseAvx2(const WindowedPlan& plan);
bool cpuHasAvx2();

// Whether positions p and q still match on the components from `first` on (those not kept side
// by side), given that they match on all before it: bit 0 at length m, bit 1 at length m + 1.
inline unsigned matchFromComponent(const WindowedPlan& plan, std::int32_t p, std::int32_t q, std::int32_t first) {
    const float* a = plan.x + plan.order[p];
    const float* b = plan.x + plan.order[q];
    for (std::int32_t k = first; k < plan.m; ++k) {
        if (std::fabs(a[k] - b[k]) > plan.tol) return 0;
    }
    return std::fabs(a[plan.m] - b[plan.m]) > plan.tol ? 1u : 3u;
}

}  // namespace nq
