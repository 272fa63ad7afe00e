#pragma once
// The grid pair phase, shared by its portable and AVX2 visitors. Internal to the engine.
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
#include <memory>

#include "engine/match_kernel.hpp"

namespace nq {

// Template components kept side by side in the grid's arrays: min(m + 1, this).
inline constexpr std::int32_t kMostStoredComponents = 8;

// Consecutive sorted positions [first, end) that share their candidate partners: each position p
// of the group is compared with positions (p, ownEnd) and [nextLo, nextHi).
struct PositionGroup {
    std::int32_t first;
    std::int32_t end;
    std::int32_t ownEnd;
    std::int32_t nextLo;
    std::int32_t nextHi;
};

// The grid's arrays for series of up to t samples, obtained once per run. Positions are int32
// (there are fewer than 2^31 templates); strides and sizes are 64-bit.
struct GridWork {
    std::int32_t storedComponents = 0;  // template components kept side by side
    std::int64_t padded = 0;            // length of each per-position array
    std::int32_t cellCapacity = 0;      // grid cells the plan may use
    std::unique_ptr<float[]> components;       // storedComponents arrays of `padded` floats
    std::unique_ptr<std::int32_t[]> order;     // template index at each sorted position
    std::unique_ptr<std::int32_t[]> cellStart; // first sorted position of each grid cell
    std::unique_ptr<PositionGroup[]> groups;   // one per occupied grid cell, and one for the rest
    std::unique_ptr<std::int32_t[]> tallies;   // per position: row and column counts at m and m + 1
};

// How large the grid's arrays are for series of up to t samples at dimension m: 64-bit sizes for
// any int32 t, with no limit of their own (only the memory there is).
struct GridSizes {
    std::int64_t capacity = 0;      // samples of the longest course
    std::int64_t padded = 0;        // per-position array length
    std::int32_t stored = 0;        // components kept side by side
    std::int64_t cellCapacity = 0;  // grid cells
    std::uint64_t bytes = 0;        // all of the work memory, the logarithm table included
};
GridSizes gridSizes(std::int32_t t, std::int32_t m);

// One course on the grid, as a visitor sees it.
struct GridPlan {
    const float* x = nullptr;
    std::int32_t n = 0;       // templates of length m + 1
    std::int32_t m = 0;
    std::int32_t stored = 0;  // components kept side by side
    std::int64_t padded = 0;  // stride of the side-by-side arrays
    float tol = 0.0f;
    const float* components = nullptr;    // component k of position s: components[k * padded + s]
    const std::int32_t* order = nullptr;  // template index at each position
    const PositionGroup* groups = nullptr;
    std::int32_t groupCount = 0;
    // Matches found for p as the visiting position (row) and as a visited one (column). The
    // visitors assign the rows and add into the columns, which the plan has zeroed.
    std::int32_t* rowM = nullptr;
    std::int32_t* rowM1 = nullptr;
    std::int32_t* columnM = nullptr;
    std::int32_t* columnM1 = nullptr;
    KernelTrace* trace = nullptr;  // where the visitor records that it ran
};

// Which templates the grid takes: all of them, or only those whose first two components are not
// NaN (their pairs with the others are counted elsewhere).
enum class GridTemplates { all, firstTwoNotNan };

// Buckets the first n templates of x (those `templates` names); needs n >= 2 and a finite tol >= 0.
GridPlan planGrid(const float* x, std::int32_t n, std::int32_t m, float tol, GridWork& grid, KernelTrace& trace,
                  GridTemplates templates = GridTemplates::all);

// Visit every candidate pair of the plan and fill its rows and columns.
void visitGridPortable(const GridPlan& plan);
void visitGridAvx2(const GridPlan& plan);

// The whole grid pair phase with the given visitor: shortcuts for tolerances that match nothing
// or everything, the plan, the visit, and the counts gathered back into template order, added
// to what countM and countM1 hold.
void gridPairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                  std::int32_t* countM1, MatchWorkspace& workspace, void (*visit)(const GridPlan&),
                  GridTemplates templates = GridTemplates::all);

// Whether positions p and q still match on the components from `first` on (those not kept side
// by side), given that they match on all before it: bit 0 at length m, bit 1 at length m + 1.
inline unsigned matchFromComponent(const GridPlan& plan, std::int32_t p, std::int32_t q, std::int32_t first) {
    const float* a = plan.x + plan.order[p];
    const float* b = plan.x + plan.order[q];
    for (std::int32_t k = first; k < plan.m; ++k) {
        if (std::fabs(a[k] - b[k]) > plan.tol) return 0;
    }
    return std::fabs(a[plan.m] - b[plan.m]) > plan.tol ? 1u : 3u;
}

}  // namespace nq
