// The literal scans: the reference kernel, and the last-template scan of every kernel without
// a vector one of its own.

#include <cmath>

#include "engine/kernel_phases.hpp"

namespace nq {

// Counts are added to what the arrays hold, so the caller zeroes them first. No template meets
// itself. x needs n + m * delay samples: with m = 2 and delay = 3, template i is x[i], x[i + 3]
// and, at length m + 1, x[i + 6].
void referencePairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1, std::int32_t delay) {
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = i + 1; j < n; ++j) {
            // A NaN difference never compares greater, so it never enters the maximum.
            float dm = 0.0f;
            for (std::int32_t k = 0; k < m; ++k) {
                const float d = std::fabs(x[i + k * delay] - x[j + k * delay]);
                if (d > dm) dm = d;
            }
            // The longer distance starts from the shorter one, so dm1 >= dm and a pair matching at
            // m + 1 also matches at m.
            float dm1 = dm;
            const float d = std::fabs(x[i + m * delay] - x[j + m * delay]);
            if (d > dm1) dm1 = d;
            if (dm <= tol) {
                ++countM[i];
                ++countM[j];
            }
            if (dm1 <= tol) {
                ++countM1[i];
                ++countM1[j];
            }
        }
    }
}

void matchLastTemplate(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM) {
    const float* last = x + n;
    std::int32_t lastMatches = 0;
    for (std::int32_t q = 0; q < n; ++q) {
        float d = 0.0f;
        for (std::int32_t k = 0; k < m; ++k) {
            const float a = std::fabs(x[q + k] - last[k]);
            // The operand order matters: a NaN a fails the comparison and d is kept, whereas d > a
            // ? d : a would let the NaN in.
            d = a > d ? a : d;
        }
        const std::int32_t hit = d <= tol ? 1 : 0;
        countM[q] += hit;
        lastMatches += hit;
    }
    countM[n] += lastMatches;
}

// Raises countM only for q in [from, to) and returns e's own matches for the caller to add; an
// empty range gives 0.
std::int32_t matchExtraTemplate(const float* x, std::int32_t e, std::int32_t from, std::int32_t to, std::int32_t m,
                                float tol, std::int32_t* countM, std::int32_t delay) {
    const float* extra = x + e;
    std::int32_t extraMatches = 0;
    for (std::int32_t q = from; q < to; ++q) {
        float d = 0.0f;
        for (std::int32_t k = 0; k < m; ++k) {
            const float a = std::fabs(x[q + k * delay] - extra[k * delay]);
            d = a > d ? a : d;
        }
        const std::int32_t hit = d <= tol ? 1 : 0;
        countM[q] += hit;
        extraMatches += hit;
    }
    return extraMatches;
}

void matchExtraTemplates(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                         std::int32_t delay) {
    if (delay == 1) {
        matchLastTemplate(x, n, m, tol, countM);
        return;
    }
    // Each against templates 0..n-1 and the extra templates after it: every pair once.
    for (std::int32_t e = n; e < n + delay; ++e) {
        // With n = 5 and delay = 2, template 5 meets 0..4 and then 6, while template 6 meets 0..4
        // and an empty range. Neither range contains e, so countM[e] is not touched while its sum
        // is formed.
        countM[e] += matchExtraTemplate(x, e, 0, n, m, tol, countM, delay) +
                     matchExtraTemplate(x, e, e + 1, n + delay, m, tol, countM, delay);
    }
}

void referencePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                        std::int32_t* countM1, MatchWorkspace& workspace) {
    workspace.trace.pairPhase = "reference";
    // workspace.delay must be set before this phase runs, as countTemplateMatches does.
    referencePairScan(x, n, m, tol, countM, countM1, workspace.delay);
}

void lastTemplateScanPortable(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                              MatchWorkspace& workspace) {
    workspace.trace.lastTemplateScan = "portable";
    // Raises countM[0..n-1] as well as the extra templates' counts, so a sum over the pair scan's
    // counts has to be taken before this call.
    matchExtraTemplates(x, n, m, tol, countM, workspace.delay);
}

}  // namespace nq
