#include "engine/tree/tree.hpp"

#include "engine/course_threads.hpp"
#include "engine/match_kernel.hpp"
#include "engine/tree/leaf_scan.hpp"
#include "engine/vector_paths.hpp"

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace nq {
namespace {

// Templates of more than 31 components (the node test keeps one bit per component) form one
// leaf per group, scanned whole.
constexpr std::int32_t kMostTreeComponents = 31;
// Leaves of 128 templates on long courses: opening a node costs more than scanning a few more
// blocks of 8. Short courses get at least about 64 leaves (of at least 8), so that they too
// are counted by whole nodes.
constexpr std::int32_t kLongLeaf = 128;
constexpr std::int32_t kShortLeaf = 8;
std::int32_t leafSizeFor(std::int32_t n, std::int32_t m) {
    if (m >= kMostTreeComponents) return INT32_MAX;
    return std::clamp(static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(n / 64))), kShortLeaf, kLongLeaf);
}

// Nodes of a group of `size` templates: a tree over ceil(size / leaf) leaves, or none when the
// group is one leaf (it is scanned directly).
std::int64_t nodesOf(std::int32_t size, std::int32_t leaf) {
    if (size <= leaf) return 0;
    return 2 * ((static_cast<std::int64_t>(size) + leaf - 1) / leaf) - 1;
}

// Each group of more than one leaf has fewer than 3 size / leaf nodes: for up to n templates, at
// most 3 * 64 nodes on short courses, 3 n / 128 on long ones.
std::int64_t mostNodes(std::int64_t n) { return std::max<std::int64_t>(3 * 64, 3 * n / kLongLeaf) + 1; }

template <typename T>
bool obtain(std::unique_ptr<T[]>& block, std::int64_t count) {
    if (count <= 0) return true;  // nothing needed
    block.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    return block != nullptr;
}

// One course and its tolerance, as the build and the queries see it.
struct Course {
    const float* x;
    std::int32_t delay;  // samples between a template's components in x
    std::int32_t m;
    std::int32_t leaf;
    float tol;
    std::int32_t* order;
    const float* boxes;
    // The templates in tree order, component k of position p at points[k * stride + p], when
    // copied; the scans then read them in order, 8 at a time where the CPU can.
    const float* points;
    std::int64_t stride;
    const VectorPaths* paths;
    // Whether each pair of groups of different NaN patterns is counted from one side only (see
    // queriesFrom; groupNan holds each group's pattern), and where that side credits the other's positions:
    // whole nodes in difference arrays over positions, single positions in arrays of their own;
    // null in a probe, which only costs the queries.
    bool crossed;
    bool nanPairsOnly;  // pairs of two templates without NaN in their first two components are left out
    const std::uint32_t* groupNan;
    std::int32_t* creditM;
    std::int32_t* creditM1;
    std::int32_t* pointM;
    std::int32_t* pointM1;
    const std::atomic<bool>* stop;  // TreeWork::stop
};

// One match more for each of positions [begin, end), in a difference array.
inline void creditRange(std::int32_t* credit, std::int32_t begin, std::int32_t end) {
    ++credit[begin];
    --credit[end];
}

