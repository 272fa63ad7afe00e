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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/match_kernel.hpp"

namespace nq {

// Positions past the last template that the per-position arrays hold, for the vector visitor's
// blocks that reach past the end of a range.
inline constexpr std::int32_t kGridSlack = 16;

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
    std::int32_t delay = 1;   // samples between a template's components
    std::int32_t stored = 0;  // components kept side by side
    std::int64_t padded = 0;  // stride of the side-by-side arrays
    float tol = 0.0f;
    const float* components = nullptr;    // component k of position s: components[k * padded + s]
    const std::int32_t* order = nullptr;  // template index at each position
    const PositionGroup* groups = nullptr;
    std::int32_t groupCount = 0;
    std::int32_t regularGroups = 0;  // the groups of occupied cells, before the rest's
    std::int64_t candidateSpan = 0;  // the lengths of every position's two ranges, summed
    // Matches found for p as the visiting position (row) and as a visited one (column). The
    // visitors assign the rows and add into the columns, which the plan has zeroed.
    std::int32_t* rowM = nullptr;
    std::int32_t* rowM1 = nullptr;
    std::int32_t* columnM = nullptr;
    std::int32_t* columnM1 = nullptr;
    KernelTrace* trace = nullptr;  // where the visitor records that it ran
    const std::atomic<bool>* stop = nullptr;  // MatchWorkspace::stop: the visitors return once it is set
    // The visiting positions of this visit, [visitFrom, visitTo): every position, unless the
    // threads of one course share the visit (each with columns of its own).
    std::int32_t visitFrom = 0;
    std::int32_t visitTo = INT32_MAX;
};

// The first group that ends after `position`: where a visit from there begins. Groups cover the
// positions in order.
inline std::int32_t groupAfter(const GridPlan& plan, std::int32_t position) {
    const PositionGroup* group = std::partition_point(plan.groups, plan.groups + plan.groupCount,
                                                      [position](const PositionGroup& g) { return g.end <= position; });
    return static_cast<std::int32_t>(group - plan.groups);
}

// The lowest and highest component 0 and component 1 of the bucketed templates.
struct GridBounds {
    float low0;
    float high0;
    float low1;
    float high1;
};

// Where the grid's cells lie. Offsets from the lowest value are never negative, so truncation
// is the floor; the last column and row take whatever rounding puts beyond them.
struct GridCells {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float low0 = 0.0f;
    float low1 = 0.0f;
    double perWidth0 = 0.0;
    double perWidth1 = 0.0;
    std::int32_t delay = 1;  // component 1 of the template at t is t[delay]
    // The cell of the template starting at t, from its components 0 and 1.
    std::int32_t of(const float* t) const {
        const double u0 = std::min((static_cast<double>(t[0]) - low0) * perWidth0, columns - 1.0);
        const double u1 = std::min((static_cast<double>(t[delay]) - low1) * perWidth1, rows - 1.0);
        return static_cast<std::int32_t>(u0) * rows + static_cast<std::int32_t>(u1);
    }
};

// The plan's passes over every template that have vector forms, and the visitor that follows.
struct GridPasses {
    // When every sample of components 0 and 1 of the first n templates (x[0 .. n - 1 + delay]) is
    // finite, their bounds, and true.
    bool (*finiteBounds)(const float* x, std::int32_t n, std::int32_t delay, GridBounds& bounds);
    // cell[i] = cells.of(x + i) for the first n templates.
    void (*cellIndices)(const float* x, std::int32_t n, const GridCells& cells, std::int32_t* cell);
    // Visits every candidate pair of the plan and fills its rows and columns.
    void (*visit)(const GridPlan& plan);
};

bool finiteBoundsPortable(const float* x, std::int32_t n, std::int32_t delay, GridBounds& bounds);
void cellIndicesPortable(const float* x, std::int32_t n, const GridCells& cells, std::int32_t* cell);
void visitGridPortable(const GridPlan& plan);
inline constexpr GridPasses kPortableGridPasses{finiteBoundsPortable, cellIndicesPortable, visitGridPortable};
bool finiteBoundsAvx2(const float* x, std::int32_t n, std::int32_t delay, GridBounds& bounds);
void cellIndicesAvx2(const float* x, std::int32_t n, const GridCells& cells, std::int32_t* cell);
void visitGridAvx2(const GridPlan& plan);
// The AVX2 visitor's forms: 4 candidates at a time or 8, the short ones with the first blocks of
// each range visited whatever its length. visitGridAvx2 picks by the lengths of the plan's ranges
// and by the CPU. Templates of more than 8 components always go 8 at a time, in the plain form.
enum class GridVisitForm { narrow, wideShort, wide };
void visitGridAvx2Form(const GridPlan& plan, GridVisitForm form);

extern const GridPasses kAvx2GridPasses;

// Which templates the grid takes: all of them, or only those whose first two components are not
// NaN (their pairs with the others are counted elsewhere).
enum class GridTemplates { all, firstTwoNotNan };

// Buckets the first n templates of x (those `templates` names), their components `delay`
// samples apart; needs n >= 2 and a finite tol >= 0.
GridPlan planGrid(const float* x, std::int32_t n, std::int32_t m, float tol, GridWork& grid, KernelTrace& trace,
                  const GridPasses& passes = kPortableGridPasses, GridTemplates templates = GridTemplates::all,
                  std::int32_t delay = 1);

// The whole grid pair phase with the given passes, for a finite tol >= 0: the plan, the visit,
// and the counts gathered back into template order, added to what countM and countM1 hold. The
// templates' components are workspace.delay samples apart.
void gridPairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                  std::int32_t* countM1, MatchWorkspace& workspace, const GridPasses& passes,
                  GridTemplates templates = GridTemplates::all);

// Whether positions p and q still match on the components from `first` on (those not kept side
// by side), given that they match on all before it: bit 0 at length m, bit 1 at length m + 1.
inline unsigned matchFromComponent(const GridPlan& plan, std::int32_t p, std::int32_t q, std::int32_t first) {
    const float* a = plan.x + plan.order[p];
    const float* b = plan.x + plan.order[q];
    const std::int32_t delay = plan.delay;
    for (std::int32_t k = first; k < plan.m; ++k) {
        if (std::fabs(a[k * delay] - b[k * delay]) > plan.tol) return 0;
    }
    return std::fabs(a[plan.m * delay] - b[plan.m * delay]) > plan.tol ? 1u : 3u;
}

}  // namespace nq
