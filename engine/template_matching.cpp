#include "engine/template_matching.hpp"

#include <algorithm>
#include <cmath>

namespace nq {

float matchLastTemplate(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM) {
    // sumM takes the counts before this scan raises any of them.
    float sumM = 0.0f;
    for (std::int32_t q = 0; q < n; ++q) sumM += static_cast<float>(countM[q]);
    const float* last = x + n;
    std::int32_t lastMatches = 0;
    for (std::int32_t q = 0; q < n; ++q) {
        float d = 0.0f;
        for (std::int32_t k = 0; k < m; ++k) {
            const float a = std::fabs(x[q + k] - last[k]);
            d = a > d ? a : d;
        }
        const std::int32_t hit = d <= tol ? 1 : 0;
        countM[q] += hit;
        lastMatches += hit;
    }
    countM[n] += lastMatches;
    return sumM;
}

float countTemplateMatches(const float* x, std::int32_t t, std::int32_t m, float tol, MatchCounts& counts,
                           MatchWorkspace& workspace) {
    std::fill_n(counts.countM.get(), counts.length, 0);
    std::fill_n(counts.countM1.get(), counts.length, 0);
    const std::int32_t n = t - m;
    if (workspace.kernel == MatchKernel::reference) {
        referencePairScan(x, n, m, tol, counts.countM.get(), counts.countM1.get());
    } else {
        windowedPairScan(x, n, m, tol, counts.countM.get(), counts.countM1.get(), workspace);
    }
    return matchLastTemplate(x, n, m, tol, counts.countM.get());
}

}  // namespace nq
