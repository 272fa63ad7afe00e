// The pair phase of the tree kernels, with their work memory.

#include <algorithm>
#include <new>

#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/tree/tree.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

bool obtainTreeWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace) {
    workspace.work.reset(new (std::nothrow) KernelWork);
    // The chain stops at the first failure, so a failed allocation returns false before the null
    // work is dereferenced.
    return workspace.work && obtainLogTable(t, *workspace.work) &&
           obtainTreeArrays(t, m, mostWorkBytes(t), workspace.work->tree);
}

void treePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                   std::int32_t* countM1, MatchWorkspace& workspace) {
    const VectorPaths& paths = *workspace.kernel->paths;
    workspace.trace.pairPhase = paths.tree;
    TreeWork& tree = workspace.work->tree;
    // These fields must be set before treePairCounts, which finds its stop flag and threads in the
    // tree. threadWork points into workspace.work and is valid only while that lives.
    tree.stop = workspace.stop;
    tree.threads = workspace.courseThreads;
    tree.threadWork = &workspace.work->threads;
    const std::int32_t ran = treePairCounts(x, n, m, tol, countM, countM1, tree, paths, workspace.delay);
    // The maximum keeps a larger count already in the trace.
    workspace.trace.courseThreads = std::max(workspace.trace.courseThreads, ran);
}

}  // namespace nq
