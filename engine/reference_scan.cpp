/*
 * Compares each pair among the first n templates of adjacent samples, getting the distances at
 * lengths m and m + 1 in one pass and raising both templates' counts on top of what the arrays
 * hold.
 */
#include <cmath>

#include "engine/template_matching.hpp"

namespace nq {

void referencePairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1) {
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = i + 1; j < n; ++j) {
            // A NaN difference never compares greater, so it never enters the maximum.
            float dm = 0.0f;
            for (std::int32_t k = 0; k < m; ++k) {
                const float d = std::fabs(x[i + k] - x[j + k]);
                if (d > dm) dm = d;
            }
            float dm1 = dm;
            // The furthest read is x[n - 1 + m], so x must hold n + m samples.
            const float d = std::fabs(x[i + m] - x[j + m]);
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

}  // namespace nq
