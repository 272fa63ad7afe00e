#include "engine/entropy.hpp"

#include <cmath>

#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"

namespace nq {
namespace {

// One term: single(ln(count + 1) + phi), the sum formed in double.
inline float addLogTerm(float phi, double logTerm) { return static_cast<float>(logTerm + static_cast<double>(phi)); }

// ln(count + 1); ln 1 is exactly +0, so a course without matches (a NaN tolerance, say) takes no
// logarithm at all.
inline double logOfCountPlusOne(std::int32_t count) {
    return count == 0 ? 0.0 : std::log(static_cast<double>(count) + 1.0);
}

}  // namespace

float approximateEntropy(const MatchCounts& counts, std::int32_t t, std::int32_t m, const double* logOnePlus) {
    const std::int32_t n = t - m;
    const std::int32_t* countM = counts.countM.get();
    const std::int32_t* countM1 = counts.countM1.get();
    // Both sums take their terms in ascending order; the last length-m template comes last.
    float phiM = 0.0f;
    float phiM1 = 0.0f;
    if (logOnePlus != nullptr) {
        for (std::int32_t q = 0; q < n; ++q) {
            phiM = addLogTerm(phiM, logOnePlus[countM[q]]);
            phiM1 = addLogTerm(phiM1, logOnePlus[countM1[q]]);
        }
        phiM = addLogTerm(phiM, logOnePlus[countM[n]]);
    } else {
        for (std::int32_t q = 0; q <= n; ++q) phiM = addLogTerm(phiM, logOfCountPlusOne(countM[q]));
        for (std::int32_t q = 0; q < n; ++q) phiM1 = addLogTerm(phiM1, logOfCountPlusOne(countM1[q]));
    }

    // PhiM and PhiM1 are rounded differently on purpose, and the result bits depend on it: PhiM is
    // the single-precision mean widened to double, minus ln(n + 1) of the exact n, rounded once;
    // PhiM1 is a single-precision subtraction of single(ln(n)), the logarithm taken of n as a
    // float. This is the arithmetic every result file has been made with; forming both the same
    // way (either way) changes the last bits of many approximate entropies.
    const float a = phiM / static_cast<float>(n + 1);
    const float bigPhiM = static_cast<float>(static_cast<double>(a) - std::log(static_cast<double>(n) + 1.0));
    const float nSingle = static_cast<float>(n);
    const float b = phiM1 / nSingle;
    const float bigPhiM1 = b - static_cast<float>(std::log(static_cast<double>(nSingle)));
    return bigPhiM - bigPhiM1;
}

float sampleEntropy(float sumM, const MatchCounts& counts, std::int32_t t, std::int32_t m) {
    const float sumM1 = sumCounts(counts.countM1.get(), t - m);
    return static_cast<float>(std::log(static_cast<double>(sumM / sumM1)));
}

CourseEntropy measureTimeCourse(const float* x, std::int32_t t, std::int32_t m, float r, float scale,
                                MatchCounts& counts, MatchWorkspace& workspace) {
    const float tol = scale * r;
    const float sumM = countTemplateMatches(x, t, m, tol, counts, workspace);
    // Counts never pass n = t - m; without a table that holds them all, one logarithm a term.
    const double* logOnePlus = workspace.work ? logOnePlusUpTo(*workspace.work, t - m) : nullptr;
    const float apEn = approximateEntropy(counts, t, m, logOnePlus);
    return {sampleEntropy(sumM, counts, t, m), apEn};
}

}  // namespace nq