// Builds the subtree `node` over positions [begin, end), which holds `leaves` leaves, into `boxes`
// (2 (m + 1) floats per node, numbered in preorder), on up to `threads` threads. Components where
// the group's templates (`member` is one of them) are NaN keep a NaN box.
void buildNode(const Course& c, float* boxes, std::int64_t node, std::int32_t begin, std::int32_t end,
               std::int64_t leaves, std::int32_t member, std::int32_t threads) {
    // Each level of the tree is a pass over the course: a long course takes seconds to build.
    if (stopRequested(c.stop)) return;
    const std::int32_t width = c.m + 1;
    float* lo = boxes + node * 2 * width;
    float* hi = lo + width;
    std::int32_t widest = -1;
    double widestSpan = 0.0;
    std::int32_t widestEarly = -1;  // the widest of the first m components, if wider than tol
    double earlySpan = 0.0;
    for (std::int32_t k = 0; k < width; ++k) {
        const std::int32_t at = k * c.delay;
        if (std::isnan(c.x[member + at])) {
            lo[k] = hi[k] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        float low = c.x[c.order[begin] + at];
        float high = low;
        for (std::int32_t p = begin + 1; p < end; ++p) {
            const float v = c.x[c.order[p] + at];
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
        lo[k] = low;
        hi[k] = high;
        const double span = static_cast<double>(high) - static_cast<double>(low);
        // An infinite span is the widest there is.
        if (high != low && (widest < 0 || span > widestSpan)) {
            widest = k;
            widestSpan = span;
        }
        if (k < c.m && span > 0.25f * c.tol && (widestEarly < 0 || span > earlySpan)) {
            widestEarly = k;
            earlySpan = span;
        }
    }
    // The first m components decide both counts: cutting them to about tol / 4 first lets the
    // length-m count resolve in few nodes, instead of along a slab across the last component
    // (measured: coarser cuts leave more of the edge to scan, finer ones open more nodes).
    if (widestEarly >= 0) widest = widestEarly;
    // A leaf, or a box of one point: every query resolves it whole, its children are never seen.
    if (leaves == 1 || widest < 0) return;
    const std::int64_t leftLeaves = (leaves + 1) / 2;
    const std::int32_t middle = begin + static_cast<std::int32_t>(leftLeaves * c.leaf);
    const float* column = c.x + widest * c.delay;
    std::nth_element(c.order + begin, c.order + middle, c.order + end,
                     [column](std::int32_t a, std::int32_t b) { return column[a] < column[b]; });
    auto buildHalf = [&](std::int32_t half, std::int32_t halfThreads) {
        if (half == 0) {
            buildNode(c, boxes, node + 1, begin, middle, leftLeaves, member, halfThreads);
        } else {
            buildNode(c, boxes, node + 2 * leftLeaves, middle, end, leaves - leftLeaves, member, halfThreads);
        }
    };
    if (threads < 2) {
        buildHalf(0, 1);
        buildHalf(1, 1);
        return;
    }
    // The halves own disjoint positions and nodes: another thread builds one of them, or this
    // one both, in the same steps, so the tree is the same.
    SharedPieces halves;
    halves.count = 2;
    runCourseThreads(2, [&](std::int32_t) {
        std::int32_t half;
        while (halves.take(half)) buildHalf(half, half == 0 ? threads - threads / 2 : threads / 2);
    });
}

// Whether query a (its components side by side) and template b (its components `delay` apart)
// match on their first `components` components, by the reference's test: a difference greater
// than tol fails; a NaN difference never does.
inline bool near(const float* a, const float* b, std::int32_t components, float tol, std::int32_t delay) {
    for (std::int32_t k = 0; k < components; ++k) {
        if (std::fabs(a[k] - b[k * delay]) > tol) return false;
    }
    return true;
}

// The two counts of one query against one group.
struct Tally {
    std::int64_t m = 0;
    std::int64_t m1 = 0;
    std::int64_t nodes = 0;      // nodes opened
    std::int64_t positions = 0;  // positions scanned one by one
};

// Scans positions [begin, end) one by one, for the counts still open; with kCredit, crediting
// each match to its position too.
template <bool kCopied, bool kCredit>
inline void scanPositions(const Course& c, const float* q, std::int32_t begin, std::int32_t end, bool openM,
                          bool openM1, Tally& tally) {
    tally.positions += end - begin;
    if constexpr (kCopied) {
        TreeScanCounts counts{0, 0};
        const TreeScan scan{c.points, c.stride, c.m, c.tol, kCredit ? c.pointM : nullptr, kCredit ? c.pointM1 : nullptr};
        counts = c.paths->treeScan(scan, q, begin, end, openM, openM1);
        tally.m += counts.m;
        tally.m1 += counts.m1;
    } else {
        for (std::int32_t p = begin; p < end; ++p) {
            const float* b = c.x + c.order[p];
            if (openM) {
                if (!near(q, b, c.m, c.tol, c.delay)) continue;
                ++tally.m;
                if (kCredit && c.pointM) ++c.pointM[p];
            }
            // Here the first m components match (tested now or known for the whole node).
            if (openM1 && !(std::fabs(q[c.m] - b[c.m * c.delay]) > c.tol)) {
                ++tally.m1;
                if (kCredit && c.pointM1) ++c.pointM1[p];
            }
        }
    }
}

// Which components of a box lie wholly within tol of the query (bit k set in `inside`) and
// which wholly beyond it on one side (`outside`). Every b in [lo, hi] has a - lo >= a - b >= a - hi,
// rounding included. A NaN difference (the box or the query is NaN on that component, or the
// query is the box's only value, an infinity) is a match, as in the reference.
struct Sides {
    unsigned inside;
    unsigned outside;
};

template <int kWidth>
inline Sides sidesOf(const float* q, const float* lo, const float* hi, std::int32_t width, float tol) {
    const std::int32_t w = kWidth > 0 ? kWidth : width;
    unsigned inside = 0;
    unsigned outside = 0;
    for (std::int32_t k = 0; k < w; ++k) {
        const float fromLow = q[k] - lo[k];
        const float fromHigh = q[k] - hi[k];
        outside |= static_cast<unsigned>((fromHigh > tol) | (fromLow < -tol)) << k;
        const auto lowWithin = static_cast<unsigned>(!(std::fabs(fromLow) > tol));
        inside |= (lowWithin & static_cast<unsigned>(!(std::fabs(fromHigh) > tol))) << k;
    }
    return {inside, outside};
}

// The node test of one query: for templates of 3 or 4 components, where the CPU has SSE2, the
// same single-precision subtractions and comparisons all at once (NGT is true for NaN, as
// !(a > b) is). A node's box is its lows followed by its highs.
template <int kWidth>
struct NodeTest {
    static constexpr bool kVector =
#ifdef __SSE2__
        kWidth == 3 || kWidth == 4;
#else
        false;
#endif
    const float* q;
    std::int32_t width;
    float tol;
#ifdef __SSE2__
    __m128 query = _mm_setzero_ps();
    __m128 tolerance = _mm_set1_ps(tol);
    __m128 negativeTolerance = _mm_set1_ps(-tol);
#endif

    NodeTest(const float* query_, std::int32_t width_, float tol_) : q(query_), width(width_), tol(tol_) {
#ifdef __SSE2__
        if constexpr (kVector) query = kWidth == 4 ? _mm_loadu_ps(q) : _mm_setr_ps(q[0], q[1], q[2], 0.0f);
#endif
    }

    Sides of(const float* lo) const {
#ifdef __SSE2__
        if constexpr (kVector) {
            const __m128 low = _mm_loadu_ps(lo);  // with width 3, the fourth lane is the first high
            __m128 high;
            if constexpr (kWidth == 4) {
                high = _mm_loadu_ps(lo + 4);
            } else {
                const __m128 shifted = _mm_loadu_ps(lo + 2);  // low 2, high 0, high 1, high 2: inside the box
                high = _mm_shuffle_ps(shifted, shifted, _MM_SHUFFLE(3, 3, 2, 1));
            }
            const __m128 sign = _mm_set1_ps(-0.0f);
            const __m128 fromLow = _mm_sub_ps(query, low);
            const __m128 fromHigh = _mm_sub_ps(query, high);
            const __m128 outside =
                _mm_or_ps(_mm_cmpgt_ps(fromHigh, tolerance), _mm_cmplt_ps(fromLow, negativeTolerance));
            const __m128 inside = _mm_and_ps(_mm_cmpngt_ps(_mm_andnot_ps(sign, fromLow), tolerance),
                                             _mm_cmpngt_ps(_mm_andnot_ps(sign, fromHigh), tolerance));
            constexpr unsigned kLanes = (1u << kWidth) - 1;
            return {static_cast<unsigned>(_mm_movemask_ps(inside)) & kLanes,
                    static_cast<unsigned>(_mm_movemask_ps(outside)) & kLanes};
        }
#endif
        return sidesOf<kWidth>(q, lo, lo + width, width, tol);
    }
};

// A node still to open: its first leaf, its number of leaves, and which counts it leaves open.
struct Frame {
    std::int32_t node;
    std::int32_t begin;
    std::int32_t leaves;
    bool openM;
    bool openM1;
};

// The counts of query q against one group's tree; with kCredit, credited to the group's positions too.
template <bool kCopied, int kWidth, bool kCredit>
void countGroup(const Course& c, const float* q, const float* boxes, std::int32_t groupBegin, std::int32_t groupEnd,
                Tally& tally) {
    const std::int32_t width = kWidth > 0 ? kWidth : c.m + 1;
    const std::int32_t m = width - 1;
    const unsigned firstM = (1u << m) - 1;  // the components of a length-m template
    const unsigned lastBit = 1u << m;
    const auto allLeaves = static_cast<std::int32_t>((groupEnd - groupBegin + c.leaf - 1) / c.leaf);
    const NodeTest<kWidth> test(q, width, c.tol);
    Frame stack[64];
    std::int32_t top = 0;
    stack[top++] = Frame{0, groupBegin, allLeaves, true, true};
    while (top > 0) {
        const Frame f = stack[--top];
        ++tally.nodes;
        const std::int32_t end = static_cast<std::int32_t>(
            std::min<std::int64_t>(f.begin + static_cast<std::int64_t>(f.leaves) * c.leaf, groupEnd));
        const float* lo = boxes + static_cast<std::int64_t>(f.node) * 2 * width;
        const Sides s = test.of(lo);
        // Outside on a component of length m: neither count gains anything here.
        if ((s.outside & firstM) != 0) continue;
        bool openM = f.openM;
        bool openM1 = f.openM1;
        // A closed count at length m means its components are inside for the whole node.
        const bool insideM = !openM || (s.inside & firstM) == firstM;
        if (openM && insideM) {
            tally.m += end - f.begin;
            if (kCredit && c.creditM) creditRange(c.creditM, f.begin, end);
            openM = false;
        }
        if (openM1 && (s.outside & lastBit) != 0) openM1 = false;
        if (openM1 && insideM && (s.inside & lastBit) != 0) {
            tally.m1 += end - f.begin;
            if (kCredit && c.creditM1) creditRange(c.creditM1, f.begin, end);
            openM1 = false;
        }
        if (!openM && !openM1) continue;
        if (f.leaves == 1) {
            scanPositions<kCopied, kCredit>(c, q, f.begin, end, openM, openM1, tally);
            continue;
        }
        const std::int32_t leftLeaves = (f.leaves + 1) / 2;
        const std::int32_t middle = f.begin + leftLeaves * c.leaf;
        stack[top++] = Frame{f.node + 2 * leftLeaves, middle, f.leaves - leftLeaves, openM, openM1};
        stack[top++] = Frame{f.node + 1, f.begin, leftLeaves, openM, openM1};
    }
}

// Lexicographic order of the NaN patterns of two templates.
struct ByNanPattern {
    const float* x;
    std::int32_t width;
    std::int32_t delay;
    bool operator()(std::int32_t a, std::int32_t b) const {
        for (std::int32_t k = 0; k < width; ++k) {
            const bool nanA = std::isnan(x[a + k * delay]);
            const bool nanB = std::isnan(x[b + k * delay]);
            if (nanA != nanB) return nanB;
        }
        return false;
    }
};

template <bool kCopied, bool kCredit>
void countGroupOf(const Course& c, const float* q, const float* boxes, std::int32_t begin, std::int32_t end,
                  Tally& tally) {
    switch (c.m + 1) {
        case 3: countGroup<kCopied, 3, kCredit>(c, q, boxes, begin, end, tally); break;
        case 4: countGroup<kCopied, 4, kCredit>(c, q, boxes, begin, end, tally); break;
        default: countGroup<kCopied, 0, kCredit>(c, q, boxes, begin, end, tally); break;
    }
}

// Bit k set where template q is NaN, for templates of at most kMostTreeComponents components
// `delay` apart.
std::uint32_t nanPattern(const float* q, std::int32_t width, std::int32_t delay = 1) {
    std::uint32_t pattern = 0;
    for (std::int32_t k = 0; k < width; ++k) pattern |= static_cast<std::uint32_t>(std::isnan(q[k * delay])) << k;
    return pattern;
}

// The query of the template at x + i: its components side by side, as the node test and the
// leaf scans read them. Without a delay that is the course itself; with one, they are gathered
// into `gathered` (width floats).
inline const float* queryAt(const Course& c, std::int32_t i, float* gathered) {
    if (c.delay == 1) return c.x + i;
    for (std::int32_t k = 0; k <= c.m; ++k) gathered[k] = c.x[i + k * c.delay];
    return gathered;
}

// The NaN pattern bits of the two components the grid buckets by.
constexpr std::uint32_t kFirstTwo = 3;

// Whether the pairs between templates of NaN patterns `own` and `other` (different) are counted by
// queries from the `own` side into the other's tree. A query NaN on a component where the tree's
// group is not gains nothing from the tree's cuts along it and crosses it along a slab: so the
// side without such components queries, and where both have them, the side whose first one
// comes later, as the tree cuts the first m components before the last.
inline bool queriesFrom(std::uint32_t own, std::uint32_t other) {
    const std::uint32_t ownOnly = own & ~other;
    const std::uint32_t otherOnly = other & ~own;
    return ownOnly == 0 || (otherOnly != 0 && std::countr_zero(ownOnly) > std::countr_zero(otherOnly));
}

// The tally of query q (the template at x + i) against every group. The pairs with a group of
// another NaN pattern are counted from one side: this query credits the group's members it
// matches, or skips the group, whose members credit it.
template <bool kCopied>
Tally queryAll(const Course& c, const float* q, const std::int32_t* groupStart, std::int32_t groups) {
    const std::int32_t width = c.m + 1;
    const std::uint32_t own = c.crossed || c.nanPairsOnly ? nanPattern(q, width) : 0;
    Tally tally;
    std::int64_t groupNodes = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t begin = groupStart[g];
        const std::int32_t end = groupStart[g + 1];
        const std::int64_t nodes = nodesOf(end - begin, c.leaf);
        const float* boxes = c.boxes + groupNodes * 2 * width;
        groupNodes += nodes;
        const bool crossing = c.crossed && own != c.groupNan[g];
        if (crossing && !queriesFrom(own, c.groupNan[g])) continue;
        if (c.nanPairsOnly && ((own | c.groupNan[g]) & kFirstTwo) == 0) continue;
        // A query into another pattern's group credits the members it matches.
        if (nodes == 0) {
            if (crossing) {
                scanPositions<kCopied, true>(c, q, begin, end, true, true, tally);
            } else {
                scanPositions<kCopied, false>(c, q, begin, end, true, true, tally);
            }
        } else if (crossing) {
            countGroupOf<kCopied, true>(c, q, boxes, begin, end, tally);
        } else {
            countGroupOf<kCopied, false>(c, q, boxes, begin, end, tally);
        }
    }
    return tally;
}

// The course the work memory's tree was last built for; with `credits`, where its queries credit
// the positions of other groups.
Course courseOf(const TreeWork& ws, bool credits) {
    const bool crossed = ws.credit != nullptr && ws.built.groups > 1 && ws.m < kMostTreeComponents;
    std::int32_t* credit = crossed && credits ? ws.credit : nullptr;
    auto part = [&](std::int32_t k) { return credit ? credit + k * ws.creditStride : nullptr; };
    return Course{ws.built.x,     ws.built.delay, ws.m,        ws.built.leaf, ws.built.tol,     ws.order, ws.boxes.get(),
                  ws.points,      ws.pointStride, ws.built.paths, crossed,         false,    ws.groupNan.get(),
                  part(0),        part(1),       part(2),       part(3),         ws.stop};
}

// Group starts and boxes: the arrays the tree never borrows. NaN patterns number at most
// 2^(m+1), and at most n.
bool obtainGroupsAndBoxes(std::int64_t templates, std::int32_t m, TreeWork& ws) {
    const std::int64_t patterns = m < 39 ? std::int64_t{1} << (m + 1) : templates;
    const std::int64_t width = static_cast<std::int64_t>(m) + 1;
    // Groups of at most one leaf (and templates too wide for the node test) have no nodes.
    const bool nodes = templates > kShortLeaf && m < kMostTreeComponents;
    return obtain(ws.groupStart, std::min(templates, patterns) + 1) && obtain(ws.groupNan, std::min(templates, patterns)) &&
           obtain(ws.boxes, nodes ? 2 * width * mostNodes(templates) : 0);
}

// Templates of length m + 1 in courses of up to t samples, and at least one.
std::int64_t templatesOf(std::int32_t t, std::int32_t m) { return std::max<std::int64_t>(static_cast<std::int64_t>(t) - m, 1); }

}  // namespace

