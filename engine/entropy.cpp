/*
 * Turns one course's match counts into two entropies. measureTimeCourse scales the tolerance and
 * has countTemplateMatches fill the counts, which both estimates then read, so counting must come
 * first. The sums round to single at each step, so their bits depend on the order of the terms.
 */
#include "engine/entropy.hpp"

#include <cmath>

#include "engine/template_matching.hpp"

namespace nq {
namespace {

// phi = single(ln(count + 1) + phi) term by term, in ascending order, widening to double.
float accumulateLogTerms(const std::int32_t* counts, std::int32_t size, float phi) {
    for (std::int32_t q = 0; q < size; ++q) {
        phi = static_cast<float>(std::log(static_cast<double>(counts[q]) + 1.0) + static_cast<double>(phi));
    }
    return phi;
}

}  // namespace

float approximateEntropy(const MatchCounts& counts, std::int32_t t, std::int32_t m) {
    const std::int32_t n = t - m;
    // n + 1 terms at length m: the pair-scanned templates, then the last one.
    const float phiM = accumulateLogTerms(counts.countM.get(), n + 1, 0.0f);
    const float phiM1 = accumulateLogTerms(counts.countM1.get(), n, 0.0f);

    const float a = phiM / static_cast<float>(n + 1);
    // Here the logarithm is subtracted in double and the result rounded once; for PhiM1 it is
    // rounded to single first. Treating both alike can change the last bits.
    const float bigPhiM = static_cast<float>(static_cast<double>(a) - std::log(static_cast<double>(n) + 1.0));
    const float nSingle = static_cast<float>(n);
    const float b = phiM1 / nSingle;
    const float bigPhiM1 = b - static_cast<float>(std::log(static_cast<double>(nSingle)));
    return bigPhiM - bigPhiM1;
}

float sampleEntropy(float sumM, const MatchCounts& counts, std::int32_t t, std::int32_t m) {
    const std::int32_t n = t - m;
    float sumM1 = 0.0f;
    for (std::int32_t q = 0; q < n; ++q) sumM1 += static_cast<float>(counts.countM1[q]);
    // With sums 6 and 3 this is ln 2; a zero sumM1 gives infinity, or NaN when sumM is zero too.
    return static_cast<float>(std::log(static_cast<double>(sumM / sumM1)));
}

CourseEntropy measureTimeCourse(const float* x, std::int32_t t, std::int32_t m, float r, float scale,
                                MatchCounts& counts) {
    const float tol = scale * r;
    const float sumM = countTemplateMatches(x, t, m, tol, counts);
    const float apEn = approximateEntropy(counts, t, m);
    return {sampleEntropy(sumM, counts, t, m), apEn};
}

}  // namespace nq
