#pragma once
// The windowed pair scan, shared by its portable and AVX2 pair phases. Internal to the engine.
//
// Templates whose first two components are finite are bucketed on a grid: columns at least tol
// wide over component 0, each cut into cells of at least tol / split over component 1. A
// matching pair therefore lies at most one column and `split` cells apart, and since the cells
// of a column are consecutive in the sorted order, the partners a template can have form two
// ranges of positions: the rest of its own column's near cells, and the near cells of the next
// column. Each pair is visited once, from the lower position. Templates with a non-finite
// component 0 or 1 go after all others and are compared with every template. Every visited pair
// gets the reference's exact test, so the counts are the reference's counts.

#include <cmath>
#include <cstdint>

#include "engine/match_kernel.hpp"

namespace nq {

struct WindowedPlan {
    const float* x = nullptr;
    std::int32_t n = 0;         // templates of length m + 1
    std::int32_t m = 0;
    std::int32_t stored = 0;    // components kept side by side
    std::int32_t padded = 0;    // stride of the side-by-side arrays
    float tol = 0.0f;
    const float* components = nullptr;  // component k of position s: components[k * padded + s]
    const std::int32_t* order = nullptr;  // template index at each position
    const PositionGroup* groups = nullptr;
    std::int32_t groupCount = 0;
    // Matches found for p as the visiting position (row) and as a visited one (column). The
    // phases assign the rows and add into the columns, which the plan has zeroed.
    std::int32_t* rowM = nullptr;
    std::int32_t* rowM1 = nullptr;
    std::int32_t* columnM = nullptr;
    std::int32_t* columnM1 = nullptr;
};

// Buckets the first n templates of x; needs n >= 2 and a finite tol >= 0.
WindowedPlan planWindows(const float* x, std::int32_t n, std::int32_t m, float tol, MatchWorkspace& workspace);

void pairPhasePortable(const WindowedPlan& plan);
void pairPhaseAvx2(const WindowedPlan& plan);
bool cpuHasAvx2();

// matchLastTemplate, 8 templates at a time.
void matchLastTemplateAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM);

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
