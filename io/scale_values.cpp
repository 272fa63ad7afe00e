#include "io/scale_values.hpp"

#include <cmath>

namespace nq {

// The sums run in locals: kept in the members, each addition would wait for the store of the
// one before (four times slower); the same additions in the same order give the same bits.
void DeviationSums::addToMean(const float* x, std::size_t n) {
    double total = sum;
    std::uint64_t count = used;
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        total += x[i];
        ++count;
    }
    sum = total;
    used = count;
}

void DeviationSums::addToSquares(const float* x, std::size_t n) {
    const double mean = sum / static_cast<double>(used);
    double total = squares;
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        total += (x[i] - mean) * (x[i] - mean);
    }
    squares = total;
}

float DeviationSums::deviation(bool sample) const {
    // Without a finite sample there is no deviation either way (0 / 0), not n - 1 wrapped round.
    const std::uint64_t divisor = sample && used > 0 ? used - 1 : used;
    return static_cast<float>(std::sqrt(squares / static_cast<double>(divisor)));
}

float standardDeviation(const float* x, std::size_t n, bool sample, bool finiteOnly) {
    DeviationSums sums{finiteOnly};
    sums.addToMean(x, n);
    sums.addToSquares(x, n);
    return sums.deviation(sample);
}

}  // namespace nq
