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

float approximateEntropy(const MatchCounts& counts, std::int32_t t, std::int32_t m, const double* logOnePlus,
                         std::int32_t delay) {
    const std::int32_t n = t - m * delay;
    const std::int32_t* countM = counts.countM.get();
    const std::int32_t* countM1 = counts.countM1.get();
    // Both sums take their terms in ascending order; the length-m templates without an (m+1)-th
    // component (starts n..n+delay-1) come last.
    const std::int32_t nM = n + delay;
    float phiM = 0.0f;
    float phiM1 = 0.0f;
    if (logOnePlus != nullptr) {
        for (std::int32_t q = 0; q < n; ++q) {
            phiM = addLogTerm(phiM, logOnePlus[countM[q]]);
            phiM1 = addLogTerm(phiM1, logOnePlus[countM1[q]]);
        }
        for (std::int32_t q = n; q < nM; ++q) phiM = addLogTerm(phiM, logOnePlus[countM[q]]);
    } else {
        for (std::int32_t q = 0; q < nM; ++q) phiM = addLogTerm(phiM, logOfCountPlusOne(countM[q]));
        for (std::int32_t q = 0; q < n; ++q) phiM1 = addLogTerm(phiM1, logOfCountPlusOne(countM1[q]));
    }

    // PhiM and PhiM1 are rounded differently on purpose, and the result bits depend on it: PhiM is
    // the single-precision mean widened to double, minus ln(n + delay) of the exact count of
    // length-m templates, rounded once;
    // PhiM1 is a single-precision subtraction of single(ln(n)), the logarithm taken of n as a
    // float. This is the arithmetic every result file has been made with; forming both the same
    // way (either way) changes the last bits of many approximate entropies.
    const float a = phiM / static_cast<float>(nM);
    const float bigPhiM = static_cast<float>(static_cast<double>(a) - std::log(static_cast<double>(nM)));
    const float nSingle = static_cast<float>(n);
    const float b = phiM1 / nSingle;
    const float bigPhiM1 = b - static_cast<float>(std::log(static_cast<double>(nSingle)));
    return bigPhiM - bigPhiM1;
}

float sampleEntropy(float sumM, const MatchCounts& counts, std::int32_t t, std::int32_t m, std::int32_t delay) {
    const float sumM1 = sumCounts(counts.countM1.get(), t - m * delay);
    return static_cast<float>(std::log(static_cast<double>(sumM / sumM1)));
}

CourseEntropy measureTimeCourse(const float* x, std::int32_t t, std::int32_t m, float r, float scale,
                                MatchCounts& counts, MatchWorkspace& workspace, std::int32_t delay) {
    const float tol = scale * r;
    const float sumM = countTemplateMatches(x, t, m, tol, counts, workspace, delay);
    // Counts never pass the n + delay - 1 other length-m templates, n = t - m delay; without a
    // table that holds them all, one logarithm a term.
    const std::int32_t n = t - m * delay;
    const std::int32_t mostMatches = n + delay - 1;
    const double* logOnePlus =
        workspace.work ? logOnePlusUpTo(*workspace.work, mostMatches,
                                        courseThreadsFor(n, workspace.courseThreads, &workspace.work->threads))
                       : nullptr;
    const float apEn = approximateEntropy(counts, t, m, logOnePlus, delay);
    return {sampleEntropy(sumM, counts, t, m, delay), apEn};
}

}  // namespace nq
