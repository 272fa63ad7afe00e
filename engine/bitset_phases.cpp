// The pair phases of the kernels that count short courses from bitsets over value order and
// leave the others to the grid or the tree, with their work memory.

#include <algorithm>
#include <new>

#include "engine/bitset_count.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"

namespace nq {
namespace {

// Up to this many templates the bitsets count faster than the grid, on one core of the
// development machine (AMD EPYC, Zen 3, AVX2) on AR(1) courses at r = 0.2 and 0.5, m = 2 and 3.
constexpr std::int32_t kBitsetMostTemplates = 1000;
// Wider templates than this go to the grid: each component is one more set per query.
constexpr std::int32_t kBitsetMostDimension = 16;

void bitsetPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                 std::int32_t* countM1, MatchWorkspace& workspace, bool avx2) {
    BitsetWork& bitset = workspace.work->bitset;
    if (toleranceNeedsWork(tol) && n >= 2 && n <= kBitsetMostTemplates &&
        bitsetTakes(bitset, n + m, m)) {
        workspace.trace.pairPhase = avx2 ? "bitset-avx2" : "bitset";
        bitsetPairCounts(x, n, m, tol, countM, countM1, bitset, avx2);
        return;
    }
#ifdef NQUILLET_AVX2
    if (avx2) {
        gridOrTreePairPhaseAvx2(x, n, m, tol, countM, countM1, workspace);
        return;
    }
#endif
    gridOrTreePairPhasePortable(x, n, m, tol, countM, countM1, workspace);
}

}  // namespace

bool obtainBitsetOrGridTreeWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace) {
    if (!obtainGridOrTreeWork(t, m, workspace)) return false;
    // Only the courses short enough for the bitsets need their memory.
    if (m > kBitsetMostDimension || t < m + 2) return true;
    return obtainBitsetWork(std::min(t, kBitsetMostTemplates + m), m, workspace.work->bitset);
}

void bitsetPairPhasePortable(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                             std::int32_t* countM1, MatchWorkspace& workspace) {
    bitsetPhase(x, n, m, tol, countM, countM1, workspace, false);
}

void bitsetPairPhaseAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                         std::int32_t* countM1, MatchWorkspace& workspace) {
    bitsetPhase(x, n, m, tol, countM, countM1, workspace, true);
}

}  // namespace nq
