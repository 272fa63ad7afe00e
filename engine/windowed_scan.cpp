/*
 * Counts matching template pairs by sorting the templates into columns on component 0 and, within
 * a column, by component 1, so that a template is compared only with a window of its own column
 * and one of the next. planWindows builds the order, the component arrays and the windows in the
 * workspace, a pair phase walks them and tallies by position, and windowedPairScan maps the
 * tallies back to template indices. Templates with a non-finite value in their first two
 * components cannot be ordered this way, so they sit at the end and meet every other template.
 */
#include "engine/windowed_scan.hpp"

#include <algorithm>
#include <cmath>

#include "engine/template_matching.hpp"

namespace nq {
namespace {

// Columns are this much wider than tol, so that rounding in the column index can never split a
// matching pair across columns that are not neighbours.
constexpr double kColumnMargin = 1.0 + 0x1p-10;

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// The plan only points into ws, so it holds until the workspace is reused or freed. The windows
// read component 1, so at least two components must be stored.
WindowedPlan planWindows(const float* x, std::int32_t n, std::int32_t m, float tol, MatchWorkspace& ws) {
    WindowedPlan plan;
    plan.x = x;
    plan.n = n;
    plan.m = m;
    plan.tol = tol;
    plan.stored = ws.storedComponents;
    plan.padded = ws.padded;
    std::int32_t* order = ws.order.get();
    std::int32_t* ownEnd = ws.windows.get();
    std::int32_t* nextLo = ownEnd + ws.padded;
    std::int32_t* nextHi = nextLo + ws.padded;

    // Bucketable templates first, in index order; the others fill the end.
    std::int32_t nRegular = 0;
    std::int32_t special = n;
    double low = INFINITY;
    double high = -INFINITY;
    for (std::int32_t i = 0; i < n; ++i) {
        // Only these two components are sorted on. A NaN or infinity further along is left to the
        // pair test.
        if (finite(x[i]) && finite(x[i + 1])) {
            low = std::min(low, static_cast<double>(x[i]));
            high = std::max(high, static_cast<double>(x[i]));
            order[nRegular++] = i;
        } else {
            order[--special] = i;
        }
    }
    // Filling from the back left these in descending index order.
    std::reverse(order + nRegular, order + n);

    // Column width: tol with a margin, widened when that would make more columns than templates.
    const double span = nRegular > 0 ? high - low : 0.0;
    const std::int64_t most = std::max<std::int32_t>(nRegular, 1);
    // (A tolerance of -0 matches like +0.)
    double width = tol > 0.0f ? static_cast<double>(tol) * kColumnMargin : 0.0;
    // With 5 templates, span 10 and tol 1, about 9.99 columns' width is not below 4, so the width
    // becomes 10 / 4 = 2.5, giving 5 columns. A zero span falls back to width 1 and a single
    // column.
    if (!(width > 0.0 && span / width < static_cast<double>(most - 1))) {
        width = span > 0.0 ? span / static_cast<double>(std::max<std::int64_t>(most - 1, 1)) : 1.0;
    }
    const auto columns = static_cast<std::int32_t>(
        std::clamp<double>(std::floor(span / width) + 1.0, 1.0, static_cast<double>(most)));
    auto columnOf = [&](float v) {
        const double u = std::floor((static_cast<double>(v) - low) / width);
        return static_cast<std::int32_t>(std::clamp<double>(u, 0.0, static_cast<double>(columns - 1)));
    };

    // Counting sort by column into the side-by-side arrays' order, via nextHi as scratch.
    std::int32_t* start = ws.columnStart.get();
    std::fill_n(start, columns + 1, 0);
    // Counting one slot ahead makes the running sum yield first positions: column sizes 2, 0, 3
    // become 0, 2, 2, 5.
    for (std::int32_t s = 0; s < nRegular; ++s) ++start[columnOf(x[order[s]]) + 1];
    for (std::int32_t c = 0; c < columns; ++c) start[c + 1] += start[c];
    std::int32_t* sorted = nextHi;
    {
        // Both window arrays are free as scratch here because the window loop overwrites them
        // later; the sorted order must be copied out before that.
        std::int32_t* fill = nextLo;
        std::copy_n(start, columns, fill);
        for (std::int32_t s = 0; s < nRegular; ++s) sorted[fill[columnOf(x[order[s]])]++] = order[s];
    }
    std::copy_n(sorted, nRegular, order);
    for (std::int32_t c = 0; c < columns; ++c) {
        // Bucketed templates have a finite component 1, so this comparison is a valid ordering; a
        // NaN would break std::sort.
        std::sort(order + start[c], order + start[c + 1],
                  [x](std::int32_t a, std::int32_t b) { return x[a + 1] < x[b + 1]; });
    }

    float* components = ws.components.get();
    for (std::int32_t k = 0; k < plan.stored; ++k) {
        float* column = components + static_cast<std::int64_t>(k) * ws.padded;
        for (std::int32_t s = 0; s < n; ++s) column[s] = x[order[s] + k];
    }

    // Windows over component 1: each bound only moves forward as the visiting position climbs.
    const float* second = components + ws.padded;
    // Earlier columns need no window, as their templates already look forward to this one, and
    // columns two or more apart differ by more than tol. With tol 1, a component 1 of 2 facing
    // 0.8, 1.2 and 3.5 in the next column gets just the 1.2.
    for (std::int32_t c = 0; c < columns; ++c) {
        const std::int32_t end = start[c + 1];
        const std::int32_t nextEnd = c + 1 < columns ? start[c + 2] : end;
        std::int32_t own = start[c];
        std::int32_t lo = end;
        std::int32_t hi = end;
        for (std::int32_t p = start[c]; p < end; ++p) {
            // Starting past p leaves out the self pair and sees each pair within the column once.
            own = std::max(own, p + 1);
            while (own < end && !(second[own] - second[p] > tol)) ++own;
            while (lo < nextEnd && second[p] - second[lo] > tol) ++lo;
            // lo may overtake the previous hi; raising hi keeps the window empty rather than
            // reversed.
            hi = std::max(hi, lo);
            while (hi < nextEnd && !(second[hi] - second[p] > tol)) ++hi;
            ownEnd[p] = own;
            nextLo[p] = lo;
            nextHi[p] = hi;
        }
    }
    // The others: every later one of them, and every bucketed template.
    for (std::int32_t p = nRegular; p < n; ++p) {
        ownEnd[p] = n;
        nextLo[p] = 0;
        nextHi[p] = nRegular;
    }

    plan.nRegular = nRegular;
    plan.components = components;
    plan.order = order;
    plan.ownEnd = ownEnd;
    plan.nextLo = nextLo;
    plan.nextHi = nextHi;
    std::int32_t* tallies = ws.tallies.get();
    // Matches are added up with ++ and +=, so counts from an earlier course must be cleared.
    std::fill_n(tallies, 4 * static_cast<std::int64_t>(ws.padded), 0);
    plan.rowM = tallies;
    plan.rowM1 = tallies + ws.padded;
    plan.columnM = tallies + 2 * static_cast<std::int64_t>(ws.padded);
    plan.columnM1 = tallies + 3 * static_cast<std::int64_t>(ws.padded);
    return plan;
}

void pairPhasePortable(const WindowedPlan& plan) {
    // Components compared from the side-by-side arrays; if fewer than m + 1 are stored,
    // matchFromComponent settles the rest.
    const std::int32_t first = std::min(plan.stored, plan.m + 1);
    auto visit = [&](std::int32_t p, std::int32_t from, std::int32_t to) {
        for (std::int32_t q = from; q < to; ++q) {
            bool near = true;
            for (std::int32_t k = 0; k < first && near; ++k) {
                const float* component = plan.components + static_cast<std::int64_t>(k) * plan.padded;
                if (std::fabs(component[p] - component[q]) > plan.tol) {
                    // Beyond length m only the (m+1)-th component can fail: a length-m match stands.
                    if (k == plan.m) {
                        ++plan.rowM[p];
                        ++plan.columnM[q];
                    }
                    near = false;
                }
            }
            if (!near) continue;
            // Bit 0 stands for a match at length m and bit 1 at m + 1, so 3 means both.
            const unsigned match = first > plan.m ? 3u : matchFromComponent(plan, p, q, first);
            plan.rowM[p] += static_cast<std::int32_t>(match & 1u);
            plan.columnM[q] += static_cast<std::int32_t>(match & 1u);
            plan.rowM1[p] += static_cast<std::int32_t>(match >> 1);
            plan.columnM1[q] += static_cast<std::int32_t>(match >> 1);
        }
    };
    // The two windows together reach each candidate pair once, so a match is credited to both
    // ends: p in the row tallies, q in the column ones.
    for (std::int32_t p = 0; p < plan.n; ++p) {
        visit(p, p + 1, plan.ownEnd[p]);
        visit(p, plan.nextLo[p], plan.nextHi[p]);
    }
}

void windowedPairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                      std::int32_t* countM1, MatchWorkspace& workspace) {
    // A NaN or negative tolerance matches nothing, +infinity everything: no pair need be seen.
    if (n < 2 || !(tol >= 0.0f)) return;
    if (tol == INFINITY) {
        std::fill_n(countM, n, n - 1);
        std::fill_n(countM1, n, n - 1);
        return;
    }
    const WindowedPlan plan = planWindows(x, n, m, tol, workspace);
#ifdef NQUILLET_AVX2
    if (workspace.kernel == MatchKernel::windowedAvx2) {
        pairPhaseAvx2(plan);
    } else {
        pairPhasePortable(plan);
    }
#else
    pairPhasePortable(plan);
#endif
    // A position's total is its matches as the visiting end plus those as the visited end, stored
    // under its template's original index.
    for (std::int32_t s = 0; s < n; ++s) {
        countM[plan.order[s]] = plan.rowM[s] + plan.columnM[s];
        countM1[plan.order[s]] = plan.rowM1[s] + plan.columnM1[s];
    }
}

}  // namespace nq
