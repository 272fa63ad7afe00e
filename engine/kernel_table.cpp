// The kernel table: every kernel this build holds, in one list. A new kernel is one row here,
// placed by its speed.

#include <iterator>

#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/match_kernel.hpp"
#include "engine/vector_paths.hpp"

namespace nq {
namespace {

bool always() { return true; }
bool noWork(std::int32_t, std::int32_t, MatchWorkspace&) { return true; }

// The reference first, then slower to faster: a run takes the last row this CPU runs.
constexpr MatchKernel kKernels[] = {
    // The literal scan over every pair: the oracle.
    {"reference", KernelMethod::reference, &kPortablePaths, always, noWork, referencePairPhase},
    // Counts whole nodes of a k-d tree over the templates; portable C++. Fast where many
    // templates match (constant stretches, NaN samples, long smooth courses), slow elsewhere.
    {"tree", KernelMethod::tree, &kPortablePaths, always, obtainTreeWork, treePairPhase},
    // Visits only the pairs a grid of tol-wide cells leaves as candidates; portable C++.
    {"grid", KernelMethod::grid, &kPortablePaths, always, obtainGridWork, gridPairPhase},
    // The grid or the tree, whichever suits the course.
    {"grid-tree", KernelMethod::gridTree, &kPortablePaths, always, obtainGridTreeWork, gridTreePairPhase},
    // Short courses from bitsets over value order, visiting no pair; the others as grid-tree.
    {"bitset", KernelMethod::bitset, &kPortablePaths, always, obtainBitsetWork, bitsetPairPhase},
#ifdef NQUILLET_AVX2
    // The same four with candidates and leaves checked 8 at a time, the bitsets 4 words at a
    // time and their windows found 8 ranks at a time.
    {"tree-avx2", KernelMethod::tree, &kAvx2Paths, cpuHasAvx2, obtainTreeWork, treePairPhase},
    {"grid-avx2", KernelMethod::grid, &kAvx2Paths, cpuHasAvx2, obtainGridWork, gridPairPhase},
    {"grid-tree-avx2", KernelMethod::gridTree, &kAvx2Paths, cpuHasAvx2, obtainGridTreeWork, gridTreePairPhase},
    {"bitset-avx2", KernelMethod::bitset, &kAvx2Paths, cpuHasAvx2, obtainBitsetWork, bitsetPairPhase},
    // The bitsets with each 64-bit lane's popcount in one instruction, where the CPU has it.
    {"bitset-avx512", KernelMethod::bitset, &kAvx512Paths, cpuHasAvx512Popcount, obtainBitsetWork, bitsetPairPhase},
#endif
};

constexpr const MatchKernel* rowNamed(std::string_view name) {
    for (const MatchKernel& kernel : kKernels) {
        if (name == kernel.name) return &kernel;
    }
    return nullptr;
}

#ifdef NQUILLET_PINNED_KERNEL
static_assert(rowNamed(NQUILLET_PINNED_KERNEL) != nullptr, "NQUILLET_KERNEL names no kernel of this build");
#endif

}  // namespace

std::span<const MatchKernel> matchKernels() { return kKernels; }

const MatchKernel& referenceKernel() { return kKernels[0]; }

const MatchKernel* findMatchKernel(std::string_view name) { return rowNamed(name); }

const MatchKernel& chooseMatchKernel() {
#ifdef NQUILLET_PINNED_KERNEL
    return *rowNamed(NQUILLET_PINNED_KERNEL);
#else
    for (auto row = std::rbegin(kKernels); row != std::rend(kKernels); ++row) {
        if (row->available()) return *row;
    }
    return referenceKernel();
#endif
}

bool obtainMatchWorkspace(std::int32_t t, std::int32_t m, const MatchKernel& kernel, MatchWorkspace& workspace,
                          std::int32_t courseThreads) {
    workspace = MatchWorkspace{};
    if (!kernel.available() || !kernel.obtainWork(t, m, workspace)) {
        workspace = MatchWorkspace{};
        return false;
    }
    workspace.kernel = &kernel;
    // The reference scans on one thread, the oracle of the others.
    if (workspace.work && courseThreads > 1) {
        obtainCourseThreadWork(t, m, courseThreads, workspace.work->threads);
        workspace.courseThreads = workspace.work->threads.threads;
    }
    return true;
}

}  // namespace nq
