// The pair phase of the grid-tree kernels, which count each course with the grid or the tree,
// whichever suits it (choice.hpp), and their work memory.

#include <algorithm>
#include <new>

#include "engine/choice/choice.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/tree/tree.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

bool obtainGridTreeWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace) {
    workspace.work.reset(new (std::nothrow) KernelWork);
    if (!workspace.work || !obtainLogTable(t, *workspace.work)) return false;
    KernelWork& work = *workspace.work;
    // The grid where it fits in the work memory; the tree borrows its order, its tallies (4
    // entries per position) for credits and, when the grid keeps every component side by side,
    // its copy of the templates.
    if (gridArrayBytes(t, m) <= mostWorkBytes(t) && obtainGridArrays(t, m, work.grid)) {
        GridWork& grid = work.grid;
        float* points = m < kMostStoredComponents && grid.storedComponents == m + 1 ? grid.components.get() : nullptr;
        return obtainTreeArraysBeside(t, m, grid.order.get(), points, grid.padded, grid.tallies.get(), work.tree);
    }
    return obtainTreeArrays(t, m, mostWorkBytes(t), work.tree);
}

void gridTreePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1, MatchWorkspace& workspace) {
    const VectorPaths& paths = *workspace.kernel->paths;
    // A course too long for the grid's arrays has the tree alone.
    if (n < 2 || workspace.work->grid.order == nullptr) {
        treePairPhase(x, n, m, tol, countM, countM1, workspace);
        return;
    }
    TreeWork& tree = workspace.work->tree;
    tree.stop = workspace.stop;
    tree.threads = workspace.courseThreads;
    tree.threadWork = &workspace.work->threads;
    const CountMethod method = chooseCountMethod(x, n, m, tol, tree, paths, workspace.delay);
    std::int32_t& ran = workspace.trace.courseThreads;
    if (method == CountMethod::tree) {
        workspace.trace.pairPhase = paths.tree;
        ran = std::max(ran, countWithTree(tree, countM, countM1));
        return;
    }
    // Both: the tree first, since it borrows the grid's arrays, then the grid adds its pairs.
    const GridTemplates templates = method == CountMethod::gridAndTree ? GridTemplates::firstTwoNotNan : GridTemplates::all;
    if (method == CountMethod::gridAndTree) {
        ran = std::max(ran, countWithTree(tree, countM, countM1, TreePairs::nanInFirstTwo));
    }
    gridPairScan(x, n, m, tol, countM, countM1, workspace, *paths.grid, templates);
    if (method == CountMethod::gridAndTree) workspace.trace.pairPhase = paths.gridAndTree;
}

}  // namespace nq