bool obtainTreeArrays(std::int32_t t, std::int32_t m, std::int64_t mostBytes, TreeWork& ws) {
    ws = TreeWork{};
    const std::int64_t templates = templatesOf(t, m);
    const std::int64_t stride = (templates + 7) / 8 * 8 + 8;
    const std::int64_t pointFloats = (static_cast<std::int64_t>(m) + 1) * stride;
    if (!obtainGroupsAndBoxes(templates, m, ws) || !obtain(ws.ownOrder, templates)) {
        ws = TreeWork{};
        return false;
    }
    std::int64_t bytes = 4 * (templates + 2 * (static_cast<std::int64_t>(m) + 1) * mostNodes(templates));
    // The copy only speeds the scans up: without it (or its memory) the tree reads x itself.
    if (bytes + 4 * pointFloats <= mostBytes && obtain(ws.ownPoints, pointFloats)) {
        ws.points = ws.ownPoints.get();
        ws.pointStride = stride;
        bytes += 4 * pointFloats;
    }
    // Nor are the credits needed: without them every query counts every group itself.
    const std::int64_t creditStride = templates + 8;
    if (bytes + 4 * 4 * creditStride <= mostBytes && obtain(ws.ownCredit, 4 * creditStride)) {
        ws.credit = ws.ownCredit.get();
        ws.creditStride = creditStride;
    }
    ws.order = ws.ownOrder.get();
    ws.capacity = static_cast<std::int32_t>(templates);
    ws.m = m;
    return true;
}

