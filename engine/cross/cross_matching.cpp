/*
 * Compares each template of x with each of y directly, counting the pairs within tol at length m
 * and, among those, at length m + 1.
 */
#include "engine/cross_matching.hpp"

#include <cmath>

namespace nq {

CrossPairs countCrossMatches(const float* x, std::int32_t nx, const float* y, std::int32_t ny, std::int32_t m,
                             float tol, std::int32_t delay) {
    CrossPairs pairs;
    const std::int32_t ni = nx - m * delay;
    const std::int32_t nj = ny - m * delay;
    for (std::int32_t i = 0; i < ni; ++i) {
        for (std::int32_t j = 0; j < nj; ++j) {
            // A NaN difference never compares greater, so it never enters the maximum.
            float dm = 0.0f;
            for (std::int32_t k = 0; k < m; ++k) {
                const float d = std::fabs(x[i + k * delay] - y[j + k * delay]);
                if (d > dm) dm = d;
            }
            // A NaN tol fails this test, so it yields no pairs.
            if (!(dm <= tol)) continue;
            ++pairs.pairsM;
            const float d = std::fabs(x[i + m * delay] - y[j + m * delay]);
            // Phrased as not greater, so a NaN difference here still matches.
            if (!(d > tol)) ++pairs.pairsM1;
        }
    }
    return pairs;
}

}  // namespace nq
