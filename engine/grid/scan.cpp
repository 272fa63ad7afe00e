#include "engine/grid/grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "engine/course_threads.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/vector_paths.hpp"

namespace nq {
namespace {

// Cells are this much wider than tol (or tol / split), so that rounding in a cell index can never
// put a matching pair further apart than the windows look.
constexpr double kCellMargin = 1.0 + 0x1p-10;
// Component 1 is cut into up to this many cells per column width: finer cells, fewer candidates.
constexpr std::int32_t kMostSplit = 4;

bool finite(float v) { return std::isfinite(v); }

// Bounds of components 0 and 1 over the templates with both finite, which go first in `order`
// in index order, the others at its end; returns how many go first. With numbersFirst,
// templates whose component 0 or 1 is NaN are left out, and `n` becomes the number taken.
std::int32_t partitionRegular(const float* x, std::int32_t& n, std::int32_t delay, std::int32_t* order,
                              GridBounds& bounds, bool numbersFirst) {
    std::int32_t nRegular = 0;
    std::int32_t special = n;
    GridBounds b{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (std::int32_t i = 0; i < n; ++i) {
        if (numbersFirst && (std::isnan(x[i]) || std::isnan(x[i + delay]))) continue;
        if (finite(x[i]) && finite(x[i + delay])) {
            b.low0 = std::min(b.low0, x[i]);
            b.high0 = std::max(b.high0, x[i]);
            b.low1 = std::min(b.low1, x[i + delay]);
            b.high1 = std::max(b.high1, x[i + delay]);
            order[nRegular++] = i;
        } else {
            order[--special] = i;
        }
    }
    // Templates left out leave a gap between the two kinds: close it.
    std::copy(order + special, order + n, order + nRegular);
    n = nRegular + (n - special);
    bounds = b;
    return nRegular;
}

struct ScatterArrays {
    const float* x;
    const std::int32_t* order;  // null for the identity
    const std::int32_t* cellBefore;
    std::int32_t* cellStart;
    std::int32_t* sorted;
    std::int32_t* cellAfter;
    float* components;
    std::int64_t padded;
    std::int32_t delay;
};

// The counting sort's scatter: each template to the next free position of its cell, with its
// cell and its components. kStored > 0 fixes the components kept at compile time (m = 2 and 3,
// without a delay).
template <std::int32_t kStored>
void scatterByCell(const ScatterArrays& a, std::int32_t nRegular, std::int32_t storedAtRun) {
    const std::int32_t stored = kStored > 0 ? kStored : storedAtRun;
    const std::int32_t delay = kStored > 0 ? 1 : a.delay;
    for (std::int32_t s = 0; s < nRegular; ++s) {
        const std::int32_t cell = a.cellBefore[s];
        const std::int32_t to = a.cellStart[cell + 1]++;
        const std::int32_t i = a.order == nullptr ? s : a.order[s];
        a.sorted[to] = i;
        a.cellAfter[to] = cell;
        for (std::int32_t k = 0; k < stored; ++k) a.components[k * a.padded + to] = a.x[i + k * delay];
    }
}

}  // namespace

// The bounds of x[begin .. end-1] (begin < end), and whether every one of them is finite.
bool finiteRange(const float* x, std::int32_t begin, std::int32_t end, float& low, float& high) {
    bool allFinite = true;
    low = x[begin];
    high = x[begin];
    for (std::int32_t i = begin; i < end; ++i) {
        allFinite = allFinite && finite(x[i]);
        low = std::min(low, x[i]);
        high = std::max(high, x[i]);
    }
    return allFinite;
}

bool finiteBoundsPortable(const float* x, std::int32_t n, std::int32_t delay, GridBounds& bounds) {
    if (delay != 1) {
        // Component 0 covers x[0 .. n-1] and component 1 x[delay .. n-1+delay].
        return finiteRange(x, 0, n, bounds.low0, bounds.high0) &&
               finiteRange(x, delay, n + delay, bounds.low1, bounds.high1);
    }
    // Component 0 covers x[0 .. n-1] and component 1 x[1 .. n]: both share x[1 .. n-1].
    float low = x[1], high = x[1];
    bool allFinite = finite(x[0]) && finite(x[n]);
    for (std::int32_t i = 1; i < n; ++i) {
        allFinite = allFinite && finite(x[i]);
        low = std::min(low, x[i]);
        high = std::max(high, x[i]);
    }
    if (!allFinite) return false;
    bounds = GridBounds{std::min(x[0], low), std::max(x[0], high), std::min(low, x[n]), std::max(high, x[n])};
    return true;
}

void cellIndicesPortable(const float* x, std::int32_t n, const GridCells& cells, std::int32_t* cell) {
    for (std::int32_t i = 0; i < n; ++i) cell[i] = cells.of(x + i);
}

GridPlan planGrid(const float* x, std::int32_t n, std::int32_t m, float tol, GridWork& grid, KernelTrace& trace,
                  const GridPasses& passes, GridTemplates templates, std::int32_t delay) {
    GridPlan plan;
    plan.x = x;
    plan.m = m;
    plan.delay = delay;
    plan.tol = tol;
    plan.stored = grid.storedComponents;
    plan.padded = grid.padded;
    std::int32_t* tallies = grid.tallies.get();
    plan.rowM = tallies;
    plan.rowM1 = tallies + grid.padded;
    plan.columnM = tallies + 2 * grid.padded;
    plan.columnM1 = tallies + 3 * grid.padded;
    plan.trace = &trace;
    std::int32_t* order = grid.order.get();

    // Bucketable templates first, in index order; the others fill the end. Where every sample is
    // finite (the usual course) the order is the identity and the bounds take one pass.
    GridBounds bounds;
    const bool allRegular = passes.finiteBounds(x, n, delay, bounds);
    const std::int32_t nRegular =
        allRegular ? n : partitionRegular(x, n, delay, order, bounds, templates == GridTemplates::firstTwoNotNan);
    plan.n = n;

    // The grid: cells of at least tol (with a margin) by tol / split, no more of them than the
    // grid holds (wider when needed), split as fine as that allows.
    const double span0 = nRegular > 0 ? static_cast<double>(bounds.high0) - bounds.low0 : 0.0;
    const double span1 = nRegular > 0 ? static_cast<double>(bounds.high1) - bounds.low1 : 0.0;
    const double mostCells = static_cast<double>(grid.cellCapacity);
    double width = tol > 0.0f ? static_cast<double>(tol) * kCellMargin : 0.0;  // -0 matches as +0
    width = std::max(width, std::max(span0, span1) / mostCells);
    if (!(width > 0.0)) width = 1.0;  // every bucketed template is the same point
    auto cellsAcross = [](double span, double w) { return std::floor(span / w) + 1.0; };
    while (cellsAcross(span0, width) * cellsAcross(span1, width) > mostCells) width *= 2.0;
    std::int32_t split = 1;
    while (split < kMostSplit && cellsAcross(span0, width) * cellsAcross(span1, width / (split * 2)) <= mostCells) {
        split *= 2;
    }
    GridCells geometry;
    geometry.columns = static_cast<std::int32_t>(cellsAcross(span0, width));
    geometry.rows = static_cast<std::int32_t>(cellsAcross(span1, width / split));
    geometry.low0 = bounds.low0;
    geometry.low1 = bounds.low1;
    geometry.perWidth0 = 1.0 / width;
    geometry.perWidth1 = split / width;
    geometry.delay = delay;
    const std::int32_t columns = geometry.columns;
    const std::int32_t rows = geometry.rows;

    // Counting sort by cell, with the tallies as scratch: each template's cell before and after
    // the sort. Cell c's templates are tallied in cellStart[c + 2], so that after the prefix sum
    // cellStart[c + 1] is where they start, and after the scatter has advanced it, where they end:
    // cellStart[c] is then cell c's first position.
    std::int32_t* cellStart = grid.cellStart.get();
    const std::int32_t cells = columns * rows;
    std::int32_t* cellBefore = plan.rowM;
    std::int32_t* cellAfter = plan.columnM;
    std::fill_n(cellStart, std::int64_t{cells} + 2, 0);
    if (allRegular) {
        passes.cellIndices(x, n, geometry, cellBefore);
    } else {
        for (std::int32_t s = 0; s < nRegular; ++s) cellBefore[s] = geometry.of(x + order[s]);
    }
    for (std::int32_t s = 0; s < nRegular; ++s) ++cellStart[cellBefore[s] + 2];
    for (std::int32_t c = 2; c <= cells; ++c) cellStart[c + 1] += cellStart[c];
    // The scatter writes each template's components to its sorted position as it places it.
    float* components = grid.components.get();
    const std::int64_t padded = grid.padded;
    const std::int32_t stored = plan.stored;
    std::int32_t* sorted = plan.rowM1;
    const ScatterArrays arrays{x,          allRegular ? nullptr : order, cellBefore, cellStart, sorted, cellAfter,
                               components, padded,                       delay};
    switch (delay == 1 ? stored : 0) {
        case 3: scatterByCell<3>(arrays, nRegular, stored); break;
        case 4: scatterByCell<4>(arrays, nRegular, stored); break;
        default: scatterByCell<0>(arrays, nRegular, stored); break;
    }
    std::copy_n(sorted, nRegular, order);
    for (std::int32_t s = nRegular; s < n; ++s) {
        for (std::int32_t k = 0; k < stored; ++k) components[k * padded + s] = x[order[s] + k * delay];
    }

    // The vector visitor loads whole blocks of 8 and masks the lanes past the last template:
    // those lanes read zeros written here, never memory no course has set.
    const std::int64_t loadEnd = std::min<std::int64_t>(n + kGridSlack, padded);
    for (std::int32_t k = 0; k < stored; ++k) std::fill(components + k * padded + n, components + k * padded + loadEnd, 0.0f);

    // One group per occupied cell. The partners of a template in cell (a, b) lie in cells
    // b .. b + split of column a after it, and in cells b - split .. b + split of column a + 1.
    PositionGroup* groups = grid.groups.get();
    std::int32_t groupCount = 0;
    std::int64_t span = 0;
    for (std::int32_t s = 0; s < nRegular;) {
        const std::int32_t cell = cellAfter[s];
        const std::int32_t a = cell / rows;
        const std::int32_t b = cell % rows;
        PositionGroup& g = groups[groupCount++];
        g.first = s;
        g.end = cellStart[cell + 1];
        g.ownEnd = cellStart[a * rows + std::min(b + split, rows - 1) + 1];
        g.nextLo = g.ownEnd;
        g.nextHi = g.ownEnd;
        if (a + 1 < columns) {
            g.nextLo = cellStart[(a + 1) * rows + std::max(b - split, 0)];
            g.nextHi = cellStart[(a + 1) * rows + std::min(b + split, rows - 1) + 1];
        }
        span += static_cast<std::int64_t>(g.end - g.first) * ((g.ownEnd - g.first) + (g.nextHi - g.nextLo));
        s = g.end;
    }
    plan.regularGroups = groupCount;
    // The others: every later one of them, and every bucketed template.
    if (nRegular < n) {
        groups[groupCount++] = PositionGroup{nRegular, n, n, 0, nRegular};
        span += static_cast<std::int64_t>(n - nRegular) * n;
    }
    plan.candidateSpan = span;

    plan.components = components;
    plan.order = order;
    plan.groups = groups;
    plan.groupCount = groupCount;
    std::fill_n(plan.columnM, 2 * grid.padded, 0);
    return plan;
}

void visitGridPortable(const GridPlan& plan) {
    plan.trace->pairPhase = "grid";
    const std::int32_t first = std::min(plan.stored, plan.m + 1);
    auto visit = [&](std::int32_t p, std::int32_t from, std::int32_t to, std::int32_t& rowM, std::int32_t& rowM1) {
        for (std::int32_t q = from; q < to; ++q) {
            bool near = true;
            for (std::int32_t k = 0; k < first && near; ++k) {
                const float* component = plan.components + k * plan.padded;
                if (std::fabs(component[p] - component[q]) > plan.tol) {
                    // Beyond length m only the (m+1)-th component can fail: a length-m match stands.
                    if (k == plan.m) {
                        ++rowM;
                        ++plan.columnM[q];
                    }
                    near = false;
                }
            }
            if (!near) continue;
            const unsigned match = first > plan.m ? 3u : matchFromComponent(plan, p, q, first);
            rowM += static_cast<std::int32_t>(match & 1u);
            plan.columnM[q] += static_cast<std::int32_t>(match & 1u);
            rowM1 += static_cast<std::int32_t>(match >> 1);
            plan.columnM1[q] += static_cast<std::int32_t>(match >> 1);
        }
    };
    for (std::int32_t g = groupAfter(plan, plan.visitFrom); g < plan.groupCount && plan.groups[g].first < plan.visitTo;
         ++g) {
        const PositionGroup& group = plan.groups[g];
        const std::int32_t end = std::min(group.end, plan.visitTo);
        for (std::int32_t p = std::max(group.first, plan.visitFrom); p < end; ++p) {
            if (stopRequested(plan.stop)) return;
            std::int32_t rowM = 0;
            std::int32_t rowM1 = 0;
            visit(p, p + 1, group.ownEnd, rowM, rowM1);
            visit(p, group.nextLo, group.nextHi, rowM, rowM1);
            plan.rowM[p] = rowM;
            plan.rowM1[p] = rowM1;
        }
    }
}

namespace {

// Cuts the plan's positions into `pieces` ranges of about equal cost, bounds in start[0..pieces]:
// a position costs the candidates of its two ranges and a little of its own. Only the balance
// among threads depends on it.
void cutIntoPieces(const GridPlan& plan, std::int32_t pieces, std::int32_t* start) {
    constexpr double kOwnCost = 16.0;
    auto perPosition = [](const PositionGroup& g) {
        return static_cast<double>(g.ownEnd - g.first) + static_cast<double>(g.nextHi - g.nextLo) + kOwnCost;
    };
    double total = 0.0;
    for (std::int32_t i = 0; i < plan.groupCount; ++i) {
        total += static_cast<double>(plan.groups[i].end - plan.groups[i].first) * perPosition(plan.groups[i]);
    }
    start[0] = 0;
    std::int32_t k = 1;
    double before = 0.0;
    for (std::int32_t i = 0; i < plan.groupCount && k < pieces; ++i) {
        const PositionGroup& g = plan.groups[i];
        const double per = perPosition(g);
        const double cost = static_cast<double>(g.end - g.first) * per;
        for (; k < pieces && before + cost >= total * k / pieces; ++k) {
            const double into = std::min((total * k / pieces - before) / per, static_cast<double>(g.end - g.first));
            start[k] = std::max(start[k - 1], g.first + static_cast<std::int32_t>(into));
        }
        before += cost;
    }
    for (; k <= pieces; ++k) start[k] = plan.n;
}

// The visit on `threads` threads (at least 2), then the counts gathered: returns how many ran.
// Thread 0 adds into the plan's columns, each other into its own; the rows of a position are
// written by the one thread that visits it.
std::int32_t visitOnThreads(const GridPlan& plan, std::int32_t threads, const CourseThreadWork& work,
                            const GridPasses& passes, std::int32_t* countM, std::int32_t* countM1) {
    const std::int32_t pieces = kPiecesPerThread * threads;
    const std::int32_t* start = work.pieceStart.get();
    cutIntoPieces(plan, pieces, work.pieceStart.get());
    // A visit adds into the columns up to kGridSlack past the last position.
    const std::int64_t used = std::min<std::int64_t>(std::int64_t{plan.n} + kGridSlack, work.stride);
    SharedPieces visits;
    visits.count = pieces;
    const std::int32_t ran = runCourseThreads(threads, [&](std::int32_t thread) {
        GridPlan own = plan;
        KernelTrace elsewhere;
        if (thread > 0) {
            own.columnM = work.tallyOf(thread);
            own.columnM1 = own.columnM + work.stride;
            std::fill_n(own.columnM, used, 0);
            std::fill_n(own.columnM1, used, 0);
            own.trace = &elsewhere;
        } else {
            // A visit of no position: the trace records the visitor, whoever takes the pieces.
            own.visitTo = 0;
            passes.visit(own);
        }
        std::int32_t piece;
        while (!stopRequested(own.stop) && visits.take(piece)) {
            own.visitFrom = start[piece];
            own.visitTo = start[piece + 1];
            passes.visit(own);
        }
    });
    if (stopRequested(plan.stop)) return ran;
    // Each template's counts: its row, and its column of every thread that ran; on the threads
    // again where that takes longer than starting them.
    SharedPieces gathers;
    gathers.count = kPiecesPerThread * ran;
    runCourseThreads(plan.n >= kFewestForThreadedSums ? ran : 1, [&](std::int32_t) {
        std::int32_t piece;
        while (gathers.take(piece)) {
            const auto from = static_cast<std::int32_t>(std::int64_t{plan.n} * piece / gathers.count);
            const auto to = static_cast<std::int32_t>(std::int64_t{plan.n} * (piece + 1) / gathers.count);
            for (std::int32_t s = from; s < to; ++s) {
                std::int32_t matchesM = plan.rowM[s] + plan.columnM[s];
                std::int32_t matchesM1 = plan.rowM1[s] + plan.columnM1[s];
                for (std::int32_t thread = 1; thread < ran; ++thread) {
                    const std::int32_t* columns = work.tallyOf(thread);
                    matchesM += columns[s];
                    matchesM1 += columns[work.stride + s];
                }
                countM[plan.order[s]] += matchesM;
                countM1[plan.order[s]] += matchesM1;
            }
        }
    });
    return ran;
}

}  // namespace

void gridPairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                  std::int32_t* countM1, MatchWorkspace& workspace, const GridPasses& passes,
                  GridTemplates templates) {
    if (n < 2) return;
    GridPlan plan = planGrid(x, n, m, tol, workspace.work->grid, workspace.trace, passes, templates, workspace.delay);
    plan.stop = workspace.stop;
    const CourseThreadWork& threadWork = workspace.work->threads;
    const std::int32_t threads = courseThreadsFor(plan.n, workspace.courseThreads, &threadWork);
    if (threads > 1) {
        const std::int32_t ran = visitOnThreads(plan, threads, threadWork, passes, countM, countM1);
        workspace.trace.courseThreads = std::max(workspace.trace.courseThreads, ran);
        return;
    }
    passes.visit(plan);
    if (stopRequested(plan.stop)) return;
    for (std::int32_t s = 0; s < plan.n; ++s) {
        countM[plan.order[s]] += plan.rowM[s] + plan.columnM[s];
        countM1[plan.order[s]] += plan.rowM1[s] + plan.columnM1[s];
    }
}

void gridPairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                   std::int32_t* countM1, MatchWorkspace& workspace) {
    gridPairScan(x, n, m, tol, countM, countM1, workspace, *workspace.kernel->paths->grid);
}

