#include "engine/entropy.hpp"

#include <algorithm>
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

// PhiM minus PhiM1 from the two finished sums, rounded as approximateEntropy explains.
float entropyFromSums(float phiM, float phiM1, std::int32_t n, std::int32_t nM) {
    const float a = phiM / static_cast<float>(nM);
    const float bigPhiM = static_cast<float>(static_cast<double>(a) - std::log(static_cast<double>(nM)));
    const float nSingle = static_cast<float>(n);
    const float b = phiM1 / nSingle;
    const float bigPhiM1 = b - static_cast<float>(std::log(static_cast<double>(nSingle)));
    return bigPhiM - bigPhiM1;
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
    return entropyFromSums(phiM, phiM1, n, nM);
}

namespace {

// Every chain is a fixed-order sequence of dependent additions, so one course's sums wait on the
// latency of each; K courses' chains advanced in the same loop overlap. Each chain still takes
// its own terms in its own order: the bits are those of approximateEntropy.
template <int K>
void interleavedEntropies(const MatchCounts* counts, const std::int32_t* t, std::int32_t m, const double* logOnePlus,
                          std::int32_t delay, float* entropies) {
    const std::int32_t* countM[K];
    const std::int32_t* countM1[K];
    std::int32_t n[K];
    float phiM[K];
    float phiM1[K];
    std::int32_t common = t[0] - m * delay;
    for (int c = 0; c < K; ++c) {
        countM[c] = counts[c].countM.get();
        countM1[c] = counts[c].countM1.get();
        n[c] = t[c] - m * delay;
        common = std::min(common, n[c]);
        phiM[c] = 0.0f;
        phiM1[c] = 0.0f;
    }
    for (std::int32_t q = 0; q < common; ++q) {
        for (int c = 0; c < K; ++c) {
            phiM[c] = addLogTerm(phiM[c], logOnePlus[countM[c][q]]);
            phiM1[c] = addLogTerm(phiM1[c], logOnePlus[countM1[c][q]]);
        }
    }
    // What is left of each course, in the same order as the course alone.
    for (int c = 0; c < K; ++c) {
        for (std::int32_t q = common; q < n[c]; ++q) {
            phiM[c] = addLogTerm(phiM[c], logOnePlus[countM[c][q]]);
            phiM1[c] = addLogTerm(phiM1[c], logOnePlus[countM1[c][q]]);
        }
        for (std::int32_t q = n[c]; q < n[c] + delay; ++q) phiM[c] = addLogTerm(phiM[c], logOnePlus[countM[c][q]]);
        entropies[c] = entropyFromSums(phiM[c], phiM1[c], n[c], n[c] + delay);
    }
}

}  // namespace

void approximateEntropies(const MatchCounts* counts, const std::int32_t* t, std::int32_t courses, std::int32_t m,
                          const double* logOnePlus, float* entropies, std::int32_t delay) {
    std::int32_t c = 0;
    if (logOnePlus != nullptr) {
        for (; courses - c >= 4; c += 4) interleavedEntropies<4>(counts + c, t + c, m, logOnePlus, delay, entropies + c);
        if (courses - c >= 2) {
            interleavedEntropies<2>(counts + c, t + c, m, logOnePlus, delay, entropies + c);
            c += 2;
        }
    }
    for (; c < courses; ++c) entropies[c] = approximateEntropy(counts[c], t[c], m, logOnePlus, delay);
}

void finishTimeCourses(const float* sumM, const MatchCounts* counts, const std::int32_t* t, std::int32_t courses,
                       std::int32_t m, MatchWorkspace& workspace, CourseEntropy* entropies, std::int32_t delay) {
    if (courses <= 0) return;
    std::int32_t longest = t[0];
    for (std::int32_t c = 1; c < courses; ++c) longest = std::max(longest, t[c]);
    const std::int32_t n = longest - m * delay;
    const double* logOnePlus =
        workspace.work ? logOnePlusUpTo(*workspace.work, n + delay - 1,
                                        courseThreadsFor(n, workspace.courseThreads, &workspace.work->threads))
                       : nullptr;
    float apEn[kCoursesTogether];
    for (std::int32_t first = 0; first < courses; first += kCoursesTogether) {
        const std::int32_t these = std::min(courses - first, kCoursesTogether);
        approximateEntropies(counts + first, t + first, these, m, logOnePlus, apEn, delay);
        for (std::int32_t c = 0; c < these; ++c) {
            const std::int32_t k = first + c;
            entropies[k] = {sampleEntropy(sumM[k], counts[k], t[k], m, delay), apEn[c]};
        }
    }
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