bool obtainTreeArraysBeside(std::int32_t t, std::int32_t m, std::int32_t* order, float* points,
                            std::int64_t stride, std::int32_t* credit, TreeWork& ws) {
    ws = TreeWork{};
    const std::int64_t templates = templatesOf(t, m);
    if (!obtainGroupsAndBoxes(templates, m, ws)) {
        ws = TreeWork{};
        return false;
    }
    ws.order = order;
    ws.points = points;
    ws.pointStride = points ? stride : 0;
    ws.credit = credit;
    ws.creditStride = credit ? stride : 0;
    ws.capacity = static_cast<std::int32_t>(templates);
    ws.m = m;
    return true;
}

void buildTree(const float* x, std::int32_t n, std::int32_t m, float tol, TreeWork& ws,
               const VectorPaths& paths, std::int32_t delay) {
    ws.built = TreeWork::Built{x, n, tol, leafSizeFor(n, m), 1, &paths, delay};
    const Course c = courseOf(ws, false);
    const std::int32_t width = m + 1;
    for (std::int32_t j = 0; j < n; ++j) c.order[j] = j;

    // Groups of one NaN pattern each, the pattern without NaN first.
    std::int32_t* groupStart = ws.groupStart.get();
    std::int32_t groups = 1;
    groupStart[0] = 0;
    if (std::any_of(x, x + n + m * delay, [](float v) { return std::isnan(v); })) {
        const ByNanPattern byPattern{x, width, delay};
        std::sort(c.order, c.order + n, byPattern);
        for (std::int32_t p = 1; p < n; ++p) {
            if (byPattern(c.order[p - 1], c.order[p])) groupStart[groups++] = p;
        }
    }
    groupStart[groups] = n;
    ws.built.groups = groups;
    if (m < kMostTreeComponents) {
        for (std::int32_t g = 0; g < groups; ++g) ws.groupNan[g] = nanPattern(x + c.order[groupStart[g]], width, delay);
    }

    float* boxes = ws.boxes.get();
    std::int64_t nodes = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t size = groupStart[g + 1] - groupStart[g];
        const std::int64_t groupNodes = nodesOf(size, c.leaf);
        if (groupNodes == 0) continue;
        buildNode(c, boxes + nodes * 2 * width, 0, groupStart[g], groupStart[g + 1], (groupNodes + 1) / 2,
                  c.order[groupStart[g]], courseThreadsFor(size, ws.threads, ws.threadWork));
        nodes += groupNodes;
    }
    if (ws.points) {
        for (std::int32_t k = 0; k < width; ++k) {
            float* column = ws.points + k * ws.pointStride;
            for (std::int32_t p = 0; p < n; ++p) column[p] = x[c.order[p] + k * delay];
            // Lanes past the last template are read, never counted: keep them defined.
            std::fill_n(column + n, 8, 0.0f);
        }
    }
}