GridSizes gridSizes(std::int32_t t, std::int32_t m) {
    GridSizes sizes;
    sizes.capacity = std::max(t, 0);
    // Room past the last template for whole blocks of 8 that start at a multiple of 8.
    sizes.padded = (sizes.capacity + 7) / 8 * 8 + kGridSlack;
    sizes.stored = std::clamp(m, 1, kMostStoredComponents - 1) + 1;
    // Cell indices are int32; below about 2^30 samples the cap never binds.
    sizes.cellCapacity = std::min<std::int64_t>(2 * sizes.padded, INT32_MAX - 1);
    sizes.bytes = static_cast<std::uint64_t>(sizes.capacity + 1) * sizeof(double) +
                  static_cast<std::uint64_t>(sizes.stored * sizes.padded) * sizeof(float) +
                  static_cast<std::uint64_t>(sizes.padded) * sizeof(std::int32_t) +
                  static_cast<std::uint64_t>(sizes.cellCapacity + 2) * sizeof(std::int32_t) +
                  static_cast<std::uint64_t>(sizes.padded + 1) * sizeof(PositionGroup) +
                  static_cast<std::uint64_t>(4 * sizes.padded) * sizeof(std::int32_t);
    return sizes;
}

namespace {

// Left uninitialised: every element is written before it is read, so that a long course's work
// memory costs nothing until it is used.
template <typename T>
bool obtain(std::unique_ptr<T[]>& block, std::int64_t count) {
    block.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    return block != nullptr;
}

}  // namespace

std::int64_t gridArrayBytes(std::int32_t t, std::int32_t m) {
    const GridSizes sizes = gridSizes(t, m);
    return static_cast<std::int64_t>(sizes.bytes) - (sizes.capacity + 1) * static_cast<std::int64_t>(sizeof(double));
}

bool obtainGridArrays(std::int32_t t, std::int32_t m, GridWork& grid) {
    grid = GridWork{};
    const GridSizes sizes = gridSizes(t, m);
    if (!obtain(grid.components, sizes.stored * sizes.padded) || !obtain(grid.order, sizes.padded) ||
        !obtain(grid.cellStart, sizes.cellCapacity + 2) || !obtain(grid.groups, sizes.padded + 1) ||
        !obtain(grid.tallies, 4 * sizes.padded)) {
        grid = GridWork{};
        return false;
    }
    grid.storedComponents = sizes.stored;
    grid.padded = sizes.padded;
    grid.cellCapacity = static_cast<std::int32_t>(sizes.cellCapacity);
    return true;
}

bool obtainGridWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace) {
    workspace.work.reset(new (std::nothrow) KernelWork);
    return workspace.work && obtainLogTable(t, *workspace.work) && obtainGridArrays(t, m, workspace.work->grid);
}

}  // namespace nq
