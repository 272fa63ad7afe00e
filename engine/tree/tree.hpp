#pragma once
// Match counts from a k-d tree over the templates, counting whole nodes at once. Internal to the
// engine.
//
// Single-precision subtraction is monotone: if fl(a - lo) and fl(a - hi) both lie within
// [-tol, tol], so does fl(a - b) for every b in [lo, hi]. A node whose bounding box passes that
// test on every component therefore matches the query as a whole, and one that fails it from one
// side on some component matches none of it: only the nodes on the edge of the query's box are
// opened. Identical templates (integer data, constant stretches) form nodes of zero extent, which
// always resolve whole, so a constant course costs one node per query.
//
// A NaN difference never enters the maximum, so a NaN component matches whatever the partner.
// Templates are grouped by which of their components are NaN and each group gets a tree of its
// own; a group's NaN components carry a NaN box, whose differences are NaN and so match, just
// as a query's NaN components do. A course with many NaN samples thus has a few groups, each
// counted whole where the NaN components make it match. A query NaN on a component its partner
// group is not would cross that group's tree along a slab (the component never prunes); so the
// pairs of two groups are counted from one side only, the one whose queries lose least that way
// (none where one group's NaN components lie within the other's), and its queries credit the
// matched members of the other group, whole nodes as position ranges. Infinities need no rule of their own:
// inf - inf is NaN (a match), inf - finite is infinite (no match at a finite tol), and the box
// test gives exactly that.

#include <atomic>
#include <cstdint>
#include <memory>

namespace nq {

struct CourseThreadWork;
struct VectorPaths;

struct TreeWork {
    std::int32_t capacity = 0;  // templates it holds
    std::int32_t m = 0;
    std::int32_t* order = nullptr;  // template at each tree position
    // The templates in tree order, component k of position p at points[k * pointStride + p],
    // each component readable 8 floats past the last template; null when there was no room.
    float* points = nullptr;
    std::int64_t pointStride = 0;
    std::unique_ptr<std::int32_t[]> groupStart;  // first position of each NaN-pattern group, then n
    std::unique_ptr<float[]> boxes;              // per node: lowest, then highest, of each component
    std::unique_ptr<std::uint32_t[]> groupNan;   // per group: bit k set where its templates are NaN
    // Matches credited to tree positions by queries from other groups, in four arrays
    // `creditStride` entries apart (at least capacity + 8): whole nodes as difference arrays at
    // length m and m + 1, then single positions at m and m + 1. Null when there was no room, and
    // then every query counts every group itself.
    std::int32_t* credit = nullptr;
    std::int64_t creditStride = 0;
    std::unique_ptr<std::int32_t[]> ownOrder;    // `order`, `points` and `credit` when not borrowed
    std::unique_ptr<float[]> ownPoints;
    std::unique_ptr<std::int32_t[]> ownCredit;
    // The course the tree was last built for.
    struct Built {
        const float* x = nullptr;
        std::int32_t n = 0;
        float tol = 0.0f;
        std::int32_t leaf = 0;
        std::int32_t groups = 0;
        const VectorPaths* paths = nullptr;
        std::int32_t delay = 1;  // samples between a template's components
    } built;
    const std::atomic<bool>* stop = nullptr;  // MatchWorkspace::stop: counting returns once it is set
    // The threads that share the build and the queries (MatchWorkspace::courseThreads), and the
    // arrays of those beyond the first; without them, one thread.
    std::int32_t threads = 1;
    const CourseThreadWork* threadWork = nullptr;
};

// Obtains the work memory for series of up to t samples at dimension m, with the copy of the
// templates (4 (m + 1) bytes per template, faster scans) and then the credits (16 bytes per
// template, for courses with NaN samples) as far as the whole stays within `mostBytes`.
// Without either it takes about 5 bytes per template, and 8 per NaN pattern a course may hold
// (2^(m + 1), at most one per template). Returns false, with `work` empty,
// when the memory cannot be had.
bool obtainTreeArrays(std::int32_t t, std::int32_t m, std::int64_t mostBytes, TreeWork& work);

// The same, borrowing `order` (t entries), `points` (m + 1 arrays `stride` floats apart, stride
// at least t + 8, or null) and `credit` (4 arrays `stride` entries apart, or null) from another
// method's work,
// which never runs on the same course at the same time.
bool obtainTreeArraysBeside(std::int32_t t, std::int32_t m, std::int32_t* order, float* points,
                            std::int64_t stride, std::int32_t* credit, TreeWork& work);

// The reference pair scan's counts over the first n = t - m delay templates of x, their
// components `delay` samples apart: countM[0..n-1] and countM1[0..n-1] written whole. Needs a
// finite tol >= 0 (countTemplateMatches takes the others without any kernel) and work memory
// obtained for at least n + m samples at this m. The leaf scans are those of `paths`. Returns how
// many threads counted.
std::int32_t treePairCounts(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                            std::int32_t* countM1, TreeWork& work, const VectorPaths& paths,
                            std::int32_t delay = 1);

// treePairCounts in two steps, with a look at the cost between them. buildTree needs n >= 2 and a
// finite tol >= 0.
void buildTree(const float* x, std::int32_t n, std::int32_t m, float tol, TreeWork& work,
               const VectorPaths& paths, std::int32_t delay = 1);
// With TreePairs::nanInFirstTwo, only the pairs where a template has a NaN among its first two
// components are counted: the others are left for the grid to add.
// Returns how many threads counted.
enum class TreePairs { all, nanInFirstTwo };
std::int32_t countWithTree(const TreeWork& work, std::int32_t* countM, std::int32_t* countM1,
                           TreePairs pairs = TreePairs::all);

// Whether the built tree holds both templates with a NaN among their first two components and
// templates without.
bool treeSplitsForTheGrid(const TreeWork& work);

// What counting costs on the built tree, per query, averaged over `queries` templates spread
// evenly over the course: nodes opened and positions scanned one by one.
struct TreeProbe {
    double nodes;
    double positions;
    // The part of both spent on pairs of templates without a NaN component (where the tree holds
    // templates with and without one; else 0).
    double cleanNodes;
    double cleanPositions;
};
TreeProbe probeTree(const TreeWork& work, std::int32_t queries);

}  // namespace nq
