#include "engine/choice/choice.hpp"

#include <cmath>

#include "engine/course_threads.hpp"
#include "engine/match_kernel.hpp"
#include "engine/vector_paths.hpp"

namespace nq {
namespace {

// Below this many templates even the grid's worst case (every pair) is short: no estimate is
// worth its time.
constexpr std::int32_t kFewestForTree = 8192;
// Below this many visited pairs per template (about 1.2 us of grid time) building the tree costs
// too large a share of what it could save.
constexpr double kFewestPairsForTree = 4000.0;
// Costs per template in ns, fitted to one core of the development machine (AMD EPYC, AVX2) on
// white noise, AR(1), random walks, integer, constant and NaN-laden courses of 3 * 10^4 to 2 *
// 10^5 samples: a visited grid pair; an opened tree node, a position scanned in a leaf, and the
// query itself.
constexpr double kGridPairNs = 0.3;
constexpr double kTreeNodeNs = 5.0;
constexpr double kTreePositionNs = 0.9;
constexpr double kTreeQueryNs = 40.0;
constexpr std::int32_t kSampled = 32;
constexpr std::int32_t kProbed = 64;

bool regular(const float* t, std::int32_t delay) { return std::isfinite(t[0]) && std::isfinite(t[delay]); }

}  // namespace

std::int64_t nearNeighbours(const float* x, std::int32_t n, double q0, double q1, double near0, double near1,
                            std::int32_t delay) {
    // Both tests always taken, so that the loop can run in vector registers.
    std::int64_t neighbours = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const bool near0Ok = std::fabs(static_cast<double>(x[j]) - q0) <= near0;
        const bool near1Ok = std::fabs(static_cast<double>(x[j + delay]) - q1) <= near1;
        neighbours += static_cast<std::int64_t>(near0Ok & near1Ok);
    }
    return neighbours;
}

GridPairs gridPairsPerTemplate(const float* x, std::int32_t n, float tol, const VectorPaths& paths,
                               std::int32_t delay, std::int32_t threads) {
    std::int64_t irregular = 0;
    for (std::int32_t j = 0; j < n; ++j) irregular += regular(x + j, delay) ? 0 : 1;
    // A template outside the grid is compared with every template.
    double pairs = static_cast<double>(irregular) * n;
    // A template on the grid with the rest of its column's near cells and the next column's:
    // about its neighbours within 1.5 tol on component 0 and 1.25 tol on component 1, each pair
    // seen once, and every template outside the grid.
    const double near0 = 1.5 * tol;
    const double near1 = 1.25 * tol;
    // Each sample's neighbours in its own entry, on as many threads as there are, then summed.
    std::int64_t neighbours[kSampled] = {};
    SharedPieces samples;
    samples.count = kSampled;
    runCourseThreads(threads, [&](std::int32_t) {
        std::int32_t s;
        while (samples.take(s)) {
            const float* q = x + static_cast<std::int64_t>(s) * n / kSampled;
            if (regular(q, delay)) neighbours[s] = paths.nearNeighbours(x, n, q[0], q[delay], near0, near1, delay);
        }
    });
    std::int64_t sampledNear = 0;
    std::int32_t sampled = 0;
    for (std::int32_t s = 0; s < kSampled; ++s) {
        if (!regular(x + static_cast<std::int64_t>(s) * n / kSampled, delay)) continue;
        ++sampled;
        sampledNear += neighbours[s];
    }
    const double near = sampled > 0 ? 0.5 * static_cast<double>(sampledNear) / sampled : 0.0;
    pairs += static_cast<double>(n - irregular) * (near + static_cast<double>(irregular));
    return {pairs / n, near * static_cast<double>(n - irregular) / n};
}

CountMethod chooseCountMethod(const float* x, std::int32_t n, std::int32_t m, float tol, TreeWork& tree,
                              const VectorPaths& paths, std::int32_t delay) {
    // The tree's node test keeps a bit per component; wider templates stay on the grid.
    if (n < kFewestForTree || m >= 31) return CountMethod::grid;
    const GridPairs gridPairs =
        gridPairsPerTemplate(x, n, tol, paths, delay, courseThreadsFor(n, tree.threads, tree.threadWork));
    if (gridPairs.all < kFewestPairsForTree) return CountMethod::grid;
    buildTree(x, n, m, tol, tree, paths, delay);
    // A tree left half-built is not probed: its counting stops at once too.
    if (stopRequested(tree.stop)) return CountMethod::tree;
    const TreeProbe probe = probeTree(tree, kProbed);
    const double treeNs = kTreeQueryNs + kTreeNodeNs * probe.nodes + kTreePositionNs * probe.positions;
    if (!(treeNs < kGridPairNs * gridPairs.all)) return CountMethod::grid;
    // Where NaN templates make the grid slow, the tree can count every pair with one and leave
    // the grid the near pairs of the others, if the grid counts those faster than the tree would.
    if (!treeSplitsForTheGrid(tree)) return CountMethod::tree;
    const double cleanTreeNs = kTreeNodeNs * probe.cleanNodes + kTreePositionNs * probe.cleanPositions;
    return kGridPairNs * gridPairs.near < cleanTreeNs ? CountMethod::gridAndTree : CountMethod::tree;
}

}  // namespace nq
