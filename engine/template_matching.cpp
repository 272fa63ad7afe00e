#include "engine/template_matching.hpp"

#include <algorithm>
#include <cmath>

#include "engine/kernel_phases.hpp"
#include "engine/vector_paths.hpp"

namespace nq {

float sumCounts(const std::int32_t* counts, std::int32_t n) {
    // While the total stays within 2^24 every partial sum is a whole number that a float holds
    // exactly, so the single-precision chain is exact and equals the integer total. Counts are
    // never negative, so the total bounds every partial sum.
    std::int64_t total = 0;
    for (std::int32_t q = 0; q < n; ++q) total += counts[q];
    if (total <= (std::int64_t{1} << 24)) return static_cast<float>(total);
    float sum = 0.0f;
    for (std::int32_t q = 0; q < n; ++q) sum += static_cast<float>(counts[q]);
    return sum;
}

bool toleranceNeedsWork(float tol) { return tol >= 0.0f && tol < INFINITY; }

float countTemplateMatches(const float* x, std::int32_t t, std::int32_t m, float tol, MatchCounts& counts,
                           MatchWorkspace& workspace, std::int32_t delay) {
    const std::int32_t n = t - m * delay;
    std::int32_t* countM = counts.countM.get();
    std::int32_t* countM1 = counts.countM1.get();
    std::fill_n(countM, counts.length, 0);
    std::fill_n(countM1, counts.length, 0);
    const MatchKernel& kernel = *workspace.kernel;
    workspace.trace.courseThreads = 1;  // the steps shared among threads raise it
    workspace.delay = delay;
    if (toleranceNeedsWork(tol) || kernel.method == KernelMethod::reference) {
        kernel.pairPhase(x, n, m, tol, countM, countM1, workspace);
    } else {
        // A NaN or negative tolerance matches nothing, +infinity everything: no pair need be
        // seen, and no pair phase runs. The reference still scans, the oracle of this rule too.
        const std::int32_t all = tol == INFINITY ? n - 1 : 0;
        std::fill_n(countM, n, all);
        std::fill_n(countM1, n, all);
    }
    // sumM takes the counts before the extra length-m templates' matches raise them.
    const float sumM = sumCounts(countM, n);
    kernel.paths->lastTemplateScan(x, n, m, tol, countM, workspace);
    return sumM;
}

}  // namespace nq