TreeProbe probeTree(const TreeWork& ws, std::int32_t queries) {
    const Course c = courseOf(ws, false);
    Course nanPairs = c;
    nanPairs.nanPairsOnly = treeSplitsForTheGrid(ws);
    const std::int32_t n = ws.built.n;
    TreeProbe probe{0.0, 0.0, 0.0, 0.0};
    if (n < 1 || queries < 1) return probe;
    auto query = [&](const Course& course, const float* q) {
        return c.points ? queryAll<true>(course, q, ws.groupStart.get(), ws.built.groups)
                        : queryAll<false>(course, q, ws.groupStart.get(), ws.built.groups);
    };
    std::vector<float> gathered(c.delay == 1 ? 0 : static_cast<std::size_t>(ws.m) + 1);  // none without a delay
    for (std::int32_t s = 0; s < queries; ++s) {
        const float* q = queryAt(c, static_cast<std::int32_t>(static_cast<std::int64_t>(s) * n / queries), gathered.data());
        const Tally tally = query(c, q);
        probe.nodes += static_cast<double>(tally.nodes);
        probe.positions += static_cast<double>(tally.positions);
        if (nanPairs.nanPairsOnly && (nanPattern(q, ws.m + 1) & kFirstTwo) == 0) {
            const Tally withNan = query(nanPairs, q);
            probe.cleanNodes += static_cast<double>(tally.nodes - withNan.nodes);
            probe.cleanPositions += static_cast<double>(tally.positions - withNan.positions);
        }
    }
    for (double* figure : {&probe.nodes, &probe.positions, &probe.cleanNodes, &probe.cleanPositions}) *figure /= queries;
    return probe;
}

