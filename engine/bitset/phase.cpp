// The pair phases of the kernels that count short courses from bitsets over value order and
// leave the others to the grid or the tree, with their work memory.

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/bitset/bitset.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"
#include "engine/vector_paths.hpp"

namespace nq {
namespace {

// Where the bitsets count faster than the grid, on one core of the development machine (AMD
// EPYC of the Zen 5 generation) on AR(1) courses of 200 to 2000 samples at m = 2, 3, 5 and r =
// 0.1, 0.2, 0.5 (bench/match_bench, "Crossover"): the bitsets' cost follows the length alone (a
// set of words per template and component), the grid's the pairs near on the first two
// components. With a vector popcount, up to a number of templates the paths record gives the
// bitsets win whatever the course (about 400 with AVX2, whose popcount takes a table; about 1000
// with a popcount of each 64-bit lane); beyond, at m = 2 and 3, only where many samples lie within
// tol of a sample: about r = 0.3 and up on such courses (15 % of the samples) up to 1000
// templates, r = 0.4 (20 %) beyond; and from m = 4 on everywhere up to the longest course they
// take. Without AVX2 (no hardware popcount either) they win only where that many lie within tol,
// at every length.
constexpr std::int32_t kBitsetMostTemplates = 2000;
constexpr std::int32_t kBitsetDenseFrom = 4;  // dimension from which the grid never wins with a vector popcount
constexpr double kDenseShare = 0.15;
constexpr std::int32_t kDenserFrom = 1000;  // templates from which it takes kDenserShare
constexpr double kDenserShare = 0.2;
// Wider templates than this go to the grid: each component is one more set per query.
constexpr std::int32_t kBitsetMostDimension = 16;
// Samples whose neighbours within tol are counted for the share, spread over the course: few,
// as courses that go to the grid pay for them.
constexpr std::int32_t kProbes = 4;

// Whether the bitsets count this course faster than the grid would. A NaN sample near every
// sample, as the grid compares its templates with every template.
bool bitsetsSuit(const float* x, std::int32_t n, std::int32_t m, float tol, const VectorPaths& paths) {
    if (paths.bitsetAlwaysTemplates > 0 && (n <= paths.bitsetAlwaysTemplates || m >= kBitsetDenseFrom)) return true;
    const std::int32_t t = n + m;
    std::int64_t near = 0;
    for (std::int32_t k = 0; k < kProbes; ++k) {
        const float v = x[static_cast<std::int64_t>(2 * k + 1) * t / (2 * kProbes)];
        near += paths.nearSamples(x, t, v, tol);
    }
    const double share = n > kDenserFrom ? kDenserShare : kDenseShare;
    return static_cast<double>(near) >= share * kProbes * t;
}

}  // namespace

std::int64_t nearSamplesPortable(const float* x, std::int32_t t, float v, float tol) {
    std::int64_t near = 0;
    for (std::int32_t q = 0; q < t; ++q) near += !(std::fabs(x[q] - v) > tol) ? 1 : 0;
    return near;
}

bool obtainBitsetWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace) {
    if (!obtainGridTreeWork(t, m, workspace)) return false;
    // Only the courses short enough for the bitsets need their memory.
    if (m > kBitsetMostDimension || t < m + 2) return true;
    return obtainBitsetArrays(std::min(t, kBitsetMostTemplates + m), m, workspace.work->bitset);
}

void bitsetPairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                     std::int32_t* countM1, MatchWorkspace& workspace) {
    const VectorPaths& paths = *workspace.kernel->paths;
    BitsetWork& bitset = workspace.work->bitset;
    // The bitsets take templates of consecutive samples; delayed ones go to the grid or the tree.
    if (workspace.delay == 1 && n >= 2 && n <= kBitsetMostTemplates && bitsetTakes(bitset, n + m, m) &&
        bitsetsSuit(x, n, m, tol, paths)) {
        workspace.trace.pairPhase = paths.bitset;
        paths.bitsetPairCounts(x, n, m, tol, countM, countM1, bitset);
        return;
    }
    gridTreePairPhase(x, n, m, tol, countM, countM1, workspace);
}

}  // namespace nq