bool treeSplitsForTheGrid(const TreeWork& ws) {
    if (ws.built.groups < 2 || ws.m >= kMostTreeComponents) return false;
    const std::uint32_t* first = ws.groupNan.get();
    const std::uint32_t* last = first + ws.built.groups;
    auto forTheGrid = [](std::uint32_t pattern) { return (pattern & kFirstTwo) == 0; };
    return std::any_of(first, last, forTheGrid) && !std::all_of(first, last, forTheGrid);
}

std::int32_t countWithTree(const TreeWork& ws, std::int32_t* countM, std::int32_t* countM1, TreePairs pairs) {
    Course c = courseOf(ws, true);
    c.nanPairsOnly = pairs == TreePairs::nanInFirstTwo && treeSplitsForTheGrid(ws);
    const std::int32_t n = ws.built.n;
    // Queries in tree order, so that consecutive ones take nearly the same path; on several
    // threads, in ranges of it. Each query writes its own template's counts; the credits, which
    // any query may raise anywhere, are each thread's own.
    const std::int32_t threads = courseThreadsFor(n, ws.threads, ws.threadWork);
    SharedPieces queries;
    queries.count = threads == 1 ? 1 : kPiecesPerThread * threads;
    auto creditsOf = [&](std::int32_t thread) {
        Course own = c;
        if (thread > 0 && c.creditM) {
            const std::int64_t stride = ws.threadWork->stride;
            std::int32_t* credit = ws.threadWork->tallyOf(thread);
            own.creditM = credit;
            own.creditM1 = credit + stride;
            own.pointM = credit + 2 * stride;
            own.pointM1 = credit + 3 * stride;
        }
        return own;
    };
    const std::int32_t ran = runCourseThreads(threads, [&](std::int32_t thread) {
        const Course own = creditsOf(thread);
        if (own.creditM) {
            for (std::int32_t* part : {own.creditM, own.creditM1, own.pointM, own.pointM1}) std::fill_n(part, n + 8, 0);
        }
        // Each thread's own buffer for a query's components side by side; none without a delay.
        std::vector<float> gathered(c.delay == 1 ? 0 : static_cast<std::size_t>(ws.m) + 1);
        std::int32_t piece;
        while (queries.take(piece)) {
            const auto from = static_cast<std::int32_t>(std::int64_t{n} * piece / queries.count);
            const auto to = static_cast<std::int32_t>(std::int64_t{n} * (piece + 1) / queries.count);
            for (std::int32_t p = from; p < to; ++p) {
                if (stopRequested(ws.stop)) return;
                const std::int32_t i = own.order[p];
                const float* q = queryAt(own, i, gathered.data());
                const Tally tally = own.points ? queryAll<true>(own, q, ws.groupStart.get(), ws.built.groups)
                                               : queryAll<false>(own, q, ws.groupStart.get(), ws.built.groups);
                // The query met itself once (every difference is 0 or NaN), unless its own group
                // was left to the other method.
                const std::int64_t itself = own.nanPairsOnly && (nanPattern(q, ws.m + 1) & kFirstTwo) == 0 ? 0 : 1;
                countM[i] = static_cast<std::int32_t>(tally.m - itself);
                countM1[i] = static_cast<std::int32_t>(tally.m1 - itself);
            }
        }
    });
    if (stopRequested(ws.stop) || !c.creditM) return ran;
    // The other threads' credits added into the first's, position by position, in ranges shared
    // out as the queries were.
    if (ran > 1) {
        SharedPieces sums;
        sums.count = kPiecesPerThread * ran;
        runCourseThreads(n >= kFewestForThreadedSums ? ran : 1, [&](std::int32_t) {
            std::int32_t piece;
            while (sums.take(piece)) {
                const auto from = static_cast<std::int32_t>(std::int64_t{n} * piece / sums.count);
                const auto to = static_cast<std::int32_t>(std::int64_t{n} * (piece + 1) / sums.count);
                for (std::int32_t thread = 1; thread < ran; ++thread) {
                    const Course other = creditsOf(thread);
                    for (std::int32_t p = from; p < to; ++p) {
                        c.creditM[p] += other.creditM[p];
                        c.creditM1[p] += other.creditM1[p];
                        c.pointM[p] += other.pointM[p];
                        c.pointM1[p] += other.pointM1[p];
                    }
                }
            }
        });
    }
    std::int32_t nodesM = 0;
    std::int32_t nodesM1 = 0;
    for (std::int32_t p = 0; p < n; ++p) {
        nodesM += c.creditM[p];
        nodesM1 += c.creditM1[p];
        countM[c.order[p]] += nodesM + c.pointM[p];
        countM1[c.order[p]] += nodesM1 + c.pointM1[p];
    }
    return ran;
}

std::int32_t treePairCounts(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                            std::int32_t* countM1, TreeWork& ws, const VectorPaths& paths, std::int32_t delay) {
    if (n < 2) {
        std::fill_n(countM, std::max(n, 0), 0);
        std::fill_n(countM1, std::max(n, 0), 0);
        return 1;
    }
    buildTree(x, n, m, tol, ws, paths, delay);
    return countWithTree(ws, countM, countM1);
}

}  // namespace nq
